/*
 * Leads the user through four pages that pick a file, describe its layout, map its columns onto
 * table fields and write its rows into a table. The widgets hold the settings;
 * CurrentSpecification gathers them, and readerOptions derives from that what both LoadPreview and
 * Execute hand to the reader. The pages share m_mappings: SetTarget builds it, specifications,
 * name matching and clicks fill it, and Execute reads it. SetTarget must run before a
 * specification is applied, or there are no targets to receive its sources. The run commits once,
 * after the last row.
 */
#include "ImportWizard.h"

#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

// One opener shared by all wizards. While it is empty, the mapping page hides its button.
std::function<void(QWidget*)> TImportWizard::TransformScriptsOpener;

namespace {

// Limits what LoadPreview reads and keeps, so a large file does not hold up the mapping page;
// Execute reads the file again from its start.
constexpr int kPreviewRows = 50;
const QString kNotImported = QStringLiteral("(not imported)");

// Dates come out as month/day/year. The text serves the preview and the problem messages, but
// ConvertImportValue also stores it in text fields for values that are neither text nor Double, so
// a change of format here changes imported data.
QString cellText(const QVariant& v)
{
    return exchange::ValueToText(v, -1, QStringLiteral("M/d/yyyy"));
}

// Cells of nothing but blanks count as empty, and so does a row without cells. A 0 or a False is
// data, since its text is not empty.
bool rowIsEmpty(const QVariantList& row)
{
    for (const QVariant& v : row)
        if (!v.isNull() && !v.toString().trimmed().isEmpty())
            return false;
    return true;
}

// Tries year first, then month first: "2024-3-5" and "3/5/2024" both give 5 March 2024. A time
// after the date is accepted but not captured. Text of another form gives an invalid date, and so
// does a day that does not exist, such as 2/30/2024; the caller tests isValid().
QDate parseDate(const QString& text)
{
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[/\\-.](\\d{1,2})[/\\-.](\\d{1,2})(?:[ T].*)?$"));
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})[/\\-.](\\d{1,2})[/\\-.](\\d{4})(?: .*)?$"));
    QRegularExpressionMatch m = ymd.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    m = mdy.match(text);
    if (m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    return QDate();
}

// Reads amounts as people type them. "($1,250.50)" loses its parentheses and becomes negative,
// then loses "$" and the comma, and gives -1250.5. A percent sign is dropped without scaling, so
// "12%" gives 12. On failure out is not touched.
bool parseNumber(QString text, double& out)
{
    text = text.trimmed();
    bool negative = false;
    // The parentheses are looked for before the other signs are removed, so they have to be the
    // outermost characters.
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        negative = true;
        text = text.mid(1, text.size() - 2).trimmed();
    }
    text.remove(u'$');
    text.remove(u',');
    text.remove(u' ');
    if (text.endsWith(u'%'))
        text.chop(1);
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = negative ? -v : v;
    return true;
}

// A page whose completeness the wizard decides.
class Page : public QWizardPage
{
public:
    // Without a predicate the page counts as complete. QWizard asks again only when
    // completeChanged is emitted, so whatever alters the predicate's answer must lead to a call of
    // changed(), or the Next button keeps its old state.
    explicit Page(std::function<bool()> complete = {}) : m_complete(std::move(complete)) {}
    bool isComplete() const override { return m_complete ? m_complete() : true; }
    void changed() { emit completeChanged(); }
    std::function<bool()> onValidate;
    std::function<void()> onEnter;
    bool validatePage() override { return onValidate ? onValidate() : true; }
    // QWizard calls this when the page is reached by going forward, not when the user comes back
    // to it, so onEnter is the place to refresh what depends on earlier pages.
    void initializePage() override
    {
        if (onEnter)
            onEnter();
    }

private:
    std::function<bool()> m_complete;
};

} // namespace

// Turns a cell into a value that suits the field type. An empty result has two meanings: with
// problem untouched the cell was blank, with problem set the cell could not be converted. The
// caller must therefore pass an empty string for problem and look at it afterwards, as Execute
// does for every cell.
QVariant ConvertImportValue(const QVariant& value, tdb::FieldType type, QString* problem)
{
    using tdb::FieldType;
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    const QString text = id == QMetaType::QString ? value.toString().trimmed() : QString();
    // Blank text means no value for dates, numbers and booleans. String and Memo fields are
    // excepted, so they receive the text as the file holds it.
    if (id == QMetaType::QString && text.isEmpty() && type != FieldType::String && type != FieldType::Memo)
        return QVariant();
    auto fail = [&](const char* what) {
        if (problem)
            *problem = QStringLiteral("\"%1\" is not %2").arg(cellText(value), QLatin1String(what));
        return QVariant();
    };
    switch (type) {
    case FieldType::Date:
    case FieldType::DateTime: {
        if (id == QMetaType::QDate)
            return value;
        // A reader may deliver real dates instead of text. For a Date field the time of day is cut
        // off; a DateTime field takes the value unchanged.
        if (id == QMetaType::QDateTime)
            return type == FieldType::Date ? QVariant(value.toDateTime().date()) : value;
        const QDate d = parseDate(text);
        if (!d.isValid())
            return fail("a date");
        return d;
    }
    case FieldType::Boolean: {
        if (id == QMetaType::Bool)
            return value;
        // A number counts as a boolean by being zero or not, so 2 and -1 are True, whereas among
        // texts only the spellings below are accepted.
        if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int)
            return value.toDouble() != 0;
        const QString t = text.toLower();
        if (t == u"true" || t == u"t" || t == u"yes" || t == u"y" || t == u"1")
            return true;
        if (t == u"false" || t == u"f" || t == u"no" || t == u"n" || t == u"0")
            return false;
        return fail("True or False");
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Byte:
    case FieldType::LargeInt: {
        double v = 0;
        if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool)
            v = value.toDouble();
        else if (!parseNumber(text, v))
            return fail("a number");
        if (tdb::IsIntegerType(type)) {
            // Above about 9.007e15 (2 to the power of 53) a double no longer holds every whole
            // number, so a long ID could be changed without notice. The limit stays just below
            // that.
            if (std::fabs(v) > 9.0e15)
                return fail("a whole number in range");
            // Fractions are rounded to the nearest whole number, halves away from zero: 2.5
            // becomes 3 and -2.5 becomes -3.
            return QVariant(qlonglong(std::llround(v)));
        }
        return v;
    }
    default:
        break;
    }
    // Text for a text field is passed on untrimmed; the trimmed copy above serves only the other
    // types.
    if (id == QMetaType::QString)
        return value.toString();
    if (id == QMetaType::Double) {
        const double d = value.toDouble();
        // Sheet cells hold IDs and codes as numbers: 1001, not 1001.0.
        if (std::fabs(d) < 1e15 && d == std::floor(d))
            return QString::number(qlonglong(d));
        // Fifteen significant digits hide the noise of binary fractions: a cell holding 0.1 + 0.2
        // becomes "0.3", not "0.30000000000000004".
        return QString::number(d, 'g', 15);
    }
    return cellText(value);
}

// ---------------------------------------------------------------- construction

TImportWizard::TImportWizard(QWidget* parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("SMIWizardDlg1"));
    setWindowTitle(QStringLiteral("Import Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setPage(pgFormat, createFormatPage());
    setPage(pgSource, createSourcePage());
    setPage(pgMapping, createMappingPage());
    setPage(pgImport, createImportPage());
    setButtonText(QWizard::FinishButton, QStringLiteral("&Import"));
    resize(760, 560);
    // Comes after all pages exist, because it switches widgets of the source page according to the
    // format chosen on the first page.
    formatChanged();
}

TImportWizard::~TImportWizard() = default;

QWizardPage* TImportWizard::createFormatPage()
{
    // Next is available only when the named file exists and a reader for the chosen format is
    // available, so later pages can rely on both at the time of leaving this one.
    auto* page = new Page([this] {
        const QString f = SourceFile();
        return !f.isEmpty() && QFileInfo(f).isFile() && exchange::ImportFormatAvailable(Format());
    });
    page->setObjectName(QStringLiteral("tsFormat"));
    page->setTitle(QStringLiteral("File format"));
    auto* lay = new QVBoxLayout(page);
    m_lblIntroduction = new QLabel(page);
    m_lblIntroduction->setObjectName(QStringLiteral("lblIntroduction"));
    m_lblIntroduction->setWordWrap(true);
    lay->addWidget(m_lblIntroduction);

    m_lbFormats = new QListWidget(page);
    m_lbFormats->setObjectName(QStringLiteral("lbFormats"));
    // Every format gets a row, even one without a reader, which is only disabled. Format() and
    // SetFormat() take the row number as the enum value, so leaving out or sorting rows would
    // select the wrong format.
    for (int i = 0; i < kImportFormatCount; ++i) {
        auto* item = new QListWidgetItem(ImportFormatCaption(TImportFormat(i)), m_lbFormats);
        item->setData(Qt::UserRole, i);
        if (!exchange::ImportFormatAvailable(TImportFormat(i)))
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // The first row is selected before the signal is connected. The handler below uses
    // m_cbFirstRowHasNames, which createSourcePage has not made yet at this point.
    m_lbFormats->setCurrentRow(0);
    lay->addWidget(m_lbFormats, 1);

    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), page);
    fileRow->addWidget(fileLabel);
    m_edFileName = new QLineEdit(page);
    m_edFileName->setObjectName(QStringLiteral("edFileName"));
    fileLabel->setBuddy(m_edFileName);
    fileRow->addWidget(m_edFileName, 1);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), page);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(browse);
    lay->addLayout(fileRow);

    auto* specRow = new QHBoxLayout;
    auto* specLabel = new QLabel(QStringLiteral("&Specification:"), page);
    specRow->addWidget(specLabel);
    m_cbSpecification = new QComboBox(page);
    m_cbSpecification->setObjectName(QStringLiteral("cbSpecification"));
    specLabel->setBuddy(m_cbSpecification);
    specRow->addWidget(m_cbSpecification, 1);
    m_btnLoadSpec = new QPushButton(QStringLiteral("&Load"), page);
    m_btnLoadSpec->setObjectName(QStringLiteral("btnLoadSpec"));
    m_btnSaveSpec = new QPushButton(QStringLiteral("Sa&ve..."), page);
    m_btnSaveSpec->setObjectName(QStringLiteral("btnSaveSpec"));
    m_btnDeleteSpec = new QPushButton(QStringLiteral("&Delete"), page);
    m_btnDeleteSpec->setObjectName(QStringLiteral("btnDeleteSpec"));
    specRow->addWidget(m_btnLoadSpec);
    specRow->addWidget(m_btnSaveSpec);
    specRow->addWidget(m_btnDeleteSpec);
    lay->addLayout(specRow);

    connect(m_lbFormats, &QListWidget::currentRowChanged, this, [this, page] {
        // A fixed-width file is rows of data as a rule: its first row is an asset unless the
        // user says it holds the titles. A format set by code (a saved import layout being loaded) keeps its own.
        if (!m_formatSetInCode)
            m_cbFirstRowHasNames->setChecked(Format() != TImportFormat::FixedText);
        formatChanged();
        // Availability depends on the format, so the page's completeness has to be worked out
        // again after each change of row.
        page->changed();
    });
    connect(m_edFileName, &QLineEdit::textChanged, page, &Page::changed);
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
    connect(m_btnLoadSpec, &QPushButton::clicked, this, [this] { loadChosenSpecification(); });
    connect(m_btnSaveSpec, &QPushButton::clicked, this, [this] { saveChosenSpecification(); });
    connect(m_btnDeleteSpec, &QPushButton::clicked, this, [this] { deleteChosenSpecification(); });
    return page;
}

QWizardPage* TImportWizard::createSourcePage()
{
    auto* page = new Page;
    page->setObjectName(QStringLiteral("tsSource"));
    page->setTitle(QStringLiteral("Source options"));
    page->setSubTitle(QStringLiteral("Tell the wizard how the file holds its data."));
    auto* form = new QFormLayout(page);
    m_cbFirstRowHasNames = new QCheckBox(QStringLiteral("The first row holds the column &names"), page);
    m_cbFirstRowHasNames->setObjectName(QStringLiteral("cbFirstRowHasNames"));
    m_cbFirstRowHasNames->setChecked(true);
    form->addRow(m_cbFirstRowHasNames);
    m_cbDelimiter = new QComboBox(page);
    m_cbDelimiter->setObjectName(QStringLiteral("cbDelimiter"));
    // Being editable, the box takes any separator. The word TAB stands for the tab character, and
    // readerOptions uses only the first character of any other text.
    m_cbDelimiter->setEditable(true);
    m_cbDelimiter->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("TAB"), QStringLiteral("|")});
    form->addRow(QStringLiteral("&Delimiter:"), m_cbDelimiter);
    m_cbQualifier = new QComboBox(page);
    m_cbQualifier->setObjectName(QStringLiteral("cbQualifier"));
    // The order matters: CurrentSpecification and ApplySpecification address these entries by
    // index, with 2 as "(none)", 1 as the single quote and 0 as the double quote.
    m_cbQualifier->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("(none)")});
    form->addRow(QStringLiteral("Text &qualifier:"), m_cbQualifier);
    m_edFixedWidths = new QLineEdit(page);
    m_edFixedWidths->setObjectName(QStringLiteral("edFixedWidths"));
    m_edFixedWidths->setPlaceholderText(QStringLiteral("widths in characters, e.g. 10,30,12"));
    form->addRow(QStringLiteral("Column &widths:"), m_edFixedWidths);
    m_edSheetName = new QLineEdit(page);
    m_edSheetName->setObjectName(QStringLiteral("edSheetName"));
    m_edSheetName->setPlaceholderText(QStringLiteral("the first sheet"));
    form->addRow(QStringLiteral("&Sheet:"), m_edSheetName);
    page->onEnter = [this] { formatChanged(); };
    // Leaving the page reads the start of the file with the options just set. If that fails, the
    // user sees the reader's error and stays here to correct the options, so the mapping page is
    // entered only with columns loaded.
    page->onValidate = [this] {
        QString error;
        if (LoadPreview(&error))
            return true;
        message(error);
        return false;
    };
    return page;
}

QWizardPage* TImportWizard::createMappingPage()
{
    // One mapped column is enough to go on. Targets without a source are simply not imported.
    auto* page = new Page([this] {
        for (const TImportMapping& m : m_mappings)
            if (!m.source.isEmpty())
                return true;
        return false;
    });
    page->setObjectName(QStringLiteral("tsMapping"));
    page->setTitle(QStringLiteral("Field mapping"));
    auto* lay = new QVBoxLayout(page);
    m_lblMappingHint = new QLabel(page);
    m_lblMappingHint->setObjectName(QStringLiteral("lblMappingHint"));
    m_lblMappingHint->setWordWrap(true);
    lay->addWidget(m_lblMappingHint);
    m_grdPreview = new QTableWidget(page);
    m_grdPreview->setObjectName(QStringLiteral("grdPreview"));
    m_grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdPreview->horizontalHeader()->setSectionsClickable(true);
    m_grdPreview->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lay->addWidget(m_grdPreview, 3);
    m_grdMappings = new QTableWidget(page);
    m_grdMappings->setObjectName(QStringLiteral("grdMappings"));
    m_grdMappings->setColumnCount(2);
    m_grdMappings->setHorizontalHeaderLabels({QStringLiteral("Import field"), QStringLiteral("Column of the file")});
    m_grdMappings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdMappings->verticalHeader()->hide();
    m_grdMappings->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(m_grdMappings, 2);
    auto* row = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("&Clear Mappings"), page);
    clear->setObjectName(QStringLiteral("btnClearMappings"));
    row->addWidget(clear);
    row->addStretch(1);
    m_btnTransformScripts = new QPushButton(QStringLiteral("Transform Scripts…"), page);
    m_btnTransformScripts->setObjectName(QStringLiteral("btnTransformScripts"));
    row->addWidget(m_btnTransformScripts);
    lay->addLayout(row);

    connect(m_grdPreview->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { chooseTargetForColumn(column); });
    // ClearMappings does not announce the change itself, so the page does it here; otherwise Next
    // would stay enabled with nothing mapped.
    connect(clear, &QPushButton::clicked, this, [this, page] {
        ClearMappings();
        page->changed();
    });
    connect(m_btnTransformScripts, &QPushButton::clicked, this, [this] {
        if (TransformScriptsOpener)
            TransformScriptsOpener(this);
    });
    page->onEnter = [this] {
        // Checked on each entry rather than once at construction, so an opener set after the
        // wizard was made is still picked up.
        m_btnTransformScripts->setVisible(bool(TransformScriptsOpener));
        showPreview();
    };
    return page;
}

QWizardPage* TImportWizard::createImportPage()
{
    auto* page = new Page;
    page->setObjectName(QStringLiteral("tsImport"));
    page->setTitle(QStringLiteral("Ready to import"));
    page->setSubTitle(QStringLiteral("Press Import to read the file."));
    page->setFinalPage(true);
    auto* lay = new QVBoxLayout(page);
    m_lblSummary = new QLabel(page);
    m_lblSummary->setObjectName(QStringLiteral("lblSummary"));
    m_lblSummary->setWordWrap(true);
    m_lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(m_lblSummary, 1);
    m_lblStatus = new QLabel(page);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lay->addWidget(m_lblStatus);
    m_pbImport = new QProgressBar(page);
    m_pbImport->setObjectName(QStringLiteral("pbImport"));
    m_pbImport->setRange(0, 100);
    m_pbImport->setValue(0);
    lay->addWidget(m_pbImport);
    // The summary is built on entry because file, format and mappings can change each time the
    // user goes back.
    page->onEnter = [this] { showSummary(); };
    return page;
}

// ---------------------------------------------------------------- settings

void TImportWizard::SetTarget(tdb::Table* table, const QList<TImportTargetField>& fields)
{
    m_table = table;
    m_fields = fields;
    // Earlier mappings are dropped, so a specification has to be applied after this call, not
    // before it.
    m_mappings.clear();
    // A specification maps every column of the table, offered or not, so that it fits the
    // table as a whole the next time.
    if (table && !table->Active())
        table->Open();
    if (table)
        for (const tdb::Field* f : table->Fields())
            m_mappings << TImportMapping{f->FieldName(), QString()};
    // An offered field that the table also has, compared without case, shares that entry and gives
    // it its own spelling: ASSET_ID offered as Asset_Id stays one target named Asset_Id. A name
    // the table lacks gets an entry at the end, and Execute refuses it if it is mapped and
    // FindField does not know it.
    for (const TImportTargetField& f : fields) {
        bool found = false;
        for (TImportMapping& m : m_mappings)
            if (m.target.compare(f.name, Qt::CaseInsensitive) == 0) {
                m.target = f.name;
                found = true;
            }
        if (!found)
            m_mappings << TImportMapping{f.name, QString()};
    }
    showMappings();
}

void TImportWizard::SetIntroduction(const QString& text)
{
    m_lblIntroduction->setText(text);
}

void TImportWizard::SetMappingHint(const QString& text)
{
    m_lblMappingHint->setText(text);
}

void TImportWizard::SetSpecificationFolder(const QString& folder)
{
    m_specFolder = folder;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    fillSpecificationList();
}

// Governs saving and deleting only; loading stays possible. The two handlers test the flag as
// well, so they do nothing when reached in another way.
void TImportWizard::SetSpecificationsAllowed(bool allowed)
{
    m_specsAllowed = allowed;
    for (QPushButton* b : {m_btnSaveSpec, m_btnDeleteSpec})
        b->setEnabled(allowed);
}

// The flag tells the row handler that the change comes from code, so it leaves the first-row
// choice alone. The former value is put back instead of false, which keeps nested calls correct.
void TImportWizard::SetFormat(TImportFormat format)
{
    const bool saved = m_formatSetInCode;
    m_formatSetInCode = true;
    m_lbFormats->setCurrentRow(int(format));
    m_formatSetInCode = saved;
}

// Falls back to Xls when no row is current, so callers always get a valid format.
TImportFormat TImportWizard::Format() const
{
    const int row = m_lbFormats->currentRow();
    return row >= 0 && row < kImportFormatCount ? TImportFormat(row) : TImportFormat::Xls;
}

void TImportWizard::SetSourceFile(const QString& path)
{
    m_edFileName->setText(path);
}

QString TImportWizard::SourceFile() const
{
    return m_edFileName->text().trimmed();
}

void TImportWizard::SetFirstRowHasNames(bool on)
{
    m_cbFirstRowHasNames->setChecked(on);
}

// A tab character would be invisible in the box, so it is shown as the word TAB, which
// readerOptions turns back into the character.
void TImportWizard::SetDelimiter(const QString& delimiter)
{
    m_cbDelimiter->setCurrentText(delimiter == u"\t" ? QStringLiteral("TAB") : delimiter);
}

void TImportWizard::SetFixedWidths(const QList<int>& widths)
{
    QStringList w;
    for (int n : widths)
        w << QString::number(n);
    m_edFixedWidths->setText(w.join(u','));
}

// Empties only the sources. The entries themselves are the list of targets, and without them no
// later click or specification could map anything.
void TImportWizard::ClearMappings()
{
    for (TImportMapping& m : m_mappings)
        m.source.clear();
    showMappings();
    showPreview();
}

// Sets the source of one target; an unknown name changes nothing but still refreshes the display.
// It does not take the column away from other targets, so a caller who wants one target per column
// must clear those first, as chooseTargetForColumn does.
void TImportWizard::SetMapping(const QString& target, const QString& source)
{
    for (TImportMapping& m : m_mappings)
        if (m.target.compare(target, Qt::CaseInsensitive) == 0)
            m.source = source;
    showMappings();
    // The preview is redrawn only while its page is showing; otherwise the page's onEnter draws it
    // on arrival.
    if (currentId() == pgMapping)
        showPreview();
    // The cast holds because createMappingPage makes this page as a Page. Announcing the change
    // lets Next follow mappings that are set from code.
    if (QWizardPage* p = page(pgMapping))
        static_cast<Page*>(p)->changed();
}

QString TImportWizard::SourceFor(const QString& target) const
{
    for (const TImportMapping& m : m_mappings)
        if (m.target.compare(target, Qt::CaseInsensitive) == 0)
            return m.source;
    return QString();
}

// Gathers the choices from the widgets, including those disabled for the present format, so they
// are saved too. The specification's name stays empty here and is filled in by SaveSpecification.
TImportSpecification TImportWizard::CurrentSpecification() const
{
    TImportSpecification s;
    s.TableType = Format();
    s.SourceFileName = SourceFile();
    s.FirstRowHasNames = m_cbFirstRowHasNames->isChecked();
    s.Delimiter = m_cbDelimiter->currentText();
    s.Qualifier = m_cbQualifier->currentIndex() == 2 ? QString() : m_cbQualifier->currentText();
    // Entries that are not positive numbers are left out, so "10, x, 30" gives 10 and 30.
    for (const QString& w : m_edFixedWidths->text().split(u',', Qt::SkipEmptyParts))
        if (const int n = w.trimmed().toInt(); n > 0)
            s.FixedWidths << n;
    s.SheetName = m_edSheetName->text().trimmed();
    s.Mappings = m_mappings;
    return s;
}

// Overwrites the present choices, with one exception: a specification without a file name keeps
// the file already entered. Mappings are looked up from the wizard's own targets, so targets found
// only in the specification are ignored, and those it does not mention lose their source.
void TImportWizard::ApplySpecification(const TImportSpecification& spec)
{
    // The format goes first, as its row handler switches the options; the values from the
    // specification are then set on top.
    SetFormat(spec.TableType);
    if (!spec.SourceFileName.isEmpty())
        SetSourceFile(spec.SourceFileName);
    SetFirstRowHasNames(spec.FirstRowHasNames);
    SetDelimiter(spec.Delimiter.isEmpty() ? QStringLiteral(",") : spec.Delimiter);
    // An empty qualifier selects "(none)", a single quote its own entry, and anything else falls
    // back to the double quote.
    m_cbQualifier->setCurrentIndex(spec.Qualifier.isEmpty() ? 2 : spec.Qualifier == u"'" ? 1 : 0);
    SetFixedWidths(spec.FixedWidths);
    m_edSheetName->setText(spec.SheetName);
    for (TImportMapping& m : m_mappings)
        m.source = spec.SourceFor(m.target);
    showMappings();
}

bool TImportWizard::LoadSpecification(const QString& path, QString* error)
{
    TImportSpecification spec;
    if (!spec.Load(path, error))
        return false;
    ApplySpecification(spec);
    return true;
}

bool TImportWizard::SaveSpecification(const QString& path, const QString& name, QString* error) const
{
    TImportSpecification spec = CurrentSpecification();
    spec.Specification = name;
    return spec.Save(path, error);
}

// Translates the settings into what a reader expects. LoadPreview and Execute both use it, so the
// run sees the columns just as the preview showed them.
exchange::ReaderOptions TImportWizard::readerOptions() const
{
    const TImportSpecification s = CurrentSpecification();
    exchange::ReaderOptions o;
    o.firstRowHasNames = s.FirstRowHasNames;
    const QString d = s.Delimiter;
    // "TAB" in any case gives the tab character, an empty box gives a comma, and of a longer text
    // the first character counts, so "||" gives "|".
    o.delimiter = d.compare(QLatin1String("TAB"), Qt::CaseInsensitive) == 0 ? QChar(u'\t')
        : d.isEmpty()                                                         ? QChar(u',')
                                                                              : d.at(0);
    o.qualifier = s.Qualifier.isEmpty() ? QChar() : s.Qualifier.at(0);
    // Widths typed for a fixed-width file stay in their box after a change of format; here they
    // are kept from reaching the other readers.
    if (Format() == TImportFormat::FixedText)
        o.fixedWidths = s.FixedWidths;
    o.sheetName = s.SheetName;
    return o;
}

bool TImportWizard::offered(const QString& target) const
{
    for (const TImportTargetField& f : m_fields)
        if (f.name.compare(target, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TImportWizard::targetLabel(const QString& target) const
{
    for (const TImportTargetField& f : m_fields)
        if (f.name.compare(target, Qt::CaseInsensitive) == 0)
            return f.label.isEmpty() ? f.name : f.label;
    return target;
}

// ShowMessages set to false silences the wizard altogether. Otherwise the ShowMessage hook, when
// set, takes the place of the modal box, so code can run the wizard without a user.
void TImportWizard::message(const QString& text) const
{
    if (!ShowMessages)
        return;
    // The cast below is needed only because the message box wants a non-const parent.
    if (ShowMessage)
        ShowMessage(text);
    else
        QMessageBox::information(const_cast<TImportWizard*>(this), windowTitle(), text);
}

// ---------------------------------------------------------------- page work

void TImportWizard::formatChanged()
{
    const TImportFormat f = Format();
    const bool text = f == TImportFormat::Text || f == TImportFormat::FixedText;
    const bool sheet = f == TImportFormat::Xls || f == TImportFormat::Xlsx;
    m_cbFirstRowHasNames->setEnabled(text || sheet || f == TImportFormat::Html || f == TImportFormat::Word);
    m_cbDelimiter->setEnabled(f == TImportFormat::Text);
    m_cbQualifier->setEnabled(f == TImportFormat::Text);
    m_edFixedWidths->setEnabled(f == TImportFormat::FixedText);
    m_edSheetName->setEnabled(sheet);
}

void TImportWizard::fillSpecificationList()
{
    // The chosen name is remembered because clear() loses it. If that specification is gone, the
    // first of the list stays selected.
    const QString current = m_cbSpecification->currentText();
    m_cbSpecification->clear();
    // The file's name without ".smi" is what the user sees; the full path is kept as the item's
    // data for loading and deleting.
    if (!m_specFolder.isEmpty())
        for (const QFileInfo& fi : QDir(m_specFolder).entryInfoList({QStringLiteral("*.smi")}, QDir::Files, QDir::Name))
            m_cbSpecification->addItem(fi.completeBaseName(), fi.absoluteFilePath());
    const int i = m_cbSpecification->findText(current);
    if (i >= 0)
        m_cbSpecification->setCurrentIndex(i);
    m_btnLoadSpec->setEnabled(m_cbSpecification->count() > 0);
    m_btnDeleteSpec->setEnabled(m_specsAllowed && m_cbSpecification->count() > 0);
}

void TImportWizard::browse()
{
    // The dialog opens where the present file lies, or in the initial folder when no file is
    // entered yet. An empty answer means the user cancelled, and the present file stays.
    const QString folder = SourceFile().isEmpty() ? m_initialFolder : QFileInfo(SourceFile()).absolutePath();
    const QString filter = ImportFormatFilter(Format());
    const QString caption = QStringLiteral("Select the file to import");
    const QString path = OpenFileDialog ? OpenFileDialog(caption, folder, filter)
                                        : QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (!path.isEmpty())
        SetSourceFile(path);
}

void TImportWizard::loadChosenSpecification()
{
    const QString path = m_cbSpecification->currentData().toString();
    // The path is empty when the list has no entries.
    if (path.isEmpty())
        return;
    QString error;
    if (!LoadSpecification(path, &error))
        message(error);
}

void TImportWizard::saveChosenSpecification()
{
    if (!m_specsAllowed || m_specFolder.isEmpty())
        return;
    QString name;
    // The hook replaces the input dialog. In both ways an empty name means that the user gave up.
    if (AskSpecificationName) {
        name = AskSpecificationName();
    } else {
        bool ok = false;
        name = QInputDialog::getText(this, QStringLiteral("Save Specification"), QStringLiteral("Specification name:"),
                                     QLineEdit::Normal, m_cbSpecification->currentText(), &ok);
        if (!ok)
            name.clear();
    }
    name = name.trimmed();
    // The name becomes a file name in the specification folder: no folders, no odd characters.
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // Each forbidden character becomes an underscore: "Plant/2024" is saved as "Plant_2024.smi",
    // inside the folder. An existing specification of that name is replaced without a question.
    name.replace(bad, QStringLiteral("_"));
    // A leading dot would make a hidden file on Unix-like systems, which the list would then not
    // show.
    if (name.isEmpty() || name.startsWith(u'.'))
        return;
    QString error;
    if (!SaveSpecification(QDir(m_specFolder).filePath(name + QStringLiteral(".smi")), name, &error))
        message(error);
    // The list is rebuilt before the new name is looked up, since a new file is not in it yet.
    fillSpecificationList();
    m_cbSpecification->setCurrentIndex(m_cbSpecification->findText(name));
}

void TImportWizard::deleteChosenSpecification()
{
    const QString path = m_cbSpecification->currentData().toString();
    if (!m_specsAllowed || path.isEmpty())
        return;
    if (!QFile::remove(path))
        message(QStringLiteral("The specification %1 could not be deleted.").arg(path));
    // Refilled after a failure as well, so the list shows what the folder really holds.
    fillSpecificationList();
}

// Reads the column names and up to kPreviewRows rows, then fits the mappings to the columns found.
// Both error returns come before the mappings are touched, so a file that cannot be read does not
// cost the user the mappings.
bool TImportWizard::LoadPreview(QString* error)
{
    m_sourceColumns.clear();
    m_preview.clear();
    QString why;
    auto reader = exchange::OpenImportReader(Format(), SourceFile(), readerOptions(), &why);
    if (!reader) {
        if (error)
            *error = why;
        return false;
    }
    m_sourceColumns = reader->ColumnNames();
    QVariantList row;
    while (m_preview.size() < kPreviewRows && reader->Next(row)) {
        m_preview << row;
        // A row may be longer than the list of names. With 3 names and a row of 5 cells, the
        // indexes 3 and 4 get default names, so these cells can be seen and mapped too.
        for (int i = m_sourceColumns.size(); i < row.size(); ++i)
            m_sourceColumns << exchange::DefaultColumnName(i);
    }
    // Next() ends the loop both at the end of the file and on an error; only HasError tells them
    // apart. An error beyond the preview rows shows up in Execute.
    if (reader->HasError()) {
        if (error)
            *error = reader->ErrorString();
        return false;
    }
    // A mapping to a column the file lacks is dropped; a free target takes a column of its name.
    for (TImportMapping& m : m_mappings) {
        // Dropping comes first, so a target that loses its column here is free to be matched by
        // name in the next loop.
        if (!m.source.isEmpty() && !m_sourceColumns.contains(m.source, Qt::CaseInsensitive))
            m.source.clear();
    }
    for (TImportMapping& m : m_mappings) {
        // Existing choices are kept, and a target the caller did not offer is never matched
        // automatically, as the user would not see it in the mapping grid.
        if (!m.source.isEmpty() || !offered(m.target))
            continue;
        const QString label = targetLabel(m.target);
        for (const QString& c : m_sourceColumns) {
            bool used = false;
            for (const TImportMapping& other : m_mappings)
                used = used || other.source.compare(c, Qt::CaseInsensitive) == 0;
            // A column is taken only if no target uses it yet. The name in the file may be the
            // target's name or its label, so a target SERV_DATE labelled "Service Date" takes a
            // column titled "service date".
            if (!used && (c.trimmed().compare(m.target, Qt::CaseInsensitive) == 0 ||
                          c.trimmed().compare(label, Qt::CaseInsensitive) == 0)) {
                m.source = c;
                break;
            }
        }
    }
    showMappings();
    return true;
}

void TImportWizard::showPreview()
{
    m_grdPreview->clear();
    m_grdPreview->setColumnCount(m_sourceColumns.size());
    m_grdPreview->setRowCount(m_preview.size());
    for (int c = 0; c < m_sourceColumns.size(); ++c) {
        QString target;
        // If several targets share the column, the last one is shown. A mapped target that was not
        // offered appears under its own name.
        for (const TImportMapping& m : m_mappings)
            if (m.source.compare(m_sourceColumns[c], Qt::CaseInsensitive) == 0)
                target = targetLabel(m.target);
        auto* head = new QTableWidgetItem(m_sourceColumns[c] + QStringLiteral("\n\u2192 ") +
                                           (target.isEmpty() ? kNotImported : target));
        head->setToolTip(QStringLiteral("Click to choose the import field of this column"));
        m_grdPreview->setHorizontalHeaderItem(c, head);
    }
    // value(c) gives an empty cell where a row is shorter than the list of columns.
    for (int r = 0; r < m_preview.size(); ++r)
        for (int c = 0; c < m_sourceColumns.size(); ++c)
            m_grdPreview->setItem(r, c, new QTableWidgetItem(cellText(m_preview[r].value(c))));
    m_grdPreview->resizeColumnsToContents();
}

void TImportWizard::showMappings()
{
    if (!m_grdMappings)
        return;
    m_grdMappings->setRowCount(0);
    for (const TImportMapping& m : m_mappings) {
        // Targets that were not offered stay out of the grid although they may be mapped; they are
        // kept for saving and are imported as well.
        if (!offered(m.target))
            continue;
        const int row = m_grdMappings->rowCount();
        m_grdMappings->insertRow(row);
        m_grdMappings->setItem(row, 0, new QTableWidgetItem(targetLabel(m.target)));
        m_grdMappings->setItem(row, 1, new QTableWidgetItem(m.source));
    }
    m_grdMappings->resizeColumnToContents(0);
}

// Shows a menu of the offered fields under the clicked header and maps the column onto the one
// chosen. Dismissing the menu changes nothing, whereas "(not imported)" frees the column.
void TImportWizard::chooseTargetForColumn(int column)
{
    if (column < 0 || column >= m_sourceColumns.size())
        return;
    const QString source = m_sourceColumns[column];
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmImportFields"));
    QAction* none = menu.addAction(kNotImported);
    for (const TImportTargetField& f : m_fields) {
        QAction* a = menu.addAction(f.label.isEmpty() ? f.name : f.label);
        // The action carries the field's name, because its text may be a label that SetMapping
        // would not recognise.
        a->setData(f.name);
        a->setCheckable(true);
        a->setChecked(SourceFor(f.name).compare(source, Qt::CaseInsensitive) == 0);
    }
    const QPoint at = m_grdPreview->mapToGlobal(
        QPoint(m_grdPreview->horizontalHeader()->sectionViewportPosition(column), m_grdPreview->horizontalHeader()->height()));
    QAction* chosen = menu.exec(at);
    if (!chosen)
        return;
    // One target per column: the column's former target lets go of it.
    for (TImportMapping& m : m_mappings)
        if (m.source.compare(source, Qt::CaseInsensitive) == 0)
            m.source.clear();
    // Setting the new source also replaces the target's former one: if ID came from column A and
    // is now chosen for column B, A is no longer imported. The call with empty names changes no
    // named target; it only refreshes the grid and the page's completeness.
    if (chosen != none)
        SetMapping(chosen->data().toString(), source);
    else
        SetMapping(QString(), QString());
    showPreview();
}

void TImportWizard::showSummary()
{
    QStringList lines;
    lines << QStringLiteral("File: %1").arg(QDir::toNativeSeparators(SourceFile()))
          << QStringLiteral("Format: %1").arg(ImportFormatCaption(Format())) << QString()
          << QStringLiteral("Columns imported:");
    // Lists every mapped target, offered or not, since the run writes them all.
    for (const TImportMapping& m : m_mappings)
        if (!m.source.isEmpty())
            lines << QStringLiteral("    %1  \u2190  %2").arg(targetLabel(m.target), m.source);
    m_lblSummary->setText(lines.join(u'\n'));
    m_lblStatus->clear();
    m_pbImport->setValue(0);
}

// ---------------------------------------------------------------- the run

TImportResult TImportWizard::Execute()
{
    m_result = TImportResult::Failed;
    m_errorText.clear();
    m_imported = 0;
    m_skippedEmpty = 0;
    auto failed = [this](const QString& text) {
        m_errorText = text;
        m_result = TImportResult::Failed;
        if (m_lblStatus)
            m_lblStatus->setText(text);
        return m_result;
    };
    if (!m_table || !m_table->GetDatabase())
        return failed(QStringLiteral("There is no table to import into."));

    QString why;
    auto reader = exchange::OpenImportReader(Format(), SourceFile(), readerOptions(), &why);
    if (!reader)
        return failed(why);
    // Holds only the names the reader gives on opening, without those LoadPreview adds for longer
    // rows.
    QStringList columns = reader->ColumnNames();

    if (!m_table->Active())
        m_table->Open();
    struct Target
    {
        tdb::Field* field;
        int column;
        QString label;
    };
    std::vector<Target> targets;
    for (const TImportMapping& m : m_mappings) {
        if (m.source.isEmpty())
            continue;
        tdb::Field* f = m_table->FindField(m.target);
        if (!f)
            return failed(QStringLiteral("The import field %1 does not exist.").arg(m.target));
        int index = -1;
        for (int i = 0; i < columns.size() && index < 0; ++i)
            if (columns[i].compare(m.source, Qt::CaseInsensitive) == 0)
                index = i;
        // A mapping to such an added name is resolved by its number, counted from 1: "Column5"
        // means index 4. "Column0" would give -1 and is refused below like a missing column.
        if (index < 0) {
            // Columns the file does not name are "Column<n>".
            static const QRegularExpression numbered(QStringLiteral("^Column(\\d+)$"));
            const QRegularExpressionMatch mm = numbered.match(m.source);
            if (mm.hasMatch())
                index = mm.captured(1).toInt() - 1;
        }
        if (index < 0)
            return failed(QStringLiteral("The file has no column \"%1\".").arg(m.source));
        // Field and index are looked up once here, so the row loop compares no names.
        targets.push_back({f, index, targetLabel(m.target)});
    }
    if (targets.empty())
        return failed(QStringLiteral("No column of the file is mapped onto an import field."));

    const qint64 total = reader->RowCount();
    if (m_lblStatus)
        m_lblStatus->setText(QStringLiteral("Importing..."));
    tdb::Database& db = *m_table->GetDatabase();
    try {
        tdb::Transaction tx(db);
        QVariantList row;
        qint64 read = 0;
        while (reader->Next(row)) {
            // Counts skipped rows too, so the row number in an error matches the file: after two
            // empty rows, the next one is data row 3.
            ++read;
            if (SkipEmptyRows && rowIsEmpty(row)) {
                ++m_skippedEmpty;
                continue;
            }
            m_table->Append();
            for (const Target& t : targets) {
                QString problem;
                const QVariant v = ConvertImportValue(row.value(t.column), t.field->DataType(), &problem);
                // A text the field cannot hold stops the import, as an unreadable cell does,
                // rather than being cut short without a word.
                if (problem.isEmpty() && t.field->DataType() == tdb::FieldType::String && t.field->Size() > 0 &&
                    v.typeId() == QMetaType::QString && v.toString().size() > t.field->Size())
                    problem = QStringLiteral("the text is %1 characters long; the field holds at most %2")
                                  .arg(v.toString().size())
                                  .arg(t.field->Size());
                if (!problem.isEmpty()) {
                    // The half-filled record is discarded before the exception leaves the loop.
                    m_table->Cancel();
                    // Data rows are counted alike in every format, from 1, titles not counted.
                    throw std::runtime_error(QStringLiteral("Data row %1, column \"%2\" (%3): %4.")
                                                 .arg(read)
                                                 .arg(columns.value(t.column, exchange::DefaultColumnName(t.column)),
                                                      t.label, problem)
                                                 .toStdString());
                }
                // A blank cell arrives here as a null value and is set like any other.
                t.field->SetValue(v);
            }
            m_table->Post();
            ++m_imported;
            // The display is refreshed every 50 rows to save time. A total of 0 or less leaves the
            // bar alone, which also avoids a division by zero; row 150 of 400 shows 37 percent.
            if (read % 50 == 0) {
                if (m_pbImport && total > 0)
                    m_pbImport->setValue(int(qMin<qint64>(100, read * 100 / total)));
                if (m_lblStatus)
                    m_lblStatus->setText(QStringLiteral("%1 rows read").arg(read));
                // Lets the window repaint during the run but holds back mouse and keyboard events,
                // so the user cannot press Import or Cancel in the middle of the loop.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        // Must come before Commit: the loop also ends when the reader fails, and without this test
        // the first part of a damaged file would be committed as if it were complete.
        if (reader->HasError())
            throw std::runtime_error(reader->ErrorString().toStdString());
        tx.Commit();
    } catch (const std::exception& e) {
        // An exception from setting a value or posting leaves the table in the middle of a record.
        // After a conversion problem the record is already cancelled and this does nothing.
        if (m_table->State() == tdb::DataSetState::Insert || m_table->State() == tdb::DataSetState::Edit)
            m_table->Cancel();
        // The rows counted so far were not committed, as the transaction object went out of scope
        // without a finished Commit.
        m_imported = 0;
        // A failing refresh is swallowed so that the user gets the error that stopped the import
        // and not a later one.
        try {
            m_table->Refresh();
        } catch (...) {
        }
        return failed(QString::fromStdString(e.what()));
    }
    m_table->Refresh();
    if (m_pbImport)
        m_pbImport->setValue(100);
    if (m_lblStatus)
        m_lblStatus->setText(QStringLiteral("%1 rows imported").arg(m_imported));
    m_result = TImportResult::Executed;
    return m_result;
}

// Runs when the user presses Import. The wizard closes after a failure too, once the message has
// been shown; m_result tells the caller which way it ended. OnClose comes last, after the dialog
// has been accepted.
void TImportWizard::accept()
{
    if (Execute() != TImportResult::Executed)
        message(QStringLiteral("The file could not be imported.\n\n") + m_errorText);
    QWizard::accept();
    if (OnClose)
        OnClose();
}

// Cancelling sets the result before the dialog closes, so whoever waits for it reads Cancelled.
// OnClose is not called in this case.
void TImportWizard::reject()
{
    m_result = TImportResult::Cancelled;
    QWizard::reject();
}
