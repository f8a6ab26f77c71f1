// The main window's commands that act on the company file as a whole (New, Save As, the
// backups, Copy Database, Compact Database, Set Password), the command dispatch of the
// menus and toolbar (calculation, reports, totals, setup dialogs, help) and the grid
// bracket around them.
#include "mainwindow/uNewMain.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/asset/uPickEditNew.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uAbout.h"
#include "mainwindow/shell/uCalcShortYr.h"
#include "mainwindow/shell/uChangePassword.h"
#include "mainwindow/shell/uClientInfo.h"
#include "mainwindow/shell/uDisplayTotals.h"
#include "mainwindow/shell/uFileCommands.h"
#include "mainwindow/shell/uPreparer.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "platform/shell/uFileCopy.h"
#include "reports/uReportNames.h"
#include "reports/uReportSetup.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMiscUtils.h"
#include "store/uUpdateDatabase.h"
#include "tools/uConverter.h"  // ---- converter

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Sets AppState on every exit of a scope.
struct TStateOnExit
{
    quint8 state;
    ~TStateOnExit() { AppState = state; }
};

// While the open road reopens a file whose key the program already holds (it has just
// set it, compacted the file or made it), the key is given without asking the user again;
// a key that does not fit falls back to the question.
class TKnownPassword
{
public:
    // The handler in place is saved before it is replaced, so the destructor can put it back. With
    // an empty password nothing is installed, and an encrypted file asks in the usual way.
    TKnownPassword(TZelqData& d, const QString& password) : m_d(d), m_previous(d.absCompanyDB.OnPassword)
    {
        if (password.isEmpty())
            return;
        m_active = true;
        // The handler captures this, so the object must live through the whole open call it
        // serves. That is also why copying is deleted: a copy would leave the handler bound to the
        // first object, and both destructors would restore.
        d.absCompanyDB.OnPassword = [this, password](tdb::Database& db, QString& pw) {
            // The key is offered once. A second request during the same open means that it did not
            // fit, so the question goes to the earlier handler, or ends as a refusal when there
            // was none. Without the flag a wrong key would be given again at each request.
            if (!m_used) {
                m_used = true;
                m_d.SetCompanyDBPassword(password);
                pw = password;
                return true;
            }
            return m_previous ? m_previous(db, pw) : false;
        };
    }
    ~TKnownPassword()
    {
        // Restores only what the constructor replaced. Being in a destructor, it also runs when
        // the open throws.
        if (m_active)
            m_d.absCompanyDB.OnPassword = m_previous;
    }
    TKnownPassword(const TKnownPassword&) = delete;
    TKnownPassword& operator=(const TKnownPassword&) = delete;

private:
    TZelqData& m_d;
    std::function<bool(tdb::Database&, QString&)> m_previous;
    bool m_active = false;
    bool m_used = false;
};

} // namespace

// ---- wiring

void TNewMain::ConnectCommands()
{
    // Pairs an action's name with the member function that runs it. A command that is not a member
    // of this window with this signature cannot go in the table and is wired by hand.
    struct Wire
    {
        const char* name;
        void (TNewMain::*handler)();
    };
    const Wire wires[] = {
        {"New1", &TNewMain::New1Click},
        {"SaveAs1", &TNewMain::SaveAs1Click},
        {"CopyDatabase1", &TNewMain::CopyDatabase1Click},
        {"CompactDatabase1", &TNewMain::CompactDatabase1Click},
        {"SetPassword1", &TNewMain::SetPassword1Click},
        {"ShortYear1", &TNewMain::ShortYear1Click},
        {"DisplayTotals1", &TNewMain::MDisplayTotalsClick},
        {"MDisplayTotals", &TNewMain::MDisplayTotalsClick},
        {"ReSumTotals1", &TNewMain::ReSumTotals1Click},
        {"CompanySetup1", &TNewMain::CompanySetup1Click},
        {"PickListSetup1", &TNewMain::PickListSetup1Click},
        {"PreparerInfo1", &TNewMain::PreparerInfo1Click},
        {"About1", &TNewMain::About1Click},
        {"QuorvaneontheWeb1", &TNewMain::QuorvaneontheWeb1Click},
        {"SynchronizeNotes1", &TNewMain::SynchronizeNotes1Click},
        {"StartProjection1", &TNewMain::StartProjection1Click},
    };
    for (const Wire& w : wires) {
        // A name without an action is skipped, and so is not reported as built either.
        QAction* a = Command(QString::fromLatin1(w.name));
        if (!a)
            continue;
        const QString name = QString::fromLatin1(w.name);
        // Name and handler are captured by value because the table is local to this method, while
        // the connection is used long after it has returned.
        connect(a, &QAction::triggered, this, [this, name, handler = w.handler] {
            RunCommand(name, [this, handler] { (this->*handler)(); });
        });
        SetCommandBuilt(name);
    }

    // ---- converter
    if (QAction* upgrade = Command(QStringLiteral("UpgradeOldDatabase1"))) {
        // This handler is a free function that takes the window, so it does not fit the table
        // above and gets the same guard here.
        connect(upgrade, &QAction::triggered, this, [this] {
            RunCommand(QStringLiteral("UpgradeOldDatabase1"), [this] { UpgradeOldDatabase1Click(*this); });
        });
        SetCommandBuilt(QStringLiteral("UpgradeOldDatabase1"));
    }
    // ---- converter end

    // The commands wired where the menus are built take the same guard: no failure of
    // theirs goes unseen.
    const Wire guarded[] = {
        {"Open1", &TNewMain::Open1Click},           {"Close1", &TNewMain::Close1Click},
        {"Exit1", &TNewMain::Exit1Click},           {"FullYear1", &TNewMain::FullYear1Click},
        {"Contents1", &TNewMain::Contents1Click},   {"CheckforUpdates1", &TNewMain::CheckforUpdates1Click},
        {"NEnableLog", &TNewMain::NEnableLogClick},
    };
    for (const Wire& w : guarded) {
        QAction* a = Command(QString::fromLatin1(w.name));
        if (!a)
            continue;
        // Takes away the direct connections made when the menus were built. Without this the
        // command would run twice for one click, once outside the guard. It follows that the menus
        // must exist before ConnectCommands runs.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, name = QString::fromLatin1(w.name), handler = w.handler] {
            RunCommand(name, [this, handler] { (this->*handler)(); });
        });
    }

    // The report button repeats the last report; it can be pressed while reports can be chosen.
    connect(m_mtbReports, &QToolButton::clicked, this,
            [this] { RunCommand(QStringLiteral("mtbReports"), [this] { mtbReportsClick(); }); });
    QAction* reports = Command(QStringLiteral("Reports1"));
    // The state is copied once by hand because the changed signal reports later changes only. The
    // button is the receiver of that connection, so Qt drops the connection when the button is
    // destroyed.
    m_mtbReports->setEnabled(reports->isEnabled());
    connect(reports, &QAction::changed, m_mtbReports, [this, reports] { m_mtbReports->setEnabled(reports->isEnabled()); });

    // A grid view with report columns shows current figures or, at the user's word, none.
    m_assetGrid->HasCalculatedColumns = [this](const QString& viewID) { return HasCalculatedColumns(viewID); };
    // CheckForReCalc answers false when the user declines a first calculation, or when the data
    // still needs one afterwards.
    m_assetGrid->CheckForReCalc = [this] { return CheckForReCalc(); };

    // The projection copies reach the window here.
    TProjectionWindow& projection = ProjectionWindow();
    projection.SetProjectionDBStyle = [this](bool show) { SetProjectionDBStyle(show); };
    // The projection file takes the place of the company file in this window, so the current one
    // is closed first.
    projection.OpenDatabase = [this](const QString& file) {
        Close1Click();
        OpenDatabase(file, false);
    };
    projection.SetChildControlsEnabled = [this](bool enabled) {
        if (centralWidget())
            centralWidget()->setEnabled(enabled);
        menuBar()->setEnabled(enabled);
    };
    projection.EnableBookEditors = [this] { CallEnableBookEditors(); };
}

// The last stop for a command's exceptions, which Qt does not allow to leave a slot. Handlers
// below rely on it: they catch a failure, put the grid, the window or the file back, and then
// rethrow it to be logged and shown here. Only the status line is reset here; AppState and a
// disabled window are the handler's own duty.
void TNewMain::RunCommand(const QString& name, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.") + name + QStringLiteral(" ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        DisplayStatus(QString());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to show, so the message
        // names the command instead.
        TraceLog(QStringLiteral("TNewMain.") + name + QStringLiteral(" ERROR : unknown failure"));
        ShowAppMessage(QStringLiteral("An unexpected error occurred in ") + name + QStringLiteral("."), MB_ICONERROR,
                       true);
        DisplayStatus(QString());
    }
}

void TNewMain::CallEnableBookEditors()
{
    if (EnableBookEditors)
        EnableBookEditors();
}

// Returns the chosen path, or an empty string when the user cancels. SaveFileDialog, when set,
// takes the place of the Qt dialog; confirmOverwrite does not reach it and no suffix is added to
// its answer, so callers check the suffix themselves.
QString TNewMain::AskSaveFileName(const QString& title, const QString& proposal, bool confirmOverwrite)
{
    if (SaveFileDialog)
        return SaveFileDialog(title, proposal);
    const TAppProps* p = AppProps();
    QFileDialog dialog(this, title, p ? p->DocPath : QString(), QStringLiteral("Tesvarin databases (*.ozra)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds this only to a name typed without a suffix: "Acme" becomes "Acme.ozra", while
    // "Acme.old" stays as typed.
    dialog.setDefaultSuffix(QStringLiteral("ozra"));
    if (!confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!proposal.isEmpty())
        dialog.selectFile(proposal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Removes the one asset of a file if it was never filled in, and tells whether it did so. The
// count and the test for blanks stand in one statement: two blank assets both stay, and a single
// asset with nothing but a description stays too.
bool TNewMain::DeleteLoneEmptyAsset()
{
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return false;
    // The coalesce calls make NULL count as blank. A plain comparison of NULL with '' is not true
    // in SQL, so an untouched row would otherwise be kept.
    const int removed = d.absCompanyDB.Execute(QStringLiteral(
        "delete from tblAssets where (select count(*) from tblAssets) = 1 and "
        "coalesce(trim(DESCRIPT), '') = '' and coalesce(trim(AGROUP), '') = '' and "
        "coalesce(trim(LOCATION), '') = '' and coalesce(ACQUIRED, '') = ''"));
    if (removed > 0) {
        // The delete goes straight to the database, past the open datasets, which would go on
        // showing the removed row until they are refreshed.
        if (d.absTblAssets.Active())
            d.absTblAssets.Refresh();
        if (d.qAssetsRO.Active())
            d.qAssetsRO.Refresh();
    }
    return removed > 0;
}

// ---- the grid bracket

void TNewMain::BeginGridRefresh()
{
    // Opens the bracket around work that walks the assets: remembers the selected asset and cuts
    // the grid's dataset off from its controls, so that the walk is not followed on screen. On an
    // early return the flag is left alone and no EnableControls is owed. Brackets do not nest,
    // because there is one flag and one remembered asset.
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen() || !d.qAssetsRO.Active())
        return;
    // The lock covers just the reading of the selection. A failure there is logged and does not
    // stop the bracket from opening, so the unlock below is reached in both cases.
    d.IsGridLocked = true;
    try {
        m_LastAsset = SelectedAssetID();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.BeginGridRefresh ERROR : ") + ErrorText(e));
    }
    d.IsGridLocked = false;
    d.qAssetsRO.DisableControls();
    m_gridBracketOpen = true;
}

void TNewMain::EndGridRefresh()
{
    // Closes the bracket, and may also be called without one: formats and filter are then applied
    // again, but the controls are not enabled and no selection is restored, since no begin asked
    // for it.
    TZelqData& d = *ZelqData();
    const bool open = m_gridBracketOpen;
    // Cleared before the early return, so the bracket counts as closed even if the file was closed
    // in the meantime. Left set, it would make CheckForReCalc believe that an outer bracket still
    // guards the grid.
    m_gridBracketOpen = false;
    if (!m_assetGrid || !d.absCompanyDB.IsOpen() || !d.qAssetsRO.Active())
        return;
    d.IsGridLocked = true;
    // Releases the lock on every way out, including an exception from the formats or the filter.
    struct Unlock
    {
        TZelqData& d;
        ~Unlock() { d.IsGridLocked = false; }
    } unlock{d};
    try {
        m_assetGrid->ApplyGridFormats();
        if (open)
            d.qAssetsRO.EnableControls();
        cxFilterChanged();
        // Only the asset its own begin remembered: a command that chose where the grid lands
        // (Verify Data, say) keeps that choice.
        if (open && !m_LastAsset.isEmpty())
            SetSelectedAssetID(m_LastAsset);
    } catch (const std::exception& e) {
        // Logged and not passed on: MDisplayTotalsClick calls this while it may hold a failure of
        // its own, and that is the one the user should see.
        TraceLog(QStringLiteral("TNewMain.EndGridRefresh ERROR : ") + ErrorText(e));
    }
    if (open)
        m_LastAsset.clear();
}

QString TNewMain::SynchronizationAssetsByID()
{
    // Moves the editing table to the record selected in the grid, which is a dataset of its own.
    // Returns an empty string when the two agree, were brought together or there was nothing to
    // do, and the error text on failure; it does not throw std::exception failures. While an asset
    // is being added it keeps away, because a move would leave the new record.
    TZelqData& d = *ZelqData();
    try {
        if (!d.qAssetsRO.Active() || AppState == asAddingAsset || !d.absTblAssets.Active())
            return QString();
        const QString gridID = SelectedAssetID();
        if (gridID.isEmpty())
            return QString();
        // The table is moved only when the IDs differ. The comparison minds case but the search
        // does not: "ab1" against "AB1" goes through Locate once and finds the same asset.
        if (d.absTblAssets.FieldByName(QStringLiteral("ASSET_ID")).AsString() != gridID) {
            // The whole ID, ignoring case: "12" is never taken for "123".
            d.absTblAssets.Locate(QStringLiteral("ASSET_ID"), gridID, {.caseInsensitive = true});
            UpdateButtons();
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.SynchronizationAssetsByID ERROR : ") + text);
        return text;
    }
    return QString();
}

// ---- File, New

void TNewMain::New1Click()
{
    // 1.
    TraceLog(QStringLiteral("TNewMain.New1Click Create New DB - BEGIN"));
    // A new company is a copy of the master file. The order matters: the name is settled while the
    // old file is still open, so a cancel costs nothing; then the old file is closed, the master
    // copied, the copy opened by the data module and opened again through the window's own
    // OpenDatabase, and company setup follows.
    AppState = asCreating;
    m_StartupFrame1->setEnabled(false);
    TZelqData& d = *ZelqData();
    TAppProps& p = *AppProps();
    // Tag is 1 only around EnableCons further down and goes back to 0 even when that call throws.
    d.absTblAssets.Tag = 0;
    // Shared by the three early exits: a cancelled dialog, a name already taken and a failed copy
    // of the master. Each must undo the state and the disabled startup frame set above.
    auto cancelEnding = [&] {
        AppState = asReady;
        DisplayStatus(QString());
        UpdateButtons();
        m_StartupFrame1->setEnabled(true);
    };
    try {
        // 2. - 3.
        const QString proposal = QDir(p.DocPath).filePath(NewDatabaseProposal(p.DocPath));
        QString file = AskSaveFileName(QStringLiteral("Create a new database"), proposal, true);
        if (file.isEmpty()) {
            cancelEnding();
            return;
        }
        // Done before the test for an existing file, so that "Acme" is checked as "Acme.ozra", the
        // name that would really be written.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".ozra");
        file = QFileInfo(file).absoluteFilePath();
        // 4.
        if (QFileInfo::exists(file)) {
            // An overwrite confirmed in the dialog is still refused here. The copy in step 6
            // replaces its target, so this test is what protects an existing company file.
            MessageService().MessageBox(QStringLiteral("Cannot overwrite an existing Tesvarin database file. Please "
                                                       "enter a different file name."),
                                        kAppTitle, MB_OK);
            cancelEnding();
            return;
        }
        // 5.
        Close1Click();
        // Set again because closing the old file lies in between.
        AppState = asCreating;
        DisplayStatus(QStringLiteral("Creating new company database, please wait"));
        // 6.
        QString why;
        // The old file was closed in step 5 and is not opened again if the copy fails; the window
        // is then left without a company.
        if (CopyFileReplacing(p.MasterDBPath, file, &why) != copyOK) {
            ShowAppMessage(QStringLiteral("Error finding master file: ") + why, MB_ICONINFORMATION, true);
            cancelEnding();
            return;
        }
        // 7.
        if (d.OpenCompanyDB(file, true, true)) {
            p.DBPath = file;
            BuildCaption();
            EnableMenus(true);
        }
        DisplayStatus(QString());
        // 8.
        if (d.absCompanyDB.IsOpen()) {
            // Read while the data module has the file open. The key is offered below so that the
            // user is not asked for it when the window opens the same file again.
            const QString key = d.absCompanyDB.IsEncrypted() ? d.CompanyDBPassword() : QString();
            // CompanySetup1Click reads this flag to tell its dialog that the company is new, and
            // clears it. The resets further down cover the ways on which setup does not run.
            m_bCreatedNewDatabase = true;
            d.DisableCons(false);
            for (const char* name : {"Close1", "Save1", "SaveAs1"})
                SetCommandEnabled(QString::fromLatin1(name), true);
            {
                // The inner block ends the object right after the open, so the usual password
                // question is back before the setup dialog appears.
                TKnownPassword known(d, key);
                OpenDatabase(file, true);
            }
            m_vOpenDatabasePath = file;
            SetActivePageIndex(1);
            if (d.absCompanyDB.IsOpen())
                CompanySetup1Click();
            m_bCreatedNewDatabase = false;
            d.absTblAssets.Tag = 1;
            try {
                if (d.ConsDisabled())
                    d.EnableCons(false);
            } catch (...) {
                d.absTblAssets.Tag = 0;
                throw;
            }
            d.absTblAssets.Tag = 0;
            CallEnableBookEditors();
        }
        // 9.
        AppState = asReady;
        DeleteLoneEmptyAsset();
        UpdateButtons();
        DisplayStatus(QString());
        // 10.
        if (m_assetGrid && d.absCompanyDB.IsOpen()) {
            QComboBox* view = m_assetGrid->cbView();
            // The saved view is used only if the list still has it: with 3 views, index 4 is
            // ignored and the current view stays. Setting the index by code does not make Qt send
            // its activated signal, so the selection handler is called by hand.
            if (p.SelectedView >= 0 && view->count() > p.SelectedView && view->currentIndex() != p.SelectedView) {
                view->setCurrentIndex(p.SelectedView);
                m_LastViewIdx = p.SelectedView;
                m_assetGrid->cbViewSelEndOk();
            }
        }
    } catch (const std::exception& e) {
        // Handled here and not left to RunCommand, because state and startup frame must still be
        // restored by the lines after the catch.
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.New1Click Create New DB - 18 Error: ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        AppState = asReady;
        DisplayStatus(QString());
    }
    // 11.
    m_bCreatedNewDatabase = false;
    m_StartupFrame1->setEnabled(true);
    AppState = asReady;
    TraceLog(QStringLiteral("TNewMain.New1Click Create New DB - END"));
}

// ---- copies of the open file

QString TNewMain::GetAutoDBBackupName() const
{
    const TAppProps* p = AppProps();
    // The leading :: picks the free function; without it the member's own name would hide it. An
    // absent AppProps gives an empty path.
    return ::GetAutoDBBackupName(p ? p->DBPath : QString());
}

// Copies one company file to another name and settles which one the window shows. With AOpenDB
// false the current file is closed after the copy. With it true, AOpenOldDatabase chooses between
// the old file and the copy; Save As passes false and so moves to the copy. The result speaks of
// the copying alone; whether the reopening worked is seen from absCompanyDB.IsOpen().
bool TNewMain::SaveDatabase(const QString& AOldDatabaseName, const QString& ANewDatabaseName, bool AOpenOldDatabase,
                            bool AOpenDB)
{
    // 1. The same file however spelled: nothing to do.
    if (IsSameFile(AOldDatabaseName, ANewDatabaseName)) {
        TraceLog(QStringLiteral("TNewMain.SaveDatabase EXIT"));
        return true;
    }
    TZelqData& d = *ZelqData();
    // 2. - 3. The open file is copied through the engine's online backup, so it stays open
    // and consistent; a file that is not the open one is copied whole.
    DisplayStatus(QStringLiteral("Copying current company database, please wait"));
    bool result = true;
    // Worked out before anything is closed, because afterwards the data module no longer tells
    // which file was open. It chooses the way of copying here and decides in step 4 whether a
    // reopen is needed at all.
    const bool fromOpenFile = d.absCompanyDB.IsOpen() && IsSameFile(AOldDatabaseName, d.absCompanyDB.FileName());
    // Also fetched ahead of Close1Click, for the reopening in step 4.
    const QString key = d.absCompanyDB.IsEncrypted() ? d.CompanyDBPassword() : QString();
    try {
        if (fromOpenFile) {
            // Replace is allowed here because SaveAs has its dialog ask before an existing name is
            // accepted. SaveBackup, which asks nobody, uses the counted form instead.
            CopyOpenDatabaseVerified(ANewDatabaseName, TCopyTarget::Replace);
        } else {
            QString why;
            if (CopyFileReplacing(AOldDatabaseName, ANewDatabaseName, &why) != copyOK)
                throw EAppError(why);
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.SaveDatabase ERROR : ") + text);
        DisplayStatus(QString());
        ShowAppMessage(text, MB_ICONINFORMATION, true);
        // Keeps step 4 from running, so after a failed copy the window stays on the file it had.
        result = false;
    }
    // 4.
    if (result && AOpenDB) {
        const QString target = AOpenOldDatabase ? AOldDatabaseName : ANewDatabaseName;
        // The old file reopened is the one still open: the window keeps its place.
        if (!(fromOpenFile && AOpenOldDatabase)) {
            Close1Click();
            // The key of the file open until now is offered for the target. If the target has
            // another key, the user is asked as usual.
            TKnownPassword known(d, key);
            OpenDatabase(target, false);
            m_vOpenDatabasePath = d.absCompanyDB.IsOpen() ? target : QString();
            if (d.absCompanyDB.IsOpen() && !d.absTblAssets.Active())
                d.absTblAssets.Open();
        }
    } else if (result && !AOpenDB) {
        Close1Click();
    }
    // 5.
    DisplayStatus(QString());
    return result;
}

bool TNewMain::SaveBackup()
{
    // Copies the open file under an automatic name and leaves the window on the original. The name
    // kept in m_LastBackupName is the one the copy returned, since the proposal may have been
    // taken already. False means that no file was open or that the copy failed.
    TraceLog(QStringLiteral("TNewMain.SaveBackup BEGIN"));
    for (const char* name : {"Save1", "SaveAs1", "Close1"})
        SetCommandEnabled(QString::fromLatin1(name), true);
    try {
        TZelqData& d = *ZelqData();
        if (!d.absCompanyDB.IsOpen())
            return false;
        DisplayStatus(QStringLiteral("Copying current company database, please wait"));
        // A backup never takes a name that exists.
        m_LastBackupName = CopyOpenDatabaseVerified(GetAutoDBBackupName(), TCopyTarget::NewNameCounted);
        DisplayStatus(QString());
        TraceLog(QStringLiteral("TNewMain.SaveBackup END"));
        return true;
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.SaveBackup ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        DisplayStatus(QString());
        return false;
    }
}

// The automatic backup comes first, so it is made from the current file before the window moves to
// the new one. Cancelling the dialog is not a failure: with AMakeMainBackup alone the method then
// returns true.
bool TNewMain::SaveAs(bool AMakeMainBackup, bool AMakeAutoBackup)
{
    for (const char* name : {"Save1", "SaveAs1", "Close1"})
        SetCommandEnabled(QString::fromLatin1(name), true);
    bool result = true;
    try {
        TAppProps& p = *AppProps();
        if (AMakeAutoBackup)
            result = SaveBackup();
        if (AMakeMainBackup) {
            QString file = AskSaveFileName(QStringLiteral("Save current database as..."), QString(), true);
            if (!file.isEmpty()) {
                if (QFileInfo(file).suffix().isEmpty())
                    file += QStringLiteral(".ozra");
                // An absolute path keeps the stored name valid whatever the current directory is
                // later. The last two arguments make the window continue in the new file.
                result = SaveDatabase(p.DBPath, QFileInfo(file).absoluteFilePath(), false, true);
            }
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.SaveAs ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        DisplayStatus(QString());
        result = false;
    }
    return result;
}

void TNewMain::SaveAs1Click()
{
    SaveAs(true, false);
}

void TNewMain::CopyDatabase1Click()
{
    TraceLog(QStringLiteral("TNewMain.CopyDatabase1Click BEGIN"));
    if (!ZelqData()->absCompanyDB.IsOpen())
        return;
    ShowCopyDatabase(this);
    TraceLog(QStringLiteral("TNewMain.CopyDatabase1Click END"));
}

void TNewMain::CompactDatabase1Click()
{
    // Compacting replaces the file on disk, so the window closes it and opens it again afterwards
    // through the same road as any other file. This happens after a failure too, so that the user
    // is not left without a company.
    TraceLog(QStringLiteral("TNewMain.CompactDatabase1Click BEGIN"));
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return;
    const QString file = d.absCompanyDB.FileName();
    if (ShowAppMessage(QStringLiteral("Compacting ") + QFileInfo(file).fileName() +
                           QStringLiteral(" may take a while depending on the file size.\rWould you like to compact now?"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Key and size have to be taken now: after the close the key's need can no longer be read from
    // the database, and after compacting the old size is gone.
    const QString key = d.absCompanyDB.IsEncrypted() ? d.CompanyDBPassword() : QString();
    const qint64 sizeBefore = QFileInfo(file).size();
    // The grid lets go of the file while it is replaced; a failure reaches the caller's
    // error display after the file is open again.
    std::exception_ptr failure;
    m_assetGrid->Unbind();
    try {
        d.CompactDB();
    } catch (...) {
        failure = std::current_exception();
    }
    // The data module's own record of the path is preferred; the name read at the start serves
    // when that is empty.
    const QString path = d.LastDatabaseName.isEmpty() ? file : d.LastDatabaseName;
    Close1Click();
    {
        TKnownPassword known(d, key);
        OpenDatabase(path, false);
    }
    m_vOpenDatabasePath = d.absCompanyDB.IsOpen() ? path : QString();
    TraceLog(QStringLiteral("TNewMain.CompactDatabase1Click END"));
    // Rethrown only when the file is open again and its path recorded. RunCommand then shows the
    // error, and the success message below is not reached.
    if (failure)
        std::rethrow_exception(failure);
    // The user is told what the command did.
    if (d.absCompanyDB.IsOpen()) {
        // Rounds up to whole kilobytes: 2048 bytes give 3071 / 1024 = 2 KB, 2049 give 3072 / 1024
        // = 3 KB, and a single byte still shows as 1 KB.
        auto kb = [](qint64 bytes) { return QLocale(QLocale::English).toString((bytes + 1023) / 1024) + QStringLiteral(" KB"); };
        ShowAppMessage(QFileInfo(path).fileName() + QStringLiteral(" was compacted: ") + kb(sizeBefore) +
                           QStringLiteral(" before, ") + kb(QFileInfo(path).size()) + QStringLiteral(" now."),
                       MB_ICONINFORMATION);
    }
}

void TNewMain::SetPassword1Click()
{
    TraceLog(QStringLiteral("TNewMain.SetPassword1Click BEGIN"));
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return;
    if (ShowChangePassword(this) != QDialog::Accepted)
        return;
    // Every table is opened again under the file's key as it now is; the version checker
    // records the close under that key too.
    const QString key = d.CompanyDBPassword();
    // Has to come before Close1Click, or the checker would try to record the close with the former
    // key.
    if (m_CheckUpdateDB)
        m_CheckUpdateDB->SetDataBasePassword(key.toStdString());
    const QString path = d.LastDatabaseName.isEmpty() ? d.absCompanyDB.FileName() : d.LastDatabaseName;
    Close1Click();
    {
        // If the password was removed the key is empty, and the object then leaves the normal
        // handler alone.
        TKnownPassword known(d, key);
        OpenDatabase(path, false);
    }
    m_vOpenDatabasePath = d.absCompanyDB.IsOpen() ? path : QString();
    TraceLog(QStringLiteral("TNewMain.SetPassword1Click END"));
}

// ---- calculation

void TNewMain::ShortYear1Click()
{
    // The dialog's failure is held back while the grid and the asset pages are put right, and
    // thrown again at the end. Thrown directly, it would leave the grid's dataset cut off from its
    // controls.
    TraceLog(QStringLiteral("TNewMain.ShortYear1Click BEGIN"));
    BeginGridRefresh();
    std::exception_ptr failure;
    try {
        ShowCalcShortYear(this);
    } catch (...) {
        failure = std::current_exception();
    }
    RefreshAfterModalCommand();
    SynchronizationAssetsByID();
    TraceLog(QStringLiteral("TNewMain.ShortYear1Click END"));
    if (failure)
        std::rethrow_exception(failure);
}

// True means that reports may run. Never calculated and declined gives false. Calculated with
// RECALC clear gives true without a question. Calculated with RECALC set and declined gives true,
// and the reports show the older figures. After a calculation the answer is whether RECALC is now
// clear, so one that was cancelled halfway does not pass.
bool TNewMain::CheckForReCalc()
{
    TZelqData& d = *ZelqData();
    tdb::Table& client = d.absTblClient;
    // 1.
    if (!client.Active())
        client.Open();
    // Ends an edit left open on the client record before its fields are judged. Changed values are
    // posted so that the calculation can see them; an edit without changes is cancelled and writes
    // nothing.
    if (client.State() == tdb::DataSetState::Edit || client.State() == tdb::DataSetState::Insert) {
        if (client.Modified())
            client.Post();
        else
            client.Cancel();
    }
    const QDate calculated = client.FieldByName(QStringLiteral("CALCYR1")).AsDate();
    // An unset CALCYR1 is what marks a company as never calculated; RECALC is not consulted in
    // that case.
    const bool never = !tdb::IsDateSet(calculated);
    if (!never) {
        // 2.
        if (!client.FieldByName(QStringLiteral("RECALC")).AsBoolean())
            return true;
        if (ShowAppMessage(QStringLiteral("Your data has changed since last calculation.\rWould you like to "
                                          "Recalculate now?"),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return true;
    } else {
        // 3.
        if (ShowAppMessage(QStringLiteral("You must Calculate at least once before running reports!\rWould you like "
                                          "to Calculate now?"),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // 4. Reports run only on figures the calculation brought up to date. The calculation
    // walks every asset: the grid comes back to the one selected.
    if (Dialogs().CalcFullYears) {
        // A bracket is opened only if none is open. A second begin would overwrite the asset the
        // outer one remembered, and its end would turn the controls on while the outer work is
        // still running.
        const bool bracket = !m_gridBracketOpen;
        if (bracket)
            BeginGridRefresh();
        try {
            Dialogs().CalcFullYears();
        } catch (...) {
            if (bracket) {
                RefreshAfterModalCommand();
                SynchronizationAssetsByID();
            }
            throw;
        }
        if (bracket) {
            RefreshAfterModalCommand();
            SynchronizationAssetsByID();
        }
    }
    // The calculation may leave this table closed or in an edit. It is opened, posted and
    // refreshed so that the answer rests on the stored RECALC and not on the value read before.
    if (!client.Active())
        client.Open();
    if (client.State() == tdb::DataSetState::Edit || client.State() == tdb::DataSetState::Insert)
        client.Post();
    client.Refresh();
    return !client.FieldByName(QStringLiteral("RECALC")).AsBoolean();
}

// True if the view has at least one column whose figures come from the calculation. The field list
// is put into the SQL text because one parameter cannot stand for a list, so GetCalculatedFields
// must deliver names already quoted for SQL. A file without the column table has no such view.
bool TNewMain::HasCalculatedColumns(const QString& viewID)
{
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen() || !d.absCompanyDB.TableExists(QStringLiteral("GridColViewData")))
        return false;
    // The calculated columns are the data module's fixed list; the view is a parameter.
    const QVariant n = d.absCompanyDB.ScalarValue(
        QStringLiteral("select count(*) from GridColViewData where ViewID = :view and FieldName in (") +
            d.GetCalculatedFields() + QStringLiteral(")"),
        {{QStringLiteral("view"), viewID}});
    return n.toLongLong() > 0;
}

// ---- reports

void TNewMain::ReportClick(int tag, const QString& caption)
{
    // The figures are checked before the button changes, so a declined first calculation leaves
    // the last report's caption in place.
    TraceLog(QStringLiteral("TNewMain.Report11Click BEGIN"));
    // 1.
    if (!CheckForReCalc())
        return;
    // 2.
    m_mtbReports->setText(caption);
    // Painted at once, because an ordinary update would wait for the event loop while the report
    // is being prepared.
    m_mtbReports->repaint();
    RunReport(tag, caption);
    TraceLog(QStringLiteral("TNewMain.Report11Click END"));
}

// The shared road of the menus and the report button. It does not check the figures itself: both
// callers run CheckForReCalc first.
void TNewMain::RunReport(int tag, const QString& caption)
{
    TZelqData& d = *ZelqData();
    // 3.
    const bool gridModified = m_fGridModified;
    BeginGridRefresh();
    std::exception_ptr failure;
    try {
        d.DisableCons(false);
        TBusyCursor busy;
        // 4. - 5. The options dialog is the run's one instance while it is shown.
        d.LastReport = tag;
        // Stored before the dialog opens, so the button repeats this report even if the dialog is
        // cancelled or fails.
        d.LastReportName = caption;
        ShowReportSetup(tag, caption);
    } catch (...) {
        failure = std::current_exception();
    }
    // 6.
    RefreshAfterModalCommand();
    // The refresh may touch this flag. The value from before the run is put back, so that running
    // a report does not by itself alter it.
    m_fGridModified = gridModified;
    SynchronizationAssetsByID();
    if (failure)
        std::rethrow_exception(failure);
}

void TNewMain::mtbReportsClick()
{
    TZelqData& d = *ZelqData();
    // 1. No report has run yet. (Report -1, the acquisitions journal entry, is repeated.)
    if (d.LastReportName.isEmpty())
        return;
    // 2.
    if (!CheckForReCalc())
        return;
    // 4. The name the menus give the report's number.
    QString name;
    // Separators are passed over because their empty data converts to 0 and would match a report
    // numbered 0.
    for (QAction* a : m_pmReports->actions())
        if (!a->isSeparator() && a->data().toInt() == d.LastReport) {
            name = a->text();
            break;
        }
    if (name.isEmpty() || !ReportIsBuilt(d.LastReport))
        return;
    // 3. The page control leaves its page-change handling alone meanwhile.
    m_pcMain->setProperty("tag", 1);
    // Takes the mark off again even when RunReport rethrows a failure; otherwise page changes
    // would stay unhandled.
    struct Untag
    {
        QTabWidget* pc;
        ~Untag() { pc->setProperty("tag", 0); }
    } untag{m_pcMain};
    // 5.
    RunReport(d.LastReport, name);
}

// ---- totals

void TNewMain::MDisplayTotalsClick()
{
    // Re-sums the company and then shows the totals window. Bracket, disabled window and changed
    // state are all undone before the result is shown or the failure is thrown.
    TraceLog(QStringLiteral("TNewMain.MDisplayTotalsClick BEGIN"));
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return;
    // Whatever happens the window ends ready: the asset handlers act only in state 3.
    TStateOnExit ready{asReady};
    // 1.
    DisplayStatus(QStringLiteral("Calculating totals..."));
    BeginGridRefresh();
    std::exception_ptr failure;
    {
        // 2.
        TCollectWarnings collect;
        // No command can be started from the window while the totals walk the assets. Because the
        // window is enabled by hand after this block, the failure is caught and kept and must not
        // leave the block as an exception.
        setEnabled(false);
        // Any state other than ready keeps the asset handlers idle while records pass by.
        AppState = asSavingAsset;
        // 3.
        try {
            d.RecalcTotals();
        } catch (...) {
            failure = std::current_exception();
        }
        // 4.
    }
    setEnabled(true);
    EndGridRefresh();
    // After a failure no warnings are saved and the totals window does not open; RunCommand shows
    // the error.
    if (failure) {
        AppState = asReady;
        DisplayStatus(QString());
        std::rethrow_exception(failure);
    }
    // 5.
    SaveCalcWarnings(d.LastDatabaseName);
    // 6.
    AppState = asReady;
    DisplayStatus(QString());
    // 7. The totals walked every asset: the asset pages show the selected one again first.
    SynchronizationAssetsByID();
    ShowDisplayTotals(this);
    // 8.
    CallEnableBookEditors();
    SynchronizationAssetsByID();
    MessageService().SetCursor(TCursorShape::crDefault);
    TraceLog(QStringLiteral("TNewMain.MDisplayTotalsClick END"));
}

void TNewMain::ReSumTotals1Click()
{
    // Runs the same RecalcTotals as MDisplayTotalsClick, but ends with a short message instead of
    // the totals window.
    TraceLog(QStringLiteral("TNewMain.ReSumTotals1Click BEGIN"));
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return;
    std::exception_ptr failure;
    {
        TCollectWarnings collect;
        // Stays disabled only up to the line after the block, which is reached in every case
        // because the failure is held and not thrown there.
        setEnabled(false);
        try {
            d.RecalcTotals();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    setEnabled(true);
    if (failure)
        std::rethrow_exception(failure);
    SaveCalcWarnings(d.LastDatabaseName);
    // Counted in the database itself, so a filter in the grid does not change the number. The
    // wording is singular for 1 only: 0 gives "0 assets."
    const qlonglong assets = d.absCompanyDB.ScalarValue(QStringLiteral("select count(*) from tblAssets")).toLongLong();
    ShowAppMessage(QStringLiteral("The company's totals were re-summed over ") + QString::number(assets) +
                       (assets == 1 ? QStringLiteral(" asset.") : QStringLiteral(" assets.")),
                   MB_ICONINFORMATION);
    TraceLog(QStringLiteral("TNewMain.ReSumTotals1Click END"));
}

// ---- setup

void TNewMain::CompanySetup1Click()
{
    TraceLog(QStringLiteral("TNewMain.CompanySetup1Click BEGIN"));
    // The flag is taken and cleared before the dialog opens, so it counts once: a later setup of
    // the same company is not treated as new, even if this one throws.
    const bool newCompany = m_bCreatedNewDatabase;
    m_bCreatedNewDatabase = false;
    ShowCompanySetup(this, newCompany);
    CallEnableBookEditors();
    TraceLog(QStringLiteral("TNewMain.CompanySetup1Click END"));
}

void TNewMain::PickListSetup1Click()
{
    TraceLog(QStringLiteral("TNewMain.PickListSetup1Click BEGIN"));
    {
        // The block destroys the dialog before the tables and lists are read again. Its result is
        // not looked at, so the lists are reloaded after a cancel as well.
        TfrmPickEdit dialog(this);
        dialog.exec();
    }
    TZelqData& d = *ZelqData();
    if (d.absTblAssets.Active())
        d.absTblAssets.Refresh();
    d.LoadRzDBCombos();
    CallEnableBookEditors();
    TraceLog(QStringLiteral("TNewMain.PickListSetup1Click END"));
}

void TNewMain::PreparerInfo1Click()
{
    TraceLog(QStringLiteral("TNewMain.PreparerInfo1Click BEGIN"));
    ShowPreparer(this);
    TraceLog(QStringLiteral("TNewMain.PreparerInfo1Click END"));
}

// ---- help

void TNewMain::About1Click()
{
    QString version;
    // The version is read by a checker of its own, which needs path and key before it can look
    // into the file. With no file open the text stays empty.
    if (!OpenDatabasePath().isEmpty()) {
        TUpdateDatabase checker;
        checker.SetDataBasePath(OpenDatabasePath().toStdString());
        checker.SetDataBasePassword(ZelqData()->CompanyDBPassword().toStdString());
        version = QStringLiteral("Open DB version ") + QString::number(checker.GetVersionDatabase());
    }
    ShowAbout(this, version);
}

void TNewMain::QuorvaneontheWeb1Click()
{
    ShellOpenFile(MakerWebAddress());
}

// ---- tools

void TNewMain::SynchronizeNotes1Click()
{
    TZelqData& d = *ZelqData();
    if (!d.absCompanyDB.IsOpen())
        return;
    if (ShowMessageDlg(QStringLiteral("This function synchronizes detailed asset notes in the Notes tab with the short "
                                      "notes displayed in the Asset Listing grid views.\r\rOnly run this if the short "
                                      "notes are not being displayed in the Asset Listing grid views.\r\rThe process "
                                      "can take a few minutes to complete. Proceed?"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    CopyAllNotesToAssets(QString());
    // The notes were copied past this dataset, so the grid would go on showing the former short
    // notes without a refresh.
    if (d.qAssetsRO.Active())
        d.qAssetsRO.Refresh();
    if (m_assetGrid)
        m_assetGrid->cxGrid()->ExpandAll();
}

// Hands over to the free function of the same name. The leading :: is needed, because the plain
// name would find this member, which takes no argument.
void TNewMain::StartProjection1Click()
{
    ::StartProjection1Click(this);
}

void TNewMain::SetProjectionDBStyle(bool IsShow)
{
    // 1. - 4.
    SetCommandEnabled(QStringLiteral("StartProjection1"), false);
    if (QAction* marker = Command(QStringLiteral("ProjectionDBMenuItem")))
        marker->setVisible(IsShow);
    TZelqData* d = ZelqData();
    if (d && d->absCompanyDB.IsOpen())
        SetCommandEnabled(QStringLiteral("StartProjection1"), !IsShow);
}
