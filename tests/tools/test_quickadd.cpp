// Quick asset entry and its field configuration: the configuration table's repairs and
// the Tax Class lock on a real company file; the window laid out by the configuration;
// an asset added through it stored as the same asset entered on the main window; a
// refused save leaving the entry in place and the program ready.
#include "ToolsMainFixture.h"
#include "store/AppDataFixture.h"

#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uMultiBookPage.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "tools/uConfigQuickAdd.h"
#include "tools/uQuickAdd.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Column-name endings, one per book. Joined to a stem they give a field of tblAssets, so "COST_"
// with "TAX" is COST_TAX. The loop in enterAsset counts to 6, so its bound must change together
// with this array.
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// ---------------------------------------------------------------- the configuration table

class QuickAddConfig : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
    }
    // GetVisibleItems does more than read: the tests below rely on it to create or repair the
    // table before it fills the list. Calling this helper is therefore the action under test, and
    // the table must be put into its damaged state beforehand.
    QList<int> visible()
    {
        QList<int> ids;
        EXPECT_TRUE(TfrmConfigAssetQuickAdd::GetVisibleItems(ids, *data));
        return ids;
    }
    int count(const QString& sql) { return data->absCompanyDB.ScalarValue(sql).toInt(); }
};

TEST_F(QuickAddConfig, TheRepairsOfTheTableAsTheyStand)
{
    // No table: made with all 42 entries visible.
    data->absCompanyDB.Execute("drop table if exists tblConfigAssetQuickAdd");
    // This call has to come before the row count below, because it is what creates the dropped
    // table. The two checks differ: the first counts the IDs returned, the second the rows
    // written.
    EXPECT_EQ(visible().size(), 42);
    EXPECT_EQ(count("select count(*) from tblConfigAssetQuickAdd"), 42);
    // The label is compared exactly, including its trailing space.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select FieldName from tblConfigAssetQuickAdd where ID = 211").toString(),
              "ITC, 3 Fields ");

    // The cases run in order against the same table, so each starts from what the previous repair
    // left. The deletion of 101 and 102, for example, only tests something because the first case
    // ended with those rows restored.
    struct Case
    {
        const char* what;
        QStringList statements;
        int visibleCount;
    };
    const Case cases[] = {
        // A foreign ID empties the table and rebuilds it, the user's switches lost.
        {"unknown ID", {"update tblConfigAssetQuickAdd set Visible = 0 where ID between 300 and 399",
                        "insert into tblConfigAssetQuickAdd (ID, FieldName, Visible) values (117, 'Other', 0)"}, 42},
        // Missing built-in rows come back visible, as the configuration dialog shows them.
        {"missing rows", {"delete from tblConfigAssetQuickAdd where ID in (101, 102)"}, 42},
        // An empty table (the shipped sample's) shows every field.
        {"empty table", {"delete from tblConfigAssetQuickAdd"}, 42},
        // A stored hidden Tax Class comes back while the Tax book is kept.
        {"hidden tax class", {"update tblConfigAssetQuickAdd set Visible = 0 where ID = 201"}, 42},
    };
    for (const Case& c : cases) {
        for (const QString& s : c.statements)
            data->absCompanyDB.Execute(s);
        const QList<int> ids = visible();
        EXPECT_EQ(ids.size(), c.visibleCount) << c.what;
        EXPECT_FALSE(ids.contains(117)) << c.what;
        // Compares two booleans, so it works in both directions: with the Tax book kept, 201 must
        // be in the list, and without it 201 must be absent.
        EXPECT_EQ(data->BookFlags.Tax, ids.contains(201)) << c.what;
        // Rows that a repair puts back must appear in ID order, not at the end of the list.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << c.what;
    }
    // The row for 117 was inserted with Visible = 0, so its absence from the visible list does not
    // prove that it was removed. Only a query on the table itself shows that.
    EXPECT_EQ(count("select count(*) from tblConfigAssetQuickAdd where ID = 117"), 0);
}

// Two dialogs are opened in turn on one table, the first cancelled and the second accepted.
// Reading the table after each separates what constructing the dialog writes from what its buttons
// write.
TEST_F(QuickAddConfig, TheDialogInsertsMissingRowsLocksTaxClassAndWritesOnlyOnOK)
{
    data->absCompanyDB.Execute("drop table if exists tblConfigAssetQuickAdd");
    TfrmConfigAssetQuickAdd::CheckTableExist(*data);
    // Deleted after CheckTableExist has built the table, so that only the dialog's constructor can
    // bring the row back.
    data->absCompanyDB.Execute("delete from tblConfigAssetQuickAdd where ID = 305");
    {
        TfrmConfigAssetQuickAdd dialog(*data);
        EXPECT_EQ(dialog.windowTitle(), "Configure Asset Quick Add");
        // Fatal on failure because the lines below index into the groups. Their sizes, 16 + 11 +
        // 15, add up to the 42 entries of the table.
        ASSERT_EQ(dialog.GroupItems.size(), 3);
        EXPECT_EQ(dialog.GroupItems[0].size(), 16);
        EXPECT_EQ(dialog.GroupItems[1].size(), 11);
        EXPECT_EQ(dialog.GroupItems[2].size(), 15);
        // The missing row is back, visible.
        EXPECT_EQ(count("select Visible from tblConfigAssetQuickAdd where ID = 305"), 1);
        // The group number passed here counts from 1, while GroupItems counts from 0: hiding group
        // 2 acts on GroupItems[1].
        dialog.btnHideAllClick(2);
        if (data->BookFlags.Tax) {
            EXPECT_TRUE(dialog.GroupItems[1][0]->isChecked());
            EXPECT_FALSE(dialog.GroupItems[1][0]->isEnabled());
        }
        dialog.btnHideAllClick(3);
        dialog.show();
        ToolShot(dialog, "quickadd-config");
        // Cancel: nothing written.
        dialog.btnCancel->click();
        // The 42 includes row 305, which the constructor inserted. That repair survives Cancel,
        // while the hiding of groups 2 and 3 is dropped.
        EXPECT_EQ(count("select count(*) from tblConfigAssetQuickAdd where Visible = 1"), 42);
    }
    {
        TfrmConfigAssetQuickAdd dialog(*data);
        dialog.btnHideAllClick(3);
        // The first entry of this group is ID 201, so index 5 is ID 206, the row read back at the
        // end of the test.
        dialog.GroupItems[1][5]->setChecked(false);  // SUV over 6000 lbs
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The 15 entries of group 3 plus the single one unchecked in group 2 make 16.
    EXPECT_EQ(count("select count(*) from tblConfigAssetQuickAdd where Visible = 0"), 16);
    EXPECT_EQ(count("select Visible from tblConfigAssetQuickAdd where ID = 206"), 0);
}

// ---------------------------------------------------------------- the window

class QuickAdd : public ToolsMain
{
protected:
    // Dereferences the global form pointer, so it may be used only once start() has brought the
    // form into being.
    TFormAssetQuick& form() { return *FormAssetQuick(); }
    // Sends real key presses so that the editor's own input handling runs. In a line edit the old
    // text is selected first and so replaced; in other editors the keys go in wherever the cursor
    // stands.
    void typeInto(QWidget* editor, const QString& text)
    {
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        QTest::keyClicks(editor, text);
    }
    // The same asset, whichever window it is entered in: its general fields typed, the
    // books' values written as the per-book editors leave them.
    void enterAsset(QWidget& window, const QString& description)
    {
        // Finds editors by object name, which lets one routine fill both windows as long as they
        // give matching editors the same names.
        auto find = [&window](const char* name) {
            QWidget* e = window.findChild<QWidget*>(QString::fromLatin1(name));
            EXPECT_TRUE(e) << name;
            return e;
        };
        typeInto(find("dbedtDescription"), description);
        assets().FieldByName("SERV_DATE").SetAsDate(QDate(2024, 3, 15));
        typeInto(find("VendorEdit"), "Acme Tools");
        typeInto(find("btnEditTaxClass"), "05M");
        // Moves the focus off the Tax Class editor, so that whatever it does on being left happens
        // before the loop writes the book values.
        find("SerNumEdit")->setFocus();
        for (int b = 0; b < 6; ++b) {
            const QString x = kSfx[b];
            assets().FieldByName("COST_" + x).SetAsFloat(12500);
            assets().FieldByName("METHOD_" + x).SetAsString("200DB");
            assets().FieldByName("LIFE_" + x).SetAsFloat(5);
            assets().FieldByName("CONVID_" + x).SetAsString("HY");
            assets().FieldByName("BUS_" + x).SetAsFloat(100);
        }
    }
    // Every column of the stored asset but its ID and the bookkeeping ones.
    QStringList storedRow(const QString& id)
    {
        // Opens the company file through a database object of its own, so the comparison uses what
        // was stored and not what the program's dataset holds in memory.
        tdb::Database db;
        db.Open(path);
        const QStringList columns = db.ColumnNames("tblAssets");
        // Values are picked by position below, so the column order of "select *" has to match that
        // of ColumnNames.
        const auto r = db.Rows("select * from tblAssets where ASSET_ID = :id", {{"id", id}});
        EXPECT_EQ(r.size(), 1u) << id.toStdString();
        QStringList out;
        if (r.empty())
            return out;
        // ASSET_ID is skipped because the two assets necessarily differ in it, and DESCRIPT
        // because the test reads it separately. Names are compared without regard to case. The
        // remaining columns become "name=value" strings, so a mismatch names its column.
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare("ASSET_ID", Qt::CaseInsensitive) != 0 && columns[i].compare("DESCRIPT", Qt::CaseInsensitive) != 0)
                out << columns[i] + "=" + r.front().value(i).toString();
        return out;
    }
};

TEST_F(QuickAdd, AnAssetAddedWithAConfiguredFieldSetIsStoredAsTheMainWindowStoresIt)
{
    start();
    ASSERT_TRUE(FormAssetQuick());
    // The custom fields hidden, as a user configures them.
    OnModal([](QWidget& dialog) {
        auto* config = qobject_cast<TfrmConfigAssetQuickAdd*>(&dialog);
        ASSERT_TRUE(config);
        config->btnHideAllClick(3);
        config->btnOk->click();
    });
    // The handler is registered before the trigger, since the dialog is modal and control does not
    // come back here until the handler has closed it.
    w->Command("ConfigQuickAdd1")->trigger();
    EXPECT_EQ(stored("select count(*) from tblConfigAssetQuickAdd where Visible = 0").toInt(), 15);

    const int before = stored("select count(*) from tblAssets").toInt();
    // Filled while the window is open and used after it has closed, to find the stored row.
    QString quickID;
    OnModal([&](QWidget& window) {
        // A fatal assertion here leaves only the lambda, not the whole test.
        ASSERT_EQ(&window, FormAssetQuick());
        TFormAssetQuick& f = form();
        EXPECT_EQ(f.windowTitle(), "Asset Quick Add");
        EXPECT_EQ(AppState, asReady);
        ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
        // The configuration decides the rows: custom fields and their heading hidden.
        for (QWidget* c : f.dctConfigTagControls.value(301))
            EXPECT_FALSE(c->isVisible());
        for (QWidget* c : f.dctConfigTagControls.value(300))
            EXPECT_FALSE(c->isVisible());
        for (QWidget* c : f.dctConfigTagControls.value(101))
            EXPECT_TRUE(c->isVisible());
        // Save and Add swap roles: during an insert only Save is enabled, and after a successful
        // save Add becomes available again.
        EXPECT_TRUE(f.btnSave->isEnabled());
        EXPECT_FALSE(f.btnAdd->isEnabled());
        quickID = f.dbedtAssetID->text();
        enterAsset(f, "Drill press");
        shot(f, "quickadd-entry");
        f.btnSave->click();
        EXPECT_EQ(AppState, asReady);
        // Return to Browse shows that the post went through. If it was refused, the collected
        // messages are printed to say why.
        EXPECT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
        EXPECT_TRUE(f.btnAdd->isEnabled());
        f.btnCloseCancel->click();
    });
    auto* quickItem = w->findChild<QAction*>("QuickAdd_Item");
    ASSERT_TRUE(quickItem);
    quickItem->trigger();
    EXPECT_FALSE(form().isVisible());
    ASSERT_EQ(stored("select count(*) from tblAssets").toInt(), before + 1) << messages.Texts().join("\n").toStdString();

    EXPECT_TRUE(messages.Texts().isEmpty()) << "after quick add: " << messages.Texts().join("\n").toStdString();
    // The quick window's insert must not leave the main window believing it has unsaved changes.
    EXPECT_FALSE(w->IsSaveEnabled());
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    // The same asset on the main window.
    w->activateWindow();
    // Keyboard focus takes effect only in an active window, and enterAsset depends on it for
    // typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->findChild<QAction*>("NewBlankAsset1")->trigger();
    EXPECT_TRUE(messages.Texts().isEmpty()) << "after add: " << messages.Texts().join("\n").toStdString();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
    const QString mainID = assets().FieldByName("ASSET_ID").AsString();
    enterAsset(*w->GeneralPage(), "Drill press");
    w->findChild<QToolButton*>("btnSave")->click();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();

    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = :id", {{"id", quickID}}).toString(), "Drill press");
    const QStringList quick = storedRow(quickID), main = storedRow(mainID);
    // Fatal on failure, as the loop below uses one index for both lists.
    ASSERT_EQ(quick.size(), main.size());
    for (int i = 0; i < quick.size(); ++i)
        EXPECT_EQ(quick[i].toStdString(), main[i].toStdString());
    EXPECT_EQ(stored("select BASIS_TAX from tblAssets where ASSET_ID = :id", {{"id", quickID}}).toDouble(), 12500);
    EXPECT_EQ(stored("select RECALC from tblClient").toInt(), 1);
}

// Both refusals happen in a single opening of the window, so the second also shows that the first
// left the entry usable.
TEST_F(QuickAdd, ARefusedSaveKeepsTheEntryAndLeavesTheProgramReady)
{
    start();
    OnModal([&](QWidget&) {
        TFormAssetQuick& f = form();
        // No description: the window's own check.
        f.dbedtDescription->clear();
        f.btnSave->click();
        EXPECT_TRUE(messages.Texts().join("\n").contains("Cannot save asset without a Description."))
            << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
        // The record rules refuse an acquisition after the service date: the post fails.
        messages.Clear();
        // With a description present the window's own check passes, and the next save gets as far
        // as the record rules. Acquired is then 1 April against a service date of 1 March, which
        // they reject.
        typeInto(f.dbedtDescription, "Forklift");
        assets().FieldByName("SERV_DATE").SetAsDate(QDate(2024, 3, 1));
        assets().FieldByName("Acquired").SetAsDate(QDate(2024, 4, 1));
        f.btnSave->click();
        EXPECT_FALSE(messages.Texts().isEmpty());
        EXPECT_EQ(AppState, asReady);
        EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
        EXPECT_TRUE(f.btnSave->isEnabled());
        // Closing asks; No drops the entry.
        messages.Answer(IDNO);
        // The answer is set before the click because the question is asked, and must be answered,
        // inside it.
        f.btnCloseCancel->click();
    });
    // The handler above has only been registered so far, so this count is taken before the window
    // opens.
    const int before = stored("select count(*) from tblAssets").toInt();
    w->findChild<QAction*>("QuickAdd_Item")->trigger();
    EXPECT_TRUE(messages.Texts().contains("Do you want to save changes?")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
    EXPECT_EQ(AppState, asReady);
}

TEST_F(QuickAdd, ADateTypedIntoAnEmptyDateIsTheDateTyped)
{
    start();
    OnModal([&](QWidget&) {
        TFormAssetQuick& f = form();
        ASSERT_EQ(assets().State(), tdb::DataSetState::Insert);
        ASSERT_TRUE(assets().FieldByName("Acquired").IsNull());
        TDateTimePickerDBEdit* acquired = f.dbdtAcquired->DBEdit();
        // Clicked into at its right end, where the empty mask ends, and typed once.
        QTest::mouseClick(acquired, Qt::LeftButton, {}, QPoint(acquired->width() - 4, acquired->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(acquired->hasFocus());
        // With no digits entered, the text consists of the mask's separators alone.
        EXPECT_EQ(acquired->text(), "//");
        // Day and month are both valid as either, so a swap would show: the field must hold 2
        // April, not 4 February.
        QTest::keyClicks(acquired, "04/02/2026");
        EXPECT_EQ(acquired->text(), "04/02/2026");
        // Leaving the editor hands the typed date to the field, so the focus moves before the
        // field is read.
        f.dbedtDescription->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(assets().FieldByName("Acquired").AsDate(), QDate(2026, 4, 2));
        shot(f, "quickadd-typed-date");
        messages.Answer(IDNO);
        f.btnCloseCancel->click();
    });
    w->findChild<QAction*>("QuickAdd_Item")->trigger();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
}

} // namespace

namespace {

TEST_F(QuickAdd, BlankLivesAreNamedInOneMessage)
{
    start();
    const QStringList kept = keptBooks();
    // With just one kept book, a single combined message could not be told apart from one message
    // per book.
    ASSERT_GE(kept.size(), 2);
    QStringList lifeMessages;
    OnModal([&](QWidget&) {
        TFormAssetQuick& f = form();
        typeInto(f.dbedtDescription, "Pallet rack");
        // Zeroes the life of all six books, kept or not; the message is then checked for the kept
        // ones.
        for (const char* x : kSfx)
            assets().FieldByName(QString("LIFE_") + x).SetAsFloat(0);
        messages.Clear();
        f.btnSave->click();
        for (const QString& m : messages.Texts())
            if (m.contains("Useful Life in"))
                lifeMessages << m;
        messages.Answer(IDNO);
        f.btnCloseCancel->click();
    });
    w->findChild<QAction*>("QuickAdd_Item")->trigger();
    // Fatal on failure because front() below needs an element.
    ASSERT_EQ(lifeMessages.size(), 1) << lifeMessages.join("\n").toStdString();
    for (const QString& book : kept)
        EXPECT_TRUE(lifeMessages.front().contains(book)) << book.toStdString() << ": " << lifeMessages.front().toStdString();
    EXPECT_TRUE(lifeMessages.front().endsWith("Books needs to be 1 year or greater. Please correct."))
        << lifeMessages.front().toStdString();
}

} // namespace

namespace {

// The first opening of a session shows every field its configuration shows (the sample's
// has them all visible), Service Date and Tax Class among them; a new row nobody typed
// into is closed without a question, one with an entry asks in plain words.
TEST_F(QuickAdd, TheFirstOpeningShowsTheConfiguredFieldsAndAsksOnlyAboutAnEntry)
{
    // Precondition for the test: with a row hidden in the file, the visibility checks below would
    // fail for the wrong reason.
    ASSERT_EQ(stored("select count(*) from tblConfigAssetQuickAdd where Visible = 0").toInt(), 0);
    start();
    const int before = stored("select count(*) from tblAssets").toInt();
    // Gathers "ID:object name" for each control not shown, so one failure lists them all.
    QStringList hidden;
    OnModal([&](QWidget&) {
        TFormAssetQuick& f = form();
        settle();
        for (int id : f.lstConfigTags)
            for (QWidget* c : f.dctConfigTagControls.value(id))
                if (!c->isVisible())
                    hidden << QString("%1:%2").arg(id).arg(c->objectName());
        EXPECT_TRUE(f.dbDTStart->isVisible());
        EXPECT_TRUE(f.btnEditTaxClass->isVisible());
        EXPECT_TRUE(f.lblUserFields[0]->isVisible());
        shot(f, "quickadd-first-opening");
        // Nothing typed: Close closes.
        messages.Clear();
        f.btnCloseCancel->click();
    });
    w->findChild<QAction*>("QuickAdd_Item")->trigger();
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);

    // Reopened: still every field; an entry makes Close ask.
    OnModal([&](QWidget&) {
        TFormAssetQuick& f = form();
        EXPECT_TRUE(f.dbDTStart->isVisible());
        typeInto(f.dbedtDescription, "Shelving");
        // Leaves the description editor so that its edit is finished before Close is pressed.
        f.dbedtAssetID->setFocus();
        messages.Answer(IDNO);
        f.btnCloseCancel->click();
    });
    w->findChild<QAction*>("QuickAdd_Item")->trigger();
    // Compared as a whole list, so any further message, or the question asked twice, fails the
    // test.
    EXPECT_EQ(messages.Texts(), QStringList({"Do you want to save changes?"}));
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
}

} // namespace
