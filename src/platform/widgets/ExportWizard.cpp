/*
 * Runs a four-page export dialog and hands the result to exchange::RunExport. The widgets hold the
 * choices: Specification() reads them into an ExportSpec and ApplySpecification() writes one back,
 * so defaults, saved specification files and the export share one path. A caller gives a source
 * with SetSource(), which fills the column list, and then calls Execute(), which shows the wizard
 * modally. The Execute button leads to accept(), which runs the export before the dialog closes.
 * While rows go out, m_running and m_cancelRequested carry a press of Cancel from done() to the
 * progress callback.
 */
#include "ExportWizard.h"

#include "platform/shell/uShellOpen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using exchange::DataFormat;
using exchange::ExportFormat;
using exchange::ExportSpec;

namespace {

const char* const kIntro = "This wizard allows you to export data to a file. Please select the format of the file "
                           "you would like to create.";

// One row of a combo box: the text shown and the character it stands for. A null character means
// that none is used.
struct Choice
{
    const char* caption;
    QChar value;
};
// The first entry matters: ApplySpecification() falls back to index 0 when a specification names a
// separator that is not listed here, which makes it Tab. In the same way an unlisted qualifier
// becomes "(none)".
const Choice kSeparators[] = {{"Tab", u'\t'}, {"Comma", u','}, {"Semicolon", u';'}, {"Space", u' '}, {"Pipe", u'|'}};
const Choice kQualifiers[] = {{"(none)", QChar()}, {"Double quote (\")", u'"'}, {"Single quote (')", u'\''}};

// Reads a one-character setting from an edit. Empty text gives a null QChar, which callers either
// store as "none" or replace by a default, as Specification() does for the decimal separator.
QChar firstChar(const QLineEdit* e)
{
    const QString t = e->text();
    return t.isEmpty() ? QChar() : t.at(0);
}

// Builds the name filter for the file dialog. With the caption "Text" and the extension "txt" it
// gives "Text (*.txt);;All files (*)".
QString fileFilter(ExportFormat f)
{
    const QString ext = exchange::ExportFormatExtension(f);
    return QStringLiteral("%1 (*.%2);;All files (*)").arg(exchange::ExportFormatCaption(f), ext);
}

} // namespace

TExportWizard::TExportWizard(QWidget* parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("SMEWizardDlg1"));
    setWindowTitle(QStringLiteral("Export Data"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    setOption(QWizard::NoBackButtonOnLastPage, false);
    // The finish button starts the export rather than just closing: it triggers accept(), where
    // the run takes place.
    setButtonText(QWizard::FinishButton, QStringLiteral("&Execute"));
    setProperty("HelpContext", HelpContext);
    setPage(pgFormat, makeFormatPage());
    setPage(pgFields, makeFieldsPage());
    setPage(pgOptions, makeOptionsPage());
    setPage(pgExecute, makeExecutePage());
    setStartId(pgFormat);
    resize(640, 520);

    // The three dialogs are replaceable functions, so a caller can answer them without showing a
    // window. The defaults set here use the standard Qt dialogs. Browsing asks nothing when an
    // existing file is chosen.
    SaveFileDialog = [](QWidget* p, const QString& proposal, const QString& filter) {
        return QFileDialog::getSaveFileName(p, QStringLiteral("Export to"), proposal, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // value goes in as the proposal and comes back as the answer. It is left untouched when the
    // user cancels.
    AskText = [](QWidget* p, const QString& title, const QString& label, QString& value) {
        bool ok = false;
        const QString v = QInputDialog::getText(p, title, label, QLineEdit::Normal, value, &ok);
        if (ok)
            value = v;
        return ok;
    };
    Confirm = [](QWidget* p, const QString& question) {
        return QMessageBox::question(p, QStringLiteral("Export Data"), question) == QMessageBox::Yes;
    };
    // This has to follow the setPage calls, because it ends in formatChanged(), which enables and
    // disables widgets on the format and options pages.
    SetTableType(ExportFormat::Excel);
}

TExportWizard::~TExportWizard() = default;

// ---- pages

QWizardPage* TExportWizard::makeFormatPage()
{
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("pgFormat"));
    page->setTitle(QStringLiteral("Format and file"));
    page->setSubTitle(QStringLiteral("Choose what to write and where; a saved specification brings back earlier "
                                     "choices."));
    auto* lay = new QVBoxLayout(page);
    m_lblIntro = new QLabel(QString::fromLatin1(kIntro));
    m_lblIntro->setObjectName(QStringLiteral("lblIntro"));
    m_lblIntro->setWordWrap(true);
    lay->addWidget(m_lblIntro);

    // The list is filled before currentRowChanged is connected, and no row is selected here.
    // formatChanged() therefore cannot run while the widgets of the later pages do not exist yet.
    m_lbFormats = new QListWidget;
    m_lbFormats->setObjectName(QStringLiteral("lbFormats"));
    for (ExportFormat f : exchange::ExportFormats()) {
        auto* item = new QListWidgetItem(exchange::ExportFormatCaption(f), m_lbFormats);
        // The format travels with the item as user data, so SetTableType() and TableType() do not
        // depend on the order of the rows.
        item->setData(Qt::UserRole, int(f));
    }
    lay->addWidget(m_lbFormats, 1);
    connect(m_lbFormats, &QListWidget::currentRowChanged, this, [this] { formatChanged(); });

    auto* fileRow = new QHBoxLayout;
    auto* lblFile = new QLabel(QStringLiteral("&File name:"));
    m_edFileName = new QLineEdit;
    m_edFileName->setObjectName(QStringLiteral("edFileName"));
    lblFile->setBuddy(m_edFileName);
    m_btnBrowse = new QPushButton(QStringLiteral("&Browse..."));
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { browse(); });
    fileRow->addWidget(lblFile);
    fileRow->addWidget(m_edFileName, 1);
    fileRow->addWidget(m_btnBrowse);
    lay->addLayout(fileRow);

    m_cbOpenAfter = new QCheckBox(QStringLiteral("&Open the file after the export"));
    m_cbOpenAfter->setObjectName(QStringLiteral("cbOpenAfter"));
    m_cbOpenAfter->setChecked(true);
    lay->addWidget(m_cbOpenAfter);

    auto* specs = new QGroupBox(QStringLiteral("Specifications"));
    specs->setObjectName(QStringLiteral("gbSpecifications"));
    auto* specRow = new QHBoxLayout(specs);
    m_cbSpecifications = new QComboBox;
    m_cbSpecifications->setObjectName(QStringLiteral("cbSpecifications"));
    m_cbSpecifications->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_btnLoadSpec = new QPushButton(QStringLiteral("&Load"));
    m_btnLoadSpec->setObjectName(QStringLiteral("btnLoadSpec"));
    m_btnSaveSpec = new QPushButton(QStringLiteral("&Save As..."));
    m_btnSaveSpec->setObjectName(QStringLiteral("btnSaveSpec"));
    m_btnDeleteSpec = new QPushButton(QStringLiteral("&Delete"));
    m_btnDeleteSpec->setObjectName(QStringLiteral("btnDeleteSpec"));
    specRow->addWidget(m_cbSpecifications, 1);
    specRow->addWidget(m_btnLoadSpec);
    specRow->addWidget(m_btnSaveSpec);
    specRow->addWidget(m_btnDeleteSpec);
    lay->addWidget(specs);
    connect(m_btnLoadSpec, &QPushButton::clicked, this, [this] { loadChosenSpecification(); });
    connect(m_btnSaveSpec, &QPushButton::clicked, this, [this] { saveSpecificationAs(); });
    connect(m_btnDeleteSpec, &QPushButton::clicked, this, [this] { deleteChosenSpecification(); });
    return page;
}

namespace {

// The columns page is complete when at least one column is chosen.
class FieldsPage : public QWizardPage
{
public:
    // Set by makeFieldsPage() once the tree exists. Until then the page counts as incomplete.
    QTreeWidget* list = nullptr;
    // QWizard asks this to decide whether Next is enabled, and asks again only after
    // completeChanged is emitted. Code that changes check marks with the list's signals blocked
    // must therefore emit that signal itself, as ApplySpecification() and checkAllFields() do.
    bool isComplete() const override
    {
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                return true;
        return false;
    }
};

} // namespace

QWizardPage* TExportWizard::makeFieldsPage()
{
    auto* page = new FieldsPage;
    page->setObjectName(QStringLiteral("pgFields"));
    page->setTitle(QStringLiteral("Columns"));
    page->setSubTitle(QStringLiteral("Check the columns to export, put them in order with the buttons, and "
                                     "double-click a title or a width to change it."));
    auto* lay = new QHBoxLayout(page);
    m_lvFields = new QTreeWidget;
    m_lvFields->setObjectName(QStringLiteral("lvFields"));
    m_lvFields->setColumnCount(3);
    m_lvFields->setHeaderLabels({QStringLiteral("Column"), QStringLiteral("Title"), QStringLiteral("Width")});
    m_lvFields->setRootIsDecorated(false);
    m_lvFields->setUniformRowHeights(true);
    // Only titles and widths are edited; the column names tie the choice to the table.
    m_lvFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The items carry the editable flag for the whole row, so the column is tested here.
    // editItem() works although the edit triggers are off. Column 0 stays fixed because
    // Specification() takes the field name from its text.
    connect(m_lvFields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column > 0)
            m_lvFields->editItem(item, column);
    });
    m_lvFields->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    page->list = m_lvFields;
    // Only column 0 holds the check marks. Edits of a title or width cannot change whether the
    // page is complete.
    connect(m_lvFields, &QTreeWidget::itemChanged, page, [page](QTreeWidgetItem*, int column) {
        if (column == 0)
            emit page->completeChanged();
    });
    lay->addWidget(m_lvFields, 1);

    auto* buttons = new QVBoxLayout;
    // Each button is described by one table row. connect() keeps its own copy of the function, so
    // the local table may go away when this method returns.
    const struct
    {
        const char* name;
        const char* caption;
        std::function<void()> run;
    } defs[] = {
        {"btnUp", "Move &Up", [this] { moveField(-1); }},
        {"btnDown", "Move &Down", [this] { moveField(1); }},
        {"btnAll", "Check &All", [this] { checkAllFields(true); }},
        {"btnNone", "Check &None", [this] { checkAllFields(false); }},
    };
    for (const auto& d : defs) {
        auto* b = new QPushButton(QString::fromLatin1(d.caption));
        b->setObjectName(QString::fromLatin1(d.name));
        connect(b, &QPushButton::clicked, this, d.run);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lay->addLayout(buttons);
    return page;
}

QWizardPage* TExportWizard::makeOptionsPage()
{
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("pgOptions"));
    page->setTitle(QStringLiteral("Options"));
    page->setSubTitle(QStringLiteral("How the values are written."));
    auto* lay = new QVBoxLayout(page);
    m_cbTitles = new QCheckBox(QStringLiteral("Column &titles in the first row"));
    m_cbTitles->setObjectName(QStringLiteral("cbTitles"));
    m_cbTitles->setChecked(true);
    lay->addWidget(m_cbTitles);

    auto* row = new QHBoxLayout;
    m_gbText = new QGroupBox(QStringLiteral("Text"));
    m_gbText->setObjectName(QStringLiteral("gbText"));
    auto* text = new QFormLayout(m_gbText);
    m_cboSeparator = new QComboBox;
    m_cboSeparator->setObjectName(QStringLiteral("cboSeparator"));
    for (const Choice& c : kSeparators)
        m_cboSeparator->addItem(QString::fromLatin1(c.caption), QString(c.value));
    m_cboQualifier = new QComboBox;
    m_cboQualifier->setObjectName(QStringLiteral("cboQualifier"));
    // A null character is stored as an empty string on purpose: QString(QChar()) would be a string
    // of length one holding U+0000, and the isEmpty() test in Specification() would then take it
    // for a real qualifier.
    for (const Choice& c : kQualifiers)
        m_cboQualifier->addItem(QString::fromLatin1(c.caption), c.value.isNull() ? QString() : QString(c.value));
    text->addRow(QStringLiteral("&Separator:"), m_cboSeparator);
    text->addRow(QStringLiteral("&Qualifier:"), m_cboQualifier);
    row->addWidget(m_gbText);

    m_gbSql = new QGroupBox(QStringLiteral("SQL script"));
    m_gbSql->setObjectName(QStringLiteral("gbSql"));
    auto* sql = new QFormLayout(m_gbSql);
    // Makes a named edit with a length limit; zero or less would mean no limit. A limit of 1
    // ensures that firstChar() later sees everything the user typed.
    auto edit = [](const char* name, int maxLength) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    m_edSqlTable = edit("edSqlTable", 128);
    m_cbCreateTable = new QCheckBox(QStringLiteral("Create the &table first"));
    m_cbCreateTable->setObjectName(QStringLiteral("cbCreateTable"));
    m_edCommit = edit("edCommit", 64);
    m_edQuote = edit("edQuote", 1);
    m_edTerminator = edit("edTerminator", 8);
    m_edNull = edit("edNull", 16);
    sql->addRow(QStringLiteral("Table &name:"), m_edSqlTable);
    sql->addRow(QString(), m_cbCreateTable);
    sql->addRow(QStringLiteral("&Commit:"), m_edCommit);
    sql->addRow(QStringLiteral("Name &quote:"), m_edQuote);
    sql->addRow(QStringLiteral("&Terminator:"), m_edTerminator);
    sql->addRow(QStringLiteral("N&ull:"), m_edNull);
    row->addWidget(m_gbSql);
    lay->addLayout(row);

    m_gbDataFormat = new QGroupBox(QStringLiteral("Data formats"));
    m_gbDataFormat->setObjectName(QStringLiteral("gbDataFormat"));
    auto* df = new QFormLayout(m_gbDataFormat);
    m_cboDateOrder = new QComboBox;
    m_cboDateOrder->setObjectName(QStringLiteral("cboDateOrder"));
    m_cboDateOrder->addItem(QStringLiteral("Day Month Year"), int(DataFormat::DateOrder::DMY));
    m_cboDateOrder->addItem(QStringLiteral("Month Day Year"), int(DataFormat::DateOrder::MDY));
    m_cboDateOrder->addItem(QStringLiteral("Year Month Day"), int(DataFormat::DateOrder::YMD));
    m_edDateSeparator = edit("edDateSeparator", 1);
    m_edTimeSeparator = edit("edTimeSeparator", 1);
    m_cbFourDigitYear = new QCheckBox(QStringLiteral("&Four-digit years"));
    m_cbFourDigitYear->setObjectName(QStringLiteral("cbFourDigitYear"));
    m_cbLeadingZeros = new QCheckBox(QStringLiteral("&Leading zeros in dates"));
    m_cbLeadingZeros->setObjectName(QStringLiteral("cbLeadingZeros"));
    m_edDecimalSeparator = edit("edDecimalSeparator", 1);
    m_edBooleanTrue = edit("edBooleanTrue", 16);
    m_edBooleanFalse = edit("edBooleanFalse", 16);
    df->addRow(QStringLiteral("Date &order:"), m_cboDateOrder);
    df->addRow(QStringLiteral("&Date separator:"), m_edDateSeparator);
    df->addRow(QStringLiteral("T&ime separator:"), m_edTimeSeparator);
    df->addRow(QString(), m_cbFourDigitYear);
    df->addRow(QString(), m_cbLeadingZeros);
    df->addRow(QStringLiteral("Decimal se&parator:"), m_edDecimalSeparator);
    df->addRow(QStringLiteral("&Boolean true:"), m_edBooleanTrue);
    df->addRow(QStringLiteral("Boolean f&alse:"), m_edBooleanFalse);
    lay->addWidget(m_gbDataFormat);
    lay->addStretch(1);
    return page;
}

QWizardPage* TExportWizard::makeExecutePage()
{
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("pgExecute"));
    page->setTitle(QStringLiteral("Export"));
    page->setSubTitle(QStringLiteral("Press Execute to export."));
    auto* lay = new QVBoxLayout(page);
    m_lblSummary = new QLabel;
    m_lblSummary->setObjectName(QStringLiteral("lblSummary"));
    m_lblSummary->setWordWrap(true);
    // Without this the label would guess the format, and a file name that looks like markup could
    // be shown as rich text.
    m_lblSummary->setTextFormat(Qt::PlainText);
    lay->addWidget(m_lblSummary);
    lay->addStretch(1);
    m_lblStatus = new QLabel;
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lay->addWidget(m_lblStatus);
    m_pbExport = new QProgressBar;
    m_pbExport->setObjectName(QStringLiteral("pbExport"));
    m_pbExport->setRange(0, 100);
    m_pbExport->setValue(0);
    lay->addWidget(m_pbExport);
    // The summary is built each time the last page is entered, so it reflects changes made after
    // going back. Entering the options page sets the enabled state of its groups again for the
    // current format.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == pgExecute)
            updateSummary();
        if (id == pgOptions)
            formatChanged();
    });
    return page;
}

// ---- choices

void TExportWizard::SetSource(exchange::ExportSource* source)
{
    m_source = source;
    ClearSpecification();
}

// Takes the name as given. The extension is fitted later, when the format changes or Execute()
// starts.
void TExportWizard::SetFileName(const QString& fileName)
{
    m_edFileName->setText(fileName);
}

QString TExportWizard::FileName() const
{
    return m_edFileName->text().trimmed();
}

// Gives the path that is written to and later opened. A bare name goes into InitialDir: "out.csv"
// with InitialDir "/data" becomes "/data/out.csv". A name with a slash, or any name when
// InitialDir is empty, is returned unchanged.
QString TExportWizard::TargetPath() const
{
    const QString name = FileName();
    if (name.contains(u'/') || InitialDir.isEmpty())
        return name;
    return QDir(InitialDir).filePath(name);
}

// Selects the list row whose stored format matches. A format that is not in the list leaves the
// selection as it was.
void TExportWizard::SetTableType(ExportFormat format)
{
    for (int i = 0; i < m_lbFormats->count(); ++i)
        if (m_lbFormats->item(i)->data(Qt::UserRole).toInt() == int(format)) {
            m_lbFormats->setCurrentRow(i);
            break;
        }
    // Selecting the row that is already current emits no signal, so the dependent widgets are
    // updated here explicitly. When the row did change, this is a harmless second pass.
    formatChanged();
}

// Reads the format from the selected row; with no selection it is Excel.
ExportFormat TExportWizard::TableType() const
{
    const QListWidgetItem* item = m_lbFormats->currentItem();
    return item ? ExportFormat(item->data(Qt::UserRole).toInt()) : ExportFormat::Excel;
}

void TExportWizard::SetTitles(bool on)
{
    m_cbTitles->setChecked(on);
}

// Brings everything that depends on the format into line: the file widgets, the extension of the
// file name and the option groups. Disabled widgets keep their values, and Specification() still
// reads them, so switching to another format and back loses no settings apart from the file's
// extension.
void TExportWizard::formatChanged()
{
    const ExportFormat f = TableType();
    const bool file = f != ExportFormat::Clipboard;
    m_edFileName->setEnabled(file);
    m_btnBrowse->setEnabled(file);
    m_cbOpenAfter->setEnabled(file);
    fitExtension();
    m_gbText->setEnabled(f == ExportFormat::Text);
    m_gbSql->setEnabled(f == ExportFormat::SQL);
    m_gbDataFormat->setEnabled(exchange::ExportFormatIsText(f));
    // Tables of fields always have their names; the heading row is a choice elsewhere.
    m_cbTitles->setEnabled(f != ExportFormat::DBase && f != ExportFormat::Paradox && f != ExportFormat::SQL
                           && f != ExportFormat::XML);
}

// Gives the file name the extension of the chosen format. It does nothing when the name is empty
// or the format has no extension, and a suffix that differs only in case is accepted.
void TExportWizard::fitExtension()
{
    const QString ext = exchange::ExportFormatExtension(TableType());
    const QString name = m_edFileName->text().trimmed();
    if (ext.isEmpty() || name.isEmpty())
        return;
    const QFileInfo fi(name);
    if (fi.suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return;
    // For a bare name QFileInfo::path() returns ".", and adding that would put a slash into the
    // name. TargetPath() would then no longer place the file in InitialDir, so the folder part is
    // added only when the user gave one.
    const QString dir = name.contains(u'/') ? fi.path() + u'/' : QString();
    // Only the last suffix is replaced: for the extension "csv", "/tmp/a.b.txt" becomes
    // "/tmp/a.b.csv", and "report" becomes "report.csv".
    m_edFileName->setText(dir + fi.completeBaseName() + u'.' + ext);
}

// An empty result means the dialog was cancelled, or no dialog function is set, and leaves the
// file name alone. A chosen name is still fitted to the format, so the final name can differ from
// the one picked.
void TExportWizard::browse()
{
    const QString proposal = TargetPath();
    const QString chosen = SaveFileDialog ? SaveFileDialog(this, proposal, fileFilter(TableType())) : QString();
    if (chosen.isEmpty())
        return;
    m_edFileName->setText(chosen);
    fitExtension();
}

// Collects the state of all pages into a new ExportSpec. The specification name and the generator
// have no widget and come from members that ApplySpecification() set. fileName is the text as
// typed; runExport() replaces it with the full target path.
ExportSpec TExportWizard::Specification() const
{
    ExportSpec s;
    s.specification = m_specName;
    s.format = TableType();
    s.fileName = FileName();
    s.titles = m_cbTitles->isChecked();
    s.openAfter = m_cbOpenAfter->isChecked();
    s.generator = m_generator;
    // The order of the rows is the order of the columns in the specification, which is how
    // moveField() takes effect.
    for (int i = 0; i < m_lvFields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_lvFields->topLevelItem(i);
        exchange::ExportField f;
        f.name = item->text(0);
        // A title equal to the column name is stored as empty, meaning that there is no title of
        // its own. For the column "Qty" the text " Qty " is trimmed, matches the name and is
        // stored as empty.
        f.title = item->text(1).trimmed() == f.name ? QString() : item->text(1).trimmed();
        f.exported = item->checkState(0) == Qt::Checked;
        // Text that is no number gives 0 from toInt(), and a negative number is raised to 0.
        // ApplySpecification() shows a width of 0 as a blank cell, so blank and 0 mean the same.
        f.width = std::max(0, item->text(2).trimmed().toInt());
        s.fields << f;
    }
    s.separator = m_cboSeparator->currentData().toString().isEmpty() ? QChar(u'\t')
                                                                     : m_cboSeparator->currentData().toString().at(0);
    const QString q = m_cboQualifier->currentData().toString();
    s.qualifier = q.isEmpty() ? QChar() : q.at(0);
    DataFormat& d = s.data;
    d.dateOrder = DataFormat::DateOrder(m_cboDateOrder->currentData().toInt());
    d.dateSeparator = firstChar(m_edDateSeparator);
    d.timeSeparator = firstChar(m_edTimeSeparator);
    d.fourDigitYear = m_cbFourDigitYear->isChecked();
    d.leadingZeros = m_cbLeadingZeros->isChecked();
    d.decimalSeparator = firstChar(m_edDecimalSeparator).isNull() ? QChar(u'.') : firstChar(m_edDecimalSeparator);
    d.booleanTrue = m_edBooleanTrue->text();
    d.booleanFalse = m_edBooleanFalse->text();
    s.sqlTableName = m_edSqlTable->text().trimmed();
    s.sqlCreateTable = m_cbCreateTable->isChecked();
    s.sqlCommit = m_edCommit->text();
    s.sqlQuote = firstChar(m_edQuote);
    s.sqlTerminator = m_edTerminator->text();
    s.sqlNull = m_edNull->text();
    return s;
}

// Writes a specification into the widgets, the reverse of Specification(). It works on a copy,
// because the columns are first fitted to the current source, if there is one. The format is set
// last.
void TExportWizard::ApplySpecification(const ExportSpec& given)
{
    ExportSpec s = given;
    if (m_source)
        exchange::FitSpecToSource(s, *m_source);
    m_specName = s.specification;
    m_generator = s.generator;
    m_cbTitles->setChecked(s.titles);
    m_cbOpenAfter->setChecked(s.openAfter);
    // A specification without a file name keeps the one already entered.
    if (!s.fileName.isEmpty())
        m_edFileName->setText(s.fileName);

    {
        // Each setText and setCheckState would emit itemChanged and make the wizard check the page
        // again for a half-filled list. With the signals blocked, one completeChanged after the
        // loop does the job.
        const QSignalBlocker block(m_lvFields);
        m_lvFields->clear();
        for (const exchange::ExportField& f : s.fields) {
            auto* item = new QTreeWidgetItem(m_lvFields);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
            item->setText(0, f.name);
            item->setText(1, f.Title());
            item->setText(2, f.width > 0 ? QString::number(f.width) : QString());
            item->setCheckState(0, f.exported ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (QWizardPage* p = page(pgFields))
        emit p->completeChanged();

    // Index 0 stays selected when the separator is not among the choices.
    int sep = 0;
    for (int i = 0; i < m_cboSeparator->count(); ++i)
        if (m_cboSeparator->itemData(i).toString() == QString(s.separator))
            sep = i;
    m_cboSeparator->setCurrentIndex(sep);
    int qual = 0;
    for (int i = 0; i < m_cboQualifier->count(); ++i)
        if (m_cboQualifier->itemData(i).toString() == (s.qualifier.isNull() ? QString() : QString(s.qualifier)))
            qual = i;
    m_cboQualifier->setCurrentIndex(qual);
    const DataFormat& d = s.data;
    // findData() returns -1 for an unknown order, which would leave the combo box without a
    // selection; the first entry is used instead.
    m_cboDateOrder->setCurrentIndex(std::max(0, m_cboDateOrder->findData(int(d.dateOrder))));
    m_edDateSeparator->setText(d.dateSeparator.isNull() ? QString() : QString(d.dateSeparator));
    m_edTimeSeparator->setText(d.timeSeparator.isNull() ? QString() : QString(d.timeSeparator));
    m_cbFourDigitYear->setChecked(d.fourDigitYear);
    m_cbLeadingZeros->setChecked(d.leadingZeros);
    m_edDecimalSeparator->setText(QString(d.decimalSeparator));
    m_edBooleanTrue->setText(d.booleanTrue);
    m_edBooleanFalse->setText(d.booleanFalse);
    m_edSqlTable->setText(s.sqlTableName);
    m_cbCreateTable->setChecked(s.sqlCreateTable);
    m_edCommit->setText(s.sqlCommit);
    m_edQuote->setText(s.sqlQuote.isNull() ? QString() : QString(s.sqlQuote));
    m_edTerminator->setText(s.sqlTerminator);
    m_edNull->setText(s.sqlNull);
    // This comes last because it runs formatChanged(), which fits the extension of the file name
    // set above to the new format.
    SetTableType(s.format);
}

// Returns to the defaults of the source, or to a plain ExportSpec without one. The file name,
// format and titles choice are read first and put back, since applying the defaults would
// overwrite them. The setting to open the file afterwards is not kept.
void TExportWizard::ClearSpecification()
{
    const QString file = FileName();
    const ExportFormat format = TableType();
    const bool titles = m_cbTitles->isChecked();
    ExportSpec s = m_source ? exchange::DefaultSpec(*m_source) : ExportSpec();
    s.fileName = file;
    s.format = format;
    s.titles = titles;
    ApplySpecification(s);
}

// Loading starts from the defaults and the current file name, so whatever the load leaves
// untouched still has a usable value. The pages change only after the load has succeeded; on
// failure they stay as they were.
bool TExportWizard::LoadSpecificationFile(const QString& path, QString* error)
{
    ExportSpec s = m_source ? exchange::DefaultSpec(*m_source) : ExportSpec();
    s.fileName = FileName();
    if (!exchange::LoadSpecification(path, &s, error))
        return false;
    ApplySpecification(s);
    return true;
}

// The new name becomes the wizard's current specification name only after the file has been
// written. A failed save keeps the old one.
bool TExportWizard::SaveSpecificationFile(const QString& name, const QString& path, QString* error)
{
    ExportSpec s = Specification();
    s.specification = name;
    if (!exchange::SaveSpecification(s, path, error))
        return false;
    m_specName = name;
    return true;
}

// Fills the combo box with the saved specifications, each item holding its file path as data.
// OnGetSpecifications takes precedence when set; otherwise the *.sme files of SpecificationDir are
// listed in order of file name. With neither, the list is empty and Load and Delete are disabled.
void TExportWizard::RefreshSpecifications()
{
    QList<QPair<QString, QString>> list;
    if (OnGetSpecifications) {
        OnGetSpecifications(*this, list);
    } else if (!SpecificationDir.isEmpty()) {
        const QDir dir(SpecificationDir);
        for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.sme")}, QDir::Files, QDir::Name)) {
            const QString name = exchange::SpecificationName(fi.filePath());
            // A file that yields no specification name is listed under its path, so that it can
            // still be chosen or deleted.
            list << qMakePair(name.isEmpty() ? fi.filePath() : name, fi.filePath());
        }
    }
    m_cbSpecifications->clear();
    for (const auto& [name, path] : list)
        m_cbSpecifications->addItem(name, path);
    const bool any = m_cbSpecifications->count() > 0;
    m_btnLoadSpec->setEnabled(any);
    m_btnDeleteSpec->setEnabled(any);
}

void TExportWizard::loadChosenSpecification()
{
    const QString path = m_cbSpecifications->currentData().toString();
    if (path.isEmpty())
        return;
    QString error;
    if (!LoadSpecificationFile(path, &error))
        QMessageBox::warning(this, QStringLiteral("Export Data"), error);
}

void TExportWizard::saveSpecificationAs()
{
    // AskText proposes the current name and overwrites this copy, so cancelling leaves m_specName
    // alone.
    QString name = m_specName;
    if (!AskText || !AskText(this, QStringLiteral("Save Specification"), QStringLiteral("Specification name:"), name))
        return;
    name = name.trimmed();
    const QString file = exchange::SpecificationFileName(name);
    // A name from which no file name can be made ends the save without a message.
    if (file.isEmpty())
        return;
    // mkpath() also succeeds when the folder already exists, so this creates it on the first save
    // and does nothing later.
    if (SpecificationDir.isEmpty() || !QDir().mkpath(SpecificationDir)) {
        QMessageBox::warning(this, QStringLiteral("Export Data"),
                             QStringLiteral("The specification folder \"%1\" cannot be created.").arg(SpecificationDir));
        return;
    }
    const QString path = QDir(SpecificationDir).filePath(file);
    // The question is asked only when Confirm is set. Without it an existing specification is
    // replaced directly.
    if (QFileInfo::exists(path) && Confirm
        && !Confirm(this, QStringLiteral("The specification \"%1\" exists. Replace it?").arg(name)))
        return;
    QString error;
    if (!SaveSpecificationFile(name, path, &error)) {
        QMessageBox::warning(this, QStringLiteral("Export Data"), error);
        return;
    }
    RefreshSpecifications();
    // Selects the specification just saved by its path. If the refreshed list does not contain
    // that path, the first entry is selected.
    m_cbSpecifications->setCurrentIndex(std::max(0, m_cbSpecifications->findData(path)));
}

void TExportWizard::deleteChosenSpecification()
{
    const QString path = m_cbSpecifications->currentData().toString();
    if (path.isEmpty())
        return;
    if (Confirm && !Confirm(this, QStringLiteral("Delete the specification \"%1\"?").arg(m_cbSpecifications->currentText())))
        return;
    if (!QFile::remove(path))
        QMessageBox::warning(this, QStringLiteral("Export Data"),
                             QStringLiteral("The specification \"%1\" cannot be deleted.").arg(path));
    // The list is read again even when the removal failed, so that it shows what is really there.
    RefreshSpecifications();
}

// Moves the current column by one place up (-1) or down (+1). With no current item the row is -1,
// and the test on row is needed because moving down would otherwise give the valid target 0.
void TExportWizard::moveField(int by)
{
    const int row = m_lvFields->indexOfTopLevelItem(m_lvFields->currentItem());
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_lvFields->topLevelItemCount())
        return;
    const QSignalBlocker block(m_lvFields);
    QTreeWidgetItem* item = m_lvFields->takeTopLevelItem(row);
    // The target counts rows after the removal. Moving row 0 down in A, B, C leaves B, C, and
    // inserting at 1 gives B, A, C. The item itself is moved, so its check mark, title and width
    // go with it, and the tree owns it again.
    m_lvFields->insertTopLevelItem(to, item);
    m_lvFields->setCurrentItem(item);
}

// Signals are blocked during the loop, so the wizard checks the page once at the end instead of
// once per row.
void TExportWizard::checkAllFields(bool on)
{
    {
        const QSignalBlocker block(m_lvFields);
        for (int i = 0; i < m_lvFields->topLevelItemCount(); ++i)
            m_lvFields->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    emit page(pgFields)->completeChanged();
}

void TExportWizard::updateSummary()
{
    const ExportSpec s = Specification();
    QString text = QStringLiteral("Format: %1\n").arg(exchange::ExportFormatCaption(s.format));
    text += s.format == ExportFormat::Clipboard ? QStringLiteral("To the clipboard\n")
                                                : QStringLiteral("File: %1\n").arg(TargetPath());
    text += QStringLiteral("Columns: %1 of %2\n").arg(s.ExportedFields().size()).arg(s.fields.size());
    // A negative row count means that the number is not known, and the line is then left out.
    if (m_source && m_source->RowCount() >= 0)
        text += QStringLiteral("Rows: %1\n").arg(m_source->RowCount());
    m_lblSummary->setText(text);
}

// ---- running

bool TExportWizard::runExport()
{
    ExportSpec s = Specification();
    s.fileName = TargetPath();
    m_running = true;
    m_cancelRequested = false;
    for (QWizard::WizardButton b : {QWizard::BackButton, QWizard::FinishButton})
        if (QAbstractButton* w = button(b))
            w->setEnabled(false);
    m_lblStatus->setText(QStringLiteral("Exporting..."));
    m_pbExport->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer pump;
    pump.start();
    m_result = exchange::RunExport(s, *m_source, [this, &pump](qint64 done, qint64 total) {
        // The window stays alive and Cancel can be pressed while the rows go out.
        if (pump.elapsed() > 100) {
            // Multiplying before dividing keeps the integer result useful: 5000 of 20000 rows
            // gives 25, while dividing first would give 0. Without a known total the bar stands
            // still, but events are still handled.
            if (total > 0)
                m_pbExport->setValue(int(done * 100 / total));
            // Handling events here lets a press of Cancel reach done() in the middle of the run.
            // It also means that other wizard methods can be entered now, which is why accept()
            // and done() test m_running.
            QApplication::processEvents();
            pump.restart();
        }
        // Returning false asks the export to stop. The flag is read for every call, not just when
        // events were handled.
        return !m_cancelRequested;
    });
    QApplication::restoreOverrideCursor();
    // After a failure or a cancel the bar stays where the run ended instead of jumping to 100.
    m_pbExport->setValue(m_result.ok ? 100 : m_pbExport->value());
    m_lblStatus->setText(QString());
    // This must be cleared before accept() goes on, because QWizard::accept() ends in done(),
    // which refuses to close while a run is marked as active.
    m_running = false;
    for (QWizard::WizardButton b : {QWizard::BackButton, QWizard::FinishButton})
        if (QAbstractButton* w = button(b))
            w->setEnabled(true);
    return m_result.ok;
}

// Reached by the Execute button. OnClose is asked before anything is written, and setting the
// action to None keeps the wizard open with no export. A failed export still closes the dialog as
// accepted; m_exported then tells Execute() that it failed.
void TExportWizard::accept()
{
    // Guards against a second run being started from the events handled during the first.
    if (m_running)
        return;
    CloseAction action = CloseAction::Hide;
    if (OnClose)
        OnClose(*this, action);
    if (action == CloseAction::None)
        return;
    if (!m_source) {
        m_result = {};
        m_result.kind = exchange::ExportErrorKind::Failed;
        m_result.message = QStringLiteral("There is nothing to export.");
    } else {
        runExport();
    }
    if (m_result.kind == exchange::ExportErrorKind::Cancelled)
        return;   // the wizard stays, the choices kept
    m_exported = m_result.ok;
    QWizard::accept();
}

// Both accepting and rejecting the dialog pass through here, so this one test covers the Cancel
// button, Escape and the window's close button.
void TExportWizard::done(int result)
{
    if (m_running) {
        // Cancel while the rows go out stops the run; the wizard closes when it has.
        m_cancelRequested = true;
        return;
    }
    QWizard::done(result);
}

// Shows the wizard modally and reports how it ended. The outcome of an earlier call is cleared
// first, while the choices on the pages remain, so the wizard can be run repeatedly.
TExportWizard::Result TExportWizard::Execute()
{
    m_exported = false;
    m_result = {};
    // Set again because HelpContext may have been changed since the constructor copied it into the
    // property.
    setProperty("HelpContext", HelpContext);
    RefreshSpecifications();
    fitExtension();
    restart();
    if (exec() != QDialog::Accepted)
        return Result::Cancelled;
    // An accepted dialog only means that a run was tried. m_exported separates success from
    // failure.
    if (!m_exported)
        return Result::Failed;
    // The widgets outlive the closed dialog window, so the choices can still be read. The
    // clipboard format has no file to open.
    const ExportSpec s = Specification();
    if (s.openAfter && s.format != ExportFormat::Clipboard)
        OpenDocument(TargetPath());
    return Result::Exported;
}
