// The one road that opens a company file, the Close command, the start timer, File,
// Open and the recent-files entries, and the notes composition old files need.
#include "mainwindow/uNewMain.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/adpMRU.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uCheckedFiles.h"
#include "store/uDialogRegistry.h"
#include "store/uMRU_QIV.h"
#include "store/uMiscUtils.h"
#include "store/uUpdateDatabase.h"
#include "store/uUpdateHostApp.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// An interrupted upgrade names the backup it made; only a file that lies beside the
// company file and carries the automatic backup's name is opened in its place.
bool isAutoBackupOf(const QString& backup, const QString& file)
{
    // GetLastUpdateBackupName may have no name to give; without this test an empty name would be
    // compared by folder like a real path.
    if (backup.isEmpty())
        return false;
    const QFileInfo b(backup);
    const QFileInfo f(file);
    // Both paths are made absolute but links are not resolved, and the folder comparison is
    // case-sensitive, unlike the name tests below.
    if (b.absolutePath() != f.absolutePath())
        return false;
    // completeBaseName cuts only the last suffix. For Acme.2020.ozra the stem is
    // Acme.2020_autobackup, so acme.2020_AutoBackup_3.ozra is accepted and Acme_autobackup.ozra is
    // not.
    const QString stem = f.completeBaseName() + QStringLiteral("_autobackup");
    return b.fileName().startsWith(stem, Qt::CaseInsensitive) &&
           b.fileName().endsWith(QStringLiteral(".ozra"), Qt::CaseInsensitive) && b.isFile();
}

} // namespace

// ---- the grid hold

void TNewMain::HoldGrid()
{
    // While this flag is set Close1Click returns at once, so a close that arrives in the middle of
    // an open cannot pull the file away.
    m_gridHeld = true;
}

void TNewMain::ReleaseGridHold()
{
    m_gridHeld = false;
}

// ---- the start timer

void TNewMain::StartTimer()
{
    // Stopped before anything else: the open shows message boxes and pumps events, and a timer
    // still running could fire again inside it.
    m_Start->stop();
    TZelqData& d = *ZelqData();
    // A named pipe or a device named on the command line is refused by the open road in the
    // words File > Open uses; only a missing file falls back to the last one.
    // The next paint is the first screen's: what waited for it may come then.
    struct Armed
    {
        TNewMain* w;
        ~Armed() { w->ArmFirstScreenWatch(); }
    } armed{this};
    // exists() is wider than the isFile() used below, so a folder or a pipe goes to OpenDatabase
    // and is reported there. The path is made absolute because OpenDatabase stores it in
    // LastDatabaseName and the recent lists, where a relative one would depend on the current
    // folder.
    if (!CommandLineArgs.isEmpty() && QFileInfo::exists(CommandLineArgs.first())) {
        OpenDatabase(QFileInfo(CommandLineArgs.first()).absoluteFilePath(), false);
        return;
    }
    // A remembered file that has since gone is passed over without a message, and the program
    // starts with no company open.
    if (d.AutoReloadDatabase && !d.LastDatabaseName.isEmpty() && QFileInfo(d.LastDatabaseName).isFile())
        OpenDatabase(d.LastDatabaseName, false);
}

// ---- the open road

void TNewMain::OpenDatabase(const QString& FileName, bool IsNew)
{
    // Every ending leaves the window ready and the grid free.
    struct Ending
    {
        // Declared ahead of the try block, so its destructor runs after the catch handler too, and
        // on each early return. The checker is tested for null because several endings below have
        // already reset it.
        TNewMain* w;
        ~Ending()
        {
            // The checker keeps no connection to the file past the open.
            if (w->m_CheckUpdateDB)
                w->m_CheckUpdateDB->ReleaseConnection();
            w->ReleaseGridHold();
            AppState = asReady;
        }
    } ending{this};

    // 1.
    TraceLog(QStringLiteral("TNewMain.OpenDatabase BEGIN"));
    AppState = asStarting;
    if (FileName.isEmpty())
        return;
    TZelqData& d = *ZelqData();
    TAppProps& p = *AppProps();
    try {
        // 2.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 2"));
        DisplayStatus(QStringLiteral("Opening ") + FileName + QStringLiteral(", please wait"));
        m_LastViewIdx = 0;
        m_fGridModified = false;
        // In the nested call for a backup the hold was released by the caller just before, so that
        // call takes a hold of its own.
        if (!m_gridHeld)
            HoldGrid();

        // 3.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 3"));
        // The checker is made anew after each reset, while the host is built once and kept. The
        // checker works through a raw pointer to the host, so the host must outlive it.
        if (!m_CheckUpdateDB) {
            if (!m_updateHost) {
                m_updateHost = std::make_unique<TAppUpdateHost>();
                m_updateHost->ConnectToDataModule();
            }
            m_CheckUpdateDB = std::make_unique<TUpdateDatabase>(m_updateHost.get());
            // The callback reads the path from the checker when it is called, not when it is set
            // up, so it follows later SetDataBasePath calls. It holds a raw pointer and must not
            // be used once m_CheckUpdateDB is reset.
            TUpdateDatabase* checker = m_CheckUpdateDB.get();
            m_CheckUpdateDB->SetOthersPresent([checker] { return TAppUpdateHost::OthersHaveFile(checker->DataBasePath()); });
        }
        m_CheckUpdateDB->SetDataBasePath(FileName.toStdString());
        m_CheckUpdateDB->SetDataBasePassword(d.CompanyDBPassword().toStdString());

        // 4.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 4"));
        d.DidBackup = false;

        // 5.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 5"));
        // The first of two opens: step 11 repeats the call with the last argument false, after the
        // repair and the upgrade have run.
        if (!d.OpenCompanyDB(FileName, false, true)) {
            d.CloseCompanyDB();
            p.DBPath.clear();
            // The checker records the program version at close only for a file it opened.
            m_CheckUpdateDB.reset();
            DisplayStatus(QString());
            return;
        }
        // The password the user typed is the file's key; the checker's own connection
        // needs it too.
        m_CheckUpdateDB->SetDataBasePassword(d.CompanyDBPassword().toStdString());
        // Damage the repair or the upgrade meets: the user reads this program's words, the
        // engine's go to the trace log, and the file is not opened; nothing records it as
        // opened (no last-open version is written at the next close).
        const auto refuseDamaged = [&](const TUpdateError& e) {
            TraceLog(QStringLiteral("TNewMain.OpenDatabase ERROR : ") + QString::fromStdString(e.what()));
            // KeepLogOnClose has to come before CloseCompanyDB, and is asked only of a database
            // that is open. Resetting the checker afterwards is what makes a later Close1Click
            // skip its last-open record.
            if (d.absCompanyDB.IsOpen())
                d.absCompanyDB.KeepLogOnClose();
            d.CloseCompanyDB();
            p.DBPath.clear();
            m_CheckUpdateDB.reset();
            DisplayStatus(QString());
            ShowAppMessage(checked::DamageText(FileName, e), MB_ICONERROR, true);
        };

        // 6.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 6"));
        if (m_CheckUpdateDB->CheckCorrectLastUpdateDB()) {
            p.DBPath.clear();
            const int answer = ShowAppMessage(
                QStringLiteral("An error occurred when converting this database to the current version. Open the "
                               "auto-backup database file and attempt to convert the database again?"),
                MB_YESNO | MB_ICONQUESTION);
            // The name is fetched before Close1Click, which destroys the checker that knows it.
            const QString backup = QString::fromStdString(m_CheckUpdateDB->GetLastUpdateBackupName());
            // Without this release Close1Click would return at its first test and the
            // half-converted file would stay open.
            ReleaseGridHold();
            Close1Click();
            if (answer == IDYES) {
                if (isAutoBackupOf(backup, FileName)) {
                    // The backup travels the whole road as the company file: if it opens, it is
                    // the backup that goes into LastDatabaseName and the recent lists, not the
                    // file first asked for. When the call returns nothing more is done here, since
                    // the checker this call was using is gone.
                    OpenDatabase(backup, IsNew);
                } else {
                    ShowAppMessage(QStringLiteral("The automatic backup of ") + FileName +
                                       QStringLiteral(" was not found beside it; nothing was opened."),
                                   MB_ICONERROR, true);
                    DisplayStatus(QString());
                }
            } else {
                DisplayStatus(QString());
            }
            return;
        }

        // 7.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 7"));
        d.DidBackup = false;
        m_CheckUpdateDB->SetDataBasePath(FileName.toStdString());  // clears its created-backup flag

        // A file that still needs its repair or upgrade is changed in place; while
        // another instance works in it that cannot be done, and this program cannot
        // work in the old layout, so the file is not opened.
        const int version = m_CheckUpdateDB->GetVersionDatabase();
        // The version steers the next steps. At 0 or below the file is repaired at step 8 and then
        // upgraded; at 14 it skips the repair, is upgraded and gets its notes composed at step 13;
        // at kCurrentVersion this test lets it through even while others have it open.
        if (version < TUpdateDatabase::kCurrentVersion && TAppUpdateHost::OthersHaveFile(FileName.toStdString())) {
            ShowAppMessage(FileName + QStringLiteral(" is in use by another user.") +
                               QStringLiteral("\r\n\r\nIt must be brought up to date before it can be opened here. "
                                              "Close it everywhere else, then open it again."),
                           MB_ICONERROR, true);
            d.CloseCompanyDB();
            p.DBPath.clear();
            m_CheckUpdateDB.reset();
            DisplayStatus(QString());
            return;
        }

        // 8. The repair makes its own verified backup whatever the flag says.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 8"));
        if (version <= 0) {
            d.DidBackup = true;
            bool repaired = false;
            try {
                repaired = m_CheckUpdateDB->UpdateCompanyDB(FileName.toStdString(), IsNew);
            } catch (const TUpdateError& e) {
                // Only damage is dealt with here. Other repair errors are thrown on, so they do
                // not reach the "Step 1" message below.
                if (!checked::IsDamage(e))
                    throw;
                refuseDamaged(e);
                return;
            }
            if (!repaired) {
                ShowAppMessage(QStringLiteral("Can`t update database Step 1..."), MB_ICONERROR);
                // A file the repair could not bring to a layout gets no version record.
                m_CheckUpdateDB.reset();
                DisplayStatus(QString());
                return;
            }
        }

        // 9.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 9"));
        AppState = asOpening;
        // Read between the repair and the upgrade on purpose. After CheckUpdateDatabase the
        // version may have moved on, and a file that came in at 14 would no longer be known to
        // need its notes composed. A file at 16 or above gives false.
        const bool below16 = m_CheckUpdateDB->GetVersionDatabase() < 16;

        // 10.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 10"));
        try {
            m_CheckUpdateDB->CheckUpdateDatabase(false);
        } catch (const TUpdateError& e) {
            // Damage ends the open. Another upgrade error is shown to the user and the road goes
            // on to step 11, where the second open decides.
            if (checked::IsDamage(e)) {
                refuseDamaged(e);
                return;
            }
            ShowAppMessage(QString::fromStdString(e.what()), MB_OK);
        }

        // 11.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 11"));
        if (!d.OpenCompanyDB(FileName, false, false)) {
            d.CloseCompanyDB();
            p.DBPath.clear();
            m_CheckUpdateDB.reset();
            DisplayStatus(QString());
            return;
        }

        // 12.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 12"));
        m_CheckUpdateDB->ValidateTables();
        if (!d.absTblClient.Active())
            d.absTblClient.Open();

        // 13.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 13"));
        // Runs after the second open because CopyAllNotesToAssets works through d.absCompanyDB.
        // The empty id asks for the assets of the whole file.
        if (below16) {
            DisplayStatus(QStringLiteral("Updating in Step 3, please wait. Do not close the application!!!"));
            CopyAllNotesToAssets(QString());
        }

        // 14.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 14"));
        std::string question;
        // The checker answers through the string: empty means there is nothing to ask. Of the
        // answers, only No stops the open.
        m_CheckUpdateDB->CheckLastOpenVersion(question);
        if (!question.empty()) {
            if (ShowAppMessage(QString::fromStdString(question), MB_YESNO | MB_ICONWARNING) == IDNO) {
                // Close1Click reads this flag and then leaves the file's last-open version as it
                // was.
                m_CheckUpdateDB->SetNotSaveLastOpenVersion(true);
                DisplayStatus(QString());
                return;
            }
        }

        // 15.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 15"));
        EnableMenus(true);

        // 16.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 16"));
        if (m_adpMRU1)
            m_adpMRU1->AddItem(FileName);
        if (m_adpMRU_NEW)
            m_adpMRU_NEW->AddItem(FileName);
        // A failure to store this recent entry goes to the trace log only; the company is already
        // open and should not be lost over a list.
        if (m_MRU_QIV) {
            try {
                m_MRU_QIV->AddItem(FileName);
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.OpenDatabase ERROR : ") + ErrorText(e));
            }
        }
        m_StartupFrame1->RefreshLables();

        // 17.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 17"));
        // StartTimer reads this at the next start. It is set only after the upgrade and the
        // version question, so a file turned away earlier does not replace the previous one.
        d.LastDatabaseName = FileName;
        // The function captures nothing and looks up the data module at each call, so it can still
        // be called after the company is closed. It gives an empty string when no database is
        // open, when the client table cannot be opened and when that table has no row.
        CompanyNameSource = [] {
            TZelqData* z = ZelqData();
            if (!z || !z->absCompanyDB.IsOpen())
                return QString();
            try {
                if (!z->absTblClient.Active())
                    z->absTblClient.Open();
            } catch (const std::exception&) {
                return QString();
            }
            if (z->absTblClient.IsEmpty())
                return QString();
            return z->absTblClient.FieldByName(QStringLiteral("CO_NAME")).AsString();
        };
        BuildCaption();
        m_StartupFrame1->hide();
        m_layers->setCurrentWidget(m_MainPanel);
        // Lets the main panel be painted before the slower loading starts. User events can run
        // here as well; the grid is still held, so a Close arriving now returns without doing
        // anything.
        QApplication::processEvents();

        // 18. - 21.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 18"));
        {
            // The guard below pairs this with EnableCons. Its block ends after step 20, so the
            // controls are attached again even when one of the tables fails to open and throws.
            d.DisableCons(false);
            struct Reattach
            {
                TZelqData& d;
                ~Reattach() { d.EnableCons(false); }
            } reattach{d};
            // 19.
            TraceLog(QStringLiteral("TNewMain.OpenDatabase 19"));
            // Some of these may be open already, the client table from step 12 for one, so each is
            // tested before it is opened.
            for (tdb::Table* t : {&d.absTblLocation, &d.absTblGroup, &d.absTblAssets, &d.absTblClient})
                if (!t->Active())
                    t->Open();
            // The tasks per asset and the Recent Tasks menu come with the task page.
            // 20. ---- commands: a projection copy shows its marker.
            TraceLog(QStringLiteral("TNewMain.OpenDatabase 20"));
            CheckProjectionDBOpen();
        }

        // 22.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 22"));
        // Built only while the list is empty, so a later open reuses it. Two string fields A and B
        // give the text A+B; fields of other types are left out.
        if (m_StringFieldList.isEmpty()) {
            QStringList names;
            for (tdb::Field* f : d.absTblAssets.Fields())
                if (f->DataType() == tdb::FieldType::String)
                    names << f->FieldName();
            m_StringFieldList = names.join(QLatin1Char('+'));
        }

        // 23. (The book editors come with the asset pages.)
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 23"));
        d.UpdateUseFlags(d.absTblClient);

        // 24.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 24"));
        if (!d.absTblAssets.IsEmpty())
            SetActivePageIndex(1);
        // 25.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 25"));
        // The groups gathered for the previous company must not show up in the next one's grid.
        m_GroupItems.clear();
        m_GroupValues.clear();
        if (!d.qAssetsRO.Active())
            d.qAssetsRO.Open();
        m_assetGrid->BindToAssets();
        // 26. The layout loads with this company's last view position.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 26"));
        // Read ahead of LoadGrid, which loads the layout for this view. If reading fails, the
        // error is logged and the layout loads with the view p held before.
        try {
            p.SelectedView = d.SelectedViewGrid();
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.OpenDatabase ERROR : ") + ErrorText(e));
        }
        // The hold ends here, before the grid loads, and from here on Close1Click is no longer
        // turned away by it. The release in the ending then merely repeats this one.
        ReleaseGridHold();
        m_assetGrid->LoadGrid(false);

        // 28.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 28"));
        // Has to come before ABSNotes is opened: an old file may lack the notes table, the case in
        // which CopyAllNotesToAssets returned early at step 13.
        m_CheckUpdateDB->CreateNotesTable();
        try {
            if (!d.ABSNotes.Active())
                d.ABSNotes.Open();
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.OpenDatabase ERROR : ") + ErrorText(e));
        }

        // 29.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 29"));
        // The focus is left alone when the user has moved to another window during a long open.
        if (isActiveWindow() && m_assetGrid->cxGrid()->Tree()->isVisible())
            m_assetGrid->cxGrid()->Tree()->setFocus();

        // 30.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 30"));
        p.SelectedView = d.SelectedViewGrid();
        {
            QComboBox* view = m_assetGrid->cbView();
            // The index is set by code, not chosen by the user, so the box must not signal a view
            // change.
            const QSignalBlocker block(view);
            // A stored position outside the list falls back to entry 1. With five views, 3 stays
            // 3, while 7 or -1 becomes 1.
            if (view->count() > 0)
                view->setCurrentIndex(p.SelectedView >= 0 && p.SelectedView < view->count() ? p.SelectedView : 1);
            // Taken from the box and not from SelectedView, so it matches what is shown even after
            // the fallback.
            m_LastViewIdx = view->currentIndex();
        }
        m_assetGrid->cxGrid()->ExpandAll();
        // A negative key means that no row has the focus. The count is tested first because
        // KeyAt(0) needs a first row.
        if (m_assetGrid->cxGrid()->RecordCount() > 0 && m_assetGrid->cxGrid()->FocusedKey() < 0)
            m_assetGrid->cxGrid()->FocusKey(m_assetGrid->cxGrid()->Model()->KeyAt(0));

        // 31.
        TraceLog(QStringLiteral("TNewMain.OpenDatabase 31"));
        UpdateButtons();
        m_layers->setCurrentWidget(m_MainPanel);
        DisplayStatus(QString());
        TraceLog(QStringLiteral("TNewMain.OpenDatabase END"));
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.OpenDatabase ERROR : ") + ErrorText(e));
        // A damage found on the way in: the program's own words, the engine's in the trace log.
        const bool damaged = checked::IsDamage(e);
        if (damaged && d.absCompanyDB.IsOpen())
            d.absCompanyDB.KeepLogOnClose();
        if (damaged)
            d.CloseCompanyDB();
        ShowAppMessage(damaged ? checked::DamageText(FileName, e) : ErrorText(e), MB_ICONERROR, true);
        DisplayStatus(QString());
    }
}

// ---- closing

void TNewMain::Close1Click()
{
    // 1.
    TraceLog(QStringLiteral("TNewMain.Close1Click CloseDB BEGIN"));
    TZelqData& d = *ZelqData();
    // A caller that holds the grid must release it first, as step 6 of OpenDatabase does;
    // otherwise nothing is closed and no message tells so.
    if (m_gridHeld || d.IsGridLocked)
        return;
    // Remembered here because step 3 overwrites AppState; the end of the method puts it back.
    const bool closingProgram = AppState == asClosingProgram;
    try {
        // 2.
        const auto state = d.absTblAssets.State();
        // The question is asked only when a row is being edited or inserted, saving is enabled,
        // and the read-only query is active to supply the asset number. If that query has no
        // ASSET_ID field, the number is left blank.
        if ((state == tdb::DataSetState::Edit || state == tdb::DataSetState::Insert) && IsSaveEnabled() &&
            d.qAssetsRO.Active()) {
            QString id;
            if (tdb::Field* f = d.qAssetsRO.FindField(QStringLiteral("ASSET_ID")))
                id = f->AsString();
            if (ShowAppMessage(QStringLiteral("Do you want to save changes to asset #") + id + QStringLiteral("?"),
                               MB_YESNO | MB_ICONQUESTION) == IDYES)
                PressSave();
        }

        // 3.
        AppState = asClosingDB;

        // 4. A company left with one asset row that nobody filled in loses that row.
        if (d.absCompanyDB.IsOpen()) {
            // A pending edit is dropped before the delete below looks at the table.
            if (d.absTblAssets.Active() &&
                (state == tdb::DataSetState::Edit || state == tdb::DataSetState::Insert))
                d.absTblAssets.Cancel();
            // The count must be exactly 1 and the four columns blank, with null counted as blank.
            // A single row with spaces in DESCRIPT and null elsewhere goes; a single row with
            // AGROUP filled stays, and so do two blank rows.
            d.absCompanyDB.Execute(QStringLiteral(
                "delete from tblAssets where (select count(*) from tblAssets) = 1 and "
                "coalesce(trim(DESCRIPT), '') = '' and coalesce(trim(AGROUP), '') = '' and "
                "coalesce(trim(LOCATION), '') = '' and coalesce(ACQUIRED, '') = ''"));
        }
    } catch (const std::exception& e) {
        // A failure in saving or tidying up is only logged, and the file is closed all the same.
        TraceLog(QStringLiteral("TNewMain.Close1Click ERROR : ") + ErrorText(e));
    }

    {
        // The file's close check reads a large register through (about a second at 100,000
        // assets): the cursor says the program is at work until it is done.
        TBusyCursor busy;
        // 5. The close check waits until the last-open record below is written.
        checked::CloseHold closeCheckAfterLastWrite;
        // The two guards above end in reverse order, so the hold on the close check is let go
        // while the busy cursor still shows.
        CloseDatabase();

        // 6.
        if (m_CheckUpdateDB) {
            // The checker is null for a file that was refused, so such a file gets no record. This
            // comes after CloseDatabase, when the program's own connection has been told to close.
            try {
                if (!m_CheckUpdateDB->NotSaveLastOpenVersion())
                    m_CheckUpdateDB->SaveLastOpenVersion();
            } catch (const std::exception& e) {
                const QString text = ErrorText(e);
                TraceLog(QStringLiteral("TNewMain.Close1Click ERROR : ") + text);
                ShowAppMessage(text, MB_ICONERROR);
            }
            // The next open then starts with a new checker, without this file's path, password or
            // "do not save" flag.
            m_CheckUpdateDB.reset();
        }
    }

    // 7. ---- commands
    SetProjectionDBStyle(false);
    // 8. (The navigation and edit buttons come with the asset pages.)
    if (BusyCursorDepth() <= 0)
        MessageService().SetCursor(TCursorShape::crDefault);
    // Code that runs after the close can still see that the whole program is ending, not just one
    // company.
    if (closingProgram)
        AppState = asClosingProgram;
    TraceLog(QStringLiteral("TNewMain.Close1Click CloseDB END"));
}

// Brings the window back to its start screen. Close1Click calls it after asking about unsaved
// changes, since nothing here asks.
void TNewMain::CloseDatabase()
{
    TraceLog(QStringLiteral("TNewMain.CloseDatabase BEGIN"));
    TZelqData& d = *ZelqData();
    SetActivePageIndex(1);
    // The grid lets go of the file first: closing the file empties it.
    m_assetGrid->Unbind();
    // Path, title, commands and menus are reset only when the data module reports the file closed.
    // The start screen comes back in either case.
    if (d.CloseCompanyDB()) {
        m_LastViewIdx = 0;
        m_fGridModified = false;
        if (AppProps())
            AppProps()->DBPath.clear();
        setWindowTitle(kAppTitle);
        for (const char* name : {"Close1", "Save1", "SaveAs1"})
            SetCommandEnabled(QString::fromLatin1(name), false);
        EnableMenus(false);
        m_vOpenDatabasePath.clear();
    }
    m_StartupFrame1->RefreshLables();
    m_StartupFrame1->show();
    m_layers->setCurrentWidget(m_RzSplashPanel);
}

// ---- File, Open and the recent files

void TNewMain::Open1Click()
{
    // 1.
    TraceLog(QStringLiteral("TNewMain.Open1Click OpenDB BEGIN"));
    AppState = asOpening;
    // Disabled while the dialog and the open run, so its buttons cannot start a second open; step
    // 7 enables it again after success, cancel or error.
    m_StartupFrame1->setEnabled(false);
    TZelqData& d = *ZelqData();
    TAppProps& p = *AppProps();
    try {
        // 2. - 3.
        QString path;
        // Reopen_QIVClick leaves a path here before it triggers this command. When one is waiting
        // the file dialog is skipped.
        if (m_vStartupOpenNameFile.isEmpty()) {
            // When this function is set it replaces the Qt dialog; an empty result counts as a
            // cancel.
            if (OpenFileDialog) {
                path = OpenFileDialog();
            } else {
                QFileDialog dialog(this, QStringLiteral("Open an existing database"), p.DocPath,
                                   QStringLiteral("Company files (*.ozra);;All files (*)"));
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                    path = dialog.selectedFiles().first();
            }
            // The current company is closed only once another file has been chosen, so a cancelled
            // dialog leaves it open.
            if (!path.isEmpty()) {
                Close1Click();
                // Must follow Close1Click, because CloseDatabase clears this member.
                m_vOpenDatabasePath = path;
                OpenDatabase(path, false);
                // The folder becomes the dialog's starting place next time. It is remembered even
                // when the file was refused, since OpenDatabase reports its refusals itself and
                // returns normally.
                p.DocPath = QFileInfo(path).absolutePath();
            }
        } else {
            // 4.
            path = m_vStartupOpenNameFile;
            Close1Click();
            m_vOpenDatabasePath = path;
            OpenDatabase(path, false);
            p.DocPath = QFileInfo(path).absolutePath();
            // Used up, so that the next File, Open shows the dialog again.
            m_vStartupOpenNameFile.clear();
        }
    } catch (const std::exception& e) {
        // 5.
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.Open1Click OpenDB ERROR 1 : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        DisplayStatus(QString());
    }
    // 6.
    try {
        // OpenDatabase can come back with the database open and this table closed, for instance
        // after an error half way, so it is opened here if needed.
        if (d.absCompanyDB.IsOpen() && !d.absTblClient.Active())
            d.absTblClient.Open();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.Open1Click OpenDB ERROR 2 : ") + ErrorText(e));
    }
    // ---- commands: the book editors, and a lone asset row nobody filled in goes.
    try {
        CallEnableBookEditors();
        DeleteLoneEmptyAsset();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.Open1Click OpenDB ERROR 2 : ") + ErrorText(e));
    }
    // 7.
    m_StartupFrame1->setEnabled(true);
    AppState = asReady;
    TraceLog(QStringLiteral("TNewMain.Open1Click OpenDB END"));
}

// Returns true only when the entry was really removed. A No, a missing list and a failed delete
// all give false and leave the start screen's labels as they are.
bool TNewMain::OfferToRemoveRecentFile(const QString& path)
{
    // A path that is gone is not opened later in place of the file dialog.
    m_vStartupOpenNameFile.clear();
    const int answer = ShowAppMessage(QStringLiteral("File does not exist: ") + path +
                                          QStringLiteral("\r\nThe file may have been be moved, renamed or deleted. "
                                                         "Would you like to remove this link form the Recent Files?"),
                                      MB_YESNO | MB_ICONINFORMATION);
    if (answer != IDYES || !m_MRU_QIV)
        return false;
    try {
        m_MRU_QIV->DeleteFile(path);
    } catch (const std::exception& e) {
        ShowAppMessage(ErrorText(e), MB_ICONERROR);
        return false;
    }
    m_StartupFrame1->RefreshLables();
    return true;
}

// The index comes from a menu entry and is checked against the list as it is now.
void TNewMain::Reopen_QIVClick(int index)
{
    if (!m_MRU_QIV || index < 0 || index >= m_MRU_QIV->ListFiles.size())
        return;
    // A copy, not a reference: opening the file calls AddItem on the same list while the path is
    // still in use.
    const QString path = m_MRU_QIV->ListFiles.at(index);
    m_vStartupOpenNameFile = path;
    // The command carries no argument, so the path travels in m_vStartupOpenNameFile and
    // Open1Click picks it up. For a missing file OfferToRemoveRecentFile clears it again.
    if (QFileInfo(path).isFile()) {
        Command(QStringLiteral("Open1"))->trigger();
        return;
    }
    OfferToRemoveRecentFile(path);
}

void TNewMain::adpMRUClick(const QString& fileName)
{
    Close1Click();
    // Set after Close1Click, which leaves its own closing state behind. This road bypasses
    // Open1Click, so DocPath keeps its folder.
    AppState = asOpening;
    try {
        OpenDatabase(fileName, false);
    } catch (const std::exception& e) {
        ShowAppMessage(ErrorText(e), MB_ICONERROR, true);
        DisplayStatus(QString());
    }
    AppState = asReady;
}

// ---- notes composition

TAssetNotesColumns AssetNotesColumns(const QList<QPair<QString, QString>>& pages)
{
    // Each page adds its title, a separator, its notes and a second separator. Title A with notes
    // hi gives 23 characters: 7 for "Page: A", 7 for each separator and 2 for the notes.
    QString text;
    for (const auto& [title, notes] : pages)
        text += QStringLiteral("Page: ") + title + QStringLiteral("\r\n * \r\n") + notes + QStringLiteral("\r\n * \r\n");
    TAssetNotesColumns out;
    // The full text loses only the last line feed, the short one the whole last line break: 22 and
    // 21 characters in that example. With no pages both stay empty, as QString::left returns the
    // whole string for a negative length.
    out.full = text.left(text.size() - 1);
    QString shortText = text.left(text.size() - 2);
    // Line breaks and tabs become spaces one for one, so the short text fits on a single line:
    // "Page: A   *   hi   * ".
    for (QChar& c : shortText)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    // Each apostrophe turns into two characters, so the text can grow. The cut to 120 therefore
    // comes last.
    shortText.replace(QLatin1Char('\''), QStringLiteral("\"\""));
    out.shortText = shortText.left(120);
    return out;
}

void TNewMain::CopyAllNotesToAssets(const QString& Asset_ID)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    const bool all = Asset_ID.isEmpty();
    // Runs on every way out, the early return for a missing notes table included. The progress
    // window is hidden only for a run over all assets, the only kind that shows it.
    struct Finally
    {
        TNewMain* w;
        bool progress;
        ~Finally()
        {
            if (progress && Dialogs().UpgradeProgress)
                Dialogs().UpgradeProgress(false);
            w->DisplayStatus(QString());
        }
    } finally{this, all};

    // 1.
    const QString status = QStringLiteral("Updating database, please wait. Do not close the application. Status: ");
    if (all && Dialogs().UpgradeProgress)
        Dialogs().UpgradeProgress(true);
    DisplayStatus(status + QStringLiteral("0 %"));
    if (!d.absTblClient.Active())
        d.absTblClient.Open();

    if (!db.TableExists(QStringLiteral("tblNotes")))
        return;  // nothing to compose; the open road gives the file its notes table later

    // 2.
    std::vector<QVariantList> assets;
    // Assets without notes are not selected, so their stored texts stay untouched. The notes are
    // matched without regard to case: notes kept under ab-1 count for asset AB-1. For a single
    // asset, the given id itself must match exactly.
    if (all)
        assets = db.Rows(QStringLiteral(
            "select distinct a.ASSET_ID from tblAssets a where exists (select 1 from tblNotes n where n.ASSET_ID = "
            "a.ASSET_ID collate nocase) order by a.ASSET_ID"));
    else
        assets = db.Rows(QStringLiteral("select distinct a.ASSET_ID from tblAssets a where a.ASSET_ID = :id and exists "
                                        "(select 1 from tblNotes n where n.ASSET_ID = a.ASSET_ID collate nocase)"),
                         {{QStringLiteral("id"), Asset_ID}});

    // One transaction for the run; each asset in a savepoint of its own, so a failing
    // asset is told and the others still get their texts.
    tdb::Transaction tx(db);
    // The ids are all in memory before the loop, so the updates do not disturb a running query.
    const int total = int(assets.size());
    for (int i = 0; i < total; ++i) {
        // 3.
        QApplication::processEvents();
        // Counts the assets finished before this one: with three assets it shows 0, 33 and 66, and
        // 100 appears only after the commit. With none the loop is not entered, so nothing is
        // divided by zero.
        DisplayStatus(status + QString::number(int(double(i) / total * 100)) + QStringLiteral(" %"));
        const QString id = assets[size_t(i)].value(0).toString();
        try {
            tdb::Savepoint sp(db, QStringLiteral("notes_asset"));
            // 4.
            QList<QPair<QString, QString>> pages;
            for (const QVariantList& row :
                 db.Rows(QStringLiteral("select TITLE, NOTES from tblNotes where ASSET_ID = :id collate nocase "
                                        "order by NOTES_ID"),
                         {{QStringLiteral("id"), id}})) {
                // The notes may come back as raw bytes or as text, depending on how they were
                // stored; bytes are read as UTF-8.
                const QString notes = row.value(1).typeId() == QMetaType::QByteArray
                                          ? QString::fromUtf8(row.value(1).toByteArray())
                                          : row.value(1).toString();
                pages.append({row.value(0).toString(), notes});
            }
            // 5.
            const TAssetNotesColumns columns = AssetNotesColumns(pages);
            // Both columns are written in one statement, so the full and the short text of an
            // asset cannot drift apart.
            db.Execute(QStringLiteral("update tblAssets set Notes = :notes, NOTES_SHORT = :short where ASSET_ID = :id"),
                       {{QStringLiteral("notes"), columns.full}, {QStringLiteral("short"), columns.shortText},
                        {QStringLiteral("id"), id}});
            // Reached only when the update succeeded; after an exception the savepoint ends
            // unreleased.
            sp.Release();
        } catch (const std::exception& e) {
            // 6.
            const QString message = ErrorText(e);
            TraceLog(QStringLiteral("TNewMain.CopyAllNotesToAssets ERROR : ") + message);
            ShowAppMessage(QStringLiteral("Error save Notes. Asset_ID=") + id + QStringLiteral(": ") + message,
                           MB_ICONERROR | MB_OK);
        }
    }
    // Reached even when single assets failed, since their errors are caught inside the loop. An
    // exception outside that inner try leaves the method without committing.
    tx.Commit();
    // 7.
    DisplayStatus(status + QStringLiteral("100 %"));
}
