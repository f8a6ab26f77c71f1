// The fixed asset card and the lifetime depreciation report run from the options dialog:
// a card a page for all assets, a group or one asset, printed straight from the asset
// rows (an asset with a partial disposal and an adjustment shows its own row); the months
// of an asset's life in year groups adding up to its cost; the Fin and Amt books showing
// their own columns; a "NONE" method refused with its message.
#include "support/ReportFixtureII.h"

#include "platform/report/Report.h"
#include "reports/modules/uLifetimeDepr.h"
#include "support/ScriptedShell.h"

namespace {

class CardLifetime : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2021);
        // L1: 10,000.00, 5-year MACRS half year: 2,000 + 3,200 + 1,920 + 1,152 + 1,152 + 576.
        Asset("L1", QDate(2021, 3, 1), 2021, 10000,
              {{"AGROUP", "Trucks"}, {"COST_FIN", 9000.0}, {"BASIS_FIN", 9000.0}, {"METHOD_FIN", "SL"},
               {"LIFE_FIN", 3.0}, {"BUS_FIN", 100}, {"CONVID_FIN", "HY"}, {"COST_AMT", 8000.0},
               {"BASIS_AMT", 8000.0}, {"METHOD_AMT", "150DB"}, {"LIFE_AMT", 5.0}, {"BUS_AMT", 100},
               {"CONVID_AMT", "HY"}, {"INV_TAX", 50}});
        Asset("L2", QDate(2021, 6, 1), 2021, 4000, {{"AGROUP", "Trucks"}});
        Asset("O1", QDate(2021, 6, 1), 2021, 1500, {{"AGROUP", "Office"}, {"METHOD_TAX", "NONE"}});
        // L2 sold a quarter: the asset row keeps 3,000.00 of its 4,000.00.
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("L2");
        d.FieldByName("Disp_Date").SetAsDate(QDate(2021, 9, 1));
        d.FieldByName("Cost_TAX").SetAsFloat(1000);
        d.FieldByName("Sale_Price").SetAsFloat(800);
        d.Post();
        tdb::Table& a = data->absTblAdjustments;
        a.Append();
        a.FieldByName("Asset_ID").SetAsString("L2");
        a.FieldByName("Adj_Date").SetAsDate(QDate(2021, 10, 1));
        a.FieldByName("Adj_Type").SetAsString("Cost increase");
        a.FieldByName("Adj_TAX").SetAsFloat(250);
        a.Post();
        data->absCompanyDB.Execute("update tblAssets set COST_TAX = 3000, BASIS_TAX = 3000 where ASSET_ID = 'L2'");
        data->absCompanyDB.Execute("insert into tblGroup (AGROUP) values ('Office')");
        data->absCompanyDB.Execute("insert into tblGroup (AGROUP) values ('Trucks')");
        data->absTblAssets.Refresh();
        data->absTblClient.Refresh();
    }
};

TEST_F(CardLifetime, ACardAPageForEachChosenAsset)
{
    struct Case { int choice; const char* what; QStringList ids; };
    const Case cases[] = {{0, "", {"L1", "L2", "O1"}}, {1, "Trucks", {"L1", "L2"}}, {2, "L2", {"L2"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.choice);
        auto dlg = Options(7, "Fixed Asset Card");
        dlg->rgAsset->SetItemIndex(k.choice);
        if (k.choice == 1)
            dlg->cboGroup->setCurrentIndex(dlg->cboGroup->findText(k.what));
        if (k.choice == 2)
            ChooseAsset(*dlg, k.what);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        ASSERT_EQ(doc->PageCount(), k.ids.size());
        for (int p = 0; p < k.ids.size(); ++p)
            EXPECT_TRUE(doc->PageTexts(p).join("\n").contains("Asset " + k.ids[p])) << doc->PageTexts(p).join("\n").toStdString();
        if (k.choice != 2)
            continue;
        EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "card-page1"));
        const QString text = Pdf(*doc, "card");
        EXPECT_TRUE(text.contains("Fixed Asset Card"));
        EXPECT_TRUE(text.contains("06/01/2021"));
        // The row's own figures: the cost left after the partial disposal, percentages and life.
        EXPECT_TRUE(text.contains("Tax $3000.00 200DB 5.0 100.00% $3000.00 HY")) << text.toStdString();
    }
}

TEST_F(CardLifetime, TheMonthsOfALifeAddUpToItsCost)
{
    auto dlg = Options(12, "Lifetime Depreciation");
    ChooseAsset(*dlg, "L1");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "lifetime-page1"));
    const QString text = Pdf(*doc, "lifetime");
    EXPECT_TRUE(text.contains("Lifetime Depreciation Report"));
    EXPECT_TRUE(text.contains("Asset L1 Asset L1"));
    EXPECT_TRUE(text.contains("Tax Book"));
    EXPECT_TRUE(text.contains("$10000.00"));
    // December of each year: its YTD is the year's deduction, the accumulation the running sum.
    const double years[] = {2000, 3200, 1920, 1152, 1152, 576};
    double accum = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(2021 + i);
        accum += years[i];
        const std::vector<double> dec = Figures(text, QString("Dec-%1").arg((21 + i) % 100));
        ASSERT_GE(dec.size(), 2u) << LineWith(text, QString("Dec-%1").arg(21 + i)).toStdString();
        EXPECT_DOUBLE_EQ(dec[dec.size() - 2], years[i]);
        EXPECT_DOUBLE_EQ(dec[dec.size() - 1], accum);
    }
    EXPECT_DOUBLE_EQ(accum, 10000);
    const auto rows = Xlsx(*doc, "lifetime");
    bool found = false;
    for (const QVariantList& row : rows)
        if (!row.isEmpty() && row.last().typeId() == QMetaType::Double && row.last().toDouble() == 10000)
            found = true;
    EXPECT_TRUE(found);
}

// L2 after its partial disposal: the months of what the asset row keeps, 3,000.00.
TEST_F(CardLifetime, TheLifetimeOfAnAssetWithAPartialDisposalEndsAtItsRemainingCost)
{
    TdmLifetimeDepr m;
    m.WhereParams.Set("id", "L2");
    ASSERT_TRUE(m.FillLifeDep(2021, 12, 0, 0, false, false, false, " where ASSET_ID = :id"))
        << messages.Texts().join("\n").toStdString();
    ASSERT_GT(m.qLifetime.RowCount(), 12);
    double last = 0;
    for (m.qLifetime.First(); !m.qLifetime.Eof(); m.qLifetime.Next())
        last = m.qLifetime.Value("ACCUM").toDouble();
    EXPECT_DOUBLE_EQ(last, 3000);
    auto doc = m.BuildLayout().Render();
    EXPECT_TRUE(doc->AllText().contains("$3000.00"));
}

TEST_F(CardLifetime, EveryBookButTaxShowsItsOwnColumns)
{
    EXPECT_TRUE(TdmLifetimeDepr::TitleColumns(2).contains("COST_Fin as COST_TAX"));
    EXPECT_TRUE(TdmLifetimeDepr::TitleColumns(1).contains("COST_Amt as COST_TAX"));
    EXPECT_TRUE(TdmLifetimeDepr::TitleColumns(1).contains("SEC179Amt as SEC179TAX"));
    // Tax reads its own columns; only the prior amount is worked out (the kept part's).
    EXPECT_EQ(TdmLifetimeDepr::TitleColumns(0).count(" as "), 1);
    EXPECT_TRUE(TdmLifetimeDepr::TitleColumns(0).contains("as Prior_TAX"));
    struct Case { int book; const char* cost; const char* book_line; };
    for (const Case& k : {Case{2, "$9000.00", "Financial Book"}, Case{1, "$8000.00", "Amt Book"}}) {
        SCOPED_TRACE(k.book);
        auto dlg = Options(12, "Lifetime Depreciation", k.book);
        ChooseAsset(*dlg, "L1");
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        const QString text = doc->AllText();
        EXPECT_TRUE(text.contains(k.cost)) << text.toStdString();
        EXPECT_TRUE(text.contains(k.book_line));
        EXPECT_FALSE(text.contains("$10000.00"));
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(CardLifetime, AMethodOfNoneIsRefused)
{
    auto dlg = Options(12, "Lifetime Depreciation");
    ChooseAsset(*dlg, "O1");
    messages.Clear();
    auto doc = Run(*dlg);
    EXPECT_FALSE(doc);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("The Depreciation Method is set to NONE."));
    EXPECT_TRUE(messages.Texts()[0].startsWith("Asset ID \"O1\""));
}

// The shipped sample calculated for 2024: 00008 sold four of its twelve laptops, so each
// book's row prints the kept eight's cost beside the kept eight's prior amount.
TEST_F(ReportsIITest, TheSamplesCardShowsTheKeptPartsPriorBesideItsCost)
{
    OpenShippedSample();
    if (HasFatalFailure())
        return;
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());

    auto dlg = Options(7, "Fixed Asset Card");
    dlg->rgAsset->SetItemIndex(2);
    ChooseAsset(*dlg, "00008");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    const QString text = Pdf(*doc, "sample-card-00008");
    // Tax: 840.00 before the sale, 280.00 of it the sold third's; Fin: 560.00, 186.67 sold.
    struct Row { const char* book; const char* cost; const char* prior; const char* whole; };
    for (const Row& k : {Row{"Tax", "$11200.00", "$560.00", "$840.00"}, Row{"Financial", "$11200.00", "$373.33", "$560.00"}}) {
        SCOPED_TRACE(k.book);
        const QString line = LineWith(text, QString(k.book) + " " + k.cost);
        ASSERT_FALSE(line.isEmpty()) << text.toStdString();
        EXPECT_TRUE(line.contains(k.prior)) << line.toStdString();
        EXPECT_FALSE(line.contains(k.whole)) << line.toStdString();
    }
}

} // namespace

namespace {

// The shipped sample calculated for 2024: the lifetime report of 00008, of which four of
// twelve laptops were sold, runs for the eight kept, and its header's prior amount is theirs
// in every book (Tax 560.00 of the whole's 840.00, Financial 373.33 of 560.00) - the amount
// its schedule reaches at the end of 2023.
TEST_F(ReportsIITest, TheLifetimeHeaderShowsThePriorOfTheScheduledPart)
{
    OpenShippedSample();
    if (HasFatalFailure())
        return;
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());
    struct Row { int book; const char* kept; const char* whole; };
    for (const Row& k : {Row{0, "$560.00", "$840.00"}, Row{2, "$373.33", "$560.00"}}) {
        SCOPED_TRACE(k.book);
        auto dlg = Options(12, "Lifetime Depreciation", k.book);
        ChooseAsset(*dlg, "00008");
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        const QString text = Pdf(*doc, QString("sample-lifetime-00008-%1").arg(k.book));
        const QString line = LineWith(text, "Prior Accum:");
        ASSERT_FALSE(line.isEmpty()) << text.toStdString();
        EXPECT_TRUE(line.contains(k.kept)) << line.toStdString();
        EXPECT_FALSE(line.contains(k.whole)) << line.toStdString();
        dlg->done(QDialog::Rejected);
    }
}

} // namespace
