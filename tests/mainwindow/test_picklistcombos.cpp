// The asset's pick-list and G/L combos offscreen over a real company file.
#include "DialogTestSupport.h"
#include "support/ModalDialogs.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "platform/data/Field.h"
#include "store/AppDataFixture.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Works the group and G/L asset combos as a user would, by focus and typing, and checks the lists,
// the assets and the description label afterwards. Typing ends with the focus moving to a plain
// line edit, because leaving the combo is what makes it deal with its text. The questions this
// raises come up while the typing helper is still running, so answers are queued beforehand, in
// the order they are asked. For the same reason the action for the modal entry editor, set up by
// this function, has to be in place before the typing that opens the editor.
void OnEntryEditor(std::function<void(TfrmPickEditEntry&)> act)
{
    OnModalOf<TfrmPickEditEntry>(std::move(act));
}

// Three assets over two groups and two accounts, with A1 current. The combos, label and line edit
// are children of window and go with it; window is a member, so they all still exist while
// TearDown closes the company.
class PickListCombos : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        Exec("insert into tblGroup (AGROUP) values ('Machines'), ('Tools')");
        Exec("insert into tblGLAsset (ACNUM, \"DESC\") values ('1500', 'Buildings'), ('1600', 'Vehicles')");
        AddAsset("A1", "Lathe");
        AddAsset("A2", "Press");
        AddAsset("A3", "Drill");
        Exec("update tblAssets set AGROUP = 'Machines' where ASSET_ID in ('A1', 'A2')");
        Exec("update tblAssets set AGROUP = 'Tools' where ASSET_ID = 'A3'");
        // The updates above went to the database past the open table, which would otherwise still
        // show the assets without their groups.
        assets().Refresh();
        assets().First();

        auto* form = new QFormLayout(&window);
        group = new TPickListCombo(*data, "AGROUP", &window);
        group->setObjectName("dbcbGroup");
        glAsset = new TPickListCombo(*data, "GL_ASSET", &window);
        glAsset->setObjectName("dbcbGLAsset");
        glLabel = new QLabel(&window);
        // The combo writes the description of its account into this label.
        glAsset->DescLabel = glLabel;
        other = new QLineEdit(&window);
        form->addRow("Group", group);
        form->addRow("G/L Asset", glAsset);
        form->addRow("", glLabel);
        form->addRow("Other", other);
        // Filled only now that the lists are seeded and A1 is current: the fill loads the entries
        // and shows the value of the current asset.
        group->dbcbFill();
        glAsset->dbcbFill();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Focus changes reach the widgets only in an active window; without this the combos would
        // never notice being left.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        window.hide();
        if (assets().State() != tdb::DataSetState::Browse)
            assets().Cancel();
        AppDataTest::TearDown();
    }
    tdb::Table& assets() { return data->absTblAssets; }
    void Exec(const QString& sql) { data->absCompanyDB.Execute(sql); }
    QStringList Column(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& row : data->absCompanyDB.Rows(sql))
            out << row.value(0).toString();
        return out;
    }
    // Replaces the text of the box and then leaves it. selectAll makes the keys overwrite the old
    // value instead of adding to it, and the last processEvents lets the focus change be handled
    // before the caller looks at the result.
    void Type(QComboBox* box, const QString& text)
    {
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, text);
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    void Post()
    {
        Importing importing(*data);
        assets().Post();
    }

    QWidget window;
    TPickListCombo* group = nullptr;
    TPickListCombo* glAsset = nullptr;
    QLabel* glLabel = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(PickListCombos, RenamingAGroupFromTheComboRenamesItEverywhere)
{
    EXPECT_EQ(group->count(), 2);
    EXPECT_EQ(group->currentText(), "Machines");
    // Yes to the rename question, queued first because the question appears inside Type.
    messages.Answer(IDYES);
    Type(group, "Equipment");
    EXPECT_TRUE(messages.Texts().join("\n").contains("\"Machines\" was modifed to \"Equipment\""));
    // The list is changed at once, while the value of A1 itself sits in an open edit until Post.
    EXPECT_EQ(Column("select AGROUP from tblGroup order by AGROUP"), QStringList({"Equipment", "Tools"}));
    // Every asset that held the old value, the one being edited included once it is saved.
    Post();
    EXPECT_EQ(Column("select AGROUP from tblAssets order by ASSET_ID"), QStringList({"Equipment", "Equipment", "Tools"}));
    EXPECT_EQ(group->count(), 2);
}

TEST_F(PickListCombos, AnUnlistedValueIsCreatedOrKeptUnlisted)
{
    messages.Answer(IDNO);    // not a rename
    messages.Answer(IDYES);   // create it
    Type(group, "Vehicles");
    EXPECT_TRUE(messages.Texts().join("\n").contains("\"Vehicles\" was not found, Create a new entry?"));
    EXPECT_EQ(Column("select AGROUP from tblGroup order by AGROUP"), QStringList({"Machines", "Tools", "Vehicles"}));
    EXPECT_EQ(group->count(), 3);
    Post();
    // Only A1 moves to the new group; A2 keeps "Machines" because the rename was declined.
    EXPECT_EQ(Column("select AGROUP from tblAssets order by ASSET_ID"), QStringList({"Vehicles", "Machines", "Tools"}));

    // No to both: the asset keeps the unlisted value, shown as the combo's text.
    assets().Next();
    messages.Answer(IDNO);
    messages.Answer(IDNO);
    Type(group, "Spare");
    Post();
    EXPECT_EQ(Column("select count(*) from tblGroup").value(0), "3");
    // Filling again shows that "Spare" comes from the saved asset and is not just what was typed.
    group->dbcbFill();
    EXPECT_EQ(group->currentText(), "Spare");
}

TEST_F(PickListCombos, GLComboStoresTheAccountNumberAndShowsItsDescription)
{
    ASSERT_EQ(glAsset->count(), 2);
    EXPECT_EQ(glAsset->itemText(0), "1500 | Buildings");
    glAsset->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The signal is emitted by hand, since Qt sends activated for a user's choice and not for a
    // change made by code.
    glAsset->activated(0);
    QTest::qWait(40);   // the G/L timer puts the account number back in the text
    EXPECT_EQ(glAsset->currentText(), "1500");
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The field holds the account number alone, while the description goes to the label.
    EXPECT_EQ(assets().FieldByName("GL_ASSET").AsString(), "1500");
    EXPECT_EQ(glLabel->text(), "Buildings");
    Screenshot(window, "picklist-combos");

    // The value is the text before the first bar, trimmed: " 1500  | Buildings | x" gives "1500".
    // Without a bar the whole text is the value.
    EXPECT_EQ(ExtractcbValue("1500 | Buildings"), "1500");
    EXPECT_EQ(ExtractcbValue(" 1500  | Buildings | x"), "1500");
    EXPECT_EQ(ExtractcbValue("1500"), "1500");
}

TEST_F(PickListCombos, AnUnlistedAccountOpensTheEntryEditorPreset)
{
    QString caption, preset;
    // The captured strings are filled while Type is still running, as the editor opens and closes
    // within that call.
    OnEntryEditor([&](TfrmPickEditEntry& e) {
        caption = e.windowTitle();
        preset = e.AcnumEdit->text();
        e.DescEdit->setFocus();
        QTest::keyClicks(e.DescEdit, "Land");
        e.btnPost->click();
    });
    // A single Yes, to the offer of creating the account; the editor then opens with the typed
    // number already in place.
    messages.Answer(IDYES);
    Type(glAsset, "1700");
    EXPECT_EQ(caption, "Add G/L Asset Entry");
    EXPECT_EQ(preset, "1700");
    EXPECT_EQ(Column("select \"DESC\" from tblGLAsset where ACNUM = '1700'"), QStringList({"Land"}));
    EXPECT_EQ(glLabel->text(), "Land");
}

} // namespace
