// The data-aware editors offscreen, bound to the asset table of a real company file.
#include "platform/data/Field.h"
#include "platform/widgets/DBEditors.h"
#include "store/AppDataFixture.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QTest>

namespace {

class Editors : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        AddAsset("A1", "Lathe", 1000);
        AddAsset("A2", "Press", 2500);
        assets().First();

        auto* form = new QFormLayout(&window);
        edit = new TDBEdit(&window);
        edit->setObjectName("edtDescript");
        number = new TDBNumericEdit(&window);
        number->setObjectName("dbnumedtTaxCost");
        number->SetDisplayFormat("#,##0.00");
        conv = new TDBComboBox(&window);
        conv->setObjectName("dbcboTaxConv");
        conv->SetCodes({{"HY    Half Year", "HY"},
                        {"MQ   Mid Quarter", "MQ"},
                        {"MM   Mid Month", "MM"},
                        {"FHY Force Half Year", "FHY"},
                        {"FMQ Force Mid Quarter", "FMQ"},
                        {"FMM Force Mid Month", "FMM"}});
        group = new TDBLookupComboBox(&window);
        group->setObjectName("dbcboGroup");
        group->SetItems({"Machines", "Vehicles"});
        listed = new TDBCheckBox(&window);
        listed->setObjectName("dbchkListProp");
        listed->setText("Listed property");
        memo = new TDBMemo(&window);
        memo->setObjectName("dbmemoNotes");
        other = new QLineEdit(&window);
        other->setObjectName("other");
        form->addRow("Description", edit);
        form->addRow("Cost", number);
        form->addRow("Convention", conv);
        form->addRow("Group", group);
        form->addRow("", listed);
        form->addRow("Notes", memo);
        form->addRow("Other", other);

        edit->SetDataSource(&data->dsAssets);
        edit->SetDataField("DESCRIPT");
        number->SetDataSource(&data->dsAssets);
        number->SetDataField("COST_TAX");
        conv->SetDataSource(&data->dsAssets);
        conv->SetDataField("CONVID_TAX");
        group->SetDataSource(&data->dsAssets);
        group->SetDataField("AGROUP");
        listed->SetDataSource(&data->dsAssets);
        listed->SetDataField("LIST_PROP");
        memo->SetDataSource(&data->dsAssets);
        memo->SetDataField("NOTES_SHORT");

        window.resize(360, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        window.hide();
        if (assets().State() != tdb::DataSetState::Browse)
            assets().Cancel();
        TDBComboBox::ClearTagRules();
        AppDataTest::TearDown();
    }

    tdb::Table& assets() { return data->absTblAssets; }
    tdb::Field& field(const char* name) { return assets().FieldByName(name); }
    QVariant InFile(const QString& column, const QString& id)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = ?",
                                              tdb::Params::Positional({id}));
    }
    void Focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    }
    void Leave() { Focus(other); }
    void PostAsImport()
    {
        Importing importing(*data);
        assets().Post();
    }

    QWidget window;
    TDBEdit* edit = nullptr;
    TDBNumericEdit* number = nullptr;
    TDBComboBox* conv = nullptr;
    TDBLookupComboBox* group = nullptr;
    TDBCheckBox* listed = nullptr;
    TDBMemo* memo = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(Editors, TypedTextReachesTheFieldAndTheFileAndExitFiresAfterIt)
{
    Leave();
    QStringList events;
    edit->Events.OnEnter = [&](QWidget& w) { events << "enter " + w.objectName(); };
    edit->Events.OnExit = [&](QWidget&) { events << "exit " + field("DESCRIPT").AsString(); };
    Focus(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "Forklift");
    EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
    Leave();
    // The exit handler sees the typed value already in the field.
    EXPECT_EQ(events, QStringList({"enter edtDescript", "exit Forklift"}));
    EXPECT_EQ(field("DESCRIPT").AsString(), "Forklift");
    PostAsImport();
    EXPECT_EQ(InFile("DESCRIPT", "A1").toString(), "Forklift");
}

TEST_F(Editors, PostingTakesTheTextStillBeingTyped)
{
    Focus(memo);
    QTest::keyClicks(memo, "Bought used");
    PostAsImport();
    EXPECT_EQ(InFile("NOTES_SHORT", "A1").toString(), "Bought used");
}

TEST_F(Editors, NumericEditShowsThePictureAndEditsThePlainNumber)
{
    EXPECT_EQ(number->text(), "1,000.00");
    Focus(number);
    EXPECT_EQ(number->text(), "1000");
    number->selectAll();
    QTest::keyClicks(number, "2x500.5");   // the letter is not taken
    Leave();
    EXPECT_DOUBLE_EQ(field("COST_TAX").AsFloat(), 2500.5);
    EXPECT_EQ(number->text(), "2,500.50");

    // An emptied editor stores null, and null shows empty.
    Focus(number);
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Delete);
    Leave();
    EXPECT_TRUE(field("COST_TAX").IsNull());
    EXPECT_EQ(number->text(), "");
    PostAsImport();
    EXPECT_TRUE(InFile("COST_TAX", "A1").isNull());
}

TEST_F(Editors, NullShowsEmptyInEveryEditor)
{
    assets().Edit();
    for (const char* f : {"DESCRIPT", "COST_TAX", "CONVID_TAX", "AGROUP", "LIST_PROP", "NOTES_SHORT"})
        field(f).Clear();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(number->text(), "");
    EXPECT_EQ(conv->currentIndex(), -1);
    EXPECT_EQ(group->currentText(), "");
    EXPECT_FALSE(listed->isChecked());
    EXPECT_EQ(memo->toPlainText(), "");
}

TEST_F(Editors, MovingTheDatasetShowsTheNewRowEverywhere)
{
    assets().Edit();
    field("CONVID_TAX").SetAsString("MQ");
    field("AGROUP").SetAsString("Machines");
    field("LIST_PROP").SetAsString("Y");
    PostAsImport();
    assets().First();
    EXPECT_EQ(edit->text(), "Lathe");
    EXPECT_EQ(conv->currentText(), "MQ   Mid Quarter");
    EXPECT_EQ(group->currentText(), "Machines");
    EXPECT_TRUE(listed->isChecked());
    assets().Next();
    EXPECT_EQ(edit->text(), "Press");
    EXPECT_EQ(number->text(), "2,500.00");
    EXPECT_EQ(conv->currentIndex(), -1);
    EXPECT_EQ(group->currentText(), "");
    EXPECT_FALSE(listed->isChecked());
}

TEST_F(Editors, GuardDetachesTheHandlersAndGivesThemBack)
{
    int changes = 0;
    int exits = 0;
    auto count = [&](QWidget&) { ++changes; };
    edit->Events.OnChange = count;
    number->Events.OnChange = count;
    edit->Events.OnExit = [&](QWidget&) { ++exits; };

    assets().Next();
    EXPECT_EQ(changes, 2);   // a row move changes what both show
    {
        TEditorEventsGuard guard{&edit->Events, &number->Events};
        EXPECT_FALSE(edit->Events.OnChange);
        assets().First();
        Focus(edit);
        Leave();
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(exits, 0);
    }
    assets().Next();
    EXPECT_EQ(changes, 4);
    Focus(edit);
    Leave();
    EXPECT_EQ(exits, 1);

    // A failure inside the guarded block re-attaches them too.
    try {
        TEditorEventsGuard guard{&edit->Events};
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(edit->Events.OnChange);
    EXPECT_TRUE(edit->Events.OnExit);
}

TEST_F(Editors, RefusedValueKeepsTheFocusAndFiresNoExit)
{
    int exits = 0;
    edit->Events.OnExit = [&](QWidget&) { ++exits; };
    field("DESCRIPT").OnValidate = [](tdb::Field& f) {
        if (f.AsString() == "X")
            throw tdb::EngineError(tdb::code::General, "Not X");
    };
    Focus(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "X");
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(messages.Texts().join("\n").contains("Not X"));
    field("DESCRIPT").OnValidate = nullptr;
}

// Which keys a code list takes, by the rule its Tag names.
TEST_F(Editors, CodeListTakesOnlyTheKeysOfItsTagRule)
{
    TDBComboBox::DefineTagRule(4, TDBComboBox::TKeyRule::Listed, "FHY");
    TDBComboBox::DefineTagRule(1, TDBComboBox::TKeyRule::Unchanged);
    struct Case
    {
        int tag;
        const char* keys;       // typed in order, starting from "HY"
        const char* stored;     // CONVID_TAX afterwards
    };
    const Case cases[] = {
        {0, "m", "MQ"},     // own first letters: M selects the first M item
        {0, "mm", "MM"},    // and again the next one
        {0, "x", "HY"},     // not a first letter: discarded
        {0, "y", "HY"},
        {0, "f", "FHY"},
        {4, "m", "HY"},     // only F, H and Y
        {4, "f", "FHY"},
        {4, "ff", "FMQ"},
        {1, "m", "MQ"},     // every key goes on to the list unchanged
    };
    for (const Case& c : cases) {
        assets().Edit();
        field("CONVID_TAX").SetAsString("HY");
        PostAsImport();
        // A fresh list per case: the list's own typed-ahead search starts empty.
        TDBComboBox box(&window);
        box.SetCodes({{"HY    Half Year", "HY"},
                      {"MQ   Mid Quarter", "MQ"},
                      {"MM   Mid Month", "MM"},
                      {"FHY Force Half Year", "FHY"},
                      {"FMQ Force Mid Quarter", "FMQ"},
                      {"FMM Force Mid Month", "FMM"}});
        box.SetTag(c.tag);
        box.SetDataSource(&data->dsAssets);
        box.SetDataField("CONVID_TAX");
        window.layout()->addWidget(&box);
        box.show();
        Focus(&box);
        QTest::keyClicks(&box, c.keys);
        EXPECT_EQ(field("CONVID_TAX").AsString(), c.stored) << c.tag << " " << c.keys;
        Leave();
        if (assets().State() != tdb::DataSetState::Browse)
            assets().Cancel();
    }
    conv->SetTag(0);
    EXPECT_EQ(conv->AcceptedKeys(), "HMF");
    conv->SetTag(4);
    EXPECT_EQ(conv->AcceptedKeys(), "FHY");
}

TEST_F(Editors, CheckBoxAndLookupComboWriteTheirValues)
{
    Focus(listed);
    QTest::keyClick(listed, Qt::Key_Space);
    EXPECT_EQ(field("LIST_PROP").AsString(), "Y");
    QTest::keyClick(listed, Qt::Key_Space);
    EXPECT_EQ(field("LIST_PROP").AsString(), "N");

    // A choice from the list is written at once, a typed entry on leaving.
    group->setCurrentIndex(-1);
    Focus(group);
    group->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(field("AGROUP").AsString(), "Vehicles");
    group->lineEdit()->selectAll();
    QTest::keyClicks(group, "Tools");
    EXPECT_EQ(field("AGROUP").AsString(), "Vehicles");
    Leave();
    EXPECT_EQ(field("AGROUP").AsString(), "Tools");
    PostAsImport();
    EXPECT_EQ(InFile("AGROUP", "A1").toString(), "Tools");
    EXPECT_EQ(InFile("LIST_PROP", "A1").toString(), "N");

    window.grab().save(TestHome::outputDir() + "/dbeditors.png");
}

TEST_F(Editors, ReadOnlyDatasetRefusesTyping)
{
    edit->SetReadOnly(true);
    Focus(edit);
    QTest::keyClicks(edit, "zz");
    EXPECT_EQ(edit->text(), "Lathe");
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
}

} // namespace
