#include "mainwindow/grid/uGridExport.h"

#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/StoredDate.h"
#include "platform/exchange/HtmlWriter.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxWriter.h"
#include "platform/widgets/grid/GridView.h"
#include "store/uTraceLog.h"
#include "store/uMessageService.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace gridio {

namespace {

const char* const kInUse = "A file with that name is currently in use. Please close the file and try again.";
const char* const kFailed = "Error exporting grid to file.";

// One line of the export: its kind, the values by export column and the display texts.
struct Line
{
    exchange::RowKind kind = exchange::RowKind::Data;
    int level = 0;
    QVariantList values;   // typed values (sheets)
    QStringList texts;     // display texts (text formats, HTML, PDF)
};

// The columns of the export and the walk over the grid's rows as the expanded grid shows them.
class GridWalk
{
public:
    GridWalk(const tgrid::GridView& grid, const GridExportOptions& options) : m_grid(grid), m_model(*grid.Model())
    {
        QStringList names = grid.ShownColumns();
        for (const QString& skip : options.skipped)
            for (int i = indexOf(names, skip); i >= 0; i = indexOf(names, skip))
                names.removeAt(i);
        for (const auto& r : options.replacements) {
            const int i = indexOf(names, r.first);
            if (i >= 0 && m_model.ColumnIndex(r.second) >= 0)
                names[i] = r.second;
        }
        const bool grouped = !m_model.Grouping().isEmpty();
        if (grouped && !options.summaryColumn.isEmpty() && m_model.ColumnIndex(options.summaryColumn) >= 0) {
            const int i = indexOf(names, options.summaryColumn);
            if (i >= 0)
                names.removeAt(i);
            names.prepend(options.summaryColumn);
        }
        for (const QString& n : names) {
            const int c = m_model.ColumnIndex(n);
            if (c >= 0)
                m_columns.push_back(c);
        }
        // Summary items by export column.
        m_summaryOf.assign(m_columns.size(), -1);
        const auto& items = m_model.Summaries();
        for (int i = 0; i < int(items.size()); ++i) {
            const int c = m_model.ColumnIndex(items[i].column);
            for (size_t k = 0; k < m_columns.size(); ++k)
                if (m_columns[k] == c)
                    m_summaryOf[k] = i;
        }
    }

    const std::vector<int>& Columns() const { return m_columns; }

    QList<exchange::ColumnSpec> Specs() const
    {
        QList<exchange::ColumnSpec> specs;
        for (int c : m_columns) {
            const tgrid::ColumnDef& def = m_model.Column(c);
            exchange::ColumnSpec s(Caption(c));
            switch (def.type) {
            case tgrid::ColumnType::Float:
                s.type = exchange::ValueType::Number;
                s.numberFormat = def.displayFormat.isEmpty() ? QStringLiteral("#,##0.00") : def.displayFormat;
                // Our pictures show "%" as a sign after a value kept as 0 to 100; a sheet
                // would scale the value by 100 for a bare "%".
                s.numberFormat.replace(QLatin1Char('%'), QStringLiteral("\\%"));
                break;
            case tgrid::ColumnType::Integer: s.type = exchange::ValueType::Integer; break;
            case tgrid::ColumnType::Date: s.type = exchange::ValueType::Date; break;
            case tgrid::ColumnType::Boolean: s.type = exchange::ValueType::Boolean; break;
            case tgrid::ColumnType::Text: break;
            }
            // The grid's width in characters, ten pixels wider as the export leaves room.
            const QString name = def.name;
            int px = m_grid.ColumnWidth(name);
            if (px <= 0)
                px = 100;
            s.width = qBound(4, (px + 10) / 7, 120);
            specs << s;
        }
        return specs;
    }

    QString Caption(int c) const
    {
        QString caption = m_model.Caption(c);
        if (caption.isEmpty())
            caption = m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (caption.isEmpty())
            caption = m_model.Column(c).name;
        return caption;
    }

    // Calls sink for every line: data rows, group headings and footers, then the grand total.
    bool Walk(const std::function<bool(const Line&)>& sink) const
    {
        if (!walk(QModelIndex(), sink))
            return false;
        return sink(footer(-1));
    }

private:
    static int indexOf(const QStringList& names, const QString& name)
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    bool walk(const QModelIndex& parent, const std::function<bool(const Line&)>& sink) const
    {
        const int rows = m_model.rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = m_model.index(r, 0, parent);
            switch (m_model.KindOf(index)) {
            case tgrid::RowKind::Data:
                if (!sink(data(m_model.PositionOfIndex(index))))
                    return false;
                break;
            case tgrid::RowKind::Group: {
                const int g = m_model.GroupOfIndex(index);
                Line line;
                line.kind = exchange::RowKind::Group;
                line.level = m_model.GroupLevel(g);
                const QString text = m_grid.GroupRowText(g);
                line.values << text;
                line.texts << text;
                pad(line);
                if (!sink(line) || !walk(index, sink))
                    return false;
                break;
            }
            case tgrid::RowKind::Footer:
                if (!sink(footer(m_model.GroupOfIndex(index))))
                    return false;
                break;
            }
        }
        return true;
    }

    void pad(Line& line) const
    {
        while (line.values.size() < qsizetype(m_columns.size()))
            line.values << QVariant();
        while (line.texts.size() < qsizetype(m_columns.size()))
            line.texts << QString();
    }

    Line data(int pos) const
    {
        Line line;
        for (int c : m_columns) {
            const QVariant stored = m_model.Value(pos, c);
            const QString text = m_model.CellText(pos, c);
            line.texts << text;
            line.values << typed(c, stored, text);
        }
        return line;
    }

    // The stored value as a sheet takes it; a column whose shown text is its own (a life
    // shown with its method, say) is written as that text.
    QVariant typed(int c, const QVariant& stored, const QString& text) const
    {
        if (stored.isNull() || !stored.isValid())
            return text.isEmpty() ? QVariant() : QVariant(text);
        if (m_model.DefaultText(c, stored) != text) {
            // A number shown by its own rule (a life by its method, a basis net of its
            // bonus, a rate as a percentage) is still a number in a sheet.
            if (m_model.Column(c).type == tgrid::ColumnType::Float) {
                QString t = text.trimmed();
                t.remove(QLatin1Char(','));
                if (t.endsWith(QLatin1Char('%')))
                    t.chop(1);
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (ok)
                    return d;
            }
            return text;
        }
        switch (m_model.Column(c).type) {
        case tgrid::ColumnType::Float: {
            bool ok = false;
            const double d = stored.toDouble(&ok);
            return ok ? QVariant(d) : QVariant(text);
        }
        case tgrid::ColumnType::Integer: {
            bool ok = false;
            const qlonglong n = stored.toLongLong(&ok);
            return ok ? QVariant(double(n)) : QVariant(text);
        }
        case tgrid::ColumnType::Date: {
            QDate d = stored.typeId() == QMetaType::QDate ? stored.toDate()
                      : stored.typeId() == QMetaType::QDateTime
                          ? stored.toDateTime().date()
                          : QDate::fromString(stored.toString().left(10), Qt::ISODate);
            if (d.isValid() && !tdb::IsDateSet(d))
                return QVariant();  // a date never set is an empty cell
            return d.isValid() ? QVariant(d) : QVariant(text);
        }
        case tgrid::ColumnType::Boolean:
            return stored.toBool();
        case tgrid::ColumnType::Text:
            break;
        }
        return stored.toString();
    }

    Line footer(int g) const
    {
        Line line;
        line.kind = exchange::RowKind::Footer;
        line.level = g < 0 ? -1 : m_model.GroupLevel(g);
        for (size_t k = 0; k < m_columns.size(); ++k) {
            if (k == 0) {
                const QString caption = m_grid.FooterCaptionText(g);
                line.values << caption;
                line.texts << caption;
            } else if (m_summaryOf[k] >= 0) {
                line.values << m_model.SummaryValue(g, m_summaryOf[k]);
                line.texts << m_model.SummaryText(g, m_summaryOf[k]);
            } else {
                line.values << QVariant();
                line.texts << QString();
            }
        }
        return line;
    }

    const tgrid::GridView& m_grid;
    const tgrid::GridModel& m_model;
    std::vector<int> m_columns;
    std::vector<int> m_summaryOf;
};

ExportResult writeTable(const GridWalk& walk, exchange::TableWriter& writer, bool typed, const QString& path,
                        QString* error)
{
    if (!writer.Open(path)) {
        if (error)
            *error = writer.ErrorString();
        return ExportResult::CannotCreate;
    }
    const bool ok = writer.WriteHeader(walk.Specs()) && walk.Walk([&](const Line& line) {
        if (typed)
            return writer.WriteRow(line.values, line.kind);
        QVariantList texts;
        for (const QString& t : line.texts)
            texts << t;
        return writer.WriteRow(texts, line.kind);
    });
    if (!ok || !writer.Finish()) {
        if (error)
            *error = writer.ErrorString();
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

// Letter pages, half-inch margins: a title, the column headings on every page, the rows
// with group rows and footers shaded grey.
ExportResult writePdf(const GridWalk& walk, const tgrid::GridView& grid, const QString& path,
                      const QString& title, QString* error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = probe.errorString();
        return ExportResult::CannotCreate;
    }
    probe.close();
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Tesvarin"));
    pdf.setResolution(96);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0.5, 0.5, 0.5, 0.5),
                                  QPageLayout::Inch));
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("The PDF document cannot be started.");
        return ExportResult::Failed;
    }
    const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const QRect area(0, 0, page.width(), page.height());
    QFont font = grid.font();
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetrics fm(p.font());
    const int lineH = fm.height() + 4;
    const QList<exchange::ColumnSpec> specs = walk.Specs();
    std::vector<int> widths;
    int total = 0;
    for (const auto& s : specs) {
        widths.push_back(s.width * 7);
        total += s.width * 7;
    }
    const double scale = total > area.width() ? double(area.width()) / total : 1.0;
    for (int& w : widths)
        w = int(w * scale);
    int y = 0;
    auto drawCells = [&](const QStringList& texts, bool bold, const QColor& fill) {
        if (fill.isValid())
            p.fillRect(QRect(0, y, area.width(), lineH), fill);
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        int x = 0;
        for (int i = 0; i < int(widths.size()); ++i) {
            const QString t = texts.value(i);
            const bool number = i < specs.size() && specs[i].type == exchange::ValueType::Number;
            p.drawText(QRect(x + 2, y, widths[size_t(i)] - 4, lineH), int(Qt::AlignVCenter) |
                       (number ? Qt::AlignRight : Qt::AlignLeft), fm.elidedText(t, Qt::ElideRight, widths[size_t(i)] - 4));
            x += widths[size_t(i)];
        }
        y += lineH;
    };
    QStringList headings;
    for (const auto& s : specs)
        headings << s.name;
    auto startPage = [&] {
        y = 0;
        QFont f = font;
        f.setBold(true);
        f.setPointSizeF(10);
        p.setFont(f);
        p.drawText(QRect(0, y, area.width(), lineH + 4), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += lineH + 6;
        drawCells(headings, true, QColor(200, 200, 200));
    };
    startPage();
    walk.Walk([&](const Line& line) {
        if (y + lineH > area.height()) {
            pdf.newPage();
            startPage();
        }
        if (line.kind == exchange::RowKind::Group) {
            p.fillRect(QRect(0, y, area.width(), lineH), QColor(230, 230, 230));
            QFont f = font;
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(2 + 12 * line.level, y, area.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                       line.texts.value(0));
            y += lineH;
        } else {
            drawCells(line.texts, line.kind == exchange::RowKind::Footer,
                      line.kind == exchange::RowKind::Footer ? QColor(230, 230, 230) : QColor());
        }
        return true;
    });
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("The PDF document cannot be completed.");
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

} // namespace

QString ExportExtension(int format)
{
    switch (format) {
    case fmtCsv: return QStringLiteral("CSV");
    case fmtPdf: return QStringLiteral("PDF");
    case fmtHtm: return QStringLiteral("HTM");
    case fmtTsv: return QStringLiteral("TSV");
    default: return QStringLiteral("XLSX");
    }
}

QString ExportFilter(int format)
{
    switch (format) {
    case fmtCsv: return QStringLiteral("CSV Files (*.CSV *.csv)");
    case fmtPdf: return QStringLiteral("PDF Files (*.PDF *.pdf)");
    case fmtHtm: return QStringLiteral("HTML Files (*.HTM* *.htm*)");
    case fmtTsv: return QStringLiteral("Tab TSV Files (*.TSV *.tsv)");
    default: return QStringLiteral("Excel Files (*.XLSX *.xlsx)");
    }
}

QString ExportFileName(const QString& typed, int format)
{
    QString name = typed;
    name.remove(QLatin1Char('"'));
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString extension = ExportExtension(format);
    // The format's own extension stays as the user typed it ("grid.csv" is not renamed).
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0
        || (format == fmtHtm && suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0))
        return name;
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    return name + QLatin1Char('.') + extension;
}

ExportResult WriteGridExport(const tgrid::GridView& grid, int format, const QString& path,
                             const GridExportOptions& options, QString* error)
{
    const GridWalk walk(grid, options);
    // The model fetches the shown columns only: the export's other columns (the totals'
    // column, the full notes) are fetched too while it runs.
    tgrid::GridModel* model = grid.Model();
    std::vector<int> shown;
    for (const QString& name : grid.ShownColumns())
        shown.push_back(model->ColumnIndex(name));
    std::vector<int> fetched = shown;
    fetched.insert(fetched.end(), walk.Columns().begin(), walk.Columns().end());
    model->SetShownColumns(fetched);
    struct Restore
    {
        tgrid::GridModel* model;
        const std::vector<int>& shown;
        ~Restore() { model->SetShownColumns(shown); }
    } restore{model, shown};
    if (walk.Columns().empty()) {
        if (error)
            *error = QStringLiteral("The grid shows no column.");
        return ExportResult::Failed;
    }
    if (format == fmtPdf)
        return writePdf(walk, grid, path, options.title, error);
    // Every CSV value is quoted; XLSX keeps the values' types, the text formats the texts shown.
    if (const std::unique_ptr<exchange::TableWriter> writer = NewTableWriter(format, true))
        return writeTable(walk, *writer, format == fmtXlsx, path, error);
    if (error)
        *error = QStringLiteral("Unknown export format %1.").arg(format);
    return ExportResult::Failed;
}

std::unique_ptr<exchange::TableWriter> NewTableWriter(int format, bool quoteAllText, const QString& title)
{
    switch (format) {
    case fmtXlsx: return std::make_unique<exchange::XlsxWriter>();
    case fmtCsv: {
        exchange::CsvWriter::Options o = exchange::CsvWriter::Csv();
        o.quoteAllText = quoteAllText;
        return std::make_unique<exchange::CsvWriter>(o);
    }
    case fmtTsv: return std::make_unique<exchange::CsvWriter>(exchange::CsvWriter::Tab());
    case fmtHtm: {
        exchange::HtmlWriter::Options o;
        o.title = title;
        return std::make_unique<exchange::HtmlWriter>(o);
    }
    default: return nullptr;
    }
}

ChooseFileHook& ExportFileChooser()
{
    static ChooseFileHook hook = [](QWidget* parent, const QString& folder, const QString& filter,
                                    const QString& extension) {
        QFileDialog dialog(parent, QStringLiteral("Save export as..."), folder, filter);
        dialog.setObjectName(QStringLiteral("sdExport"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    return hook;
}

std::function<void(const QString& path)>& ExportFileOpener()
{
    static std::function<void(const QString&)> hook = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));   // a failure is of no consequence
    };
    return hook;
}

bool ExportGrid(QWidget* parent, const tgrid::GridView& grid, int format, const GridExportOptions& options)
{
    const QString folder = AppProps() ? AppProps()->ExportPath : QString();
    const QString chosen = ExportFileChooser()(parent, folder, ExportFilter(format), ExportExtension(format));
    if (chosen.isEmpty())
        return false;
    const QString path = ExportFileName(chosen, format);
    MessageService().SetCursor(TCursorShape::crHourGlass);
    QString error;
    const ExportResult result = WriteGridExport(grid, format, path, options, &error);
    MessageService().SetCursor(TCursorShape::crDefault);
    if (result != ExportResult::Written) {
        TraceLog(QStringLiteral("ExportGrid ERROR : ") + path + QStringLiteral(" : ") + error);
        MessageService().MessageDlg(QString::fromLatin1(result == ExportResult::CannotCreate ? kInUse : kFailed),
                                    TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    MessageService().ProcessMessages();
    ExportFileOpener()(path);
    return true;
}

} // namespace gridio

// ---- the asset grid's export command

namespace {

const char* const kFormatTag = "exportFormat";

QString buttonCaption(int format, const QString& current)
{
    switch (format) {
    case gridio::fmtXlsx: return QStringLiteral("Export to: XLSX");
    case gridio::fmtCsv: return QStringLiteral("Export to: CSV");
    case gridio::fmtPdf: return QStringLiteral("Export to: PDF");
    default: return current;   // the other formats leave the caption as it is
    }
}

} // namespace

void TAssetGrid::createExportButton(QWidget* bar)
{
    m_mtbExport = new QToolButton(bar);
    m_mtbExport->setObjectName(QStringLiteral("mtbExport"));
    m_mtbExport->setText(QStringLiteral("Export to: XLSX"));
    m_mtbExport->setPopupMode(QToolButton::MenuButtonPopup);
    m_mtbExport->setProperty(kFormatTag, int(gridio::fmtXlsx));
    m_pmExport = new QMenu(m_mtbExport);
    m_pmExport->setObjectName(QStringLiteral("pmExport"));
    struct Item { const char* name; const char* text; int tag; bool visible; };
    for (const Item& item : {Item{"XLSXExcel1", "XLSX - Excel", gridio::fmtXlsx, true},
                             Item{"CSVExceltext1", "CSV - Excel text", gridio::fmtCsv, true},
                             Item{"PDFAdobeAcrobat1", "PDF - Adobe Acrobat", gridio::fmtPdf, false}}) {
        QAction* a = m_pmExport->addAction(QString::fromLatin1(item.text));
        a->setObjectName(QString::fromLatin1(item.name));
        a->setProperty(kFormatTag, item.tag);
        a->setVisible(item.visible);
        connect(a, &QAction::triggered, this, [this, a] { mtbExportClick(a); });
    }
    m_mtbExport->setMenu(m_pmExport);
    connect(m_mtbExport, &QToolButton::clicked, this, [this] { mtbExportClick(m_mtbExport); });
}

void TAssetGrid::mtbExportClick(QObject* sender)
{
    if (!m_mtbExport)
        return;
    if (!sender) {
        // At start-up: the saved format into the button and its caption.
        const int saved = AppProps() ? AppProps()->ExportTo : 0;
        const int format = saved >= gridio::fmtXlsx && saved <= gridio::fmtTsv ? saved : int(gridio::fmtXlsx);
        m_mtbExport->setProperty(kFormatTag, format);
        m_mtbExport->setText(buttonCaption(format, m_mtbExport->text()));
        return;
    }
    if (!dataActive())
        return;
    int format = m_mtbExport->property(kFormatTag).toInt();
    if (sender != m_mtbExport) {
        format = sender->property(kFormatTag).toInt();
        m_mtbExport->setProperty(kFormatTag, format);
        if (AppProps())
            AppProps()->ExportTo = format;
    }
    m_mtbExport->setText(buttonCaption(format, m_mtbExport->text()));
    // The file carries the full notes where the grid shows the short ones, and the grouped
    // file leads with the asset ID that carries the totals' captions.
    gridio::GridExportOptions options;
    options.summaryColumn = QStringLiteral("ASSET_ID");
    options.replacements << qMakePair(QStringLiteral("Notes_Short"), QStringLiteral("Notes"));
    options.skipped << QStringLiteral("ImageTask");
    const bool modified = m_main.m_fGridModified;
    gridio::ExportGrid(this, *m_cxGrid, format, options);
    m_main.m_fGridModified = modified;
}
