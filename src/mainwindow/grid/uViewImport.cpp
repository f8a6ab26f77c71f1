/*
 * Lets the user pick a saved grid view in another company file and copies its column rows into the
 * open file's GridColData, then files them as a new or replaced view. Opening a file fills the
 * view grid through loadViews; choosing a row runs SelectView, which keeps the ViewID in
 * importViewId and lists the columns. Import reads the other file first, then writes to the open
 * one in a single transaction and leaves the view's ID in GridColLastView. AddNewView runs the
 * dialog and, once it is accepted, takes the ID from there to save and load the view.
 */
#include "mainwindow/grid/uViewImport.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/uNewMain.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The view tables of another file are read as far as their declared sizes: a file that
// carries more is damaged or foreign, and is not read whole.
constexpr int kViewTextSize = 60;

QString notAViewFile(const QString& path) { return path + QStringLiteral(" is not a saved view file."); }

// A file that is no database, or one without the view tables, holds no saved views.
bool isNotAViewFile(const std::exception& e)
{
    // The cast gives null for an exception that is no engine error, so such an error keeps its own
    // text. General counts here for the queries of loadViews and OKBtnClick, while
    // RzBitBtnOpenClick tests only the other two codes and shows a General error in its own words.
    const auto* ee = dynamic_cast<const tdb::EngineError*>(&e);
    return ee && (ee->ErrorCode() == tdb::code::NotADatabase || ee->ErrorCode() == tdb::code::Corrupt ||
                  ee->ErrorCode() == tdb::code::General);
}

QTableWidget* oneColumnGrid(QWidget* parent, const char* name, const QString& title)
{
    auto* grid = new QTableWidget(0, 1, parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels({title});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Compares canonical paths, so a relative path or a symbolic link to the open file is recognised
// as that file. Qt returns an empty canonical path for a file that does not exist; without the
// isEmpty test two missing files would count as the same.
bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// SQL column names ignore letter case, so a file that spells its column "vieworder" must match
// "ViewOrder" as well.
bool hasColumn(const QStringList& columns, const char* name)
{
    return columns.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
}

} // namespace

TfmImportView::TfmImportView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmImportView"));
    setWindowTitle(QStringLiteral("Import View"));
    ApplyDialogFont(this);

    auto* select = new QGroupBox(QStringLiteral("Select View:"), this);
    select->setObjectName(QStringLiteral("gbSelectView"));
    RzDBGrid1 = oneColumnGrid(select, "RzDBGrid1", QStringLiteral("View Name"));
    RzDBGrid2 = oneColumnGrid(select, "RzDBGrid2", QStringLiteral("View Columns List"));
    RzDBGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    RzDBGrid2->setMinimumWidth(327);
    auto* grids = new QHBoxLayout(select);
    grids->addWidget(RzDBGrid1, 1);
    grids->addWidget(RzDBGrid2, 1);

    RzBitBtnOpen = new QPushButton(QStringLiteral("Open Database"), this);
    RzBitBtnOpen->setObjectName(QStringLiteral("RzBitBtnOpen"));
    RzBitBtnClose = new QPushButton(QStringLiteral("Close Database"), this);
    RzBitBtnClose->setObjectName(QStringLiteral("RzBitBtnClose"));
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(RzBitBtnOpen);
    fileButtons->addWidget(RzBitBtnClose);
    fileButtons->addStretch();

    auto* naming = new QGroupBox(QStringLiteral("Importing View Name:"), this);
    naming->setObjectName(QStringLiteral("gbViewName"));
    edViewName = new QLineEdit(naming);
    edViewName->setObjectName(QStringLiteral("edViewName"));
    // Equal to kViewTextSize, so a name that loadViews has cut to 60 characters fits the field
    // whole.
    edViewName->setMaxLength(60);
    auto* nameBox = new QHBoxLayout(naming);
    nameBox->addWidget(edViewName);

    OKBtn = new QPushButton(QStringLiteral("Import"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(bCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(select, 1);
    layout->addLayout(fileButtons);
    layout->addWidget(naming);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(RzBitBtnOpen, &QPushButton::clicked, this, [this] { RzBitBtnOpenClick(); });
    connect(RzBitBtnClose, &QPushButton::clicked, this, [this] { CloseImportDatabase(); });
    // The signal can also come while rows are being removed, then with row -1, which SelectView
    // ignores.
    connect(RzDBGrid1, &QTableWidget::currentCellChanged, this, [this](int row) { SelectView(row); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Import stays off until SelectView has a view to import; CloseImportDatabase turns it off
    // again.
    OKBtn->setEnabled(false);
}

// A dialog that is destroyed without having been ended never passes through done(), so the file is
// closed here as well. An exception must not leave a destructor, hence the empty handler.
TfmImportView::~TfmImportView()
{
    try {
        absCompanyImportDB.Close();
    } catch (const std::exception&) {
    }
}

void TfmImportView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // 1.
    edViewName->clear();
    // A file may have been opened before the dialog is shown. Import is then available although
    // the name was just cleared; OKBtnClick makes up a name when the field is empty.
    OKBtn->setEnabled(!importViewId.isEmpty() && absCompanyImportDB.IsOpen());
}

// accept() and reject() both end here, so Import, Cancel and the Escape key all close the other
// file. After an import the transaction is already committed and the other file is needed no more.
void TfmImportView::done(int result)
{
    // 4. Closing the dialog closes the other file, whatever happens there.
    CloseImportDatabase();
    QDialog::done(result);
}

QString TfmImportView::chooseFile()
{
    if (OpenImportDialog)
        return OpenImportDialog();
    // Without a settings object the dialog simply gets no start folder.
    QFileDialog dialog(this, QStringLiteral("Open an existing database"), AppProps() ? AppProps()->DocPath : QString(),
                       QStringLiteral("Tesvarin databases (*.ozra)"));
    dialog.setObjectName(QStringLiteral("RzOpenImportDialog"));
    dialog.setDefaultSuffix(QStringLiteral("ozra"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

// 2.
void TfmImportView::RzBitBtnOpenClick()
{
    TraceLog(QStringLiteral("TfmImportView.RzBitBtnOpenClick BEGIN"));
    TBusyCursor busy;
    // The previous file is closed before the choice, so cancelling the file dialog leaves no file
    // open and both grids empty.
    CloseImportDatabase();
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    TZelqData* d = ZelqData();
    if (d && d->absCompanyDB.IsOpen() && sameFile(path, d->absCompanyDB.FileName())) {
        // Its views are in the view list already, and the import empties its own layout.
        ShowAppMessage(QStringLiteral("This company file is the one open. Choose another company file to import a view from."),
                       MB_ICONINFORMATION);
        return;
    }
    // Kept beyond this method, since loadViews and OKBtnClick name the file in their messages.
    vOpenImportDatabasePath = path;
    // The password handler has to be in place before Open, which may call it. A cancelled prompt
    // is reported by the false result, not by the text.
    try {
        // A file protected by the program's built-in password opens with it; any other
        // password is asked for.
        absCompanyImportDB.OnPassword = [](tdb::Database&, QString& password) {
            QString entered;
            const bool ok = MessageService().InputQuery(QStringLiteral("Database Password"),
                                                        QStringLiteral("Please enter password:"), entered, true);
            password = entered;
            return ok;
        };
        const QString key = d && d->Password ? d->BuiltInDBPassword : QString();
        absCompanyImportDB.Open(path, tdb::OpenMode::ReadOnly, key);
        // A database that opens may still be of another kind. Throwing here sends it through the
        // handler below, so it is closed again and reported with the same text as a file that is
        // no database.
        if (!absCompanyImportDB.TableExists(QStringLiteral("GridColViews")) ||
            !absCompanyImportDB.TableExists(QStringLiteral("GridColViewData")))
            throw tdb::EngineError(tdb::code::NotADatabase, notAViewFile(path));
    } catch (const std::exception& e) {
        // Closing may fail too; an exception let out here would replace the error that is still to
        // be reported. The outer exception e remains valid until its handler ends.
        try {
            absCompanyImportDB.Close();
        } catch (...) {
        }
        const auto* ee = dynamic_cast<const tdb::EngineError*>(&e);
        const QString text = ee && (ee->ErrorCode() == tdb::code::NotADatabase || ee->ErrorCode() == tdb::code::Corrupt)
                                 ? notAViewFile(path)
                                 : ErrorText(e);
        TraceLog(QStringLiteral("TfmImportView.RzBitBtnOpenClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR);
        return;
    }
    loadViews();
    TraceLog(QStringLiteral("TfmImportView.RzBitBtnOpenClick END"));
}

// Fills the view grid and selects its first row, which in turn fills the name field and the column
// list through SelectView. With no views in the file both grids stay empty and Import stays
// disabled.
void TfmImportView::loadViews()
{
    RzDBGrid1->setRowCount(0);
    RzDBGrid2->setRowCount(0);
    try {
        tdb::Database& other = absCompanyImportDB;
        if (!other.TableExists(QStringLiteral("GridColViews")))
            return;
        // ViewOrder is optional in the other file; without it the views are listed by ViewID,
        // which also settles equal ViewOrder values when the column exists.
        const bool ordered = hasColumn(other.ColumnNames(QStringLiteral("GridColViews")), "ViewOrder");
        // The cut is made inside the query, so an overlong name is not handed over whole: of 200
        // characters only the first 60 arrive.
        const QString viewName = QStringLiteral("substr(ViewName, 1, %1)").arg(kViewTextSize);
        const auto rows = other.Rows(ordered ? QStringLiteral("select ViewID, %1 from GridColViews order by ViewOrder, ViewID").arg(viewName)
                                             : QStringLiteral("select ViewID, %1 from GridColViews order by ViewID").arg(viewName));
        // The rows must exist before setItem, which ignores a cell outside the table.
        RzDBGrid1->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            auto* item = new QTableWidgetItem(rows[i].value(1).toString());
            // The ViewID travels with the item, because a name need not be unique and may have
            // been cut.
            item->setData(Qt::UserRole, rows[i].value(0));
            RzDBGrid1->setItem(i, 0, item);
        }
    } catch (const std::exception& e) {
        // The user sees the plain "not a saved view file" text, while the trace keeps the engine's
        // own error.
        const QString text = isNotAViewFile(e) ? notAViewFile(vOpenImportDatabasePath) : ErrorText(e);
        TraceLog(QStringLiteral("TfmImportView.loadViews ERROR : ") + ErrorText(e));
        ShowAppMessage(text, MB_ICONERROR);
    }
    if (RzDBGrid1->rowCount() > 0) {
        // setCurrentCell sends its signal only when the current cell changes, so SelectView is
        // also called directly. Running it twice does no more than set the same values and refill
        // the column list.
        RzDBGrid1->setCurrentCell(0, 0);
        SelectView(0);
    }
}

// 3.
void TfmImportView::SelectView(int row)
{
    // A negative row or an empty cell leaves the earlier choice as it is.
    const QTableWidgetItem* item = row >= 0 ? RzDBGrid1->item(row, 0) : nullptr;
    if (!item || !absCompanyImportDB.IsOpen())
        return;
    // Choosing a view overwrites a name typed before. oldImportViewName keeps the name as it was
    // read, so that OKBtnClick can tell whether the user changed it.
    edViewName->setText(item->text());
    oldImportViewName = item->text();
    importViewId = item->data(Qt::UserRole).toString();
    OKBtn->setEnabled(true);
    loadColumns();
}

// Shows the column titles for information only: an error is traced, the grid stays empty and
// Import stays enabled, because OKBtnClick reads the columns itself and reports its own errors.
void TfmImportView::loadColumns()
{
    RzDBGrid2->setRowCount(0);
    try {
        tdb::Database& other = absCompanyImportDB;
        if (!other.TableExists(QStringLiteral("GridColViewData")))
            return;
        // Order is an SQL keyword, so the column name is quoted in the statement. A file without
        // that column is sorted by rowid.
        const bool ordered = hasColumn(other.ColumnNames(QStringLiteral("GridColViewData")), "Order");
        const auto rows = other.Rows(QStringLiteral("select substr(Title, 1, %1) from GridColViewData where ViewID = ? order by ").arg(kViewTextSize) +
                                         (ordered ? QStringLiteral("\"Order\"") : QStringLiteral("rowid")),
                                     tdb::Params::Positional({importViewId}));
        RzDBGrid2->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i)
            RzDBGrid2->setItem(i, 0, new QTableWidgetItem(rows[i].value(0).toString()));
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TfmImportView.loadColumns ERROR : ") + ErrorText(e));
    }
}

// 4.
void TfmImportView::CloseImportDatabase()
{
    OKBtn->setEnabled(false);
    RzDBGrid2->setRowCount(0);
    edViewName->clear();
    RzDBGrid1->setRowCount(0);
    importViewId.clear();
    oldImportViewName.clear();
    if (!absCompanyImportDB.IsOpen())
        return;
    try {
        absCompanyImportDB.Close();
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Could not close company database (") + ErrorText(e) + QStringLiteral(")");
        TraceLog(QStringLiteral("TfmImportView.CloseImportDatabase ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR);
    }
}

// 5.
void TfmImportView::OKBtnClick()
{
    // The button state is not relied on alone: both files must be open and a view chosen, or
    // nothing happens.
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen() || !absCompanyImportDB.IsOpen() || importViewId.isEmpty())
        return;
    tdb::Database& db = d->absCompanyDB;
    tdb::Database& other = absCompanyImportDB;
    // A blank name skips the check for an existing view, so the import then always makes a new
    // one.
    const QString name = edViewName->text().trimmed();
    // Nothing of the import stays on an error; the dialog stays open.
    const bool done = RunTracedStep(QStringLiteral("TfmImportView.OKBtnClick"), [&] {
        // 1. A view of that name in the open file (letter case aside).
        QString replace;
        if (!name.isEmpty()) {
            // Both names are compared trimmed and without regard to case, so "Main " in the file
            // matches a typed "main". The first match in view order is the one offered for
            // replacement.
            for (const QVariantList& r : db.Rows(QStringLiteral("select ViewID, ViewName from GridColViews order by ViewOrder"))) {
                if (r.value(1).toString().trimmed().compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // Refusing returns false before anything is written; the dialog stays open with
                // the focus on the name.
                if (ShowAppMessage(QStringLiteral("View ") + name +
                                       QStringLiteral(" already exists.  Replace the existing view?"),
                                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
                    edViewName->setFocus();
                    return false;
                }
                replace = r.value(0).toString();
                break;
            }
        }

        // 2. The view's columns as the other file holds them; a layout of an older version
        // may lack the header alignment, the visibility code or the order.
        std::vector<QVariantList> rows;
        try {
            // A missing column is replaced by an expression, so each row has seven values in fixed
            // places: 4 is the header alignment, 5 the visibility and 6 the order. The code below
            // relies on these positions.
            const QStringList columns = other.ColumnNames(QStringLiteral("GridColViewData"));
            const QString titleAlign = hasColumn(columns, "TitleAlignment") ? QStringLiteral("TitleAlignment") : QStringLiteral("null");
            const QString visible = hasColumn(columns, "visible") ? QStringLiteral("visible") : QStringLiteral("1");
            const QString order = hasColumn(columns, "Order") ? QStringLiteral("\"Order\"") : QStringLiteral("rowid");
            rows = other.Rows(QStringLiteral("select substr(FieldName, 1, %1), substr(Title, 1, %1), Width, Alignment, ").arg(kViewTextSize) +
                                  titleAlign + QStringLiteral(", ") + visible + QStringLiteral(", ") + order +
                                  QStringLiteral(" from GridColViewData where ViewID = ? order by ") + order,
                              tdb::Params::Positional({importViewId}));
        } catch (const std::exception& e) {
            // Handled here for the file's own message; the step ends before the transaction
            // begins.
            TraceLog(QStringLiteral("TfmImportView.OKBtnClick ERROR : ") + ErrorText(e));
            ShowAppMessage(isNotAViewFile(e) ? notAViewFile(vOpenImportDatabasePath) : ErrorText(e), MB_ICONERROR);
            return false;
        }

        // The rows are already in memory, so an unreadable other file never costs the user the
        // current layout. From here to Commit the layout, the view entry and the last view belong
        // together.
        tdb::Transaction tx(db);
        db.Execute(QStringLiteral("delete from GridColData"));
        // Counts from 1 and stands in for a null order: the third row without one gets 3.
        int n = 0;
        for (const QVariantList& r : rows) {
            ++n;
            const QString field = r.value(0).toString();
            // Null both when the column is missing and when the stored value is null. The value is
            // looked up in turn in the other file, in this file's GridColDataDefaults and finally
            // set to 0.
            QVariant header = r.value(4);
            if (header.isNull()) {
                // The catalogue's header alignment for the field, else left.
                header = db.ScalarValue(QStringLiteral("select DefaultTitleAlignment from GridColDataDefaults "
                                                       "where lower(FieldName) = lower(?) limit 1"),
                                        tdb::Params::Positional({field}));
                if (header.isNull())
                    header = 0;
            }
            // Null widths and alignments become 0, and a column with null visibility is shown (1).
            db.Execute(QStringLiteral("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, "
                                      "\"Order\") values (?, ?, ?, ?, ?, ?, ?)"),
                       tdb::Params::Positional({field, r.value(1).toString(), r.value(2).isNull() ? 0 : r.value(2).toInt(),
                                                r.value(3).isNull() ? 0 : r.value(3).toInt(), header.toInt(),
                                                r.value(5).isNull() ? 1 : r.value(5).toInt(),
                                                r.value(6).isNull() ? n : r.value(6).toInt()}));
        }
        // Empty means that no view is being replaced. A replaced view keeps its ID and its place
        // in the list, and its entry is renamed only when the name in the field differs from the
        // one read from the other file.
        QString id = replace;
        if (id.isEmpty()) {
            // 3. A new view at the end of the view list.
            db.Execute(QStringLiteral("insert into GridColViews (ViewName, ViewOrder) values ('Custom', "
                                      "(select coalesce(max(ViewOrder), -1) + 1 from GridColViews))"));
            // Read straight after the insert, before another insert can change it. The placeholder
            // name 'Custom' is needed because the default name contains this ID: 12 gives "Custom
            // View 12".
            id = QString::number(db.LastInsertRowId());
            db.Execute(QStringLiteral("update GridColViews set ViewName = ? where ViewID = ?"),
                       tdb::Params::Positional({name.isEmpty() ? QStringLiteral("Custom View ") + id : name, id.toLongLong()}));
        } else if (name != oldImportViewName) {
            // 4.
            db.Execute(QStringLiteral("update GridColViews set ViewName = ? where ViewID = ?"),
                       tdb::Params::Positional({name, id.toLongLong()}));
        }
        // Delete and insert keep a single row in the table. AddNewView reads this ID back after
        // the dialog closes.
        db.Execute(QStringLiteral("delete from GridColLastView"));
        db.Execute(QStringLiteral("insert into GridColLastView (ViewID) values (?)"), tdb::Params::Positional({id.toLongLong()}));
        tx.Commit();
        return true;
    });
    // 5.
    if (done)
        accept();
}
// ---- "Add New" of the grid page's view combo

void TAssetGrid::AddNewView()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    TraceLog(QStringLiteral("TNewMain.AddNewView BEGIN"));
    const int answer = MessageService().MessageBox(
        QStringLiteral("Do you want to import a custom view from a different database?"),
        QStringLiteral("Add New Custom View"), MB_YESNO | MB_ICONQUESTION);
    // Any answer but Yes leads to the view configuration, with the combo passed as the sender.
    if (answer != IDYES) {
        btnConfViewClick(m_cbView);
        return;
    }
    try {
        // Called before the dialog, since a successful import empties GridColData and fills it
        // anew.
        Save1Column();
        TfmImportView dialog(&m_main);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The imported columns with the current filter and group state become the view's.
        QString last;
        try {
            // The dialog returns only accepted or rejected; the ID of the imported view comes from
            // the row OKBtnClick wrote.
            last = d->absCompanyDB.ScalarValue(QStringLiteral("select ViewID from GridColLastView limit 1")).toString();
            if (!last.isEmpty())
                SaveView(last, false);
        } catch (const std::exception& e) {
            // The import is already committed at this point, so a failure here is only traced and
            // the grid is still loaded.
            TraceLog(QStringLiteral("TNewMain.AddNewView ERROR : ") + ErrorText(e));
        }
        // Both callbacks are optional and are tested before being called. When the view has
        // calculated columns and CheckForReCalc returns false, the grid is not reloaded.
        if (HasCalculatedColumns && HasCalculatedColumns(last) && CheckForReCalc && !CheckForReCalc())
            return;
        loadGridOnLastView();
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.AddNewView ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR);
    }
    TraceLog(QStringLiteral("TNewMain.AddNewView END"));
}
