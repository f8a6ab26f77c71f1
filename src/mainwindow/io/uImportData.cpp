/*
 * Imports a file in two stages: the wizard fills a staging table, then PostRows turns its rows
 * into new assets or merges control data into existing ones. ImportData1Click keeps the order:
 * rebuild the column table with the edited scripts kept, refresh old specifications, run the
 * wizard, fill defaults, transform, validate, and only then post. PostRows works inside one
 * transaction, so a failure of the database file undoes the whole run, while a refused row is only
 * skipped and named. The outcome travels in a TImportSummary that ends up in the static
 * LastSummary.
 */
#include "mainwindow/io/uImportData.h"
#include "platform/shell/uFolders.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "platform/widgets/ImportWizard.h"
#include "store/uTraceLog.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uCopyRecords.h"
#include "store/uImportDefaults.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTabWidget>

#include <cmath>
#include <memory>
#include <optional>

// When set, it replaces the wizard's own exec, and its return value is read as the dialog code.
std::function<int(TImportWizard&)> TImportData::RunWizard;
// Called with the record number inside the row's own try block, so an exception it throws is
// treated like any failure of that row.
std::function<void(int)> TImportData::BeforeRowPost;
// Reset when a command starts, given the staged count after the wizard, and replaced as a whole by
// the summary of PostRows. A run that stops in between leaves only what was known by then.
TImportSummary TImportData::LastSummary;

namespace {

// Both the name under which the wizard's choices are saved on closing and the one looked for, in
// any letter case, at the next import.
const QString kLastSpecFile = QStringLiteral("Last Import Specification.smi");

QString messageOf(const std::exception& e) { return ErrorText(e); }

void step(int n)
{
    TraceLog(QStringLiteral("TNewMain.ImportData1Click %1").arg(n));
}

// Failures of the file itself end the run: nothing after them can be trusted to be written.
bool EndsTheRun(const std::exception& e)
{
    // Exceptions that do not come from the database engine concern one row at most, so they do not
    // end the run.
    const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
    if (!engine)
        return false;
    // The low byte is SQLite's primary result code; extended codes carry detail above it. A failed
    // write reports 778, and 778 & 0xff is 10, the general I/O error, so it ends the run. A
    // constraint violation (19) falls to the default and costs only its row.
    switch (engine->SqliteCode() & 0xff) {
    case 3:    // SQLITE_PERM
    case 7:    // SQLITE_NOMEM
    case 8:    // SQLITE_READONLY
    case 10:   // SQLITE_IOERR
    case 11:   // SQLITE_CORRUPT
    case 13:   // SQLITE_FULL
    case 14:   // SQLITE_CANTOPEN
    case 26:   // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

// The columns a control data merge may write. PostRows passes them to the record copier and
// measures text lengths for these alone. ASSET_ID is absent, since it is what the rows are matched
// by. A column added here is therefore overwritten by merges from then on.
const QStringList& ControlFields()
{
    static const QStringList fields =
        QStringLiteral("SERIAL_NUM,TagNumber,InventoryNumber,ControlNumber,Barcode,Custodian,PhysicalLocation,Condition,"
                       "LastUpdated")
            .split(u',') +
        QStringLiteral("War1StartDate,War1ExpDate,War1Limit,War1LimitUnits,War1Actual,War1Provider,War1Tel,War1Details,"
                       "War2StartDate,War2ExpDate,War2Limit,War2LimitUnits,War2Actual,War2Provider,War2Tel,War2Details")
            .split(u',') +
        QStringLiteral("USERDEFTEXT2,USERDEFTEXT3,USERDEFTEXT4,USERDEFTEXT5,USERDEFVALUE2,USERDEFVALUE3,USERDEFVALUE4,"
                       "USERDEFVALUE5,USERDEFDATE2,USERDEFDATE3,USERDEFDATE4,USERDEFDATE5,SaleExpense,TaxPropertyType,"
                       "TaxDisposalType")
            .split(u',');
    return fields;
}

// The busy cursor of the posting, put back on every way out.
struct BusyCursor
{
    // Override cursors form a stack in Qt, so each set needs exactly one restore; tying both to
    // the object's life keeps them paired when an exception passes through.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};


// SQLite's NOCASE: only the ASCII letters fold.
QString NoCaseKey(const QString& s)
{
    // QString's toUpper would not do, as it also folds "é" to "É" and would join IDs that SQLite's
    // NOCASE keeps apart. Here "ab-é" becomes "AB-é": 'a' is 97, less 32 gives 65, and "é" stays.
    QString k = s;
    for (QChar& c : k)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return k;
}

// The notes columns of the imported assets, as the main window's CopyAllNotesToAssets
// composes them for one asset (every note of the ID in any letter case, in the order they
// were written), for all of them in one pass: the notes table is read once and each asset
// is written by its ID through the index, so the cost follows the number of notes.
void CopyImportedNotesToAssets(TNewMain& main, const QStringList& ids)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    const QString status = QStringLiteral("Updating database, please wait. Do not close the application. Status: ");
    // Clears the status line on each way out, including the early return below and an exception
    // thrown on to PostRows.
    struct Finally
    {
        TNewMain& w;
        ~Finally() { w.DisplayStatus(QString()); }
    } finally{main};
    main.DisplayStatus(status + QStringLiteral("0 %"));
    if (!d.absTblClient.Active())
        d.absTblClient.Open();
    if (!db.TableExists(QStringLiteral("tblNotes")))
        return;

    struct Page
    {
        QString title;
        QString notes;
    };
    // Only imported IDs get an entry, which is how the loop below drops the notes of other assets.
    // IDs differing only in case share one entry, and inserting a key twice does no harm because
    // no notes have been collected yet.
    QHash<QString, std::vector<Page>> pages;
    for (const QString& id : ids)
        pages.insert(NoCaseKey(id), {});
    for (const QVariantList& row :
         db.Rows(QStringLiteral("select ASSET_ID, TITLE, NOTES from tblNotes where ASSET_ID is not null order by NOTES_ID"))) {
        const auto it = pages.find(NoCaseKey(row.value(0).toString()));
        if (it == pages.end())
            continue;
        // The column can hold its text as bytes or as a string; bytes are read as UTF-8.
        const QString notes = row.value(2).typeId() == QMetaType::QByteArray ? QString::fromUtf8(row.value(2).toByteArray())
                                                                              : row.value(2).toString();
        it->push_back({row.value(1).toString(), notes});
    }

    // Written inside the import's own transaction, one statement per asset (a statement that
    // fails leaves nothing behind). No savepoint is opened around them: a savepoint held open
    // over the run makes SQLite walk its whole journal at the end of every later statement.
    QSet<QString> done;
    // Prepared once for the run.
    std::unique_ptr<tdb::Statement> update;
    const int total = int(ids.size());
    int shown = -1;
    for (int i = 0; i < total; ++i) {
        const QString& id = ids[i];
        // Cut down to whole percents, so the screen is updated at most once for each: item 3 of 8
        // gives 37.5 and shows 37. The loop itself stays below 100, which is shown after it.
        const int percent = int(double(i) / total * 100);
        if (percent != shown) {
            shown = percent;
            QApplication::processEvents();
            main.DisplayStatus(status + QString::number(percent) + QStringLiteral(" %"));
        }
        const std::vector<Page>& mine = pages.value(NoCaseKey(id));
        if (mine.empty() || done.contains(id))
            continue;
        // This set holds exact IDs while the pages are found by folded ones. An ID listed twice is
        // written once, but "AB1" and "ab1" are two assets and each gets the notes of both.
        done.insert(id);
        try {
            QList<QPair<QString, QString>> texts;
            for (const Page& p : mine)
                texts.append({p.title, p.notes});
            const TAssetNotesColumns columns = AssetNotesColumns(texts);
            // The first term finds the row by the ID's index, the second keeps the exact ID.
            if (!update)
                update = std::make_unique<tdb::Statement>(
                    db, QStringLiteral("update tblAssets set Notes = :notes, NOTES_SHORT = :short "
                                       "where ASSET_ID = :id collate nocase and ASSET_ID = :id"));
            // SQLite takes no new values on a statement that was stepped and not reset. Resetting
            // here as well covers the previous asset failing before it reached the reset below.
            update->Reset();
            update->Bind({{QStringLiteral("notes"), columns.full}, {QStringLiteral("short"), columns.shortText},
                          {QStringLiteral("id"), id}});
            while (update->Step()) {
            }
            update->Reset();
        } catch (const std::exception& e) {
            // A failure of the file goes up to PostRows and rolls back the whole import; any other
            // error costs this asset its notes columns, and the loop goes on.
            if (EndsTheRun(e))
                throw;
            const QString message = ErrorText(e);
            TraceLog(QStringLiteral("TNewMain.CopyAllNotesToAssets ERROR : ") + message);
            ShowAppMessage(QStringLiteral("Error save Notes. Asset_ID=") + id + QStringLiteral(": ") + message,
                           MB_ICONERROR | MB_OK);
        }
    }
    main.DisplayStatus(status + QStringLiteral("100 %"));
}
} // namespace

// ---------------------------------------------------------------- specifications

QString RebuildSpecificationText(const QString& text, const QStringList& stagingColumns)
{
    // Builds one map line for each staging column, numbered from 1 and carrying over the source
    // that the old text gave the same target. With columns ASSET_ID and DESCRIPT and an old
    // "Map1=DESCRIPT=Name", the result is "Map1=ASSET_ID=" and "Map2=DESCRIPT=Name". Old targets
    // that are no longer columns disappear.
    const QList<TImportMapping> old = SpecificationPairs(text);
    QStringList mapLines;
    for (int i = 0; i < stagingColumns.size(); ++i) {
        QString source;
        // When a target occurs more than once in the old text, the first one with a source wins.
        for (const TImportMapping& m : old)
            if (m.target.compare(stagingColumns[i], Qt::CaseInsensitive) == 0 && source.isEmpty())
                source = m.source;
        // Column and source are filled in together after the number, so a "%" sequence inside a
        // source name is not taken for a placeholder.
        mapLines << QStringLiteral("Map%1=%2=%3").arg(i + 1).arg(stagingColumns[i], source);
    }
    QString t = text;
    // Line ends are made uniform before splitting and written back as CR LF, so a text with mixed
    // ends comes out with one kind.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList out;
    for (const QString& line : t.split(u'\n')) {
        const QString head = line.trimmed();
        if (head.startsWith(QLatin1String("map"), Qt::CaseInsensitive))
            continue;
        // The new block goes where the Count line stood. A text without that line would lose its
        // map lines and get none back, so the caller leaves out those whose count is not above 0.
        if (head.startsWith(QLatin1String("count"), Qt::CaseInsensitive)) {
            out << QStringLiteral("Count=%1").arg(stagingColumns.size()) << mapLines;
            continue;
        }
        out << line;
    }
    return out.join(QStringLiteral("\r\n"));
}

// Brings the saved specifications into line with the present staging columns and returns the paths
// it rewrote. A file that cannot be read, copied or written is logged and passed over, so one bad
// file does not hold up the others. lastSpecification may be null; otherwise it is left empty when
// the folder has no last specification.
QStringList CheckImportSpecifications(const QString& folder, const QStringList& stagingColumns,
                                      QString* lastSpecification)
{
    QStringList rewritten;
    if (lastSpecification)
        lastSpecification->clear();
    for (const QFileInfo& fi : QDir(folder).entryInfoList({QStringLiteral("*.smi")}, QDir::Files, QDir::Name)) {
        const QString path = fi.absoluteFilePath();
        // Noted before the file is read, so the path is handed back even when the file then turns
        // out to be unreadable or cannot be rewritten.
        if (fi.fileName().compare(kLastSpecFile, Qt::CaseInsensitive) == 0 && lastSpecification)
            *lastSpecification = path;
        QString text, error;
        if (!ReadSpecificationText(path, text, &error)) {
            TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + error);
            continue;
        }
        const int count = SpecificationCount(text);
        // The count must match the staging columns exactly: with 80 columns, a file that says 78
        // is rebuilt, as is one of 80 that still names an "=ACCUM_" column.
        const bool current =
            count >= 1 && count == stagingColumns.size() && !text.toUpper().contains(QLatin1String("=ACCUM_"));
        // A current file keeps its saved source columns as they are.
        if (current)
            continue;
        const QString bak = path + QStringLiteral(".bak");
        // QFile::copy does not replace an existing file, so the backup of an earlier run has to go
        // first.
        QFile::remove(bak);
        if (!QFile::copy(path, bak)) {
            // Without its copy the file is not touched.
            TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- the specification %1 could not be copied to %2")
                      .arg(path, bak));
            continue;
        }
        // With no usable count there is nothing to rebuild from: the file stays as it is, next to
        // its copy.
        if (count <= 0)
            continue;
        if (WriteSpecificationText(path, RebuildSpecificationText(text, stagingColumns), &error))
            rewritten << path;
        else
            TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + error);
    }
    return rewritten;
}

// ---------------------------------------------------------------- transform rows

std::vector<TTransformRow> ReadTransformRows(tdb::Database& db)
{
    // An absent table gives an empty list, which RestoreTransformRows takes as nothing to do.
    // Rowid order keeps the columns in the order they were inserted.
    std::vector<TTransformRow> rows;
    if (!db.TableExists(QStringLiteral("tblTransForm")))
        return rows;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT ColumnName, FriendlyName, FieldType, FieldLength, RangeLow, "
                                                        "RangeHigh, TransformCode FROM tblTransForm ORDER BY rowid")))
        rows.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2), r.value(3), r.value(4), r.value(5),
                        r.value(6)});
    return rows;
}

void RestoreTransformRows(tdb::Database& db, const std::vector<TTransformRow>& saved)
{
    if (saved.empty())
        return;
    // Names are compared in upper case, in step with the NOCASE comparison of the update below.
    QSet<QString> present;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT ColumnName FROM tblTransForm")))
        present.insert(r.value(0).toString().toUpper());
    tdb::Transaction tx(db);
    for (const TTransformRow& row : saved) {
        // For a column the fresh table has, only the ranges and the script come back; friendly
        // name, type and length stay as just created. A column it lacks is put back whole, so
        // scripts for the other kind of import are not lost.
        if (present.contains(row.ColumnName.toUpper())) {
            // A range that was null is written as 0.0 here, while the insert below stores it as it
            // was read.
            db.Execute(QStringLiteral("UPDATE tblTransForm SET RangeLow = ?, RangeHigh = ?, TransformCode = ? "
                                      "WHERE ColumnName = ? COLLATE NOCASE"),
                       tdb::Params::Positional({row.RangeLow.isNull() ? QVariant(0.0) : row.RangeLow,
                                                row.RangeHigh.isNull() ? QVariant(0.0) : row.RangeHigh,
                                                row.TransformCode, row.ColumnName}));
        } else {
            db.Execute(QStringLiteral("INSERT INTO tblTransForm (ColumnName, FriendlyName, FieldType, FieldLength, "
                                      "RangeLow, RangeHigh, TransformCode) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       tdb::Params::Positional({row.ColumnName, row.FriendlyName, row.FieldType, row.FieldLength,
                                                row.RangeLow, row.RangeHigh, row.TransformCode}));
            // A second saved row of the same name then updates this one and adds no duplicate.
            present.insert(row.ColumnName.toUpper());
        }
    }
    tx.Commit();
}

// ---------------------------------------------------------------- the command

void TImportData::ImportData1Click(bool ControlData)
{
    // With ControlData false the file's rows become new assets; with true they are merged into the
    // control fields of existing ones. Each step can end the command by a plain return, because
    // from step 2 on the CleanUp object restores the screen. Nothing is written to the asset table
    // by the import before step 10, so leaving earlier costs only staged rows.
    TZelqData& d = *ZelqData();
    TAppProps& p = *AppProps();
    TraceLog(QStringLiteral("TNewMain.ImportData1Click BEGIN"));
    LastSummary = TImportSummary();

    // 1.
    step(1);
    d.fImportState.Clear();
    // An import needs an open company. New1Click gets one chance to provide it, and if there is
    // still none the command ends without a message. END is logged by hand because CleanUp does
    // not exist yet.
    if (!d.absCompanyDB.IsOpen())
        m_main.New1Click();
    if (!d.absCompanyDB.IsOpen()) {
        TraceLog(QStringLiteral("TNewMain.ImportData1Click END"));
        return;
    }

    // 2.
    step(2);
    const int page = m_main.ActivePageIndex();
    // The listing is loaded again at the end; its current row stays current.
    const qint64 focused = m_main.AssetGrid() ? m_main.AssetGrid()->cxGrid()->FocusedKey() : -1;
    // Undone by EnableCons(true) in CleanUp, which is why that object is created directly after
    // this call; a return squeezed in between would leave the controls off.
    d.DisableCons(false);
    struct CleanUp
    {
        TNewMain& w;
        TZelqData& d;
        int page;
        qint64 focused;
        // Runs on every return and exception after this point. It catches its own errors, since an
        // exception leaving a destructor would end the program. The controls are switched on
        // before the grid is loaded, and the page comes last.
        ~CleanUp()
        {
            // 13.
            try {
                d.fImporting = false;
                w.DisplayStatus(QString());
                w.SetProgress(-1);
                d.EnableCons(true);
                if (w.AssetGrid()) {
                    w.AssetGrid()->LoadGrid(false);
                    tgrid::GridView* grid = w.AssetGrid()->cxGrid();
                    // The old row is focused again only when the reload left no current row and
                    // there was one before; -1 stands for none.
                    if (focused >= 0 && grid->FocusedKey() < 0)
                        grid->FocusKey(focused);
                }
                if (w.EnableBookEditors)
                    w.EnableBookEditors();
                w.SetActivePageIndex(page);
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + messageOf(e));
            }
            TraceLog(QStringLiteral("TNewMain.ImportData1Click END"));
        }
    } cleanUp{m_main, d, page, focused};

    tdb::Table& assets = d.absTblAssets;
    // An edit still open in the asset table is settled before the import uses that table: normally
    // posted, but dropped when the open qAssetsRO has no rows.
    if (assets.Active() && (assets.State() == tdb::DataSetState::Edit || assets.State() == tdb::DataSetState::Insert)) {
        if (d.qAssetsRO.Active() && d.qAssetsRO.IsEmpty())
            assets.Cancel();
        else
            assets.Post();
    }

    // 3. Scripts and ranges edited since the last run survive the re-creation of the column table.
    step(3);
    // Has to be read before CreateImportTable, which builds the column table anew.
    const std::vector<TTransformRow> saved = ReadTransformRows(d.absCompanyDB);
    d.CreateImportTable(ControlData);
    // Read between creation and restore, so the wizard is offered the columns of this kind of
    // import and not extra ones that the restore puts back.
    QList<TImportTargetField> offered;
    for (const QVariantList& r :
         d.absCompanyDB.Rows(QStringLiteral("SELECT ColumnName, FriendlyName FROM tblTransForm ORDER BY rowid")))
        offered << TImportTargetField{r.value(0).toString(), r.value(1).toString()};
    RestoreTransformRows(d.absCompanyDB, saved);
    d.TblImportAssets.Open();
    d.TblTransForm.Open();
    QList<TImportTargetField> fields;
    for (const TImportTargetField& f : offered) {
        // A listed column that the staging table lacks is reported and left out; the import goes
        // on with the others.
        tdb::Field* staged = d.TblImportAssets.FindField(f.name);
        if (!staged) {
            ShowAppMessage(QStringLiteral("Field Not found ->") + f.name + QStringLiteral("<-"), MB_ICONINFORMATION, true);
            continue;
        }
        staged->DisplayLabel = f.label;
        fields << TImportTargetField{staged->FieldName(), f.label};
    }
    // All columns of the staging table, not just the offered ones, since the count in a
    // specification is checked against this list.
    QStringList stagingColumns;
    for (tdb::Field* f : d.TblImportAssets.Fields())
        stagingColumns << f->FieldName();

    // 4.
    step(4);
    const QString folder = p.ImportPath;
    QDir().mkpath(folder);
    QString lastSpec;
    CheckImportSpecifications(folder, stagingColumns, &lastSpec);

    // 5. - 6.
    step(5);
    TImportWizard wizard(&m_main);
    wizard.SetTarget(&d.TblImportAssets, fields);
    wizard.ShowMessage = [](const QString& text) { ShowAppMessage(text, MB_ICONINFORMATION, false); };
    wizard.ClearMappings();
    // Only the asset import loads and saves the last specification. A control data import does
    // neither, so its different mapping cannot replace the user's usual one.
    if (!ControlData) {
        wizard.HelpContext = 7004;
        if (!lastSpec.isEmpty()) {
            QString error;
            if (!wizard.LoadSpecification(lastSpec, &error))
                TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + error);
        }
        wizard.SetIntroduction(QStringLiteral("This wizard allows you to specify details on how you would like to import "
                                              "data. Please select the file format of the data you would like to import."));
        // The wizard is captured by reference, which holds because the handler belongs to the
        // wizard itself; the folder is captured by value.
        wizard.OnClose = [&wizard, folder] {
            // Errors of the closing save are ignored, as the user has nothing to do about them.
            QString error;
            const QString last = QDir(folder).filePath(kLastSpecFile);
            if (!wizard.SaveSpecification(last, TImportData::LastSpecificationName(), &error))
                TraceLog(QStringLiteral("TNewMain.SMIWizardDlg1Close ERROR :- ") + error);
            else
                MakePrivateFile(last);   // the program's own record of the user's last import
        };
    } else {
        wizard.HelpContext = 7008;
        wizard.SetIntroduction(QStringLiteral(
            "This wizard imports data into the fields on the Asset Control screen. Any previous data will be replaced "
            "with the imported data. Which data format would you like to import?"));
    }
    wizard.SetMappingHint(QStringLiteral("Click on each column heading below to display a list of available import "
                                         "fields.  Select a field name from the list to assign the selected field to "
                                         "the data column. "));
    wizard.SetInitialFolder(folder + QStringLiteral("/"));
    wizard.SetSpecificationFolder(folder);
    wizard.setFont(m_main.font());
    SetFonts(&wizard);

    // 7.
    step(7);
    int code = QDialog::Rejected;
    try {
        code = RunWizard ? RunWizard(wizard) : wizard.exec();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR : ") + messageOf(e));
        ShowAppMessage(QStringLiteral("Import was canceled. Please rerun the import"), MB_ICONINFORMATION, true);
        return;
    }
    // A dialog closed without OK still counts when its import was executed, because the rows are
    // already staged. Otherwise it ends here silently, so the messages of the switch below for a
    // failed or cancelled import appear only after an accepted dialog.
    if (code != QDialog::Accepted && wizard.Result() != TImportResult::Executed)
        return;

    // 8.
    step(8);
    switch (wizard.Result()) {
    case TImportResult::Failed:
        ShowAppMessage(QStringLiteral("Import Failed -- Please check the data and rerun the import."),
                       MB_ICONINFORMATION, false);
        return;
    case TImportResult::Cancelled:
        ShowAppMessage(QStringLiteral("Import was Canceled -- Please rerun the import."), MB_ICONINFORMATION, true);
        return;
    case TImportResult::Unknown:
        ShowAppMessage(QStringLiteral("Unknown error -- Please rerun the import."), MB_ICONINFORMATION, true);
        return;
    case TImportResult::Executed:
        break;
    }
    // Known from here on, so LastSummary has the staged count even if transformation or validation
    // stops the run.
    LastSummary.Staged = wizard.ImportedRows();

    // A column the file does not give keeps what a new asset starts with, not the staging
    // table's own default (a new asset is new, not used).
    if (!ControlData) {
        static const char* const insertDefaults[][2] = {{"NEW_USED", "1"}, {"TABLES", "0"}, {"EXPENSED", "0"}};
        // One pass over the staged rows sets them all.
        QStringList set;
        // Only a column without a source in the mapping is set, since the update covers all staged
        // rows and would wipe out values from the file. If the file gives TABLES alone, the
        // statement sets "NEW_USED = 1, EXPENSED = 0".
        for (const auto& [column, value] : insertDefaults) {
            const QString name = QLatin1String(column);
            if (d.TblImportAssets.FindField(name) && wizard.SourceFor(name).isEmpty())
                set << QStringLiteral("%1 = %2").arg(name, QLatin1String(value));
        }
        if (!set.isEmpty())
            d.absCompanyDB.Execute(QStringLiteral("UPDATE tblImportAssets SET ") + set.join(QStringLiteral(", ")));
        // The update went past the open table by SQL, so its rows are read again before the next
        // steps use them.
        if (d.TblImportAssets.Active())
            d.TblImportAssets.Refresh();
    }

    // 9.
    step(9);
    // Transformation comes before validation, so the checks see the values that would be posted. A
    // false from either ends the command with no asset written.
    if (!d.DoTransForm())
        return;
    if (!d.DoValidation(!ControlData))
        return;

    // 10. - 11.
    step(10);
    TImportSummary summary;
    summary.Staged = LastSummary.Staged;
    // The summary is copied to LastSummary whatever the result, as a rolled-back run also has a
    // failure to report.
    const bool posted = PostRows(ControlData, summary);
    LastSummary = summary;

    // 12.
    step(12);
    // Reset before the closing message is shown; CleanUp repeats it for the returns that do not
    // come through here.
    d.fImporting = false;
    m_main.DisplayStatus(QString());
    m_main.SetProgress(-1);
    m_main.repaint();
    // False with no failure text means that the merge did not start and PostRows has already told
    // the user why.
    if (!posted && summary.Failure.isEmpty())
        return;
    QStringList lines;
    if (summary.RolledBack)
        lines << QStringLiteral("The import failed and was rolled back; the company file is as it was before.")
              << summary.Failure;
    else
        lines << QStringLiteral("%1 of %2 rows %3.")
                     .arg(summary.Imported)
                     .arg(summary.Staged)
                     .arg(ControlData ? QStringLiteral("were merged") : QStringLiteral("were imported"));
    // The message names at most 30 rows: with 42 skipped it lists 30 and adds "... and 12 more".
    // The log below receives them all.
    if (!summary.Skipped.isEmpty() && !summary.RolledBack) {
        lines << QString() << QStringLiteral("Rows not imported:");
        const int shown = 30;
        for (int i = 0; i < summary.Skipped.size() && i < shown; ++i)
            lines << summary.Skipped[i];
        if (summary.Skipped.size() > shown)
            lines << QStringLiteral("... and %1 more (see the log).").arg(summary.Skipped.size() - shown);
    }
    for (const QString& s : summary.Skipped)
        TraceLog(QStringLiteral("TNewMain.ImportData1Click skipped ") + s);
    ShowAppMessage(lines.join(u'\n'), summary.RolledBack ? MB_ICONERROR : MB_ICONINFORMATION, false);
    // Only new assets are followed by the offer to verify; a merge changes control fields alone,
    // and after a rollback there is nothing to check.
    if (summary.RolledBack || ControlData)
        return;
    if (ShowAppMessage(QStringLiteral("Verify Data?\r\rThis routine will validate your imported data.\r\rIf Verify Data is "
                                      "not run after importing then depreciation will not be calculated.You can run the "
                                      "Verify Data routine later by selecting Tools > Verify Data\r\rWould you like to "
                                      "Verify Data now?"),
                       MB_YESNO | MB_ICONQUESTION, false) == IDYES &&
        m_main.VerifyAllData)
        m_main.VerifyAllData();
}

// Posts the staged rows in one transaction. True means it was committed, even if rows were
// skipped; false means either that the merge did not start (Failure empty, user already told) or
// that the run was rolled back (RolledBack and Failure set). Rows already ruled out by their asset
// ID are found by SQL beforehand, the others one by one in the loop.
bool TImportData::PostRows(bool ControlData, TImportSummary& summary)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;

    // 10. Record numbers as the validation's error log counts them.
    QHash<qint64, int> recordNumber;
    int n = 0;
    // Counts 1, 2, 3 in rowid order whatever the gaps: rowids 3, 7 and 8 become records 1, 2 and
    // 3. Messages about a row use these numbers.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT rowid FROM tblImportAssets ORDER BY rowid")))
        recordNumber.insert(r.value(0).toLongLong(), ++n);
    summary.Staged = n;
    bool anyEmptyID = false;
    try {
        anyEmptyID = db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM tblImportAssets WHERE ASSET_ID IS NULL OR "
                                                   "trim(ASSET_ID) = ''"))
                         .toInt() > 0;
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + messageOf(e));
    }
    // The null filter matters for NOT IN: with a single null ID in the list, SQL could answer
    // neither true nor false for an unknown ID, and no new asset would be selected.
    const QString known = QStringLiteral("(SELECT upper(trim(ASSET_ID)) FROM tblAssets WHERE ASSET_ID IS NOT NULL)");
    QStringList passes;
    QString skippedSql;
    QString skippedWhy;
    if (!ControlData) {
        // Rows with their own ID come first, so those IDs are already in the asset table when rows
        // without one are given theirs. A null ID fails the <> test as well and is left to the
        // second pass.
        passes << QStringLiteral("SELECT i.rowid AS ImportRecordNo, i.* FROM tblImportAssets i WHERE trim(i.ASSET_ID) <> '' "
                                 "AND upper(trim(i.ASSET_ID)) NOT IN ") +
                      known + QStringLiteral(" ORDER BY i.rowid");
        if (anyEmptyID)
            passes << QStringLiteral("SELECT i.rowid AS ImportRecordNo, i.* FROM tblImportAssets i WHERE i.ASSET_ID IS "
                                     "NULL OR trim(i.ASSET_ID) = '' ORDER BY i.rowid");
        // The counterpart of the first pass: IDs the company already has. An import does not
        // overwrite such an asset; its row is listed as skipped.
        skippedSql = QStringLiteral("SELECT i.rowid, i.ASSET_ID FROM tblImportAssets i WHERE trim(i.ASSET_ID) <> '' AND "
                                    "upper(trim(i.ASSET_ID)) IN ") +
                     known + QStringLiteral(" ORDER BY i.rowid");
        skippedWhy = QStringLiteral("the asset ID exists in the company already");
    } else {
        // One match is enough to go on. Asking first avoids making a backup for a merge that has
        // nothing to do.
        const QVariant any = db.ScalarValue(QStringLiteral("SELECT a.ASSET_ID FROM tblAssets a WHERE upper(trim(a.ASSET_ID)) "
                                                           "IN (SELECT upper(trim(i.ASSET_ID)) FROM tblImportAssets i "
                                                           "WHERE trim(i.ASSET_ID) <> '') LIMIT 1"));
        if (any.isNull()) {
            ShowAppMessage(QStringLiteral("No Asset Control Data found to merge."), MB_ICONINFORMATION, true);
            return false;
        }
        // The merge overwrites what the assets hold: a verified copy of the file comes first.
        if (!m_main.SaveBackup()) {
            ShowAppMessage(QStringLiteral("The automatic backup of the company file could not be made, so no asset "
                                          "control data was merged."),
                           MB_ICONERROR, false);
            return false;
        }
        // Trimmed and in upper case on both sides, so a staged " ab-1 " finds the asset "AB-1".
        passes << QStringLiteral("SELECT i.rowid AS ImportRecordNo, i.* FROM tblImportAssets i WHERE upper(trim(i.ASSET_ID)) "
                                 "IN ") +
                      known + QStringLiteral(" ORDER BY i.rowid");
        skippedSql = QStringLiteral("SELECT i.rowid, i.ASSET_ID FROM tblImportAssets i WHERE i.ASSET_ID IS NULL OR "
                                    "upper(trim(i.ASSET_ID)) NOT IN ") +
                     known + QStringLiteral(" ORDER BY i.rowid");
        skippedWhy = QStringLiteral("no asset of the company has this asset ID");
    }
    struct Skip
    {
        int record;
        QString text;
    };
    std::vector<Skip> skipped;
    // These rows are in none of the passes, so they are noted here once and do not count towards
    // the progress total.
    for (const QVariantList& r : db.Rows(skippedSql)) {
        const int rec = recordNumber.value(r.value(0).toLongLong());
        skipped.push_back({rec, QStringLiteral("Record Number %1, Asset ID %2: %3")
                                    .arg(rec)
                                    .arg(r.value(1).toString().trimmed(), skippedWhy)});
    }

    // 11.
    step(11);
    // Set only after the checks that can still turn a merge away; ImportData1Click and its CleanUp
    // reset it.
    d.fImporting = true;
    BusyCursor busy;
    d.DisableConsSkipID(!anyEmptyID);
    m_main.DisplayStatus(QStringLiteral("Importing data..."));

    // Column list for rows without an ID: ASSET_ID is left out, so the blank value is not copied
    // over the ID the new asset receives.
    QStringList allFields;
    for (tdb::Field* f : d.TblImportAssets.Fields())
        if (f->FieldName().compare(QLatin1String("ASSET_ID"), Qt::CaseInsensitive) != 0)
            allFields << f->FieldName();
    const QString controlList = ControlFields().join(u',');

    tdb::Table& assets = d.absTblAssets;
    if (!assets.Active())
        assets.Open();
    const bool hasNotes = db.TableExists(QStringLiteral("tblNotes"));

    std::vector<std::unique_ptr<tdb::Query>> queries;
    int total = 0;
    // All passes are opened before the first row is posted, which gives the progress bar its full
    // total: 90 rows with an ID and 10 without make 100.
    for (const QString& sql : passes) {
        auto q = std::make_unique<tdb::Query>(&db, sql);
        q->Open();
        total += q->RecordCount();
        queries.push_back(std::move(q));
    }

    // Texts the asset table would cut short: a row holding one is refused, not cut.
    struct TextLimit
    {
        QString name;
        int size;
    };
    std::vector<TextLimit> limits;
    // A merge writes only the control fields, so an overlong text in another column is no reason
    // to refuse its row. Fields without a positive size have no limit to check.
    for (tdb::Field* f : d.TblImportAssets.Fields()) {
        if (ControlData && !ControlFields().contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        const tdb::Field* target = assets.FindField(f->FieldName());
        if (target && target->DataType() == tdb::FieldType::String && target->Size() > 0)
            limits.push_back({f->FieldName(), target->Size()});
    }
    // The costs of the kept books, none of which may be negative.
    QStringList negativeCostColumns;
    {
        const TBookFlags& f = d.BookFlags;
        const bool kept[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
        static const char* const books[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
        // Books that are not kept are not checked: with only TAX and FIN kept, the list is
        // COST_TAX and COST_FIN.
        for (int b = 0; b < 6; ++b)
            if (kept[b])
                negativeCostColumns << QStringLiteral("COST_") + QLatin1String(books[b]);
    }
    QStringList methodColumns;
    // Cuts off the five characters of "COST_", so COST_TAX gives METHOD_TAX and the method checks
    // cover the same books as the cost checks.
    for (const QString& cost : negativeCostColumns)
        methodColumns << QStringLiteral("METHOD_") + cost.mid(5);
    // The fields a pass reads of every staged row and writes of every asset, looked up once
    // for the pass (the queries keep their fields while open).
    struct PassFields
    {
        tdb::Field* recordNo = nullptr;
        tdb::Field* id = nullptr;
        tdb::Field* notes = nullptr;
        tdb::Field* descript = nullptr;
        tdb::Field* servDate = nullptr;
        std::vector<tdb::Field*> costs;
        std::vector<tdb::Field*> methods;
        std::vector<tdb::Field*> limited;   // as limits
    };
    // Costs, methods and limited are filled in the order of their name lists, because refusal uses
    // one index for both. The pointers belong to the query, so it must stay open while they are
    // used.
    auto passFields = [&](tdb::Query& q) {
        PassFields f;
        f.recordNo = &q.FieldByName(QStringLiteral("ImportRecordNo"));
        f.id = &q.FieldByName(QStringLiteral("ASSET_ID"));
        f.notes = &q.FieldByName(QStringLiteral("Notes"));
        if (!ControlData) {
            f.descript = &q.FieldByName(QStringLiteral("DESCRIPT"));
            f.servDate = &q.FieldByName(QStringLiteral("SERV_DATE"));
            for (const QString& cost : negativeCostColumns)
                f.costs.push_back(&q.FieldByName(cost));
            for (const QString& column : methodColumns)
                f.methods.push_back(&q.FieldByName(column));
        }
        for (const TextLimit& l : limits)
            f.limited.push_back(&q.FieldByName(l.name));
        return f;
    };
    tdb::Field& assetID = assets.FieldByName(QStringLiteral("ASSET_ID"));
    tdb::Field* const codeFields[] = {&assets.FieldByName(QStringLiteral("ITC_OPTION")),
                                      &assets.FieldByName(QStringLiteral("LIST_PROP"))};
    // Why a staged row cannot become an asset as it stands; empty when it can.
    auto refusal = [&](const PassFields& f) -> QString {
        // These checks apply to new assets only; a merge does not write these fields and goes
        // straight to the text lengths. The first reason found is returned, so a row with several
        // faults names one.
        if (!ControlData) {
            if (f.descript->AsString().trimmed().isEmpty())
                return QStringLiteral("Field DESCRIPT: the Description is empty; a Description is required");
            if (!IsDateSet(*f.servDate))
                return QStringLiteral("Field SERV_DATE: the Service Date is empty; a Service Date is required");
            for (size_t i = 0; i < f.costs.size(); ++i)
                if (f.costs[i]->AsFloat() < 0)
                    return QStringLiteral("Field %1: the cost is negative; a cost cannot be negative")
                        .arg(negativeCostColumns[qsizetype(i)]);
            // A method the method table does not hold would be stored and never computed.
            for (size_t i = 0; i < f.methods.size(); ++i) {
                const QString method = f.methods[i]->AsString().trimmed();
                if (!IsImportableMethod(method))
                    return QStringLiteral("Field %1: Invalid Method \"%2\"; the method table holds no such method")
                        .arg(methodColumns[qsizetype(i)], method);
            }
        }
        for (size_t i = 0; i < limits.size(); ++i) {
            const TextLimit& l = limits[i];
            // A stored text reads as no more characters than its bytes: one of no more bytes
            // than the field holds fits as it is.
            const tdb::Field& staged = *f.limited[i];
            // A shortcut that can only accept. "Zürich" takes 7 bytes in UTF-8 and passes at once
            // for a field of 10; six times "é" takes 12 bytes, so it goes on to the count below,
            // where its 6 characters fit too.
            const char* bytes = nullptr;
            qsizetype stored = 0;
            if ((staged.DataType() == tdb::FieldType::String || staged.DataType() == tdb::FieldType::Memo)
                && staged.StoredBytes(bytes, stored) && stored <= l.size)
                continue;
            // Measured without outer blanks, so 10 characters followed by 3 blanks still fit a
            // field of 10.
            const qsizetype length = f.limited[i]->AsString().trimmed().size();
            if (length > l.size)
                return QStringLiteral("Field %1: the text is %2 characters long; the field holds at most %3")
                    .arg(l.name)
                    .arg(length)
                    .arg(l.size);
        }
        return QString();
    };
    // Asset IDs this run has posted, with the record that brought each: a later row with the
    // same ID is named in the summary instead of being offered to the asset table.
    QHash<QString, int> postedIDs;

    // A new asset from the file gets, where the file gives nothing, what a new asset entered
    // by hand gets (the asset rules are detached for the run, so the post of each row does it).
    struct DefaultsAtPost
    {
        // Keeps the table's own handler, taken before it is replaced below, and puts it back on
        // each way out. Without this, later edits by hand would run the import's defaults.
        tdb::Table& table;
        std::function<void(tdb::DataSet&)> saved;
        ~DefaultsAtPost() { table.BeforePost = saved; }
    } defaultsAtPost{assets, assets.BeforePost};
    if (!ControlData)
        assets.BeforePost = [&d](tdb::DataSet&) { CompleteImportedAsset(d); };

    // Counts refused, failed and posted rows alike, so the bar reaches its end whatever happens to
    // them.
    int handled = 0;
    // The bar moves by whole percents: telling it every row would repaint it every row.
    int shownPercent = -1;
    auto progress = [&]() {
        // Rounded to the nearest percent: 1 of 8 is 12.5 and shows 13. With no rows at all it is
        // 100, which also avoids dividing by zero.
        const int percent = total > 0 ? int(std::lround(handled * 100.0 / total)) : 100;
        if (percent != shownPercent) {
            shownPercent = percent;
            m_main.SetProgress(percent);
        }
    };
    // IDs of the assets that received a note in this run; only their notes columns are composed
    // before the commit.
    QStringList notesFor;
    // Set when a row without a savepoint wrote more than its insert (a handler wrote too):
    // every later row gets its savepoint. A file with triggers gets them from the start: what
    // a trigger wrote is counted even when its statement was undone, so the count could not
    // tell what a failed row left.
    bool alwaysSavepoint =
        db.ScalarValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")).toLongLong() > 0;
    // The notes' insert, prepared at the first note of the run.
    std::unique_ptr<tdb::Statement> noteInsert;
    try {
        // Covers all passes, the notes and the notes columns. Leaving the block by an exception
        // skips the Commit, so none of it stays in the file.
        tdb::Transaction run(db);
        for (size_t pass = 0; pass < queries.size(); ++pass) {
            tdb::Query& q = *queries[pass];
            // The second pass exists only for an asset import in which some staged ID is blank.
            const bool blankIDs = !ControlData && pass == 1;
            const PassFields fields = passFields(q);
            // A merge gives the copier ASSET_ID to match by and the control fields alone. A new
            // asset gets no match column, and a row without an ID gets the explicit list that
            // omits ASSET_ID.
            TRecordCopier copier = ControlData ? TRecordCopier(&q, &assets, QStringLiteral("ASSET_ID"), controlList)
                                               : TRecordCopier(&q, &assets, QString(),
                                                               blankIDs ? allFields.join(u',') : QString());
            for (q.First(); !q.Eof(); q.Next()) {
                const int rec = recordNumber.value(fields.recordNo->AsInteger());
                const QString stagedID = fields.id->AsString().trimmed();
                QString refused = refusal(fields);
                const QString key = stagedID.toUpper();
                // The SQL compared the file only with assets that existed before the run, so
                // repeats inside the file are caught here. If records 4 and 9 are "A-10" and
                // "a-10", record 9 is refused and names record 4. A merge does not refuse repeats;
                // such rows are handled in turn.
                if (refused.isEmpty() && !ControlData && !blankIDs && postedIDs.contains(key))
                    refused = QStringLiteral("the asset ID is that of record number %1, imported already")
                                  .arg(postedIDs.value(key));
                if (!refused.isEmpty()) {
                    skipped.push_back({rec, QStringLiteral("Record Number %1, Asset ID %2: %3")
                                                .arg(rec)
                                                .arg(stagedID.isEmpty() ? QStringLiteral("(none)") : stagedID, refused)});
                    ++handled;
                    progress();
                    continue;
                }
                if (!assets.ControlsDisabled())
                    assets.DisableControls();
                // A row the asset table refuses leaves nothing behind. A row written by one
                // statement (its insert) needs no savepoint for that: a statement that fails
                // changes nothing. A row that writes more (notes, a numbered ID, merged
                // control data) gets a savepoint of its own.
                const QString notes = fields.notes->AsString();
                const bool oneStatement = !ControlData && !blankIDs && !alwaysSavepoint
                    && !(hasNotes && !notes.trimmed().isEmpty());
                std::optional<tdb::Savepoint> row;
                if (!oneStatement)
                    row.emplace(db, QStringLiteral("import_row"));
                // The difference to this count shows later whether the row wrote exactly its
                // insert, more than that, or nothing before it failed.
                const qint64 changesBefore = db.TotalChanges();
                try {
                    if (BeforeRowPost)
                        BeforeRowPost(rec);
                    copier.Copy(1, false, {}, false);
                    // Read after the copy, because a row without an ID in the file has one only
                    // now, and the note below is stored under it.
                    const QString id = assetID.AsString();
                    // A code left blank becomes "N" by a second post, which is one more change. If
                    // that happens in a row without a savepoint, the count is 2 instead of 1 and
                    // the rows after it get savepoints.
                    for (tdb::Field* code : codeFields) {
                        tdb::Field& f = *code;
                        if (f.AsString().trimmed().isEmpty()) {
                            assets.Edit();
                            f.SetAsString(QStringLiteral("N"));
                            assets.Post();
                        }
                    }
                    // The text is stored as a page of its own in tblNotes; the asset's notes
                    // columns are composed from all its pages once the rows are done.
                    if (hasNotes && !notes.trimmed().isEmpty()) {
                        if (!noteInsert)
                            noteInsert = std::make_unique<tdb::Statement>(
                                db, QStringLiteral("INSERT INTO tblNotes (ASSET_ID, TITLE, NOTES) VALUES (?, ?, ?)"));
                        // Reset first, since a note that failed in an earlier row can have left
                        // the shared statement part way.
                        noteInsert->Reset();
                        noteInsert->Bind(tdb::Params::Positional({id, QStringLiteral("Imported Page"), notes}));
                        while (noteInsert->Step()) {
                        }
                        noteInsert->Reset();
                        notesFor << id;
                    }
                    if (row)
                        row->Release();
                    else if (db.TotalChanges() - changesBefore != 1)
                        alwaysSavepoint = true;   // the post wrote more than its row: savepoints from now on
                    ++summary.Imported;
                    // Recorded only after success, so a row that failed does not block a later one
                    // with the same ID.
                    if (!ControlData && !blankIDs)
                        postedIDs.insert(key, rec);
                } catch (const std::exception& e) {
                    // The table has to leave its edit state first: the next row needs it for a new
                    // copy, and the half-filled record must not be posted later.
                    if (assets.State() == tdb::DataSetState::Edit || assets.State() == tdb::DataSetState::Insert)
                        assets.Cancel();
                    if (EndsTheRun(e))
                        throw;
                    // Without a savepoint a row that failed after writing could not be taken
                    // back: the run ends and rolls back.
                    if (!row && db.TotalChanges() != changesBefore)
                        throw;
                    // Takes back all the row wrote, its note included, while the rows before it
                    // stay in the transaction.
                    if (row)
                        row->Rollback();
                    skipped.push_back({rec, QStringLiteral("Record Number %1, Asset ID %2: %3")
                                                .arg(rec)
                                                .arg(stagedID.isEmpty() ? QStringLiteral("(none)") : stagedID,
                                                     messageOf(e))});
                }
                ++handled;
                progress();
                // Lets the window repaint every 25 rows. User input is held back, so a click
                // cannot start another command in the middle of the open transaction.
                if (handled % 25 == 0)
                    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        // The notes columns of the imported assets belong to the import: built before it
        // commits, so a run cut short leaves no asset without them.
        try {
            CopyImportedNotesToAssets(m_main, notesFor);
        } catch (const std::exception& e) {
            // Only a failure of the file undoes the import here. After any other error the assets
            // and their notes are still committed, and the log holds the reason.
            if (EndsTheRun(e))
                throw;
            TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR :- ") + messageOf(e));
        }
        run.Commit();
    } catch (const std::exception& e) {
        summary.RolledBack = true;
        // The rows counted so far went with the rollback. Setting Failure tells ImportData1Click
        // that there is something to report.
        summary.Imported = 0;
        summary.Failure = messageOf(e);
        TraceLog(QStringLiteral("TNewMain.ImportData1Click ERROR : ") + summary.Failure);
        // Errors while tidying up are swallowed, so they cannot replace the failure already
        // recorded. The refresh drops rolled-back rows from the open table.
        try {
            if (assets.State() == tdb::DataSetState::Edit || assets.State() == tdb::DataSetState::Insert)
                assets.Cancel();
            assets.Refresh();
        } catch (...) {
        }
        return false;
    }
    // Rows were noted in three turns, by the SQL, the first pass and the second, so records 12, 3
    // and 7 are put back as 3, 7 and 12. A rolled-back run has returned before this and lists no
    // skipped rows.
    std::sort(skipped.begin(), skipped.end(), [](const Skip& a, const Skip& b) { return a.record < b.record; });
    for (const Skip& s : skipped)
        summary.Skipped << s.text;
    return true;
}
