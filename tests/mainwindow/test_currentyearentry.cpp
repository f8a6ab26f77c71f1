// Property a user enters for the current years, in the real window on the shipped sample:
// special allowances under today's windows and their figures, the other books following
// every change of the Tax method, listed property used 50% or less, buildings and land
// saved with the defaults their class gives, and the Multi-Book page showing before Save
// what Save stores.
#include "AssetEntryTesting.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4562.h"
#include "reports/modules/u4562Report.h"
#include "tools/uCIPService.h"

#include <QPushButton>

#include <cmath>

namespace {

class CurrentYearEntry : public AssetEntry
{
protected:
    // A new asset of the class with its Tax cost typed on the Multi-Book page.
    QString Enter(TNewMain& w, const QString& description, const QDate& serv, const QString& cls, const QString& cost,
                  const QDate& acquired = {})
    {
        NewAsset(w, description, serv, cls);
        if (acquired.isValid())
            Assets().FieldByName("Acquired").SetAsDate(acquired);
        Show(w, 3);
        Type(Editor(w, "dbnumedtTaxCost"), cost, Editor(w, "dbnumedtTaxLife"));
        return Assets().FieldByName("ASSET_ID").AsString();
    }
    void TypeTaxMethod(TNewMain& w, const QString& method)
    {
        Type(Editor(w, "btnEditTaxMethod"), method, Editor(w, "dbnumedtTaxBus"));
    }
    bool Save(TNewMain& w)
    {
        messages.Clear();
        Button(w, "btnSave")->click();
        Settle();
        return Assets().State() == tdb::DataSetState::Browse;
    }
    QString Said() const { return messages.Texts().join("\n"); }
    // The shown text of an editor of the Multi-Book page.
    QString Shown(TNewMain& w, const char* name) { return Editor<QLineEdit>(w, name)->text(); }
    // A 07M asset of 20,000 with the method saved, the company calculated to 2025: the stored
    // allowance, the year's deduction and Form 4562 line 14.
    void Allowance(const QDate& acquired, const QDate& serv, const char* method, double bonus, double deduction)
    {
        TZelqData data;
        TNewMain w;
        Start(w);
        const QString id = Enter(w, "Press brake", serv, "07m", "20000", acquired);
        // With the "Tax Tables" box set, as the sample's assets have it: the table's 14.29%.
        Assets().FieldByName("TABLES").SetAsBoolean(true);
        TypeTaxMethod(w, method);
        ASSERT_TRUE(Save(w)) << Said().toStdString();
        EXPECT_EQ(Refusals(), "");
        EXPECT_EQ(StoredText("METHOD_TAX", id), method);
        int first = 2024, last = 2025;
        ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
        EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", id), bonus);
        // The year's deduction: the allowance and the depreciation of the rest.
        EXPECT_DOUBLE_EQ(std::round((Stored("DED1_TAX", id) + Stored("BONUS_TAX", id)) * 100) / 100, deduction);
        Tdm4562 m;
        m.Fill4562(2025, 12, 0, 0, false, false, false);
        EXPECT_DOUBLE_EQ(m.AssetCalc()->Form4562()->Line14Total, bonus);
    }
};

} // namespace

TEST_F(CurrentYearEntry, A100PercentAllowanceAcquiredBeforeItsDateIsRefused)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    // Acquired before 1/20/2025, the 100% allowance is refused with the windows of the law.
    const QString early = Enter(w, "Drill", QDate(2025, 3, 1), "07m", "20000", QDate(2025, 1, 10));
    TypeTaxMethod(w, "100SD");
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("Methods must be after 9/8/2010 and before 1/1/2012; or after 9/27/2017 and before "
                                "1/1/2023; or after 1/19/2025 and acquired after 1/19/2025."))
        << Said().toStdString();
    Assets().Cancel();
    Settle();
    Show(w, 1);
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = ?", {early}).toInt(), 0);
}

// 100% for property acquired after 1/19/2025; 40% for property acquired before it and placed
// in service in 2025. One asset a company: the choice of rate is made for a whole class and year.
TEST_F(CurrentYearEntry, A100PercentAllowanceOf2025CalculatesAndReachesLine14)
{
    Allowance({2025, 6, 2}, {2025, 6, 2}, "100SD", 20000.00, 20000.00);
}

TEST_F(CurrentYearEntry, A40PercentAllowanceOf2025CalculatesAndReachesLine14)
{
    Allowance({2025, 1, 10}, {2025, 3, 1}, "40SDA", 8000.00, 9714.80);  // 8,000 + 12,000 x 14.29%
}

TEST_F(CurrentYearEntry, EveryChangeOfTheTaxMethodGivesTheOtherBooksANewAssetsDefaults)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const QString id = Enter(w, "Saw", QDate(2025, 6, 2), "07m", "20000");
    // Refused tries first: the 2024 and 2023 rates are not for 2025.
    for (const char* refused : {"60SDA", "80SDA"}) {
        SCOPED_TRACE(refused);
        TypeTaxMethod(w, refused);
        EXPECT_EQ(Assets().FieldByName("METHOD_AMT").AsString(), refused);
        EXPECT_FALSE(Save(w));
    }
    struct Step { const char* tax; const char* amt; double amtLife; const char* st; };
    const Step steps[] = {
        {"200DB", "150DB", 7, "200DB"},
        {"100SD", "100SD", 7, "100SD"},
        {"ADSSL", "ADSSL", 7, "ADSSL"},
        {"200DB", "150DB", 7, "200DB"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tax);
        TypeTaxMethod(w, s.tax);
        EXPECT_EQ(Assets().FieldByName("METHOD_AMT").AsString(), s.amt);
        EXPECT_DOUBLE_EQ(Assets().FieldByName("LIFE_AMT").AsFloat(), s.amtLife);
        EXPECT_EQ(Assets().FieldByName("METHOD_ACE").AsString(), s.amt);
        EXPECT_EQ(Assets().FieldByName("METHOD_ST").AsString(), s.st);
    }
    Shot(w, "currentyear-tax-method-changed");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(StoredText("METHOD_TAX", id), "200DB");
    EXPECT_EQ(StoredText("METHOD_AMT", id), "150DB");
    EXPECT_EQ(StoredText("METHOD_ACE", id), "150DB");
    EXPECT_EQ(StoredText("METHOD_ST", id), "200DB");
    EXPECT_DOUBLE_EQ(Stored("BASIS_AMT", id), 20000);
}

TEST_F(CurrentYearEntry, ListedPropertyUsedHalfOrLessKeepsItsUseAndNeedsADSSL)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const QString id = Enter(w, "Company car", QDate(2025, 5, 20), "05m", "45000");
    Assets().FieldByName("LIST_PROP").SetAsString("A");
    Show(w, 3);
    Type(Editor(w, "dbnumedtTaxBus"), "40", Editor(w, "dbnumedtTaxLife"));
    EXPECT_TRUE(Said().contains("Macrs Listed Property used less than 51% for business. You must use ADSSL Method"))
        << Said().toStdString();
    for (const char* x : kSfx)
        EXPECT_DOUBLE_EQ(Assets().FieldByName(QStringLiteral("BUS_") + x).AsFloat(), 40) << x;
    EXPECT_EQ(Shown(w, "dbnumedtTaxBus"), "40.00%");
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("You must use ADSSL Method")) << Said().toStdString();
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = ?", {id}).toInt(), 0);

    TypeTaxMethod(w, "ADSSL");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_DOUBLE_EQ(Stored("BUS_TAX", id), 40);
    EXPECT_DOUBLE_EQ(Stored("BASIS_TAX", id), 18000);

    // Not Section 179 property: line 2 leaves it out.
    int first = 2024, last = 2025;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
    EXPECT_DOUBLE_EQ(Stored("DED1_TAX", id), 1800.00);
    const double year1 = Sql("select YEAR1 from tblClient").toDouble();
    const double total = Sql(year1 == 2025 ? "select COSTTOTAL1 from tblClient" : "select COSTTOTAL2 from tblClient").toDouble();
    Tdm4562 m;
    m.Fill4562(2025, 12, 0, 0, false, false, false);
    EXPECT_DOUBLE_EQ(m.AssetCalc()->Form4562()->Line2Value.ToDouble(), std::max(0.0, total - 18000));
}

TEST_F(CurrentYearEntry, ABuildingAndLandSaveWithTheDefaultsOfTheirClass)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const QString building = Enter(w, "Warehouse", QDate(2025, 4, 1), "nr", "390000");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(Refusals(), "");
    EXPECT_EQ(StoredText("METHOD_TAX", building), "NRP");
    EXPECT_EQ(StoredText("METHOD_AMT", building), "NRP");
    EXPECT_EQ(StoredText("METHOD_ACE", building), "NRP");
    EXPECT_EQ(StoredText("CONVID_ACE", building).trimmed(), "MM");
    EXPECT_DOUBLE_EQ(Stored("LIFE_ACE", building), 39);

    NewAsset(w, "Land", QDate(2025, 4, 1), "");
    const QString land = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    // The cost and the Section 179 editor passed through before the method is typed.
    Type(Editor(w, "dbnumedtTaxCost"), "100000", Editor(w, "dbnumedtTaxLife"));
    Type(Editor(w, "dbnumedtTaxSec179"), "0", Editor(w, "dbnumedtTaxLife"));
    TypeTaxMethod(w, "NONE");
    for (const char* x : kSfx)
        EXPECT_EQ(Assets().FieldByName(QStringLiteral("METHOD_") + x).AsString(), "NONE") << x;
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(Refusals(), "");
    for (const char* x : kSfx)
        EXPECT_EQ(StoredText(QStringLiteral("METHOD_") + x, land), "NONE") << x;
}

TEST_F(CurrentYearEntry, TheMultiBookPageShowsBeforeSaveWhatSaveStores)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const QString id = Enter(w, "Loader", QDate(2025, 6, 2), "07m", "250000");
    Type(Editor(w, "dbnumedtTaxSec179"), "100000", Editor(w, "dbnumedtTaxLife"));
    Shot(w, "currentyear-multibook-before-save");
    QStringList before;
    for (const char* n : {"Tax", "Amt", "Fin", "Ace", "State", "Other"})
        before << QString("%1 %2 %3").arg(n, Shown(w, QString("dbnumedt%1Basis").arg(n).toLatin1()),
                                          Shown(w, QString("dbnumedt%1Bus").arg(n).toLatin1()));
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    QStringList stored, after;
    int i = 0;
    for (const char* n : {"Tax", "Amt", "Fin", "Ace", "State", "Other"}) {
        after << QString("%1 %2 %3").arg(n, Shown(w, QString("dbnumedt%1Basis").arg(n).toLatin1()),
                                         Shown(w, QString("dbnumedt%1Bus").arg(n).toLatin1()));
        stored << QString("%1 %2").arg(n).arg(Stored(QStringLiteral("BASIS_") + kSfx[i++], id), 0, 'f', 2);
    }
    EXPECT_EQ(before, after);
    EXPECT_TRUE(before.first().startsWith("Tax 150,000.00 100.00%")) << before.join("\n").toStdString();
    for (const QString& b : before)
        EXPECT_FALSE(b.contains("-")) << b.toStdString();
}

TEST_F(CurrentYearEntry, TheSamplesExpensedAssetAsksNothingInACalculation)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    ASSERT_TRUE(Sql("select EXPENSED from tblAssets where ASSET_ID = '00027'").toBool());
    CountingManualDeduction dialog;
    AskManualDeduction = true;
    int first = 2024, last = 2024;
    EXPECT_TRUE(ZelqData()->CalcFullYears(first, last));
    AskManualDeduction = false;
    EXPECT_FALSE(dialog.asked.contains("00027")) << dialog.asked.join(",").toStdString();
}

TEST_F(CurrentYearEntry, TheOpeningDepreciationWarningIsForAnAssetWithoutCalculatedYearsAndShownOnce)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const char* const warning = "Please enter the opening Accumulated Depreciation in the Prior Accum field";
    // Placed in service before the company's start and saved without its opening figure.
    const QString id = Enter(w, "Old lift", QDate(2023, 6, 1), "07m", "10000");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(messages.Texts().filter(warning).size(), 1) << Said().toStdString();

    // Once its years are calculated it holds its depreciation: a save says nothing of it.
    int first = 2024, last = 2024;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
    ASSERT_NE(Stored("ACCUM_TAX", id), 0);
    Show(w, 1);
    Select(w, id);
    Show(w, 2);
    Assets().Edit();
    Type(w.GeneralPage()->dbedtDescription, "Old lift, serviced", w.GeneralPage()->VendorEdit);
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(messages.Texts().filter(warning).size(), 0) << Said().toStdString();
    EXPECT_EQ(StoredText("DESCRIPT", id).trimmed(), "Old lift, serviced");
}

TEST_F(CurrentYearEntry, AnAssetPlacedFromConstructionTakesTheDefaultsOfANewAssetOfItsClass)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    tdb::Database& db = ZelqData()->absCompanyDB;
    db.Execute("insert into tblCIP (ProjectName, Started) values ('Mill line', '2025-01-05')");
    const qint64 cip = db.LastInsertRowId();
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values "
               "(:cip, 'I-1', '2025-01-10', '2025-01-10', 50000)",
               {{"cip", cip}});
    QString id;
    {
        TCIPServiceBracket bracket(*ZelqData());
        std::vector<TfrmCIPService::Row> rows(1);
        rows[0].AID = 1;
        rows[0].DESCRIPT = "Mill";
        rows[0].SERV_DATE = QDate(2025, 3, 3);
        rows[0].Cost = {50000, 50000, 50000, 50000, 50000, 50000};
        const TCIPPlacement placed = PlaceIntoService(*ZelqData(), int(cip), rows, {true, true, true, true, true, true}, 50000);
        ASSERT_EQ(placed.Placed.size(), 1) << placed.Failures.join("\n").toStdString();
        id = placed.Placed.front();
    }
    Assets().Refresh();
    Show(w, 1);
    Select(w, id);
    Show(w, 2);
    Assets().Edit();
    Type(w.GeneralPage()->btnEditTaxClass, "07m", w.GeneralPage()->VendorEdit);
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(Refusals(), "");
    // What a new 07M asset gets (the class test of the asset entry's tests).
    EXPECT_EQ(StoredText("METHOD_TAX", id), "200DB");
    EXPECT_EQ(StoredText("METHOD_AMT", id), "150DB");
    EXPECT_DOUBLE_EQ(Stored("LIFE_AMT", id), 7);
    EXPECT_EQ(StoredText("METHOD_ACE", id), "150DB");
    for (const char* x : kSfx) {
        const QString method = StoredText(QStringLiteral("METHOD_") + x, id);
        EXPECT_FALSE(method.isEmpty()) << x;
        if (method != "SL")
            EXPECT_EQ(StoredText(QStringLiteral("CONVID_") + x, id).trimmed(), "HY") << x;
    }
}
