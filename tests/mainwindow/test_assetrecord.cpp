// The asset record in the real window on copies of the sample company: a new asset
// entered and saved, the first asset of an empty company, refused saves, copies,
// deletes, the lock and Unlock, another user holding the asset, navigation, the
// Multi-Book page switch, the classification editors and File, Delete.
#include "app/uAppProps.h"
#include "platform/shell/uFolders.h"
#include "support/ModalDialogs.h"
#include "app/uConstants.h"
#include "mainwindow/asset/uAssetControlPage.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uHowManyAssetCopies.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridModel.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "tools/uQuickAdd.h"
#include "support/ForkedChild.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const char* const kBooks[6] = {"Tax", "Amt", "Fin", "Ace", "State", "Other"};
// Column suffixes of the six books as the tables spell them: fillBooks joins them to a stem, so
// the State book's cost is COST_ST and its kept flag is OPT_BK_ST.
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Names the sample company in the built data folder. The fixture copies this file and opens the
// copy, so what a test changes stays out of the built data.
QString shippedSample()
{
    return QDir(BuiltDataFolder()).filePath("Sample Data.ozra");
}


// Gives each test its own writable copy of the sample and a real window over it. A test first
// shapes the file with prepare(), then calls start(), acts through widgets or the open table, and
// checks the outcome twice: in the table behind the window through assets() and field(), and in
// the file through stored().
class AssetRecord : public ::testing::Test
{
protected:
    // The application state, the properties and the message routine are process-wide, so they are
    // set up afresh here before a window can be made; a value left by an earlier test would
    // otherwise carry over.
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = home.file("Record.ozra");
        ASSERT_TRUE(QFile::copy(shippedSample(), path));
        // QFile::copy takes over the source's permissions, so a read-only sample would give a
        // read-only copy and the first write to it would fail.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override
    {
        // A test that failed before start() has no window, hence the check. The window is closed
        // and destroyed before the data it shows is released, and the properties go after both.
        if (w) {
            w->close();
            w.reset();
        }
        data.reset();
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Runs statements over a connection of its own that closes when the function returns. The
    // tests call it before start(), so the window opens a file that already holds the changes.
    void prepare(const QStringList& statements)
    {
        tdb::Database db;
        db.Open(path);
        for (const QString& s : statements)
            db.Execute(s);
    }
    // Reads one value through a second, short-lived connection. It therefore sees what has reached
    // the file and not an edit still pending in the window's table, which is what lets a test tell
    // a saved change from a typed one.
    QVariant stored(const QString& sql, const tdb::Params& params = {})
    {
        tdb::Database db;
        db.Open(path);
        return db.ScalarValue(sql, params);
    }
    // The window over the company, the per-book editors in their page.
    void start()
    {
        // The data object has to exist before the window is made and opens the company on it.
        data = std::make_unique<TZelqData>();
        w = std::make_unique<TNewMain>();
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        // Keyboard focus belongs to the active window, and many tests depend on an editor gaining
        // and losing focus, so start() waits for activation before going on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->SetStartupOpenNameFile(path);
        w->Command("Open1")->trigger();
        // The main panel in front is the sign that the company opened; otherwise the messages
        // shown on the way are printed. An ASSERT in a helper leaves the helper alone, so the
        // calling test would still run on.
        ASSERT_EQ(w->FrontLayer(), w->MainPanel()) << messages.Texts().join("\n").toStdString();
        // Messages from opening the company are dropped, so that first(), last() and isEmpty() in
        // a test speak of that test's own steps.
        messages.Clear();
    }
    TGeneralPage& general() { return *w->GeneralPage(); }
    tdb::Table& assets() { return data->absTblAssets; }
    // Reads the current record of the window's table, pending changes included, in contrast to
    // stored().
    QString field(const QString& name) { return assets().FieldByName(name).AsString(); }
    QToolButton* button(const char* name) { return w->pnlNav()->findChild<QToolButton*>(name); }
    // Finds a widget anywhere in the window by object name. The result is null when the name is
    // missing or the widget is not a T, so a wrong type argument shows up as a null pointer and
    // not as a failed check.
    template <class T = QWidget>
    T* editor(const char* name) { return w->findChild<T*>(name); }
    // A click on a tab, as the user switches pages.
    void show(int page) { w->pcMain()->setCurrentIndex(page); }
    // The kept books' own values, as the per-book page takes them.
    void fillBooks(double cost)
    {
        for (int b = 0; b < 6; ++b) {
            const QString x = kSfx[b];
            // A book the company does not keep is left empty, so a test sees the same per-book
            // values whichever books the sample has switched on.
            if (!data->absTblClient.FieldByName("OPT_BK_" + x).AsBoolean())
                continue;
            assets().FieldByName("COST_" + x).SetAsFloat(cost);
            assets().FieldByName("METHOD_" + x).SetAsString("200DB");
            assets().FieldByName("LIFE_" + x).SetAsFloat(5);
            assets().FieldByName("CONVID_" + x).SetAsString("HY");
            // With 100 percent business use the whole cost counts, so a cost of 1000 is expected
            // to come back as a basis of 1000 once the asset is saved.
            assets().FieldByName("BUS_" + x).SetAsFloat(100);
        }
    }
    // Saves a picture of the window in the test output folder. The check is that the file could be
    // written; the picture itself is not compared with anything.
    void shot(const QString& name) { EXPECT_TRUE(w->grab().save(QDir(TestHome::outputDir()).filePath(name))); }

    TestHome home;
    ScriptedMessages messages;
    QString path;
    // Declared before the window, so that even without TearDown the members are destroyed in the
    // right order: the window first, then the data, and the folder with the file last.
    std::unique_ptr<TZelqData> data;
    std::unique_ptr<TNewMain> w;
};

} // namespace

TEST_F(AssetRecord, AnEmptyCompanyStartsAnAssetOnTheGeneralPageThatIsSavedWithItsFiscalYear)
{
    // A fiscal year ending 30 June: a service date of 30 June 2020 lies in fiscal year 2019.
    prepare({"delete from tblAssets", "update tblClient set FYR_START = '2019-07-01', FYR_END = '2020-06-30'"});
    start();
    ASSERT_EQ(assets().RecordCount(), 0);
    // The tab indexes used throughout are 1 for the listing, 2 for the General page, 3 for the
    // Multi-Book page and 4 for the asset control page. With no asset in the table, going to page
    // 2 is enough to begin an insert.
    show(2);
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(w->pcMain()->currentIndex(), 2);
    EXPECT_EQ(AppState, asReady);
    EXPECT_TRUE(button("btnSave")->isEnabled());
    EXPECT_FALSE(button("btnAdd")->isEnabled());
    // The window proposes an ID for the new asset. It is kept here because the test never types
    // one and needs it as the key to find the saved row.
    const QString id = general().dbedtAssetID->text();
    EXPECT_FALSE(id.isEmpty());

    general().dbedtDescription->setFocus();
    QTest::keyClicks(general().dbedtDescription, "Drill press");
    general().btnEditTaxClass->setFocus();
    QTest::keyClicks(general().btnEditTaxClass, "05m");
    // Moving the focus away makes the class editor take its text, which turns the typed 05m into
    // 05M. The vendor editor is just a place for the focus to go.
    general().VendorEdit->setFocus();
    EXPECT_EQ(general().btnEditTaxClass->text(), "05M");
    assets().FieldByName("SERV_DATE").SetAsDate(QDate(2020, 6, 30));
    // Without cost, method, life and convention in the kept books the save checks would object,
    // and the record would stay in Insert.
    fillBooks(1000);
    shot("assetrecord-new.png");
    button("btnSave")->click();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(AppState, asReady);
    EXPECT_FALSE(button("btnSave")->isEnabled());
    const tdb::Params key{{"id", id}};
    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = :id", key).toString(), "Drill press");
    EXPECT_EQ(stored("select TAX_CLASS from tblAssets where ASSET_ID = :id", key).toString(), "05M");
    // The year is named after its start: 30 June 2020 is the last day of the year that began on 1
    // July 2019, so 2019 is stored. Taking the calendar year of the service date would give 2020.
    EXPECT_EQ(stored("select FISCALYR from tblAssets where ASSET_ID = :id", key).toInt(), 2019);
    EXPECT_EQ(stored("select BASIS_TAX from tblAssets where ASSET_ID = :id", key).toDouble(), 1000);
}

TEST_F(AssetRecord, ComingBackToTheListingWithTheFirstAssetUntouchedDropsIt)
{
    // RECALC is put to 0 so that the 1 read at the end must have been written during this run and
    // cannot be a value the sample came with.
    prepare({"delete from tblAssets", "update tblClient set RECALC = 0"});
    start();
    show(4);
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(w->pcMain()->currentIndex(), 2);   // the add road shows the General page
    // Leaving for the listing cancels the untouched insert without a question, which is why the
    // messages are expected to be empty below and the table to hold no row.
    show(1);
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), 0);
    EXPECT_EQ(stored("select RECALC from tblClient").toInt(), 1);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(AssetRecord, ASaveTheChecksRefuseKeepsTheEditAndTheFile)
{
    start();
    show(2);
    const QString id = field("ASSET_ID");
    // The stored date is read before the edit, so the refused save can be shown to have left the
    // file as it was.
    const QString before = stored("select Acquired from tblAssets where ASSET_ID = :id", {{"id", id}}).toString();
    assets().Edit();
    // Ten days after the service date breaks the rule that an asset is acquired no later than it
    // is placed in service.
    assets().FieldByName("Acquired").SetAsDate(assets().FieldByName("SERV_DATE").AsDate().addDays(10));
    button("btnSave")->click();
    ASSERT_FALSE(messages.Texts().isEmpty());
    // The text is compared by its end, which leaves room for whatever the message puts in front of
    // the sentence.
    EXPECT_TRUE(messages.Texts().last().endsWith("Date Acquired is after the Service Date.  Please correct."))
        << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(stored("select Acquired from tblAssets where ASSET_ID = :id", {{"id", id}}).toString(), before);
    // An empty tax class is refused with its own message while the Tax book is kept.
    assets().FieldByName("Acquired").Clear();
    general().btnEditTaxClass->setFocus();
    general().btnEditTaxClass->clear();
    // clear() changes the text from code. The typed space and its removal pass through the
    // keyboard as a user's edit would, and leave the editor empty again.
    QTest::keyClick(general().btnEditTaxClass, Qt::Key_Space);
    QTest::keyClick(general().btnEditTaxClass, Qt::Key_Backspace);
    general().VendorEdit->setFocus();
    // Cleared after the focus has moved on, so what is found below comes from the save and not
    // from leaving the class editor.
    messages.Clear();
    button("btnSave")->click();
    // The class is demanded for the Tax book, so there is something to check only when the company
    // keeps that book. Either of two wordings is accepted.
    if (data->BookFlags.Tax) {
        ASSERT_FALSE(messages.Texts().isEmpty());
        EXPECT_TRUE(messages.Texts().join("\n").contains("Please enter a Tax Class") ||
                    messages.Texts().join("\n").contains("The Tax Class you entered is empty."))
            << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
    }
    // Drops the refused edit so the window can close in TearDown without a pending change.
    button("btnCancel")->click();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
}

TEST_F(AssetRecord, ThreeCopiesTakeFreshIDsTheNotesAndLinksAndNoneOfTheComputedValues)
{
    // The first asset gets values a copy must not inherit, from CIP to the sale price, and a note
    // and a link that it must. The basis of 900 is far below the cost, so a basis copied by
    // mistake would be easy to tell from a computed one.
    prepare({"update tblAssets set CIP = 7, PRIOR_TAX = 1200, ACCUM_TAX = 3400, BASIS_TAX = 900, "
             "DISP_DATE = '2024-01-31', SALE_PRICE = 50 where ASSET_ID = '00001'",
             "insert into tblNotes (ASSET_ID, TITLE, NOTES) values ('00001', 'Roof', 'Replaced 2019')",
             "insert into tblLinks (ASSET_ID, Links) values ('00001', '/docs/deed.pdf')"});
    start();
    const int before = stored("select count(*) from tblAssets").toInt();
    show(2);
    ASSERT_EQ(field("ASSET_ID"), "00001");
    // The copy dialog is modal: the button click does not return until it closes. The handler that
    // fills it in must therefore be registered before the click.
    OnModal([](QWidget& dialog) {
        auto* d = qobject_cast<TfmHowManyAssetCopies*>(&dialog);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Copy Asset");
        d->edtspnHowManyCopies->setValue(3);
        d->btnCopyNow->click();
    });
    button("btnCopy")->click();
    // The copies are then verified; what the checks find about the copied values is told after.
    EXPECT_TRUE(messages.Texts().contains("3 copies of asset 00001 made.")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before + 3);
    tdb::Database db;
    db.Open(path);
    // Finds the copies without knowing their IDs: the first :n rows in rowid order are the ones
    // there before, and whatever is not among them is new. This relies on new rows getting higher
    // rowids than the old ones.
    const auto copies = db.Rows("select ASSET_ID, DESCRIPT, CIP, PRIOR_TAX, ACCUM_TAX, BASIS_TAX, DISP_DATE, SALE_PRICE, "
                                "COST_TAX from tblAssets where ASSET_ID not in (select ASSET_ID from tblAssets "
                                "order by rowid limit :n) order by rowid",
                                {{"n", before}});
    ASSERT_EQ(copies.size(), 3u);
    QSet<QString> ids;
    const QVariant cost = db.ScalarValue("select COST_TAX from tblAssets where ASSET_ID = '00001'");
    for (const QVariantList& r : copies) {
        ids.insert(r[0].toString());
        EXPECT_EQ(r[1].toString(), "Office building - 1200 Industrial Pkwy");
        // Positions 2, 3, 6 and 7 of the select are CIP, PRIOR_TAX, DISP_DATE and SALE_PRICE,
        // which stay empty in a copy. Positions 4 and 5 are left out because the save computes
        // them. Changing the column list means changing these numbers.
        for (int i : {2, 3, 6, 7})
            EXPECT_TRUE(r[i].isNull()) << r[0].toString().toStdString() << " column " << i;
        // The verified copy holds what its save computes, not the copied figures: nothing
        // accumulated, and a basis from its own cost.
        EXPECT_DOUBLE_EQ(r[4].toDouble(), 0) << r[0].toString().toStdString();
        // A basis carried over from the source would be the 900 set above; one worked out from the
        // building's cost lies beyond 600000.
        EXPECT_GT(r[5].toDouble(), 600000) << r[0].toString().toStdString();
        EXPECT_EQ(r[8], cost);
        EXPECT_EQ(db.ScalarValue("select NOTES from tblNotes where ASSET_ID = :id", {{"id", r[0]}}).toString(),
                  "Replaced 2019");
        EXPECT_EQ(db.ScalarValue("select Links from tblLinks where ASSET_ID = :id", {{"id", r[0]}}).toString(),
                  "/docs/deed.pdf");
    }
    // The IDs were gathered in a set, so a size of 3 means that no two copies share one.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains("00001"));
}

TEST_F(AssetRecord, ACopyThatFailsSaysWhyAndHowManyWereMade)
{
    // The file takes one more asset, then refuses.
    const int before = [&] {
        // The count is taken in a lambda so that this connection is closed before the trigger is
        // created over another.
        tdb::Database db;
        db.Open(path);
        return db.ScalarValue("select count(*) from tblAssets").toInt();
    }();
    // The trigger lets an insert through while the count is below before + 1. If the file held 30
    // assets, the first copy would find 30 and pass, and the second would find 31 and be aborted.
    prepare({QString("create trigger full_file before insert on tblAssets when (select count(*) from tblAssets) >= %1 "
                     "begin select raise(abort, 'the disk is full'); end")
                 .arg(before + 1)});
    start();
    show(2);
    OnModal([](QWidget& dialog) {
        auto* d = qobject_cast<TfmHowManyAssetCopies*>(&dialog);
        ASSERT_TRUE(d);
        // Three copies are asked for and one can succeed, which separates the number made from the
        // number requested.
        d->edtspnHowManyCopies->setValue(3);
        d->btnCopyNow->click();
    });
    button("btnCopy")->click();
    ASSERT_FALSE(messages.Texts().isEmpty());
    const QString told = messages.Texts().join("\n");
    EXPECT_TRUE(told.contains("Copying asset 00001 stopped: ")) << told.toStdString();
    EXPECT_TRUE(told.contains("the disk is full")) << told.toStdString();
    // The return character starts a new line within the message, and one copy is told in the
    // singular.
    EXPECT_TRUE(told.contains("\r1 copy made.")) << told.toStdString();
    // The copy made before the failure stays in the file; stopping does not undo it.
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before + 1);
}

TEST_F(AssetRecord, TheSwitchYearAndSection179EditorsFollowTheAsset)
{
    // The three values bring out three states of the switch-year editor: 99 in Tax shows it
    // disabled, 22 in Amt shows it enabled, and 0 in Fin hides it. The second asset's 1980 service
    // date is for the first-year caption further down.
    prepare({"update tblAssets set EXTLIFETAX = 99, EXTLIFEAMT = 22, EXTLIFEFIN = 0 where ASSET_ID = '00001'",
             "update tblAssets set SERV_DATE = '1980-12-31' where ASSET_ID = '00002'"});
    start();
    show(3);
    ASSERT_EQ(field("ASSET_ID"), "00001");
    EXPECT_EQ(editor<QLabel>("lblSwYr_1")->text(), "Remaining Life") << editor<QLabel>("lblSwYr_1")->text().toStdString();
    EXPECT_TRUE(editor("dbnumedtTaxSwYr")->isVisibleTo(w.get()));
    EXPECT_FALSE(editor("dbnumedtTaxSwYr")->isEnabled());
    EXPECT_TRUE(editor("dbnumedtAmtSwYr")->isVisibleTo(w.get()));
    EXPECT_TRUE(editor("dbnumedtAmtSwYr")->isEnabled());
    EXPECT_FALSE(editor("dbnumedtFinSwYr")->isVisibleTo(w.get()));
    EXPECT_EQ(editor<QLabel>("lblSec179_1")->text(), "Section 179");
    EXPECT_EQ(editor<TDBNumericEdit>("dbnumedtTaxSec179")->DataField().toUpper(), "SEC179TAX");
    button("btnNext")->click();
    ASSERT_EQ(field("ASSET_ID"), "00002");
    EXPECT_EQ(editor<QLabel>("lblSec179_1")->text(), "1st Yr Ad");
    // Moving to the 1980 asset must change the field behind the editor along with the caption. If
    // just the caption changed, a value typed as first-year deduction would go to SEC179TAX.
    EXPECT_EQ(editor<TDBNumericEdit>("dbnumedtTaxSec179")->DataField().toUpper(), "FIRSTYRADD");
    EXPECT_FALSE(editor("dbnumedtAmtSec179")->isEnabled());
}

TEST_F(AssetRecord, AShortLifeIsToldAndTheAssetSavedAndAnExpensedAssetNeedsNoClass)
{
    prepare({"delete from tblAssets"});
    start();
    show(2);
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    assets().FieldByName("DESCRIPT").SetAsString("Test rig");
    assets().FieldByName("TAX_CLASS").SetAsString("05M");
    assets().FieldByName("SERV_DATE").SetAsDate(QDate(2024, 3, 1));
    fillBooks(1000);
    // Has to follow fillBooks, which would put the life back to 5 in a kept book.
    assets().FieldByName("LIFE_FIN").SetAsFloat(0.5);
    button("btnSave")->click();
    const QString told = messages.Texts().join("\n");
    EXPECT_TRUE(told.contains("Useful Life in FIN Book needs to be 1 year or greater. Please correct.")) << told.toStdString();
    // The life message asks for a correction but does not hold the save back, unlike the date and
    // class checks, so the table is expected in Browse.
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse) << told.toStdString();
    // Saved all the same (the book defaults of a new asset then fill the Fin life from the Tax book).
    EXPECT_EQ(stored("select count(*) from tblAssets where DESCRIPT = 'Test rig'").toInt(), 1);
    // Expensed: no class needed, no life message.
    messages.Clear();
    button("btnAdd_Asset")->click();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    assets().FieldByName("DESCRIPT").SetAsString("Stapler");
    assets().FieldByName("SERV_DATE").SetAsDate(QDate(2024, 3, 1));
    // Neither a class nor any book figure is entered for this asset; the expensed mark alone has
    // to be enough for the save to go through.
    assets().FieldByName("EXPENSED").SetAsBoolean(true);
    button("btnSave")->click();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(messages.Texts().join("\n").contains("Useful Life"));
    EXPECT_EQ(stored("select EXPENSED from tblAssets where DESCRIPT = 'Stapler'").toInt(), 1);
}

TEST_F(AssetRecord, DeletingAnAssetTakesItsRelatedRowsWithIt)
{
    // One row in each of three related tables gives the delete something to remove beyond the
    // asset itself.
    prepare({"insert into tblNotes (ASSET_ID, TITLE, NOTES) values ('00002', 'A', 'B')",
             "insert into tblAdjustments (asset_id, ADJ_DATE, adj_tax) values ('00002', '2023-05-01', 100)",
             "insert into tblAdjAssetVals (asset_id) values ('00002')"});
    start();
    const int before = stored("select count(*) from tblAssets").toInt();
    show(2);
    button("btnNext")->click();
    ASSERT_EQ(field("ASSET_ID"), "00002");
    // The prompt is answered by a reply prepared beforehand. It is refused first, to show that the
    // question really guards the delete, and then accepted.
    messages.AnswerDlg(mrNo);
    button("btnDelete")->click();
    EXPECT_EQ(messages.Texts().last(), "Delete Asset 00002\r\rAre you sure? (This can not be undone)");
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
    messages.AnswerDlg(mrYes);
    button("btnDelete")->click();
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before - 1);
    // The column is spelled ASSET_ID in some tables and asset_id in others; SQLite compares column
    // names without case, so one query serves all four.
    for (const char* table : {"tblAssets", "tblNotes", "tblAdjustments", "tblAdjAssetVals"})
        EXPECT_EQ(stored(QString("select count(*) from %1 where asset_id = '00002'").arg(table)).toInt(), 0) << table;
    // Once the delete is over, no progress text may be left in the status bar and the table's
    // controls may not still be disabled.
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(assets().ControlsDisabled());
}

TEST_F(AssetRecord, ALockedAssetKeepsItsPriorAndConventionUntilUnlockTakesThePriorOffTheAccumulated)
{
    // The amounts are chosen for the unlock at the end: 1500 accumulated less 1000 prior must
    // leave 500.
    prepare({"update tblAssets set LOCKRECORD = 1, PRIOR_TAX = 1000, ACCUM_TAX = 1500 where ASSET_ID = '00001'"});
    start();
    show(3);
    ASSERT_EQ(field("ASSET_ID"), "00001");
    auto* prior = editor("dbnumedtTaxPrior");
    auto* conv = editor("dbcboTaxConv");
    auto* lock = editor<QPushButton>("btnLock");
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_FALSE(conv->isEnabled());
    // The lock makes the switch-year editor read-only, while the prior and convention editors are
    // disabled outright, so each is checked in its own way.
    EXPECT_TRUE(editor<TDBNumericEdit>("dbnumedtTaxSwYr")->isReadOnly());
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_EQ(lock->text(), "Unlock");
    shot("assetrecord-locked.png");
    // No keeps the lock.
    messages.Answer(IDNO);
    // This question takes its reply from Answer() with an IDYES or IDNO value, while the delete
    // prompts elsewhere use AnswerDlg() with mrYes or mrNo. The two are not interchangeable.
    lock->click();
    EXPECT_TRUE(assets().FieldByName("LOCKRECORD").AsBoolean());
    EXPECT_FALSE(prior->isEnabled());
    // Yes unlocks: the prior deduction leaves the accumulated amount again.
    messages.Clear();
    messages.Answer(IDYES);
    lock->click();
    // A confirmed unlock shows two messages in turn: the warning that asks, then the hint about
    // the CLEAR routine.
    ASSERT_GE(messages.Texts().size(), 2);
    EXPECT_TRUE(messages.Texts()[0].endsWith("    ***** WARNING *****\rUnlocking Prior Deduction and Convention may "
                                             "result in incorrect calculations!\r\rAre you sure you want to continue?"))
        << messages.Texts()[0].toStdString();
    EXPECT_TRUE(messages.Texts()[1].endsWith("run the \"CLEAR\" routine from the Calculate screen."));
    EXPECT_FALSE(assets().FieldByName("LOCKRECORD").AsBoolean());
    // 1500 - 1000 = 500, read from the window's record. Nothing has been saved yet, which is why
    // the Save button is expected to be enabled below.
    EXPECT_EQ(assets().FieldByName("ACCUM_TAX").AsFloat(), 500);
    // Unlocking frees the prior editor only as far as the Tax book is kept, so the expected state
    // is taken from the book flag and not fixed at true.
    EXPECT_EQ(prior->isEnabled(), data->BookFlags.Tax);
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_TRUE(button("btnSave")->isEnabled());
}

TEST_F(AssetRecord, AnAssetAnotherUserIsEditingIsAskedAboutNeverOverwritten)
{
    // The other user is a forked process started before start(), so the child does not inherit the
    // window or an open SQLite connection, which must not be carried across a fork.
    ForkedChild other(
        [&](ForkedChild& me) {
            tdb::Database db;
            db.Open(path);
            tdb::Table t(&db, "tblAssets");
            t.Open();
            // A return value other than 0 becomes the child's exit status, which the wait() below
            // compares with 0.
            if (!t.Locate("ASSET_ID", "00001"))
                return 4;
            t.Edit();
            t.FieldByName("DESCRIPT").SetAsString("from the other user");
            // Sent once the record is in edit. The child then waits in receive(), holding the edit
            // for as long as the parent needs it.
            me.send('L');
            me.receive();
            t.Cancel();
            return 0;
        },
        ForkedChild::CloseDescriptors);
    // Waits for the child's word, so the record is certain to be held before the window opens the
    // company.
    ASSERT_EQ(other.receive(), 'L');
    start();
    show(2);
    ASSERT_EQ(field("ASSET_ID"), "00001");
    // Replies are prepared for both kinds of question, so the test does not depend on which of
    // them asks about the held record. Both say no.
    messages.AnswerDlg(mrNo);
    messages.Answer(IDNO);
    general().dbedtDescription->setFocus();
    // A single typed character is enough to make the window try to put the record into edit.
    QTest::keyClicks(general().dbedtDescription, "x");
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().first().contains("locked")) << messages.Texts().join("\n").toStdString();
    EXPECT_NE(assets().State(), tdb::DataSetState::Edit);
    // Lets the child cancel its edit and end before the file is read. The description must then be
    // the original one, with neither the child's text nor the typed x.
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = '00001'").toString(),
              "Office building - 1200 Industrial Pkwy");
}

TEST_F(AssetRecord, FileSaveStoresTheAssetBeingEdited)
{
    // A building placed in the company's first year, so the save checks have nothing to say.
    prepare({"update tblAssets set SERV_DATE = '2024-03-16', Acquired = '2024-03-16', AMT_TYPE = 'NR' "
             "where ASSET_ID = '00001'"});
    start();
    show(2);
    ASSERT_EQ(field("ASSET_ID"), "00001");
    general().dbedtDescription->setFocus();
    // The End key puts the cursor behind the text and drops any selection, so the typing appends
    // to the description and does not replace it.
    QTest::keyClick(general().dbedtDescription, Qt::Key_End);
    QTest::keyClicks(general().dbedtDescription, " (east)");
    ASSERT_EQ(assets().State(), tdb::DataSetState::Edit);
    // The focus is still in the description when the command runs, so the save also has to pick up
    // what was typed there.
    w->Command("Save1")->trigger();
    EXPECT_NE(assets().State(), tdb::DataSetState::Edit) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = '00001'").toString(),
              "Office building - 1200 Industrial Pkwy (east)")
        << stored("select DESCRIPT from tblAssets where ASSET_ID = '00001'").toString().toStdString();
}

// The shipped sample is sound data: every asset shows on the Multi-Book page, takes an
// edit and is saved through every check of the save without a message.
TEST_F(AssetRecord, EverySampleAssetOpensEditsAndSavesWithoutAMessage)
{
    start();
    show(2);
    tgrid::GridView* g = w->AssetGrid()->cxGrid();
    const int n = g->RecordCount();
    // A lower bound on the count, since an empty or nearly empty grid would let the loop below
    // pass without testing much.
    ASSERT_GE(n, 30);
    button("btnFirst")->click();
    QStringList saved;
    for (int i = 0; i < n; ++i) {
        const QString id = w->SelectedAssetID();
        SCOPED_TRACE(id.toStdString());
        // Goes to the Multi-Book page and back so that this page, too, has to load each asset
        // before it is edited.
        show(3);
        show(2);
        messages.Clear();
        general().dbedtDescription->setFocus();
        QTest::keyClick(general().dbedtDescription, Qt::Key_End);
        // Typing a character and removing it puts the record into Edit while the description ends
        // as it was, so the sample's own data goes through the save checks.
        QTest::keyClicks(general().dbedtDescription, "!");
        QTest::keyClick(general().dbedtDescription, Qt::Key_Backspace);
        general().VendorEdit->setFocus();
        ASSERT_EQ(assets().State(), tdb::DataSetState::Edit);
        button("btnSave")->click();
        EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
        // A failed save is recorded by the EXPECT lines and then cancelled, so the loop can go on
        // and report every asset that has trouble, not just the first.
        if (assets().State() != tdb::DataSetState::Browse)
            button("btnCancel")->click();
        saved << id;
        if (i + 1 < n)
            button("btnNext")->click();
    }
    EXPECT_EQ(saved.size(), n);
    // As many different IDs as rows means that each asset was visited once. A Next button that
    // failed to move would save the same asset twice and make the set smaller.
    EXPECT_EQ(QSet<QString>(saved.begin(), saved.end()).size(), n);
}

TEST_F(AssetRecord, TheNavigationButtonsPageThroughTheGridAndThePagesFollow)
{
    start();
    show(2);
    tgrid::GridView* g = w->AssetGrid()->cxGrid();
    const int n = g->RecordCount();
    ASSERT_GT(n, 2);
    // The page shows the grid's focused asset at the expected position.
    auto at = [&](int pos) {
        EXPECT_EQ(g->FocusedPosition(), pos);
        // Comparing the page's ID with the grid's selection catches a page that still shows the
        // previous asset after the grid has moved.
        EXPECT_EQ(general().dbedtAssetID->text(), w->SelectedAssetID());
        return w->SelectedAssetID();
    };
    button("btnFirst")->click();
    const QString first = at(0);
    // At the first row there is nothing before it, so First and Prior are off; at position n - 1
    // the same holds for Next and Last.
    EXPECT_FALSE(button("btnFirst")->isEnabled());
    EXPECT_FALSE(button("btnPrior")->isEnabled());
    EXPECT_TRUE(button("btnNext")->isEnabled());
    button("btnNext")->click();
    at(1);
    EXPECT_TRUE(button("btnPrior")->isEnabled());
    button("btnLast")->click();
    at(n - 1);
    EXPECT_FALSE(button("btnNext")->isEnabled());
    EXPECT_FALSE(button("btnLast")->isEnabled());
    button("btnPrior")->click();
    const QString last2 = at(n - 2);
    // A pending change is asked about before moving; No drops it.
    general().dbedtDescription->setFocus();
    QTest::keyClicks(general().dbedtDescription, "zz");
    ASSERT_TRUE(button("btnSave")->isEnabled());
    // The reply has to be in place before the click, because the question is asked and answered
    // while the click is being handled.
    messages.Answer(IDNO);
    button("btnFirst")->click();
    EXPECT_EQ(messages.Texts().last(), "Do you want to save changes to asset #" + last2 + "?");
    // Answering No drops the typed text but still carries out the move, so the first asset must be
    // showing again.
    EXPECT_EQ(at(0), first);
    EXPECT_FALSE(stored("select DESCRIPT from tblAssets where ASSET_ID = :id", {{"id", last2}}).toString().endsWith("zz"));
    // The pages show the sample company's first asset.
    EXPECT_EQ(first, "00001");
    EXPECT_EQ(general().dbedtDescription->text(), "Office building - 1200 Industrial Pkwy");
    shot("assetrecord-general.png");
    show(4);
    EXPECT_EQ(w->AssetControlPage()->dbedtConAssetID->text(), "00001");
    shot("assetrecord-assetcontrol.png");
}

TEST_F(AssetRecord, TheMultiBookSwitchRunsInState8AndRestoresItOnEveryExit)
{
    start();
    show(2);
    // -1 stands for a callback that was never called, which keeps that case apart from a real
    // state.
    int seen = -1;
    // The hook runs in the middle of the page switch, so it can record the state in force at that
    // moment; after show() returns the state is already back to ready.
    w->EnableBookEditors = [&] { seen = AppState; };
    show(3);
    EXPECT_EQ(seen, asSwitchingPages);
    EXPECT_EQ(AppState, asReady);
    // Just looking at the Multi-Book page must not leave the record in edit.
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    // A failure while the bases are brought up to date still restores the state.
    w->EnableBookEditors = [&] { throw std::runtime_error("book editors failed"); };
    show(2);
    // Page 3 was already current, so the test had to leave it first: setting a tab widget to the
    // index it has makes no switch.
    show(3);
    EXPECT_EQ(AppState, asReady);
    EXPECT_TRUE(messages.Texts().join("\n").contains("book editors failed"));
}

TEST_F(AssetRecord, TheIDEditorTakesNoApostropheAndTheClassEditorsFollowTheirRules)
{
    start();
    show(2);
    general().dbedtAssetID->setFocus();
    general().dbedtAssetID->selectAll();
    // The apostrophe is dropped as it is typed and the letters around it stay, so three keys leave
    // AB.
    QTest::keyClicks(general().dbedtAssetID, "A'B");
    EXPECT_EQ(general().dbedtAssetID->text(), "AB");
    general().dbedtDescription->setFocus();
    // Real property: the class brings its method and life.
    assets().FieldByName("SERV_DATE").SetAsDate(QDate(1995, 3, 1));
    // The class takes effect when its editor loses the focus. The method and life are therefore
    // read after the focus has gone to the vendor editor.
    general().btnEditTaxClass->setFocus();
    general().btnEditTaxClass->selectAll();
    QTest::keyClicks(general().btnEditTaxClass, "rr");
    general().VendorEdit->setFocus();
    EXPECT_EQ(general().btnEditTaxClass->text(), "RR");
    EXPECT_EQ(field("METHOD_TAX"), "RRP");
    EXPECT_EQ(assets().FieldByName("LIFE_TAX").AsFloat(), 27.5);
    // "NR" with a method of its own keeps that method.
    assets().FieldByName("METHOD_TAX").SetAsString("30LIP");
    general().btnEditTaxClass->setFocus();
    general().btnEditTaxClass->selectAll();
    QTest::keyClicks(general().btnEditTaxClass, "nr");
    general().VendorEdit->setFocus();
    EXPECT_EQ(field("TAX_CLASS"), "NR");
    EXPECT_EQ(field("METHOD_TAX"), "30LIP");
    // A class that is not accepted opens the picker; closed without a choice, the message follows.
    OnModal([](QWidget& picker) { static_cast<QDialog&>(picker).reject(); });
    // Cleared before the bad class is typed, so the last message must come from leaving the editor
    // with it.
    messages.Clear();
    general().btnEditTaxClass->setFocus();
    general().btnEditTaxClass->selectAll();
    QTest::keyClicks(general().btnEditTaxClass, "zz");
    general().VendorEdit->setFocus();
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().last().endsWith(
        "The Tax Class you entered is invalid. Please enter or select a valid class or cancel the edit."))
        << messages.Texts().join("\n").toStdString();
    // Listed property takes only its own keys.
    TDBComboBox* listed = general().dbcboListedProp;
    listed->setFocus();
    const int was = listed->currentIndex();
    // A key that belongs to no entry must leave the selection as it is; the index is compared
    // because the starting entry depends on the asset.
    QTest::keyClick(listed, Qt::Key_Q);
    EXPECT_EQ(listed->currentIndex(), was);
    QTest::keyClick(listed, Qt::Key_T);
    EXPECT_EQ(listed->currentText(), "Truck or Van");
    // The list shows the full wording while the record keeps the one-letter code.
    EXPECT_EQ(field("LIST_PROP"), "T");
    // The investment-credit list follows the service date's period.
    struct Case { QDate serv; int period; const char* second; };
    // The last two dates are neighbours, 30 June and 1 July 1987, and fall into periods 2 and 3,
    // so they pin the boundary to the day. Periods 0 and 1 share the same second entry, and the
    // period number is what tells them apart.
    const Case cases[] = {{{1982, 12, 31}, 0, "Do not take credit"},
                          {{1984, 5, 1}, 1, "Do not take credit"},
                          {{1987, 6, 30}, 2, "Transition property with 100% adjusted basis"},
                          {{1987, 7, 1}, 3, "Transition property (100% adj basis/reduce credit 35%/87 pro-rated)"}};
    for (const Case& c : cases) {
        assets().FieldByName("SERV_DATE").SetAsDate(c.serv);
        // The date is set on the field and not typed, so the list is refilled by a direct call
        // before it is read.
        w->ITCOptionFill();
        EXPECT_EQ(w->ITC_Opt(), c.period);
        EXPECT_EQ(general().dbcboITCOption->itemText(1), c.second);
    }
    // "Other" opens the adjusted basis.
    TDBComboBox* itc = general().dbcboITCOption;
    itc->setFocus();
    QTest::keyClick(itc, Qt::Key_O);
    EXPECT_EQ(field("ITC_OPTION"), "O");
    EXPECT_TRUE(general().ITCAdjBasisEdit->isEnabled());
    QTest::keyClick(itc, Qt::Key_C);
    // The key pressed and the code stored need not be the same letter: C selects an entry whose
    // code is N. Leaving Other also closes the adjusted basis again.
    EXPECT_EQ(field("ITC_OPTION"), "N");
    EXPECT_FALSE(general().ITCAdjBasisEdit->isEnabled());
    button("btnCancel")->click();
}

TEST_F(AssetRecord, TheWarrantyButtonsHandOnTheChosenFilesThatExist)
{
    start();
    show(4);
    // A real file is written and closed so that one of the two chosen paths exists; gone.pdf is
    // never created.
    QFile doc(home.file("warranty.pdf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("%PDF");
    doc.close();
    const QString id = w->SelectedAssetID();
    // Stands in for the file dialog, which would otherwise wait for a user, and returns both paths
    // as if they had been picked together.
    w->WarrantyFilesDialog = [&] { return QStringList{home.file("warranty.pdf"), home.file("gone.pdf")}; };
    w->AssetControlPage()->btnWarranty2->click();
    // The existing file reached the asset's file cabinet; the missing one did not.
    const QString links = stored("select Links from tblLinks where ASSET_ID = :id", {{"id", id}}).toString();
    EXPECT_TRUE(links.contains(home.file("warranty.pdf"))) << links.toStdString();
    EXPECT_FALSE(links.contains("gone.pdf")) << links.toStdString();
    // The files were handed on by the second button; the first one must keep its caption.
    EXPECT_EQ(w->AssetControlPage()->btnWarranty1->text(), "Add Warranty Documents");
}

TEST_F(AssetRecord, FileDeleteRefusesAFileAnotherCopyHasOpenAndDeletesItOtherwise)
{
    const QString other = home.file("Other.ozra");
    ASSERT_TRUE(QFile::copy(path, other));
    QFile(other).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        // The child's whole life lies in this block: it opens the file, reports with O, and holds
        // the connection until it is told to quit.
        ForkedChild holder(
            [&](ForkedChild& me) {
                tdb::Database db;
                db.Open(other);
                me.send('O');
                me.receive();
                return 0;
            },
            ForkedChild::CloseDescriptors);
        ASSERT_EQ(holder.receive(), 'O');
        start();
        w->DeleteFileDialog = [&] { return other; };
        // The reply is yes, so it is the other process's hold on the file that prevents the
        // delete, not a refusal at the prompt.
        messages.AnswerDlg(mrYes);
        w->Command("Delete1")->trigger();
        EXPECT_TRUE(QFile::exists(other));
        EXPECT_EQ(messages.Texts().last(), "Other.ozra is open in another copy of the program and cannot be deleted.");
        holder.send('Q');
        // The child must have ended, and its connection with it, before the same file is tried
        // again below.
        EXPECT_EQ(holder.wait(), 0);
    }
    // With the file free, the prompt alone decides: no leaves it in place, yes removes it.
    messages.AnswerDlg(mrNo);
    w->Command("Delete1")->trigger();
    EXPECT_TRUE(QFile::exists(other));
    messages.AnswerDlg(mrYes);
    w->Command("Delete1")->trigger();
    EXPECT_FALSE(QFile::exists(other));
    // The open company file: closed first, then deleted.
    w->DeleteFileDialog = [&] { return path; };
    messages.AnswerDlg(mrYes);
    w->Command("Delete1")->trigger();
    EXPECT_FALSE(QFile::exists(path));
    // With its file gone the company can no longer be in front, so the window must have left the
    // main panel.
    EXPECT_NE(w->FrontLayer(), w->MainPanel());
}

// A new asset saved with its ID cleared: the first thing named is the ID, then what the
// checks find in their order; nothing typed is lost on the way.
TEST_F(AssetRecord, ASaveWithoutAnAssetIDNamesTheIDFirstAndKeepsWhatWasTyped)
{
    start();
    show(2);
    const int before = stored("select count(*) from tblAssets").toInt();
    w->findChild<QAction*>("NewBlankAsset1")->trigger();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    general().dbedtAssetID->setFocus();
    general().dbedtAssetID->selectAll();
    QTest::keyClick(general().dbedtAssetID, Qt::Key_Backspace);
    general().dbedtDescription->setFocus();
    QTest::keyClicks(general().dbedtDescription, "Drill press");
    // The Save button, pressed while the description is still being typed.
    messages.Clear();
    // click() called from code does not move the focus, so the description editor is still active
    // and the save has to fetch its text. The check on the DESCRIPT field below shows that it did.
    button("btnSave")->click();
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_EQ(messages.Texts().first(), "Please enter an Asset ID.") << messages.Texts().join("\n").toStdString();
    // A missing ID ends the checks at once. The missing class, which the next attempt reports, is
    // not mentioned yet.
    EXPECT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(general().dbedtDescription->text(), "Drill press");
    EXPECT_EQ(field("DESCRIPT"), "Drill press");
    // The focus is put on the ID so the user can type straight away, and the next step of this
    // test types there without setting the focus itself.
    EXPECT_TRUE(general().dbedtAssetID->hasFocus());
    shot("assetrecord-no-id.png");

    // With an ID the checks speak in their order: the class comes before the conventions.
    QTest::keyClicks(general().dbedtAssetID, "N0001");
    general().VendorEdit->setFocus();
    messages.Clear();
    button("btnSave")->click();
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().first().endsWith("Please enter a Tax Class")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(general().dbedtDescription->text(), "Drill press");
    EXPECT_EQ(general().dbedtAssetID->text(), "N0001");
    // Two refused saves must not have added a row.
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
    button("btnCancel")->click();
}

// A new asset given the ID of one the company has: the save is refused with a message
// that says so, and the new asset stays on the page as typed.
TEST_F(AssetRecord, ASecondAssetWithAnExistingIDIsToldTheIDExists)
{
    start();
    show(2);
    const QString existing = stored("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString();
    const int before = stored("select count(*) from tblAssets").toInt();
    w->findChild<QAction*>("NewBlankAsset1")->trigger();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    general().dbedtAssetID->setFocus();
    general().dbedtAssetID->selectAll();
    QTest::keyClicks(general().dbedtAssetID, existing.toLower());   // IDs compare without case
    general().dbedtDescription->setFocus();
    QTest::keyClicks(general().dbedtDescription, "Second forklift");
    general().btnEditTaxClass->setFocus();
    QTest::keyClicks(general().btnEditTaxClass, "05m");
    general().VendorEdit->setFocus();
    assets().FieldByName("SERV_DATE").SetAsDate(QDate(2024, 6, 30));
    // With class, date and book figures in place the other checks have nothing to object to, which
    // leaves the duplicate ID as the reason for the refusal.
    fillBooks(1000);
    messages.Clear();
    button("btnSave")->click();
    ASSERT_FALSE(messages.Shown().empty());
    const auto& m = messages.Shown().back();
    EXPECT_EQ(m.text, "Asset ID " + existing.toLower() + " already exists. Please enter a different Asset ID.")
        << messages.Texts().join("\n").toStdString();
    // The database's own wording about a violated constraint must not reach the user.
    EXPECT_FALSE(m.text.contains("constraint", Qt::CaseInsensitive));
    EXPECT_TRUE(m.dialog);
    // With OK as the only button the message is a plain notice, and the user returns to the record
    // to change the ID.
    EXPECT_EQ(m.buttons, mbOK) << "one refused save, nothing to skip or cancel";
    EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(general().dbedtDescription->text(), "Second forklift");
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
    shot("assetrecord-duplicate-id.png");

    // Another ID saves the asset as typed.
    general().dbedtAssetID->setFocus();
    // Selecting everything first makes the typed ID replace the refused one.
    general().dbedtAssetID->selectAll();
    QTest::keyClicks(general().dbedtAssetID, "N0002");
    general().VendorEdit->setFocus();
    messages.Clear();
    button("btnSave")->click();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = 'N0002'").toString(), "Second forklift");
}

// Each name the enabling acts on reaches the widget a lookup of the whole window finds at
// that moment, after every page was shown and the quick-add and template windows made: a
// widget the enabling sets ends the same whichever state it was left in, one it misses keeps
// what it was left with.
TEST_F(AssetRecord, TheEnablingReachesTheWidgetsTheWindowHoldsByThoseNames)
{
    start();
    // Pages may build their widgets when first shown, so each enabled one is visited and its
    // pending events are run before any name is looked up.
    for (int page = 0; page < w->pcMain()->count(); ++page)
        if (w->pcMain()->isTabEnabled(page)) {
            show(page);
            QApplication::processEvents();
        }
    show(1);
    ASSERT_TRUE(FormAssetQuick());
    // Opening the templates window would block the test, so a handler that closes it is registered
    // before the command is triggered.
    OnModal([](QWidget& templates) { templates.close(); });
    w->Command("AssetTemplates1")->trigger();
    QApplication::processEvents();
    QStringList names = {"btnDelete", "btnFirst", "btnPrior", "btnNext", "btnLast", "btnCopy", "btnSave", "btnCancel",
                         "btnAdd", "btnEditSelectedPage", "btnDeleteSelectedPage", "btnCIP", "btnNewCIP",
                         "btnEditCIP", "btnServiceCIP", "btnDeleteCIP", "btnExpandCIP", "btnShowCIP", "btnExportCIP",
                         "btnFirstCIP", "btnPriorCIP", "btnNextCIP", "btnLastCIP", "dbdtAcquired", "edInvoice",
                         "edDisposeDate", "SalesPriceEdit", "btnViewDis2", "btnViewDisp", "btnPartial",
                         "btnAdjustments"};
    // Adds the names made up from a book, such as dbnumedtTaxCost here and dbnumed_sum_adj_st in
    // the next loop. The spelling of the books differs between the two groups.
    for (const char* book : {"Tax", "Amt", "Fin", "Ace", "State", "Other"})
        names << QString("dbnumedt%1Cost").arg(book);
    for (const char* adj : {"tax", "amt", "fin", "ace", "st", "ot"})
        names << QString("dbnumed_sum_adj_%1").arg(adj);
    // Puts every named widget into the same state, runs the enabling once, and reads the result.
    // The returned list has one entry per name, with false for a name not found, so that two lists
    // can be compared by index.
    auto statesAfterEnablingFrom = [&](bool preset) {
        QList<bool> out;
        for (const QString& name : names)
            if (QWidget* found = w->findChild<QWidget*>(name))
                found->setEnabled(preset);
        w->UpdateButtons();
        for (const QString& name : names) {
            QWidget* found = w->findChild<QWidget*>(name);
            out << (found && found->isEnabled());
        }
        return out;
    };
    for (const char* id : {"00001", "00002"}) {
        w->SetSelectedAssetID(id);
        QApplication::processEvents();
        // A widget that UpdateButtons sets ends alike in both runs, for example off after starting
        // on and off after starting off. One it misses would give true in the first list and false
        // in the second.
        const QList<bool> fromOn = statesAfterEnablingFrom(true), fromOff = statesAfterEnablingFrom(false);
        int found = 0;
        for (int i = 0; i < names.size(); ++i) {
            // A name with no widget is false in both lists and would count as a match, so it is
            // skipped and left out of the count.
            if (!w->findChild<QWidget*>(names[i]))
                continue;
            ++found;
            EXPECT_EQ(fromOn[i], fromOff[i]) << id << " " << names[i].toStdString();
        }
        // Of the 43 names more than 30 must exist, so the comparison cannot pass merely because
        // the lookups found nothing.
        EXPECT_GT(found, 30);
    }
}
