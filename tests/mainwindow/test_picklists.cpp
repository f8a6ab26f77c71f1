// The pick-list editors offscreen over a real company file: the list dialog, Pick
// List Setup, the entry editor, renames carried into the assets, and ShellOpen.
#include "DialogTestSupport.h"
#include "support/ModalDialogs.h"
#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/asset/uPickEditNew.h"
#include "mainwindow/asset/uPickLists.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Field.h"
#include "platform/widgets/DBEditors.h"
#include "store/AppDataFixture.h"
#include "store/Logs.h"
#include "support/ScriptedShell.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Runs `act` on the entry editor once it is shown modally.
void OnEntryEditor(std::function<void(TfrmPickEditEntry&)> act)
{
    // Has to be called before the click that opens the editor, because that click does not return
    // until the editor is closed.
    OnModalOf<TfrmPickEditEntry>(std::move(act));
}

// Each test seeds lists and assets with SQL, works one of the editors and reads the outcome back
// with Column, so it judges what is stored and not what a widget shows. SQL goes past the open
// table objects, so a test refreshes absTblAssets before relying on its current record.
class PickLists : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        InitLogFolder();
        // The trace that LoadList writes is read back through Log(), so logging has to be on
        // before a test starts.
        data->vEnableLog = true;
    }
    void TearDown() override
    {
        // The tables a test may leave in an edit. Active is asked first, since not every test
        // opens both.
        for (tdb::DataSet* ds : {static_cast<tdb::DataSet*>(&data->absTblAssets), static_cast<tdb::DataSet*>(&data->absTblGroup)})
            if (ds->Active() && ds->State() != tdb::DataSetState::Browse)
                ds->Cancel();
        AppDataTest::TearDown();
    }
    void Exec(const QString& sql, const QVariantList& values = {})
    {
        data->absCompanyDB.Execute(sql, tdb::Params::Positional(values));
    }
    QStringList Column(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& row : data->absCompanyDB.Rows(sql))
            out << row.value(0).toString();
        return out;
    }
    // A column name cannot be a bound parameter, so it is joined into the statement; the value and
    // the id are bound.
    void AssetWith(const QString& id, const QString& column, const QString& value)
    {
        AddAsset(id, "Asset " + id);
        Exec("update tblAssets set " + column + " = ? where ASSET_ID = ?", {value, id});
    }
    // Gives an empty string when there is no log to open, so a check for a message fails instead
    // of the test breaking off.
    QString Log()
    {
        QFile f(LogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Types into the grid cell of the current row as a user does.
    static void Rename(QTableView* grid, int row, const QString& value)
    {
        // Column 0 is the key, so this is a rename. Its question is asked and the result stored
        // before setData returns, hence an answer must be queued first.
        grid->model()->setData(grid->model()->index(row, 0), value);
    }
    // Compares the whole text with regard to case and gives -1 when no row has the key, which the
    // model turns into an invalid index.
    static int RowOf(QTableView* grid, const QString& key)
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == key)
                return r;
        return -1;
    }
};

TEST_F(PickLists, LocationListStartsOnTheAssetsLocationAndOkPutsTheRowIntoTheAsset)
{
    Exec("insert into tblLocation (LOCATION) values ('Plant'), ('Office'), (''), ('Yard')");
    // The asset must carry its location and be current before LoadList, which starts the list on
    // that value.
    AssetWith("A1", "LOCATION", "Office");
    data->absTblAssets.Refresh();
    data->absTblAssets.First();

    TfrmEditList dlg;
    dlg.setWindowTitle("Edit Location List");
    dlg.EditListType = 1;
    // One name is enough when the list and the asset use the same column name; the G/L lists below
    // need separate ones.
    dlg.LoadList(data->absTblLocation, "LOCATION");
    // The row without a key is gone, and the trace says so.
    EXPECT_EQ(Column("select LOCATION from tblLocation order by rowid"), QStringList({"Plant", "Office", "Yard"}));
    EXPECT_TRUE(Log().contains("TfrmEditList.LoadList: a row with an empty LOCATION was deleted"));
    // The table and the grid must stand on the same row, because OK takes the value from the
    // current one.
    EXPECT_EQ(data->absTblLocation.FieldByName("LOCATION").AsString(), "Office");
    EXPECT_EQ(dlg.dbgList->currentIndex().data().toString(), "Office");
    ShowActive(dlg);
    Screenshot(dlg, "editlist-location");

    // Moving the grid to "Yard" moves the table with it; "Office" would otherwise go back into the
    // asset.
    dlg.dbgList->setCurrentIndex(dlg.dbgList->model()->index(RowOf(dlg.dbgList, "Yard"), 0));
    dlg.btnOk->click();
    // The value is only placed in the edited asset; saving it is left to the user.
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Edit);
    EXPECT_EQ(data->absTblAssets.FieldByName("LOCATION").AsString(), "Yard");
    // Closing takes the list's check off its table.
    EXPECT_FALSE(data->absTblLocation.BeforePost);
}

TEST_F(PickLists, RenamingAGLAccountAsksAndCarriesItIntoEveryAsset)
{
    Exec("insert into tblGLExpense (ACNUM, \"DESC\") values ('6100', 'Depreciation'), ('6200', 'Amortization')");
    AssetWith("A1", "GL_EXPENSE", "6100");
    AssetWith("A2", "GL_EXPENSE", "6100");
    AssetWith("A3", "GL_EXPENSE", "6200");
    data->absTblAssets.Refresh();
    data->absTblGLExpense.Open();

    TfrmEditList dlg;
    dlg.setWindowTitle("Edit G/L Expense");
    dlg.EditListType = 3;
    // ACNUM is the key in the list, GL_EXPENSE the asset column that holds it, and DESC fills the
    // second grid column.
    dlg.LoadList(data->absTblGLExpense, "ACNUM", "GL_EXPENSE", "DESC");
    EXPECT_EQ(dlg.dbgList->model()->headerData(0, Qt::Horizontal).toString(), "Account");
    EXPECT_EQ(dlg.dbgList->model()->headerData(1, Qt::Horizontal).toString(), "Description");

    messages.Answer(IDYES);
    Rename(dlg.dbgList, RowOf(dlg.dbgList, "6100"), "6150");
    EXPECT_TRUE(messages.Texts().join("\n").contains(
        "\"6100\" was modifed to \"6150\",\rModify all existing entries?\rPlease note this requires you to save the current asset."));
    EXPECT_EQ(Column("select ACNUM from tblGLExpense order by ACNUM"), QStringList({"6150", "6200"}));
    // Both assets on 6100 follow to 6150, while A3 on 6200 is left alone.
    EXPECT_EQ(Column("select GL_EXPENSE from tblAssets order by ASSET_ID"), QStringList({"6150", "6150", "6200"}));
    // The grid is brought up to date a moment after the rename, so events have to run before the
    // row can be found.
    QTest::qWait(30);   // the list shows the renamed row
    EXPECT_GE(RowOf(dlg.dbgList, "6150"), 0);

    // No: only the list changes.
    messages.Answer(IDNO);
    Rename(dlg.dbgList, RowOf(dlg.dbgList, "6200"), "6250");
    EXPECT_EQ(Column("select ACNUM from tblGLExpense order by ACNUM"), QStringList({"6150", "6250"}));
    // A3 keeps 6200 although the list now has only 6250: declining leaves assets with a value that
    // is no longer listed.
    EXPECT_EQ(Column("select GL_EXPENSE from tblAssets order by ASSET_ID"), QStringList({"6150", "6150", "6200"}));
    dlg.btnCancel->click();
}

TEST_F(PickLists, RenameChangingOnlyCaseOrOntoAListedEntryKeepsOneRow)
{
    Exec("insert into tblGroup (AGROUP) values ('Machines'), ('Tools')");
    AssetWith("A1", "AGROUP", "Machines");
    AssetWith("A2", "AGROUP", "Tools");
    // The list is found by its table name, here in upper case, and the pointer is checked because
    // it is dereferenced below.
    const TPickList* group = PickListOfTable("TBLGROUP");
    ASSERT_TRUE(group);
    // Old and new name are equal apart from case. Were the entry taken for an existing duplicate
    // of itself, its only row would be lost; ordering by rowid also shows that it keeps its place.
    ModifyFieldValue(*data, *group, "Machines", "MACHINES");
    EXPECT_EQ(Column("select AGROUP from tblGroup order by rowid"), QStringList({"MACHINES", "Tools"}));
    EXPECT_EQ(Column("select AGROUP from tblAssets order by ASSET_ID"), QStringList({"MACHINES", "Tools"}));
    // Onto a listed entry: the two become one.
    ModifyFieldValue(*data, *group, "Tools", "machines");
    EXPECT_EQ(Column("select AGROUP from tblGroup order by rowid"), QStringList({"MACHINES"}));
    // The list keeps the spelling it had, "MACHINES", while A2 receives the spelling passed in,
    // "machines".
    EXPECT_EQ(Column("select AGROUP from tblAssets order by ASSET_ID"), QStringList({"MACHINES", "machines"}));

    // The asset being edited takes the new value too, so saving it keeps the rename.
    data->absTblAssets.Refresh();
    data->absTblAssets.First();
    // The edit is opened before the rename, so the record in memory still holds "MACHINES".
    // Changing only the database would let a later Post write the old name back.
    data->absTblAssets.Edit();
    ModifyFieldValue(*data, *group, "MACHINES", "Plant");
    EXPECT_EQ(data->absTblAssets.FieldByName("AGROUP").AsString(), "Plant");
}

TEST_F(PickLists, AnEmptyEntryIsRefusedAndNothingStored)
{
    TfrmEditList dlg;
    dlg.setWindowTitle("Edit Group List");
    dlg.EditListType = 2;
    dlg.LoadList(data->absTblGroup, "AGROUP");
    QString caption;
    OnEntryEditor([&](TfrmPickEditEntry& e) {
        caption = e.windowTitle();
        // A plain list uses the single entry box; the account box belongs to the G/L lists.
        EXPECT_TRUE(e.EntryEdit->isVisible());
        EXPECT_FALSE(e.AcnumEdit->isVisible());
        Screenshot(e, "picklist-entry");
        e.btnPost->click();
    });
    dlg.btnNew->click();
    EXPECT_EQ(caption, "Add Group Entry");
    EXPECT_TRUE(messages.Texts().contains("Please enter a value"));
    // Counted in the database, so an empty row that the grid merely hides would be noticed.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblGroup").toInt(), 0);

    // Set up anew for the second click, this time with a value to store.
    OnEntryEditor([&](TfrmPickEditEntry& e) {
        e.EntryEdit->setFocus();
        QTest::keyClicks(e.EntryEdit, "Vehicles");
        e.btnPost->click();
    });
    dlg.btnNew->click();
    EXPECT_EQ(Column("select AGROUP from tblGroup"), QStringList({"Vehicles"}));
    dlg.btnCancel->click();
}

TEST_F(PickLists, PickListSetupShowsEachListWithItsEntryCaptions)
{
    Exec("insert into tblCondition (Condition) values ('Good'), ('Worn')");
    AssetWith("A1", "Condition", "Worn");
    AssetWith("A2", "Condition", "Good");

    TfrmPickEdit dlg;
    // The dialog reports a failed start through this flag, so it is checked before its widgets are
    // used.
    ASSERT_TRUE(dlg.bCreateOK);
    EXPECT_EQ(dlg.windowTitle(), "Pick List Setup");
    EXPECT_EQ(dlg.rgPickList->Count(), 10);
    EXPECT_EQ(dlg.WhichRB, 0);
    EXPECT_FALSE(dlg.btnEdit->isEnabled());   // no groups yet
    EXPECT_EQ(dlg.EntryCaption(true), "Add Group Entry");

    // Clicking a button swaps the table behind the grid. The Edit button follows the list:
    // disabled for the empty groups, enabled for the two conditions.
    dlg.rgPickList->Button(8)->click();   // "Condition"
    EXPECT_EQ(dlg.WhichRB, 8);
    EXPECT_EQ(dlg.dbGrid->model()->rowCount(), 2);
    EXPECT_TRUE(dlg.btnEdit->isEnabled());
    // True asks for the caption used when adding, false for the one used when editing.
    EXPECT_EQ(dlg.EntryCaption(true), "Add Condition Entry");
    EXPECT_EQ(dlg.EntryCaption(false), "Edit Condition Entry");
    ShowActive(dlg);
    Screenshot(dlg, "picklist-setup");

    // Renamed through its entry editor, Yes: in the list and in every asset.
    dlg.dbGrid->selectRow(1);
    // Edit and Delete act on the current record of the list, so the test stops here if selecting
    // the grid row did not move it to "Worn".
    ASSERT_EQ(dlg.CurrentList()->FieldByName("Condition").AsString(), "Worn");
    // This answers the question about existing entries, which comes up once the editor posts
    // "Poor".
    messages.Answer(IDYES);
    OnEntryEditor([&](TfrmPickEditEntry& e) {
        e.EntryEdit->setFocus();
        e.EntryEdit->selectAll();
        QTest::keyClicks(e.EntryEdit, "Poor");
        e.btnPost->click();
    });
    dlg.btnEdit->click();
    EXPECT_EQ(Column("select Condition from tblCondition order by Condition"), QStringList({"Good", "Poor"}));
    // A1 goes from "Worn" to "Poor"; A2 held the other entry and stays "Good".
    EXPECT_EQ(Column("select Condition from tblAssets order by ASSET_ID"), QStringList({"Poor", "Good"}));

    // Delete asks first.
    dlg.rgPickList->Button(5)->click();
    // The captions use names of their own for some lists, such as "G/L Exp" and "PhysicalLocation"
    // in one word.
    EXPECT_EQ(dlg.EntryCaption(true), "Add G/L Exp Entry");
    dlg.rgPickList->Button(7)->click();
    EXPECT_EQ(dlg.EntryCaption(true), "Add PhysicalLocation Entry");
    dlg.rgPickList->Button(8)->click();
    // No keeps both rows; the same click answered with Yes leaves one.
    messages.Answer(IDNO);
    dlg.btnDelete->click();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblCondition").toInt(), 2);
    messages.Answer(IDYES);
    dlg.btnDelete->click();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblCondition").toInt(), 1);
    EXPECT_TRUE(messages.Texts().contains("Are you sure you want to delete this entry?"));
    dlg.btnCancel->click();
    // The group list was the first one shown, so its table is the one to look at: no check may
    // stay behind once the dialog is closed.
    EXPECT_FALSE(data->absTblGroup.BeforePost);
}

TEST_F(PickLists, ShellOpenTakesTheQuotesOffAndSaysWhenItCannot)
{
    // Stands in for the desktop during this test and records each address in Opened, so no viewer
    // is started.
    ScriptedShell shell;
    // The space in the name is why a caller puts quotes around the path.
    const QString file = home.file("Sheet one.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a,b\n");
    f.close();
    EXPECT_TRUE(ShellOpen("\"" + file + "\"", "", 1));
    ASSERT_EQ(shell.Opened.size(), 1);
    // The recorded address is built from the bare path, without the quotes passed in.
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(file));

    EXPECT_FALSE(ShellOpen("", "", 1));
    EXPECT_FALSE(ShellOpen("/bin/sh", "-c true", 1));   // programs are never started
    // Still the one file from before: neither refused call reached the desktop.
    EXPECT_EQ(shell.Opened.size(), 1);
    const QStringList shown = messages.Texts();
    // One message for each refused call and none for the file that opened.
    ASSERT_EQ(shown.size(), 2);
    for (const QString& m : shown)
        EXPECT_TRUE(m.startsWith("Could not perform operation. Error (") && m.endsWith(").")) << m.toStdString();
}

} // namespace
