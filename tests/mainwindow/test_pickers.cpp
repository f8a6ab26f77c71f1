// The tax-class and method pickers offscreen over a real company file.
#include "DialogTestSupport.h"
#include "engine/uMethodTable.h"
#include "engine/uOzraConst.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "mainwindow/asset/uTaxClass.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/Field.h"
#include "store/AppDataFixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <set>

namespace {

// Works the tax-class and method pickers through their radio buttons, list rows and OK or Cancel,
// then checks the record they write into. Every test starts on a new company whose single asset A1
// is the current record; the dialogs are not handed a record, so the table's position decides what
// they change. LastMethodCategory is a global that outlives a dialog, which is why the fixture
// sets it on both sides of a test. OK leaves the asset table in Edit without posting, so a test
// has to cancel before it can expect Browse again.
class Pickers : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        AddAsset("A1", "Lathe", 1000);
        assets().First();
        LastMethodCategory = "MACRS";
    }
    void TearDown() override
    {
        // OK leaves an edit open, and a test stopped by a failed assertion never reaches its own
        // Cancel, so the edit is dropped here before the base fixture tears down.
        if (assets().State() != tdb::DataSetState::Browse)
            assets().Cancel();
        LastMethodCategory = "MACRS";
        AppDataTest::TearDown();
    }
    tdb::Table& assets() { return data->absTblAssets; }

    // ItemIndex is negative while no button is checked; the empty string then stands for "no
    // category" and Items() is not indexed with it.
    static QString Category(const TRadioGroup* g) { return g->ItemIndex() < 0 ? QString() : g->Items().at(g->ItemIndex()); }
    static QString Selected(const QListWidget* l)
    {
        // A list widget can have a current item that is not selected, so both are checked; the
        // empty string means that no line is highlighted.
        const QListWidgetItem* i = l->currentItem();
        return i && i->isSelected() ? i->text() : QString();
    }
    static QStringList Lines(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // The text up to the first space: "AM   .. Amortization" gives "AM". Without a space indexOf
    // gives -1, and left(-1) returns the whole line.
    static QString CodeOf(const QString& line) { return line.left(line.indexOf(' ')); }
};

TEST_F(Pickers, TaxClassPickerOpensOnTheCategoryOfTheClass)
{
    struct Case
    {
        const char* cls;
        const char* category;
        const char* selected;
    };
    // The class decides the category, not the line: 19A opens ACRS but highlights 03A, and 07M
    // highlights 03M. An empty or unknown class falls back to MACRS with nothing highlighted, and
    // the blanks around " LA " are ignored.
    const Case cases[] = {
        {"19A", "ACRS", "03A .. 3yr property"},
        {"AM", "Other Items", "AM   .. Amortization"},   // the list is sorted
        {"07M", "MACRS", "03M .. 3yr property"},
        {"", "MACRS", ""},
        {"XYZ", "MACRS", ""},
        {" LA ", "ACRS", "03A .. 3yr property"},
    };
    for (const Case& c : cases) {
        TfrmTaxClass dlg;
        dlg.SetCboClassTypeIDX(c.cls);
        EXPECT_EQ(Category(dlg.RzRadioGroup1), c.category) << c.cls;
        EXPECT_EQ(Selected(dlg.lbClassType), c.selected) << c.cls;
    }
    TfrmTaxClass dlg;
    dlg.SetCboClassTypeIDX("19A");
    EXPECT_EQ(dlg.windowTitle(), "Pick a Tax Class");
    EXPECT_EQ(dlg.lbClassType->count(), 8);
    // click() runs the button's handler, which refills the list: the 8 ACRS lines left by 19A give
    // way to the 13 of the first category.
    dlg.RzRadioGroup1->Button(0)->click();
    EXPECT_EQ(dlg.lbClassType->count(), 13);
    EXPECT_EQ(Lines(dlg.lbClassType).last(), "RR  .. Residential Rental");   // sorted
    ShowActive(dlg);
    Screenshot(dlg, "taxclass-picker");
}

TEST_F(Pickers, TaxClassOkWritesTheAssetOrTheTemplate)
{
    ASSERT_EQ(assets().State(), tdb::DataSetState::Browse);
    {
        TfrmTaxClass dlg;
        dlg.SetCboClassTypeIDX("19A");
        dlg.lbClassType->setCurrentRow(4);
        // The code is read from the row instead of being spelled out, so the check does not depend
        // on which class sorts to row 4.
        const QString chosen = CodeOf(dlg.lbClassType->currentItem()->text());
        dlg.btnOK->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
        EXPECT_EQ(assets().FieldByName("TAX_CLASS").AsString(), chosen);
        assets().Cancel();
    }
    tdb::Query& t = data->absQAssetsTemplates;
    t.SetSQL("select * from tblAssetsTemplates");
    // The query itself has to accept Append and Post here, so its result set must be updatable.
    t.RequestLive = true;
    t.Open();
    t.Append();
    t.FieldByName("Template_Name").SetAsString("Cars");
    t.Post();
    {
        TfrmTaxClass dlg;
        // With fTypeDlg at 1, OK writes to the current template record and leaves the asset table
        // alone, which the Browse check further down confirms.
        dlg.fTypeDlg = 1;
        dlg.SetCboClassTypeIDX("AM");
        dlg.lbClassType->setCurrentRow(1);
        dlg.btnOK->click();
        // OK only changes the record in memory; the select below reads the database, so the change
        // has to be posted first.
        t.Post();
    }
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select TAX_CLASS from tblAssetsTemplates").toString(), "P81");
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    // Cancel writes nothing.
    TfrmTaxClass dlg;
    dlg.SetCboClassTypeIDX("05M");
    dlg.btnCancel->click();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
}

TEST_F(Pickers, MethodPickerOffersOnlyWhatTheEngineComputes)
{
    TfrmDeprMethod dlg;
    EXPECT_EQ(dlg.RzRadioGroup1->Count(), 11);
    // A set counts a code once even if two categories list it. Comparing its size with the total
    // number of lines therefore shows both that no line is lost and that no code is listed twice.
    std::set<QString> offered;
    for (int i = 0; i < dlg.RzRadioGroup1->Count(); ++i) {
        dlg.RzRadioGroup1->Button(i)->click();
        ASSERT_GT(dlg.lbMethodType->count(), 0) << i;
        EXPECT_EQ(dlg.lbMethodType->currentRow(), 0);
        for (const QString& line : Lines(dlg.lbMethodType)) {
            EXPECT_TRUE(IsComputableMethod(CodeOf(line))) << line.toStdString();
            offered.insert(CodeOf(line));
        }
    }
    // Every line of the categorised lists reaches the picker: all of them are the engine's.
    size_t lines = 0;
    for (const auto& c : TfrmDeprMethod::Categories())
        lines += c.lines.size();
    EXPECT_EQ(offered.size(), lines);
    // These are the spellings the engine knows; the near misses 50GN and 50GR are refused below.
    EXPECT_EQ(offered.count("60SDA"), 1u);
    EXPECT_EQ(offered.count("50GON"), 1u);
    EXPECT_EQ(offered.count("50GOR"), 1u);
    // Codes the engine has no calculation for are never accepted.
    for (const char* code : {"50GN", "50GR", "60sda", " SL", "", "XYZ"})
        EXPECT_FALSE(IsComputableMethod(code)) << code;
    // The engine's codes the categories do not list.
    std::set<QString> notOffered;
    // The table of codes may hold an empty entry, which is no method and is skipped.
    for (const char* code : MethodCodes)
        if (*code && !offered.count(code))
            notOffered.insert(code);
    // An exact set: a code added to the engine without a category, or given a category later,
    // fails here until the list is brought into line.
    EXPECT_EQ(notOffered, (std::set<QString>{"40SDA", "40S15", "40SSL", "40SFW", "40LIP", "40ASD", "20SDA", "20S15",
                                             "20SSL"}));
}

TEST_F(Pickers, MethodPickerRemembersTheCategoryChosenLast)
{
    {
        TfrmDeprMethod dlg;
        // The second argument is the book the picker was called for; book 0 ends up in METHOD_TAX.
        dlg.SetCboMethodTypeIDX(LastMethodCategory, 0);
        EXPECT_EQ(Category(dlg.RzRadioGroup1), "MACRS");
        EXPECT_EQ(Selected(dlg.lbMethodType), "200DB .. Regular Macrs - 200% DB (switch to SL)");
        dlg.RzRadioGroup1->Button(3)->click();   // "60% Special"
        EXPECT_EQ(dlg.GetChosenMethod(), "60SDA");
        ShowActive(dlg);
        Screenshot(dlg, "method-picker");
        dlg.OkButton->click();
    }
    // OK stores the caption in upper case, so opening the picker again has to match "60% SPECIAL"
    // to "60% Special" without regard to case.
    EXPECT_EQ(LastMethodCategory, "60% SPECIAL");
    EXPECT_EQ(assets().FieldByName("METHOD_TAX").AsString(), "60SDA");
    assets().Cancel();

    TfrmDeprMethod again;
    again.SetCboMethodTypeIDX(LastMethodCategory, 2);
    EXPECT_EQ(Category(again.RzRadioGroup1), "60% Special");
    EXPECT_EQ(again.CallerID, 2);
    // An unknown caption leaves the category as it was.
    again.SetCboMethodTypeIDX("No such", 2);
    EXPECT_EQ(Category(again.RzRadioGroup1), "60% Special");
}

TEST_F(Pickers, MethodOkWritesTheCallersBook)
{
    // Row and book go up together, so each round picks a different code and a write to the wrong
    // column would show. Nothing is cancelled between rounds; all six values gather in one open
    // edit.
    for (int book = 0; book < 6; ++book) {
        TfrmDeprMethod dlg;
        dlg.SetCboMethodTypeIDX("Financial Methods", book);
        dlg.lbMethodType->setCurrentRow(book);
        const QString code = dlg.GetChosenMethod();
        dlg.OkButton->click();
        EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
        EXPECT_EQ(assets().FieldByName(TfrmDeprMethod::MethodColumn(book)).AsString(), code) << book;
    }
    EXPECT_EQ(TfrmDeprMethod::MethodColumn(3), "METHOD_ACE");
    assets().Cancel();

    // Only reading the code back: nothing written, the category chosen last unchanged.
    EXPECT_EQ(LastMethodCategory, "FINANCIAL METHODS");
    TfrmDeprMethod dlg;
    // With FCanApplyValue off, OK just accepts the dialog and the caller fetches the code with
    // GetChosenMethod. Neither the asset nor LastMethodCategory may change, although another
    // category was opened.
    dlg.FCanApplyValue = false;
    dlg.SetCboMethodTypeIDX("acrs", 3);
    dlg.lbMethodType->setCurrentRow(1);
    dlg.OkButton->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetChosenMethod(), "ASL");
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);
    EXPECT_EQ(LastMethodCategory, "FINANCIAL METHODS");
}

} // namespace
