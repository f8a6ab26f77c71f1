/*
 * Manages custom report templates kept in a keyed catalogue database, grouped in folders, and lets
 * the user design, preview, print and exchange them as files. FormCreate opens the catalogue and a
 * read-only view of the company data and ties both to one TDesignedReport, which the designer and
 * the rendering share. Commands work on the selected row: loadReport puts its template into that
 * report, then either runDesigner edits it, with saves returning through saveToCatalogue, or
 * renderSelected opens the data and renders. m_editItemID and m_newFolderID tell a save where to
 * write, so they must be set before runDesigner.
 */
#include "reports/uReportBuilder.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Table.h"
#include "platform/shell/uFolders.h"
#include "platform/widgets/report/Designer.h"
#include "platform/widgets/report/ReportPreview.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"
#include "store/uSettingsStore.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The private drag format between the two lists. Its data is the report's ItemID as decimal text,
// so 42 travels as "42". Both trees must use the same name, or the folder tree ignores the drag.
const char* const kItemMime = "application/x-tesvarin-report-item";
// Folder numbers with a fixed meaning, neither being a row of rbfolder. Top-level folders carry 0
// as their parent, and deleted reports are moved to -2. The number -1 is kept apart for "no folder
// selected".
constexpr int kRoot = 0;
constexpr int kRecycleBin = -2;
// 64 * 1024 * 1024 is 67,108,864 bytes. A file of exactly this size is still read, one byte more
// is refused.
constexpr qint64 kMaxTemplateFile = 64ll * 1024 * 1024;
const QString kCaption = QStringLiteral("Tesvarin Report Builder");

// Picks the text to show for an exception. Application, engine and template errors carry their own
// message; any other one falls back to what(), read as UTF-8.
QString messageText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const EAppError*>(&e))
        return app->Message();
    if (const auto* engine = dynamic_cast<const tdb::EngineError*>(&e))
        return engine->ErrorMessage();
    if (const auto* t = dynamic_cast<const rep::TemplateError*>(&e))
        return t->Message();
    return QString::fromUtf8(e.what());
}

// The slot is a static inside a function, so it is built at its first use. It is returned by
// reference because SetFileChooser replaces its content. An empty function means that chooseFile
// shows the real file dialogs.
TfrmReportWriter::FileChooser& chooserSlot()
{
    static TfrmReportWriter::FileChooser c;
    return c;
}

// Works like chooserSlot: while it is empty, runDesigner opens the designer as a modal window.
TfrmReportWriter::DesignerRunner& runnerSlot()
{
    static TfrmReportWriter::DesignerRunner r;
    return r;
}

// Day zero of the times stored in the catalogue. Both conversions below must count from the same
// day, or stored times would shift when they are read back.
const QDateTime& catalogueEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

} // namespace

// Gives local time as days since 30 December 1899, with the time of day as a fraction of
// 86,400,000 milliseconds. Noon on 1 January 1900 is two whole days plus 43,200,000 / 86,400,000,
// so 2.5.
double ToCatalogueTime(const QDateTime& t)
{
    const QDateTime local = t.toLocalTime();
    const QDateTime midnight(local.date(), QTime(0, 0));
    const double days = double(catalogueEpoch().date().daysTo(local.date()));
    return days + double(midnight.msecsTo(local)) / 86400000.0;
}

// The reverse of ToCatalogueTime, giving local time: 2.5 becomes 1 January 1900, 12:00.
QDateTime FromCatalogueTime(double days)
{
    // floor, not a cast, keeps the fraction at zero or above for days before the epoch too: -0.25
    // splits into -1 and 0.75, which is 29 December 1899, 18:00. A cast would give day 0 and a
    // negative fraction.
    const qint64 whole = qint64(std::floor(days));
    const double fraction = days - double(whole);
    // Rounding to the nearest millisecond matters because a fraction held in a double can fall
    // just below the intended value, and truncating would then lose a millisecond.
    return QDateTime(catalogueEpoch().date().addDays(whole), QTime(0, 0)).addMSecs(qint64(std::llround(fraction * 86400000.0)));
}

// ---- the two lists: reports are dragged from one onto the folders of the other

class TfrmReportWriter::ReportTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Packs the first dragged row only, which is enough because the list allows a single
    // selection. Without data Qt starts no drag. The returned object passes to the caller.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        if (items.isEmpty())
            return nullptr;
        auto* m = new QMimeData;
        m->setData(QLatin1String(kItemMime), QByteArray::number(items.first()->data(0, Qt::UserRole).toInt()));
        return m;
    }
    QStringList mimeTypes() const override { return {QLatin1String(kItemMime)}; }
};

// The drop side of the drag. It handles the events itself and does not call the base class, so Qt
// inserts no row of its own; the move is done in the catalogue and the trees are filled again from
// there.
class TfrmReportWriter::FolderTree : public QTreeWidget
{
public:
    FolderTree(TfrmReportWriter& w, QWidget* parent) : QTreeWidget(parent), m_w(w)
    {
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QLatin1String(kItemMime)))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // Checked again at each move because acceptance depends on the place: over the empty area
    // below the nodes there is no folder to receive the report.
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(QLatin1String(kItemMime)) && itemAt(e->position().toPoint()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override
    {
        QTreeWidgetItem* target = itemAt(e->position().toPoint());
        if (!target || !e->mimeData()->hasFormat(QLatin1String(kItemMime))) {
            e->ignore();
            return;
        }
        // toInt reports through ok whether the data was a number. Without the test, unreadable
        // data would become 0 and be taken for an item number.
        bool ok = false;
        const int item = e->mimeData()->data(QLatin1String(kItemMime)).toInt(&ok);
        e->acceptProposedAction();
        // The folder number is read from the target before the call starts. DropReportOnFolder
        // rebuilds this tree and so deletes the node, which must not be touched afterwards.
        if (ok)
            m_w.DropReportOnFolder(item, target->data(0, Qt::UserRole).toInt());
    }

private:
    TfrmReportWriter& m_w;
};

// ---- creation

TfrmReportWriter::TfrmReportWriter(const QStringList& fieldOrder, QWidget* parent)
    : QDialog(parent), m_fieldOrder(fieldOrder), m_report(std::make_unique<TDesignedReport>())
{
    setObjectName(QStringLiteral("frmReportWriter"));
    setWindowTitle(QStringLiteral("Report Builder"));
    // The widgets must exist before FormCreate, which colours the header, fills the folder tree
    // and sets the state of the buttons.
    buildWindow();
    FormCreate();
}

TfrmReportWriter::~TfrmReportWriter()
{
    // The report points at the pipelines and the query: it goes first.
    m_report.reset();
    // The pipeline is detached before the query is deleted, so it does not keep a pointer to a
    // destroyed data set.
    AssetPipeline.SetDataSet(nullptr);
    m_assetQuery.reset();
}

// Builds the widgets, then the two context menus, then the connections. Object names are set along
// the way; FormCreate finds the two list labels by theirs, and the style sheet of the header
// refers to one as well.
void TfrmReportWriter::buildWindow()
{
    resize(760, 520);
    auto* outer = new QVBoxLayout(this);
    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("pnlHeader"));
    auto* hl = new QHBoxLayout(m_header);
    auto* title = new QLabel(kCaption, m_header);
    title->setObjectName(QStringLiteral("lblHeader"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    tf.setBold(true);
    title->setFont(tf);
    hl->addWidget(title);
    outer->addWidget(m_header);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    auto* left = new QFrame(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* folderLabel = new QLabel(QStringLiteral("Folder"), left);
    folderLabel->setObjectName(QStringLiteral("pnlFolder"));
    ll->addWidget(folderLabel);
    m_folderView = new FolderTree(*this, left);
    m_folderView->setObjectName(QStringLiteral("FolderView"));
    m_folderView->setHeaderHidden(true);
    m_folderView->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(m_folderView);
    auto* right = new QFrame(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* reportLabel = new QLabel(QStringLiteral("Reports"), right);
    reportLabel->setObjectName(QStringLiteral("pnlReports"));
    rl->addWidget(reportLabel);
    m_reportView = new ReportTree(right);
    m_reportView->setObjectName(QStringLiteral("ReportView"));
    m_reportView->setRootIsDecorated(false);
    m_reportView->setColumnCount(4);
    m_reportView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified"), QStringLiteral("Deleted")});
    m_reportView->setDragEnabled(true);
    m_reportView->setDragDropMode(QAbstractItemView::DragOnly);
    m_reportView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_reportView->setContextMenuPolicy(Qt::CustomContextMenu);
    rl->addWidget(m_reportView);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnNewFolder = button("btnNewFolder", QStringLiteral("New Folder"));
    btnNewReport = button("btnNewReport", QStringLiteral("New Report"));
    btnOpen = button("btnOpen", QStringLiteral("Open"));
    btnPrint = button("btnPrint", QStringLiteral("Print"));
    btnPreview = button("btnPreview", QStringLiteral("Preview"));
    btnSaveToFile = button("btnSaveToFile", QStringLiteral("Save to File"));
    btnLoadFromFile = button("btnLoadFromFile", QStringLiteral("Load from File"));
    btnAddFromFile = button("btnAddFromFile", QStringLiteral("Add from File"));
    buttons->addStretch();
    btnCancel = button("btnCancel", QStringLiteral("&Cancel"));
    outer->addLayout(buttons);

    pmFolder = new QMenu(this);
    pmFolder->setObjectName(QStringLiteral("pmFolder"));
    auto act = [this](QMenu* m, const char* name, const QString& text) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    actFolderNewFolder = act(pmFolder, "actFolderNewFolder", QStringLiteral("New Folder"));
    actFolderNewReport = act(pmFolder, "actFolderNewReport", QStringLiteral("New Report"));
    actFolderRename = act(pmFolder, "actFolderRename", QStringLiteral("Rename"));
    actFolderDelete = act(pmFolder, "actFolderDelete", QStringLiteral("Delete"));
    pmReport = new QMenu(this);
    pmReport->setObjectName(QStringLiteral("pmReport"));
    actReportOpen = act(pmReport, "actReportOpen", QStringLiteral("Open"));
    actReportNewFolder = act(pmReport, "actReportNewFolder", QStringLiteral("New Folder"));
    actReportNewReport = act(pmReport, "actReportNewReport", QStringLiteral("New Report"));
    actReportPrint = act(pmReport, "actReportPrint", QStringLiteral("Print"));
    actReportPreview = act(pmReport, "actReportPreview", QStringLiteral("Print Preview"));
    QMenu* view = pmReport->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("mnuView"));
    actViewList = act(view, "actViewList", QStringLiteral("List"));
    actViewDetails = act(view, "actViewDetails", QStringLiteral("Details"));
    // No action group joins these two. They behave as a pair because SetDetailsView sets both
    // check marks at each choice, which also corrects the toggle Qt makes when the checked entry
    // is chosen again.
    actViewList->setCheckable(true);
    actViewDetails->setCheckable(true);
    actReportDelete = act(pmReport, "actReportDelete", QStringLiteral("Delete"));
    actReportRename = act(pmReport, "actReportRename", QStringLiteral("Rename"));

    // Wraps a handler so that an exception ends in a message box. Exceptions must not pass through
    // Qt's signal delivery into the event loop, so a handler that reaches the database or the
    // report should be connected through this wrapper.
    auto guarded = [this](std::function<void()> fn) {
        return [this, fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                showError(messageText(e));
            }
        };
    };
    connect(btnNewFolder, &QPushButton::clicked, this, guarded([this] { NewFolderClick(); }));
    connect(btnNewReport, &QPushButton::clicked, this, guarded([this] { NewReportClick(); }));
    connect(btnOpen, &QPushButton::clicked, this, guarded([this] { OpenClick(); }));
    connect(btnPrint, &QPushButton::clicked, this, guarded([this] { PrintClick(); }));
    connect(btnPreview, &QPushButton::clicked, this, guarded([this] { PreviewClick(); }));
    connect(btnSaveToFile, &QPushButton::clicked, this, guarded([this] { SaveToFileClick(); }));
    connect(btnLoadFromFile, &QPushButton::clicked, this, guarded([this] { LoadFromFileClick(); }));
    connect(btnAddFromFile, &QPushButton::clicked, this, guarded([this] { AddFromFileClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(actFolderNewFolder, &QAction::triggered, this, guarded([this] { NewFolderClick(); }));
    connect(actFolderNewReport, &QAction::triggered, this, guarded([this] { NewReportClick(); }));
    connect(actFolderRename, &QAction::triggered, this, guarded([this] { RenameFolderClick(); }));
    connect(actReportOpen, &QAction::triggered, this, guarded([this] { OpenClick(); }));
    connect(actReportNewFolder, &QAction::triggered, this, guarded([this] { NewFolderClick(); }));
    connect(actReportNewReport, &QAction::triggered, this, guarded([this] { NewReportClick(); }));
    connect(actReportPrint, &QAction::triggered, this, guarded([this] { PrintClick(); }));
    connect(actReportPreview, &QAction::triggered, this, guarded([this] { PreviewClick(); }));
    connect(actReportDelete, &QAction::triggered, this, guarded([this] { DeleteReportClick(); }));
    connect(actViewList, &QAction::triggered, this, [this] { SetDetailsView(false); });
    connect(actViewDetails, &QAction::triggered, this, [this] { SetDetailsView(true); });
    // Selecting another folder fills the report list again. Code that rebuilds the tree blocks
    // this signal and has to call FolderViewClick itself.
    connect(m_folderView, &QTreeWidget::itemSelectionChanged, this, guarded([this] { FolderViewClick(); }));
    connect(m_reportView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(m_reportView, &QTreeWidget::itemDoubleClicked, this, guarded([this] { PreviewClick(); }));
    // The states are refreshed just before the menu opens, so its entries match the selection at
    // that moment.
    connect(m_folderView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { UpdateButtons(); pmFolder->popup(m_folderView->viewport()->mapToGlobal(p)); });
    connect(m_reportView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { UpdateButtons(); pmReport->popup(m_reportView->viewport()->mapToGlobal(p)); });
    // Starts in the plain list view. This has to come after the menus are built, because it sets
    // the check marks of the two view actions.
    SetDetailsView(false);
}

// Writes the text to the trace log first, so that it is already recorded while the message box
// waits for the user.
void TfrmReportWriter::showError(const QString& text)
{
    TraceLog(QStringLiteral("TfrmReportWriter ERROR : ") + text);
    ShowAppMessage(text, MB_ICONERROR);
}

// Does the part of the construction that can fail. An error is shown here and not thrown on, so
// the constructor finishes anyway and m_createOK tells whether the dialog can be used.
void TfrmReportWriter::FormCreate()
{
    TraceLog(QStringLiteral("TfrmReportWriter.FormCreate BEGIN"));
    try {
        // colours
        if (TZelqData* d = ZelqData()) {
            const QString gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                                         .arg(d->GradientColorStart.name(), d->GradientColorStop.name());
            // The selector limits the gradient to the frame named pnlHeader. A style without it
            // would be inherited by the title label inside, which would then paint a gradient of
            // its own.
            m_header->setStyleSheet(QStringLiteral("#pnlHeader { background: %1; }").arg(gradient));
            for (const char* n : {"pnlFolder", "pnlReports"})
                if (auto* l = findChild<QLabel*>(QString::fromLatin1(n))) {
                    l->setAutoFillBackground(true);
                    l->setStyleSheet(QStringLiteral("background: %1; padding: 3px;").arg(gradient));
                }
        }
        // the catalogue, created when missing, keyed with the built-in password
        const QString path = AppProps() ? AppProps()->ReportWriterDBPath : QString();
        if (path.isEmpty())
            throw EAppError(QStringLiteral("The report catalogue has no place."));
        // The folder has to exist before the database in it can be opened or created.
        EnsurePrivateFolder(QFileInfo(path).absolutePath());
        const QString key = ZelqData() ? ZelqData()->BuiltInDBPassword : QString();
        // A new catalogue is a shared file: in the page format the shared files keep.
        const bool made = !QFileInfo::exists(path);
        absReportWriterDB.Open(path, tdb::OpenMode::Shared, key, true, tdb::CipherFormat::Sqlcipher3);
        // Whether the file is new had to be found out before Open, since afterwards it exists in
        // either case. Only a file made here has its access narrowed; an existing one keeps what
        // it has.
        if (made)
            MakePrivateFile(path);
        // Needs the open catalogue, and must run before the dictionary and the folder tree read
        // from its tables.
        createCatalogue();
        // the preparer's data
        if (TZelqData* d = ZelqData()) {
            // The preparer database may be open already from elsewhere in the program. It is
            // tested again after the attempt, so the table is opened only on a database that
            // really opened.
            if (!d->absPreparerDB.IsOpen())
                d->OpenPreparerDB();
            if (d->absPreparerDB.IsOpen() && !d->absTblPreparer.Active())
                d->absTblPreparer.Open();
        }
        // pipelines of the company data; the assets come from a read-only query (FormShow)
        if (TZelqData* d = ZelqData()) {
            ClientInfo.SetDataSet(&d->absTblClient);
            Preparer.SetDataSet(&d->absTblPreparer);
            Location.SetDataSet(&d->absTblLocation);
            if (d->absCompanyDB.IsOpen() && !d->CompanyDBFileName().isEmpty()) {
                // A failure here is only traced. The catalogue can still be managed without
                // company data, and the code that needs the connection tests IsOpen first: the
                // report then gets a null connection and openAssetQuery returns at once.
                try {
                    m_companyReadOnly.Open(d->CompanyDBFileName(), tdb::OpenMode::ReadOnly, d->CompanyDBPassword());
                } catch (const std::exception& e) {
                    TraceLog(QStringLiteral("TfrmReportWriter.FormCreate company data : ") + messageText(e));
                }
            }
        }
        // The report receives pointers to pipelines that belong to this dialog, which is why the
        // destructor drops the report first. AssetPipeline has no data set yet at this point;
        // openAssetQuery supplies it later.
        m_report->AddHostPipeline(QStringLiteral("AssetPipeline"), &AssetPipeline, {}, true);
        m_report->AddHostPipeline(QStringLiteral("ClientInfo"), &ClientInfo, {});
        m_report->AddHostPipeline(QStringLiteral("Preparer"), &Preparer, {});
        m_report->AddHostPipeline(QStringLiteral("Location"), &Location, {});
        m_report->SetDataConnection(m_companyReadOnly.IsOpen() ? &m_companyReadOnly : nullptr);
        m_dictionary.Load(absReportWriterDB, m_companyReadOnly.IsOpen() ? &m_companyReadOnly : nullptr);
        m_report->SetDictionary(&m_dictionary);
        m_report->DefaultFileDeviceType = QStringLiteral("PDF");
        // Proposes Report.pdf in the user's documents folder as the export file, matching the PDF
        // device set above.
        m_report->DefaultFileName = QDir(GetDocumentsFolder()).filePath(QStringLiteral("Report.pdf"));
        m_report->OpenExportedFile = false;
        m_report->PreviewMaximized = true;
        // Before a report opens the assets they are put in the order of its groups.
        m_report->OnHostSort = [this](const QStringList& fields) { openAssetQuery(fields); };
        m_report->Report().Page = rep::PageSetup();   // Letter, 6.35 mm margins
        RefreshFolders();
        // Set as the last step of the try block, so an exception in any step before it leaves the
        // dialog marked as unusable.
        m_createOK = true;
    } catch (const std::exception& e) {
        showError(messageText(e));
    }
    // Runs after a failure too; with m_createOK unset it switches the commands off.
    UpdateButtons();
    TraceLog(QStringLiteral("TfrmReportWriter.FormCreate END"));
}

// Creates only the tables that are missing, so it can run at each opening without touching
// existing reports. A catalogue that lacks one table gets just that table with its indexes.
void TfrmReportWriter::createCatalogue()
{
    for (const schema::TableDef& t : schema::Tables(schema::SchemaFile::ReportWriter)) {
        const QString name = QString::fromStdString(t.name);
        if (!absReportWriterDB.TableExists(name))
            absReportWriterDB.Execute(QString::fromStdString(schema::CreateTableWithIndexesSql(t)));
    }
    // The four starting rows are written only into an empty rbtable, so later changes to it are
    // kept. They go in as one transaction because a partly written list would have a count above
    // zero and would not be completed at the next opening.
    if (absReportWriterDB.ScalarValue(QStringLiteral("select count(*) from rbtable")).toInt() == 0) {
        tdb::Transaction tx(absReportWriterDB);
        const std::pair<const char*, const char*> seed[] = {
            {"tblassets", "Assets"}, {"tblClient", "Client"}, {"tblLocation", "Locations"}, {"tblGroup", "Groups"}};
        for (const auto& [table, alias] : seed)
            absReportWriterDB.Execute(QStringLiteral("insert into rbtable (tablename, tablealias) values (:t, :a)"),
                                      {{QStringLiteral("t"), QString::fromLatin1(table)}, {QStringLiteral("a"), QString::fromLatin1(alias)}});
        tx.Commit();
    }
}

// A window can get several show events in its life. m_shown lets FormShow run at the first one
// only, so the user's selection is not reset later.
void TfrmReportWriter::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmReportWriter::FormShow()
{
    // RefreshFolders selected "All Folders" with signals blocked, so the report list is still
    // empty and is filled here by a direct call.
    try {
        FolderViewClick();
        if (!m_assetQuery)
            openAssetQuery();
    } catch (const std::exception& e) {
        showError(messageText(e));
    }
}

void TfrmReportWriter::openAssetQuery(const QStringList& orderBy)
{
    // Without company data the pipeline stays as it is, and the dialog remains usable for folders
    // and template files.
    if (!m_companyReadOnly.IsOpen())
        return;
    // Only names that are columns of the asset table go into the text.
    const QStringList columns = m_companyReadOnly.ColumnNames(QStringLiteral("tblassets"));
    // The names enter the statement unquoted, so each must be a plain identifier as well as an
    // existing column. Blank lines, unknown names and names with spaces are dropped without a
    // message.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names;
    for (const QString& line : m_fieldOrder) {
        const QString n = line.trimmed();
        if (!n.isEmpty() && plain.match(n).hasMatch() && columns.contains(n, Qt::CaseInsensitive))
            names << n;
    }
    // With no usable name there is nothing to select; an earlier query, if there is one, stays in
    // place.
    if (names.isEmpty())
        return;
    // The report's sort: columns of the asset table only, by their own names.
    QStringList order;
    // Sort fields are matched without regard to case and replaced by the table's own spelling; a
    // field that is no column is skipped. With a column Cost, the sort field "cost" gives "Cost"
    // collate nocase. The order of the fields is kept, as it decides which one sorts first.
    for (const QString& f : orderBy) {
        for (const QString& c : columns)
            if (c.compare(f.trimmed(), Qt::CaseInsensitive) == 0) {
                order << QLatin1Char('"') + c + QStringLiteral("\" collate nocase");
                break;
            }
    }
    // Field lines Name and Cost with a sort on Cost become: select Name, Cost from tblassets order
    // by "Cost" collate nocase; Without sort fields the order clause is left out.
    QString sql = QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from tblassets");
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    sql += u';';
    // The same text means the open query already has the right columns and order, so it is kept. A
    // changed sort gives another text and a new query.
    if (m_assetQuery && sql == m_assetSql)
        return;
    // CheckSingleSelect answers with the reason for a refusal, or with an empty text when the
    // statement is accepted. The exception reaches the user through the caller's error handling.
    const QString refused = CheckSingleSelect(m_companyReadOnly, sql);
    if (!refused.isEmpty())
        throw EAppError(refused);
    // The new query is opened before the old one is given up: if Open throws, the pipeline and
    // m_assetQuery still hold the previous query. The pipeline is then switched over first,
    // because the move assignment after it deletes the old query.
    auto q = std::make_unique<tdb::Query>(&m_companyReadOnly, sql);
    q->Open();
    AssetPipeline.SetDataSet(q.get());
    m_assetQuery = std::move(q);
    m_assetSql = sql;
}

// ---- folder tree and report list

void TfrmReportWriter::addFolderChildren(QTreeWidgetItem* parent, int parentID, int depth, QList<int>& seen)
{
    // The first call has depth 0 and adds the top folders; the call with depth 64 is the last that
    // adds any, so at most 65 levels appear below "All Folders".
    if (depth > 64)
        return;   // a catalogue whose folders form a ring ends here
    const auto rows = absReportWriterDB.Rows(
        QStringLiteral("Select FolderID, FolderName, ParentID from rbFolder where parentID = :id order by FolderName"),
        {{QStringLiteral("id"), parentID}});
    for (const QVariantList& r : rows) {
        const int id = r.value(0).toInt();
        // The list of seen folders is shared by the whole recursion, so a folder gets one node at
        // most. Rows numbered 0 or -2 are left out because their nodes could not be told from the
        // root and the recycle bin.
        if (seen.contains(id) || id == kRoot || id == kRecycleBin)
            continue;
        seen << id;
        auto* node = new QTreeWidgetItem(parent, QStringList{r.value(1).toString()});
        node->setData(0, Qt::UserRole, id);
        addFolderChildren(node, id, depth + 1, seen);
    }
}

// Builds the tree anew from the catalogue and selects "All Folders". Signals are blocked so that
// half-built states do not reload the report list; the caller must call FolderViewClick afterwards
// to bring the list in line.
void TfrmReportWriter::RefreshFolders()
{
    const QSignalBlocker block(m_folderView);
    m_folderView->clear();
    auto* root = new QTreeWidgetItem(m_folderView, QStringList{QStringLiteral("All Folders")});
    root->setData(0, Qt::UserRole, kRoot);
    QList<int> seen;
    // With a closed catalogue the tree still gets its two fixed nodes, so there is a root to
    // select.
    if (absReportWriterDB.IsOpen())
        addFolderChildren(root, kRoot, 0, seen);
    root->setExpanded(true);
    m_folderView->expandAll();
    auto* bin = new QTreeWidgetItem(m_folderView, QStringList{QStringLiteral("Recycle bin")});
    bin->setData(0, Qt::UserRole, kRecycleBin);
    m_folderView->setCurrentItem(root);
    // SelectedFolderID asks for a node that is both current and selected, so both are set.
    root->setSelected(true);
}

// Fills the report list for the selected folder; with no folder selected the list is just emptied.
// The report selection is lost each time, so a caller that wants to keep it calls SelectReport
// afterwards.
void TfrmReportWriter::FolderViewClick()
{
    const QSignalBlocker block(m_reportView);
    m_reportView->clear();
    const int folder = SelectedFolderID();
    if (folder != -1 && absReportWriterDB.IsOpen()) {
        const auto rows = absReportWriterDB.Rows(
            QStringLiteral("Select ItemID, itemName, ItemSize, itemType, Modified, deleted from rbItem where folderID = :id order by itemName"),
            {{QStringLiteral("id"), folder}});
        // The values are taken by their place in the select: 0 number, 1 name, 2 size, 4 modified,
        // 5 deleted. Place 3, the type, is not displayed. Changing the column list means changing
        // these numbers.
        for (const QVariantList& r : rows) {
            // A null time is shown as a blank. Without the test it would turn into 0 and appear as
            // 30 December 1899.
            const QString modified = r.value(4).isNull() ? QString() : FromCatalogueTime(r.value(4).toDouble()).toString(QStringLiteral("MM/dd/yyyy hh:mm"));
            const QString deleted = r.value(5).isNull() ? QString() : FromCatalogueTime(r.value(5).toDouble()).toString(QStringLiteral("MM/dd/yyyy hh:mm"));
            auto* it = new QTreeWidgetItem(m_reportView, QStringList{r.value(1).toString(), r.value(2).toString(), modified, deleted});
            it->setData(0, Qt::UserRole, r.value(0).toInt());
        }
    }
    // Called directly because the list's signals are still blocked here and its selection signal
    // does not arrive.
    UpdateButtons();
}

// Returns -1 when no folder is selected. Callers must compare with -1 and not test for negative
// numbers, since the recycle bin is -2 and counts as a selected folder.
int TfrmReportWriter::SelectedFolderID() const
{
    QTreeWidgetItem* it = m_folderView->currentItem();
    if (!it || !it->isSelected())
        return -1;
    return it->data(0, Qt::UserRole).toInt();
}

// Returns the ItemID of the selected report, or -1 for none. Unlike with folders, a test for a
// negative number is right here.
int TfrmReportWriter::SelectedItemID() const
{
    const auto sel = m_reportView->selectedItems();
    return sel.isEmpty() ? -1 : sel.first()->data(0, Qt::UserRole).toInt();
}

// Walks through the whole tree, recycle bin included, and returns false when the folder has no
// node.
bool TfrmReportWriter::SelectFolder(int folderID)
{
    QTreeWidgetItemIterator it(m_folderView);
    while (*it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == folderID) {
            m_folderView->setCurrentItem(*it);
            (*it)->setSelected(true);
            // If the folder was already selected, no signal comes and the list would keep its old
            // rows. The direct call loads it in that case too, which NewReportClick relies on to
            // show a report just saved.
            FolderViewClick();
            return true;
        }
        ++it;
    }
    return false;
}

// Searches only the rows now in the list, so the report's folder has to be loaded first; otherwise
// the result is false and the selection stays as it was.
bool TfrmReportWriter::SelectReport(int itemID)
{
    for (int i = 0; i < m_reportView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = m_reportView->topLevelItem(i);
        if (it->data(0, Qt::UserRole).toInt() == itemID) {
            m_reportView->setCurrentItem(it);
            it->setSelected(true);
            UpdateButtons();
            return true;
        }
    }
    return false;
}

// List and details are the same tree: the list view hides the columns from 1 on and the header,
// leaving the name in column 0.
void TfrmReportWriter::SetDetailsView(bool details)
{
    for (int c = 1; c < m_reportView->columnCount(); ++c)
        m_reportView->setColumnHidden(c, !details);
    m_reportView->setHeaderHidden(!details);
    actViewList->setChecked(!details);
    actViewDetails->setChecked(details);
}

// Derives the state of all commands from the folder, the report selection and m_createOK. It has
// to run after each change of these; where signals are blocked, the code calls it by hand.
void TfrmReportWriter::UpdateButtons()
{
    const int folder = SelectedFolderID();
    const bool recycle = folder == kRecycleBin;
    // The recycle bin, -2, passes this test, which is why the lines below exclude it separately.
    const bool usable = m_createOK && folder != -1;
    const bool report = SelectedItemID() >= 0;
    btnNewFolder->setEnabled(usable && !recycle);
    btnNewReport->setEnabled(usable && !recycle);
    btnAddFromFile->setEnabled(usable && !recycle);
    for (QPushButton* b : {btnOpen, btnPrint, btnPreview, btnSaveToFile, btnLoadFromFile})
        b->setEnabled(usable && !recycle && report);
    actFolderNewFolder->setEnabled(usable && !recycle);
    actFolderNewReport->setEnabled(usable && !recycle);
    actFolderRename->setEnabled(usable && !recycle && folder != kRoot);
    actFolderDelete->setEnabled(false);   // deleting a folder is not offered
    actReportNewFolder->setEnabled(usable && !recycle);
    actReportNewReport->setEnabled(usable && !recycle);
    // These entries do not look at the folder, so they are also available for a report in the
    // recycle bin, where the buttons are off.
    for (QAction* a : {actReportOpen, actReportPrint, actReportPreview, actReportDelete})
        a->setEnabled(m_createOK && report);
    actReportRename->setEnabled(false);   // renaming a report is not offered
}

// ---- folders

bool TfrmReportWriter::folderNameTaken(const QString& name, int parentID, int exceptFolderID)
{
    // Looks only among folders with the same parent, so the same name may occur in different
    // places. exceptFolderID leaves out the folder being renamed; a new folder passes -1, as it
    // has no number yet. The name must be passed as it will be stored.
    return absReportWriterDB
               .ScalarValue(QStringLiteral("select count(*) from rbfolder where foldername = :n and parentid = :p and folderid <> :f"),
                            {{QStringLiteral("n"), name}, {QStringLiteral("p"), parentID}, {QStringLiteral("f"), exceptFolderID}})
               .toInt()
           > 0;
}

// Creates a folder under the selected one. Under "All Folders" the stored parent is 0, the number
// where the tree begins to read.
void TfrmReportWriter::NewFolderClick()
{
    TraceLog(QStringLiteral("TfrmReportWriter.NewFolderClick BEGIN"));
    const int parent = SelectedFolderID();
    QTreeWidgetItem* parentNode = m_folderView->currentItem();
    if (parent == -1 || parent == kRecycleBin || !parentNode)
        return;
    QString name = QStringLiteral("New Folder");
    if (!MessageService().InputQuery(QStringLiteral("New Folder"), QStringLiteral("Enter Folder Name"), name, false))
        return;
    if (name.trimmed().isEmpty())
        return;
    // Cut to 60 characters before the check, so that the name compared is the name stored. Two
    // long names that differ only from character 61 on count as the same. Blanks at the ends are
    // kept; the trim above only tests for an empty name.
    const QString stored = name.left(60);
    if (folderNameTaken(stored, parent, -1)) {
        ShowAppMessage(QStringLiteral("A folder named \"%1\" already exists here.").arg(stored), MB_ICONWARNING);
        return;
    }
    absReportWriterDB.Execute(QStringLiteral("insert into rbfolder (foldername, parentid) values (:n, :p)"),
                              {{QStringLiteral("n"), stored}, {QStringLiteral("p"), parent}});
    // Has to follow the insert directly, since another insert on this connection would change the
    // number.
    const int id = int(absReportWriterDB.LastInsertRowId());
    // The node shows the name as typed until the tree is built again.
    auto* node = new QTreeWidgetItem(QStringList{name});
    node->setData(0, Qt::UserRole, id);
    // Placed first under its parent, whatever its name; the order by name returns when
    // RefreshFolders builds the tree again.
    parentNode->insertChild(0, node);
    parentNode->setExpanded(true);
    FolderViewClick();
    TraceLog(QStringLiteral("TfrmReportWriter.NewFolderClick END"));
}

void TfrmReportWriter::RenameFolderClick()
{
    const int folder = SelectedFolderID();
    QTreeWidgetItem* node = m_folderView->currentItem();
    if (folder == -1 || folder == kRoot || folder == kRecycleBin || !node)
        return;
    QString name = node->text(0);
    if (!MessageService().InputQuery(QStringLiteral("Rename Folder"), QStringLiteral("Enter New Folder Name "), name, false))
        return;
    if (name.trimmed().isEmpty())
        return;
    const QString stored = name.left(60);
    // The parent is read from the catalogue, because the name has to be unique among the folders
    // that share it.
    const int parent = absReportWriterDB.ScalarValue(QStringLiteral("select parentid from rbfolder where folderid = :f"),
                                                     {{QStringLiteral("f"), folder}}).toInt();
    // The folder itself is left out of the check, so confirming the old name unchanged is not
    // refused.
    if (folderNameTaken(stored, parent, folder)) {
        ShowAppMessage(QStringLiteral("A folder named \"%1\" already exists here.").arg(stored), MB_ICONWARNING);
        return;
    }
    absReportWriterDB.Execute(QStringLiteral("update rbfolder set foldername = :n where folderid = :f"),
                              {{QStringLiteral("n"), stored}, {QStringLiteral("f"), folder}});
    node->setText(0, name);
}

// ---- reports

QString TfrmReportWriter::reportName(int itemID)
{
    return absReportWriterDB.ScalarValue(QStringLiteral("select itemname from rbitem where itemid = :i"), {{QStringLiteral("i"), itemID}}).toString();
}

// Puts a stored template into the shared report and replaces what was there. On false the user has
// already been told why, so callers simply stop. The name is filled in only on success, and
// callers that do not need it pass nothing.
bool TfrmReportWriter::loadReport(int itemID, QString* name)
{
    const auto rows = absReportWriterDB.Rows(QStringLiteral("select itemname, template from rbitem where itemid = :i"),
                                             {{QStringLiteral("i"), itemID}});
    if (rows.empty()) {
        showError(QStringLiteral("The report is no longer in the catalogue."));
        return false;
    }
    // FormShow may have opened no query, for instance after an error, so it is tried again before
    // a template is loaded.
    if (!m_assetQuery)
        openAssetQuery();
    try {
        // Template errors are handled here; other exceptions go on to the wrapper around the
        // button's handler.
        m_report->LoadTemplate(rows.front().value(1).toByteArray());
    } catch (const rep::TemplateError& e) {
        showError(e.Message());
        return false;
    }
    if (name)
        *name = rows.front().value(0).toString();
    return true;
}

// Runs the designer on the shared report and returns when it is closed. The caller must first load
// or clear the report and set m_editItemID, because saveToCatalogue can be called while the
// designer is open.
void TfrmReportWriter::runDesigner(const QString& caption)
{
    TReportDesigner designer(*m_report, this);
    designer.setWindowTitle(caption);
    designer.OnSave = [this](TReportDesigner& d) { return saveToCatalogue(d); };
    // The designer's window keeps its place in the settings under the designer's storage name.
    TSettingsStore settings;
    settings.Open();
    // The window's geometry is binary and is stored as Base64 text. At the first run there is
    // nothing stored, and the designer opens in its own default place.
    const QString kept = settings.ReadString(QStringLiteral("RBuilder/Designer"), QStringLiteral("Geometry"), QString());
    if (!kept.isEmpty())
        designer.restoreGeometry(QByteArray::fromBase64(kept.toLatin1()));
    if (runnerSlot())
        runnerSlot()(designer);
    else
        designer.exec();
    // Saved after the designer has closed, whether or not the report was saved in it.
    settings.WriteString(QStringLiteral("RBuilder/Designer"), QStringLiteral("Geometry"),
                         QString::fromLatin1(designer.saveGeometry().toBase64()));
    settings.Sync();
}

// Called by the designer to save. A negative m_editItemID means a report without a row, which is
// inserted; otherwise its row is updated. False means nothing was written, because the user
// cancelled or gave a blank name.
bool TfrmReportWriter::saveToCatalogue(TReportDesigner& designer)
{
    const QByteArray xml = m_report->SaveTemplate();
    const double now = ToCatalogueTime(QDateTime::currentDateTime());
    if (m_editItemID < 0) {
        // A new report gets its row at its first save, in the folder it was started in.
        QString name = m_report->Report().Name.isEmpty() || m_report->Report().Name == QLatin1String("Report")
                           ? QStringLiteral("New Report") : m_report->Report().Name;
        // The proposed name is the report's own, unless it is empty or just "Report", in which
        // case "New Report" is offered.
        if (!MessageService().InputQuery(QStringLiteral("Save Report"), QStringLiteral("Enter Report Name"), name, false))
            return false;
        name = name.trimmed().left(60);
        if (name.isEmpty())
            return false;
        absReportWriterDB.Execute(
            QStringLiteral("insert into rbitem (folderid, itemname, itemsize, itemtype, modified, template) values (:f, :n, :s, 1, :m, :t)"),
            {{QStringLiteral("f"), m_newFolderID}, {QStringLiteral("n"), name}, {QStringLiteral("s"), int(xml.size())},
             {QStringLiteral("m"), now}, {QStringLiteral("t"), xml}});
        // Remembering the number turns the next save in the same session into an update; without
        // it each save would add another row. NewReportClick also uses it to select the report
        // afterwards.
        m_editItemID = int(absReportWriterDB.LastInsertRowId());
        designer.setWindowTitle(kCaption + QStringLiteral(" - ") + name);
    } else {
        // A save keeps the report in its folder.
        absReportWriterDB.Execute(QStringLiteral("update rbitem set template = :t, itemsize = :s, itemtype = 1, modified = :m where itemid = :i"),
                                  {{QStringLiteral("t"), xml}, {QStringLiteral("s"), int(xml.size())}, {QStringLiteral("m"), now},
                                   {QStringLiteral("i"), m_editItemID}});
    }
    return true;
}

void TfrmReportWriter::NewReportClick()
{
    TraceLog(QStringLiteral("TfrmReportWriter.NewReportClick BEGIN"));
    const int folder = SelectedFolderID();
    if (folder == -1 || folder == kRecycleBin)
        return;
    if (!m_assetQuery)
        openAssetQuery();
    m_report->NewReport();
    // Marks the report as not stored yet and fixes the folder for its first save. Both must be set
    // before the designer runs.
    m_editItemID = -1;
    m_newFolderID = folder;
    runDesigner(kCaption);
    // Loads the folder's list again so that a saved report appears. If the designer was closed
    // without a save, m_editItemID is still -1 and no report is selected.
    SelectFolder(folder);
    if (m_editItemID >= 0)
        SelectReport(m_editItemID);
    TraceLog(QStringLiteral("TfrmReportWriter.NewReportClick END"));
}

void TfrmReportWriter::OpenClick()
{
    const int item = SelectedItemID();
    QString name;
    if (item < 0 || !loadReport(item, &name))
        return;
    // Directs saves in the designer to this row. It is set only after loading succeeded, so a
    // failed load leaves the earlier value.
    m_editItemID = item;
    runDesigner(kCaption + QStringLiteral(" - ") + name);
    const int folder = SelectedFolderID();
    // Shows the new size and time after a save. The reload drops the selection, so the report is
    // selected again.
    FolderViewClick();
    if (folder != -1)
        SelectReport(item);
}

// The common path of preview and print: load the template, open the data, render. Opening the data
// can call OnHostSort, which puts the assets into the report's order before they are read. Returns
// null when no report is selected or when a step failed and its message was already shown.
std::shared_ptr<rep::Document> TfrmReportWriter::renderSelected()
{
    const int item = SelectedItemID();
    if (item < 0 || !loadReport(item))
        return nullptr;
    QString why;
    if (!m_report->OpenData(&why)) {
        showError(why);
        return nullptr;
    }
    return m_report->Render();
}

void TfrmReportWriter::PreviewClick()
{
    std::shared_ptr<rep::Document> doc = renderSelected();
    if (!doc)
        return;
    // An installed opener takes precedence, so the preview appears the way the rest of the program
    // shows it; the plain preview window is the fallback.
    if (rep::PreviewOpener open = rep::CurrentPreviewOpener())
        open(doc);
    else
        ShowReportPreview(doc, this);
}

void TfrmReportWriter::PrintClick()
{
    if (std::shared_ptr<rep::Document> doc = renderSelected())
        PrintReportDocument(*doc, this);
}

// Deleting moves the report to the recycle bin. Its row and template stay in the catalogue, and
// dragging it onto a folder brings it back.
void TfrmReportWriter::DeleteReportClick()
{
    const int item = SelectedItemID();
    if (item < 0)
        return;
    DropReportOnFolder(item, kRecycleBin);
}

// Moves a report in the catalogue and reloads both lists. Used by the drop on the tree and by the
// delete command. Returns false, with nothing changed, when there is no such folder.
bool TfrmReportWriter::DropReportOnFolder(int itemID, int folderID)
{
    if (folderID == -1)
        return false;
    // The root and the recycle bin have no row in rbfolder, so they are exempt from the test. Any
    // other number must exist there, or the report would land in a folder that the tree never
    // shows.
    if (folderID != kRoot && folderID != kRecycleBin
        && absReportWriterDB.ScalarValue(QStringLiteral("select count(*) from rbfolder where folderid = :f"), {{QStringLiteral("f"), folderID}}).toInt() == 0)
        return false;
    if (folderID == kRecycleBin) {
        // The -2 in the statement is kRecycleBin and must change together with it. The time of
        // deletion is stored in the same day count as the modified time.
        absReportWriterDB.Execute(QStringLiteral("update rbitem set FolderID = -2, deleted = :DT where itemID = :ItemID"),
                                  {{QStringLiteral("DT"), ToCatalogueTime(QDateTime::currentDateTime())}, {QStringLiteral("ItemID"), itemID}});
    } else {
        // Out of the recycle bin, a report is no longer deleted.
        absReportWriterDB.Execute(QStringLiteral("update rbitem set FolderID = :FolderID, deleted = NULL where itemID = :ItemID"),
                                  {{QStringLiteral("FolderID"), folderID}, {QStringLiteral("ItemID"), itemID}});
    }
    m_reportView->clear();
    // This selects "All Folders", so after a move the list shows the reports of the root and not
    // those of the folder that was open before.
    RefreshFolders();
    FolderViewClick();
    return true;
}

// ---- template files

QString TfrmReportWriter::chooseFile(bool save, const QString& caption)
{
    // Returns the chosen file, or an empty text when the user cancels. The dialogs start in the
    // program's report folder; an installed chooser gets the same folder and caption and replaces
    // them.
    const QString folder = AppProps() ? AppProps()->ReportPath : QString();
    if (chooserSlot())
        return chooserSlot()(this, save, caption, folder);
    const QString filter = QStringLiteral("Tesvarin Reports (*.ozrarpt)");
    if (save) {
        QFileDialog dlg(this, caption, folder, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("ozrarpt"));
        dlg.setFileMode(QFileDialog::AnyFile);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    }
    QFileDialog dlg(this, caption, folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
}

// Reads a file and checks it as a template. xml may be filled even when the result is false, so
// callers must use it only after true.
bool TfrmReportWriter::readTemplateFile(const QString& file, QByteArray& xml)
{
    QFile f(file);
    if (!f.exists()) {
        showError(QStringLiteral("The file \"%1\" does not exist.").arg(file));
        return false;
    }
    // The size is tested before reading, so an oversized file is never loaded into memory.
    if (f.size() > kMaxTemplateFile || !f.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("The file \"%1\" cannot be read as a report.").arg(file));
        return false;
    }
    xml = f.readAll();
    // Only a template the designer can read goes into the catalogue.
    TDesignedReport check;
    // The trial load uses a separate report, which leaves the shared one and its pipelines
    // untouched.
    try {
        check.LoadTemplate(xml);
    } catch (const rep::TemplateError& e) {
        showError(e.Message());
        return false;
    }
    return true;
}

// Writes the template as it is stored in the catalogue, byte for byte, so LoadFromFileClick and
// AddFromFileClick can read it back.
void TfrmReportWriter::SaveToFileClick()
{
    const int item = SelectedItemID();
    if (item < 0)
        return;
    QString file = chooseFile(true, QStringLiteral("Save selected report as..."));
    if (file.isEmpty())
        return;
    // An installed chooser may return a name without an extension: "Assets" becomes
    // "Assets.ozrarpt". A name with any other extension is left alone.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".ozrarpt");
    const QVariant tpl = absReportWriterDB.ScalarValue(QStringLiteral("select template from rbitem where itemid = :i"), {{QStringLiteral("i"), item}});
    const QByteArray xml = tpl.toByteArray();
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and puts it in place at commit. If opening, writing or
    // committing fails, a file that already had this name keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size() || !out.commit()) {
        showError(QStringLiteral("The file \"%1\" could not be written.").arg(file));
        return;
    }
}

// Replaces the template of the selected report and keeps its row, name and folder. The file is
// checked before the question is asked, so the user confirms only a replacement that can be
// carried out.
void TfrmReportWriter::LoadFromFileClick()
{
    const int item = SelectedItemID();
    if (item < 0)
        return;
    const QString file = chooseFile(false, QStringLiteral("Load custom report from file..."));
    if (file.isEmpty())
        return;
    QByteArray xml;
    if (!readTemplateFile(file, xml))
        return;
    const QString name = reportName(item);
    if (MessageService().MessageDlg(QStringLiteral("Replace the report \"%1\" with the report of the file?").arg(name),
                                    TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return;
    absReportWriterDB.Execute(QStringLiteral("update rbitem set template = :t, itemsize = :s, itemtype = 1, modified = :m where itemid = :i"),
                              {{QStringLiteral("t"), xml}, {QStringLiteral("s"), int(xml.size())},
                               {QStringLiteral("m"), ToCatalogueTime(QDateTime::currentDateTime())}, {QStringLiteral("i"), item}});
    // The reload shows the new size and time, and the report is then selected again.
    FolderViewClick();
    SelectReport(item);
}

// Adds the file as a new report in the selected folder and leaves existing reports alone.
void TfrmReportWriter::AddFromFileClick()
{
    const int folder = SelectedFolderID();
    if (folder == -1 || folder == kRecycleBin)
        return;
    const QString file = chooseFile(false, QStringLiteral("Load custom report from file..."));
    if (file.isEmpty())
        return;
    QByteArray xml;
    if (!readTemplateFile(file, xml))
        return;
    // Takes the file name without its last extension, cut to 60 characters: "Assets.2.ozrarpt"
    // gives "Assets.2".
    const QString name = QFileInfo(file).completeBaseName().left(60);
    absReportWriterDB.Execute(
        QStringLiteral("insert into rbitem (folderid, itemname, itemsize, itemtype, modified, template) values (:f, :n, :s, 1, :m, :t)"),
        {{QStringLiteral("f"), folder}, {QStringLiteral("n"), name}, {QStringLiteral("s"), int(xml.size())},
         {QStringLiteral("m"), ToCatalogueTime(QDateTime::currentDateTime())}, {QStringLiteral("t"), xml}});
    const int id = int(absReportWriterDB.LastInsertRowId());
    FolderViewClick();
    SelectReport(id);
}

// ---- seams

TfrmReportWriter::FileChooser TfrmReportWriter::SetFileChooser(FileChooser chooser)
{
    // The previous function is handed back so that a caller can put it back later. Passing an
    // empty function returns to the real dialogs.
    FileChooser old = std::move(chooserSlot());
    chooserSlot() = std::move(chooser);
    return old;
}

TfrmReportWriter::DesignerRunner TfrmReportWriter::SetDesignerRunner(DesignerRunner runner)
{
    // Swaps in the same way as SetFileChooser; an empty runner means the modal designer again.
    DesignerRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

// ---- the main window's command

void ShowReportBuilder(TNewMain& window)
{
    TraceLog(QStringLiteral("TNewMain.ReportWriter1Click BEGIN"));
    QStringList order;
    // Each line of the main window's field-order text becomes one candidate column for
    // openAssetQuery. Without that text the list is empty and no asset query is opened.
    if (window.mFieldOrder())
        order = window.mFieldOrder()->toPlainText().split(QLatin1Char('\n'));
    {
        // The inner block ends the dialog's life, and with it the report and the asset query,
        // before the book editors are enabled. If CreateOK is false the error has already been
        // shown, so the dialog is not opened.
        TfrmReportWriter dlg(order, &window);
        if (dlg.CreateOK())
            dlg.exec();
    }
    if (window.EnableBookEditors)
        window.EnableBookEditors();
    TraceLog(QStringLiteral("TNewMain.ReportWriter1Click END"));
}

void ConnectReportBuilder(TNewMain& window)
{
    QAction* a = window.Command(QStringLiteral("ReportWriter1"));
    if (!a)
        return;
    // The window is the context object, so the connection ends with it and the captured reference
    // is not used after that.
    QObject::connect(a, &QAction::triggered, &window, [&window] {
        window.RunCommand(QStringLiteral("ReportWriter1"), [&window] { ShowReportBuilder(window); });
    });
    window.SetCommandBuilt(QStringLiteral("ReportWriter1"));
    // Like the reports themselves, the Report Builder reads the open company file: it can be
    // chosen while the Reports menu can.
    if (QAction* reports = window.Command(QStringLiteral("Reports1"))) {
        // Copies the enabled state of the Reports command. It is called once for the present state
        // and then at each change; the action itself is the context, so the link ends when the
        // action is deleted.
        auto follow = [a, reports] {
            a->setProperty("wanted", reports->isEnabled());
            a->setEnabled(reports->isEnabled());
        };
        follow();
        QObject::connect(reports, &QAction::changed, a, follow);
    }
}
