// Spreadsheet device: one sheet row per printed line, numbers as numbers.
#include "DeviceImpl.h"
#include "LineLayout.h"
#include "Report.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace rep::detail {
namespace {

// Tells whether a value can stand as a number in the sheet; dates count, since a spreadsheet
// stores them as numbers. Only the Double type qualifies: an int or a string of digits does not,
// nor does an invalid date.
bool isNumber(const DrawItem& it)
{
    return it.Value.typeId() == QMetaType::Double || (it.Value.typeId() == QMetaType::QDate && it.Value.toDate().isValid());
}

// Works in passes over the line model: find which columns must split, distribute the texts over
// sheet columns, write the cells while measuring widths, then set up printing. The workbook
// library writes the file when the workbook is closed.
class XlsxDevice : public Device
{
public:
    // The type changes only the names reported by the device; the file written is an .xlsx in
    // either case.
    explicit XlsxDevice(QString t) : m_type(std::move(t)) {}
    QString DeviceType() const override { return m_type; }
    QString ClassName() const override { return QStringLiteral("Tpp%1Device").arg(m_type); }
    QString Caption() const override { return m_type == QLatin1String("XLSReport") ? QStringLiteral("Excel Report") : QStringLiteral("Excel 2007 Report"); }
    QString DefaultExtension() const override { return QStringLiteral("xlsx"); }

    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        const LineModel m = BuildLineModel(doc, PageRange(doc, fromPage, toPage), doc.HeaderOnce);
        const QByteArray path = QFile::encodeName(fileName);
        lxw_workbook* wb = workbook_new(path.constData());
        if (!wb)
            throw DeviceError(QStringLiteral("Cannot create the file \"%1\".").arg(fileName));
        // Excel refuses these characters in a sheet name and more than 31 characters. "Q1/Q2:
        // Assets" becomes "Q1Q2 Assets". If nothing is left, the null name lets the library choose
        // its default.
        QString sheetName = doc.Print.DocumentName.isEmpty() ? QStringLiteral("Report") : doc.Print.DocumentName;
        for (QChar bad : QStringLiteral("[]:*?/\\"))
            sheetName.remove(bad);
        sheetName = sheetName.left(31);
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheetName.toUtf8().constData());
        if (!ws) {
            workbook_close(wb);
            throw DeviceError(QStringLiteral("Cannot create the file \"%1\".").arg(fileName));
        }
        // scaling of "%" pictures: does the formatter multiply by 100 as Excel does?
        const bool percentScaled = FormatNumber(QStringLiteral("0%"), 0.5).startsWith(QLatin1String("50"));
        // One format per distinct look, shared by the cells that have it. The workbook owns the
        // formats, so nothing is freed here.
        QHash<QString, lxw_format*> formats;
        auto formatFor = [&](const DrawItem& it, const QString& numFmt) -> lxw_format* {
            const bool right = it.Alignment & Qt::AlignRight;
            const bool centre = it.Alignment & Qt::AlignHCenter;
            // The key has to name every property set below; one left out would give a cell the
            // look of whichever item came first.
            const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(numFmt).arg(it.Font.bold()).arg(it.Font.italic()).arg(right).arg(centre);
            if (lxw_format* f = formats.value(key))
                return f;
            lxw_format* f = workbook_add_format(wb);
            if (!numFmt.isEmpty())
                format_set_num_format(f, numFmt.toUtf8().constData());
            if (it.Font.bold())
                format_set_bold(f);
            if (it.Font.italic())
                format_set_italic(f);
            if (right)
                format_set_align(f, LXW_ALIGN_RIGHT);
            else if (centre)
                format_set_align(f, LXW_ALIGN_CENTER);
            formats.insert(key, f);
            return f;
        };
        // Texts of one column on one line are joined into one cell. A number and a text there
        // (a life right-aligned against the convention beside it) each keep a cell of their
        // own: that column splits in two, the later ones going into the added sheet column, on
        // every line where its texts stand apart (the headings above them too).
        struct Cut { std::vector<const DrawItem*> line, items; size_t at; bool number; };   // line: as printed
        std::vector<std::map<int, Cut>> cuts;   // line -> column
        // Decided per column for the whole sheet, so all lines are examined before any cell gets
        // its place.
        std::vector<bool> split(m.Columns.size(), false);
        cuts.reserve(m.Lines.size());
        for (const DocLine& l : m.Lines) {
            std::map<int, Cut> byCol;
            for (const LineCell& c : l.Cells)
                byCol[c.Column].line.push_back(c.Item);
            for (auto& [col, cut] : byCol) {
                cut.items = cut.line;
                std::vector<const DrawItem*>& items = cut.items;
                // Sorted by anchor to find where texts stand apart; cut.line keeps the printed
                // order for joining them when no split applies.
                std::stable_sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) { return TextAnchor(*a) < TextAnchor(*b); });
                // The item count as position means no cut.
                cut.at = items.size();
                cut.number = false;
                for (size_t i = 0; i < items.size(); ++i) {
                    cut.number = cut.number || isNumber(*items[i]);
                    // Takes the first text standing more than 0.05 from the leftmost. Anchors
                    // 50.0, 50.02 and 62.0 give a cut at 2: two texts to the left, one to the
                    // right.
                    if (i > 0 && cut.at == items.size() && TextAnchor(*items[i]) - TextAnchor(*items.front()) > 0.05)
                        cut.at = i;
                }
                // One line with a number and texts apart is enough to split the column everywhere.
                if (cut.number && cut.at < items.size())
                    split[size_t(col)] = true;
            }
            cuts.push_back(std::move(byCol));
        }
        std::vector<std::vector<std::vector<const DrawItem*>>> cellsOf;   // line -> column -> items, the split as 2 * column + 1
        cellsOf.reserve(m.Lines.size());
        for (const auto& byCol : cuts) {
            std::vector<std::vector<const DrawItem*>> cols(2 * m.Columns.size());
            for (const auto& [col, cut] : byCol) {
                const size_t c = size_t(col);
                // In a split column a line whose texts share an anchor stays whole in the left
                // half. Column 3 has slots 6 and 7 here.
                if (split[c] && cut.at < cut.items.size()) {
                    cols[2 * c].assign(cut.items.begin(), cut.items.begin() + std::ptrdiff_t(cut.at));
                    cols[2 * c + 1].assign(cut.items.begin() + std::ptrdiff_t(cut.at), cut.items.end());
                } else {
                    cols[2 * c] = cut.line;
                }
            }
            cellsOf.push_back(std::move(cols));
        }
        // First sheet column of each model column. With three columns and the middle one split,
        // these are 0, 1 and 3, and the sheet has four.
        std::vector<lxw_col_t> sheetCol(m.Columns.size(), 0);
        lxw_col_t nextCol = 0;
        for (size_t c = 0; c < m.Columns.size(); ++c) {
            sheetCol[c] = nextCol;
            nextCol += split[c] ? 2 : 1;
        }
        std::vector<int> widths(nextCol, 6);   // characters
        lxw_row_t row = 0;
        for (const auto& line : cellsOf) {
            // a column's texts are joined; a number is written when it stands alone
            std::map<lxw_col_t, const std::vector<const DrawItem*>*> byCol;
            // Slots are mapped to sheet columns, and empty ones are left out so that the lookup of
            // a right-hand neighbour below means a cell with content. The second slot of an
            // unsplit column is always empty, so it cannot land on the next column.
            for (size_t k = 0; k < line.size(); ++k)
                if (!line[k].empty())
                    byCol[sheetCol[k / 2] + lxw_col_t(k % 2)] = &line[k];
            for (auto it = byCol.begin(); it != byCol.end(); ++it) {
                const lxw_col_t col = it->first;
                const std::vector<const DrawItem*>& items = *it->second;
                const DrawItem& d = *items.front();
                // Titles spanning the page do not widen their column, nor does a left-aligned text
                // with an empty cell after it: a spreadsheet shows it running on over that cell.
                const bool number = d.Value.typeId() == QMetaType::Double || d.Value.typeId() == QMetaType::QDate;
                const bool runsOn = !number && !(d.Alignment & Qt::AlignRight) && !byCol.count(col + 1);
                // Two characters are added as room at the sides: a text of 12 makes the column at
                // least 14 wide.
                if (items.size() == 1 && d.Text.size() < 40 && !(d.Alignment & Qt::AlignHCenter) && !runsOn && col < widths.size())
                    widths[col] = std::max(widths[col], int(d.Text.size()) + 2);
                // A number sharing its cell with other texts falls through to the joined string
                // below.
                if (items.size() == 1 && d.Value.typeId() == QMetaType::Double) {
                    double v = d.Value.toDouble();
                    QString nf = ExcelNumberFormat(d.NumberFormat);
                    // If the report's formatter prints 12.5 as "12.5%", Excel needs 0.125 to show
                    // the same.
                    if (nf.contains(u'%') && !percentScaled)
                        v /= 100.0;
                    worksheet_write_number(ws, row, col, v, formatFor(d, nf));
                } else if (items.size() == 1 && d.Value.typeId() == QMetaType::QDate && d.Value.toDate().isValid()) {
                    // Written as a real date, so it sorts and calculates in the sheet; the picture
                    // is fixed and does not follow the item's own format.
                    const QDate dt = d.Value.toDate();
                    lxw_datetime x{dt.year(), dt.month(), dt.day(), 0, 0, 0};
                    worksheet_write_datetime(ws, row, col, &x, formatFor(d, QStringLiteral("mm/dd/yyyy")));
                } else {
                    QStringList parts;
                    for (const DrawItem* p : items)   // a text cut at its column on the page is whole here
                        parts << (p->Value.typeId() == QMetaType::QString ? p->Value.toString() : p->Text);
                    // The joined cell takes its weight, slant and alignment from its first text.
                    // An invalid date also ends up here, as its printed text.
                    worksheet_write_string(ws, row, col, parts.join(u' ').toUtf8().constData(), formatFor(d, QString()));
                }
            }
            // Advances for lines without cells too, so a sheet row has the same index as its line
            // in the model, which the header count below relies on.
            ++row;
        }
        for (size_t i = 0; i < widths.size(); ++i)
            worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), widths[i], nullptr);
        // Printed as the report: its paper and orientation, one page wide, the page header's
        // lines repeated at the top of every printed page.
        if (doc.Setup.PaperOrientation == Orientation::Landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        // Paper codes of the xlsx format: 9 for A4, 5 for Legal and 1 for Letter, which any other
        // paper name falls back to.
        const QString paper = doc.Setup.PaperName;
        worksheet_set_paper(ws, paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0 ? 9
                                : paper.compare(QLatin1String("Legal"), Qt::CaseInsensitive) == 0 ? 5 : 1);
        constexpr double inch = 25.4;
        worksheet_set_margins(ws, doc.Setup.MarginLeft / inch, doc.Setup.MarginRight / inch, doc.Setup.MarginTop / inch,
                              doc.Setup.MarginBottom / inch);
        // Zero pages high means as many as the rows need.
        worksheet_fit_to_pages(ws, 1, 0);
        int headerRows = 0;
        // Counts the leading lines of the first page made up of page header items alone; the first
        // other line, or one without cells, ends the run.
        for (const DocLine& l : m.Lines) {
            if (l.Page != m.Lines.front().Page)
                break;
            bool header = !l.Cells.empty();
            for (const LineCell& c : l.Cells)
                header = header && c.Item->Band == BandType::PageHeader;
            if (!header)
                break;
            ++headerRows;
        }
        // Rows count from 0 and the last is included: three header lines repeat rows 0 to 2.
        if (headerRows > 0)
            worksheet_repeat_rows(ws, 0, lxw_row_t(headerRows - 1));
        // Writes the file and frees the workbook even when it fails, so neither wb nor ws may be
        // used after this.
        const lxw_error err = workbook_close(wb);
        if (err != LXW_NO_ERROR)
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, QString::fromUtf8(lxw_strerror(err))));
    }

private:
    QString m_type;
};

} // namespace

std::unique_ptr<Device> MakeXlsxDevice(const QString& type) { return std::make_unique<XlsxDevice>(type); }

} // namespace rep::detail
