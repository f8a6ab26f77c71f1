// The asset adjustments window over a real company file: adjustments added with their
// own bases and totals, the asset's costs untouched, the pre-change row kept; the last
// one deleted with and without a cost edit made since the first; and the window opened
// the way the asset page opens it.
#include "store/AppDataFixture.h"

#include "mainwindow/DialogTestSupport.h"
#include "mainwindow/sidepages/uAmountRowsForm.h"
#include "support/AmountRowsTesting.h"
#include "tools/uAdjustmentsAsset.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

class AdjustmentsTest : public AppDataTest, protected AmountRowsDriver
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        data->absCompanyDB.Execute("update tblClient set OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, OPT_BK_ACE = 0, "
                                   "OPT_BK_ST = 0, OPT_BK_OT = 0, CALCYRLAST = '2024-01-01', RECALC = 0, "
             "FYR_START = '2024-01-01', FYR_END = '2024-12-31', YEAR_USED = '2024-12-01', NEW_1ST_YR = 0");
        data->absTblClient.Refresh();
        tdb::Table& a = data->absTblAssets;
        {
            Importing importing(*data);
            a.Append();
            a.FieldByName("ASSET_ID").SetAsString("A1");
            a.FieldByName("DESCRIPT").SetAsString("Warehouse roof");
            a.FieldByName("SERV_DATE").SetAsDate(QDate(2022, 7, 1));
            a.FieldByName("FISCALYR").SetAsFloat(2022);
            for (const char* b : {"TAX", "AMT", "FIN"}) {
                a.FieldByName(QString("COST_") + b).SetAsFloat(10000);
                a.FieldByName(QString("BASIS_") + b).SetAsFloat(10000);
                a.FieldByName(QString("BUS_") + b).SetAsFloat(100);
                a.FieldByName(QString("METHOD_") + b).SetAsString("SL");
                a.FieldByName(QString("LIFE_") + b).SetAsFloat(10);
            }
            a.FieldByName("ACCUM_TAX").SetAsFloat(1500);
            a.Post();
        }
        ASSERT_TRUE(a.Locate("ASSET_ID", "A1"));
    }

    QVariant Value(const QString& sql) { return data->absCompanyDB.ScalarValue(sql); }
    void Add(TfrmAdjustmentsAsset& w, const QDate& date, const char* type, const char* tax)
    {
        w.tblRows.FieldByName("Adj_Date").SetAsDate(date);
        Type(Edit(w, "dbedAdjustmentType"), type);
        Type(Edit(w, "dbnumedtTaxADJ"), tax);
        w.btnPost->click();
    }
    // Two adjustments of the same date and one earlier: saved, with their bases and sums.
    void AddThree(TfrmAdjustmentsAsset& w)
    {
        Add(w, QDate(2024, 6, 30), "Impairment", "-1500");
        Add(w, QDate(2024, 9, 30), "Improvement", "2500");
        Add(w, QDate(2024, 9, 30), "Correction", "100");
    }
};

// A book whose method has no adjustment schedule does not carry the adjustment: saving it says
// which book and why, and saves it all the same.
TEST_F(AdjustmentsTest, SavingNamesTheBooksThatCannotCarryIt)
{
    data->absCompanyDB.Execute("update tblAssets set METHOD_TAX = 'NRP', METHOD_AMT = '200DB' where ASSET_ID = 'A1'");
    data->absTblAssets.Refresh();
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "A1"));
    TfrmAdjustmentsAsset w(*data);
    Open(w);
    Add(w, QDate(2024, 9, 30), "Improvement", "2500");
    EXPECT_EQ(Value("select count(*) from tblAdjustments").toInt(), 1);
    const QString shown = messages.Texts().join("\n");
    EXPECT_TRUE(shown.contains("Tax book: its method is \"NRP\".")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Amt book")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Financial book")) << shown.toStdString();
    messages.Clear();
    // Straight line in every kept book: nothing to say.
    data->absCompanyDB.Execute("update tblAssets set METHOD_TAX = 'SL' where ASSET_ID = 'A1'");
    data->absTblAssets.Refresh();
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "A1"));
    Add(w, QDate(2024, 10, 31), "Improvement", "100");
    EXPECT_TRUE(messages.Texts().join("\n").indexOf("book:") < 0) << messages.Texts().join("\n").toStdString();
}

TEST_F(AdjustmentsTest, AddedAdjustmentsKeepTheAssetsCostsAndGetTheirOwnBases)
{
    TfrmAdjustmentsAsset w(*data);
    Open(w);
    EXPECT_EQ(w.windowTitle(), "Asset Adjustments");
    AddThree(w);
    ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Value("select count(*) from tblAdjustments").toInt(), 3);
    // The Tax amount went to the other kept books that had none.
    EXPECT_EQ(Value("select Adj_FIN from tblAdjustments where Adj_Type = 'Improvement'").toDouble(), 2500);
    EXPECT_EQ(Value("select Adj_ACE from tblAdjustments where Adj_Type = 'Improvement'").toDouble(), 0);
    EXPECT_EQ(Value("select Basis_TAX from tblAdjustments where Adj_Type = 'Improvement'").toDouble(), 2500);
    EXPECT_EQ(Value("select Basis_AMT from tblAdjustments where Adj_Type = 'Correction'").toDouble(), 100);
    EXPECT_EQ(Value("select COST_TAX from tblAssets").toDouble(), 10000);
    // One pre-change row, from the first adjustment.
    EXPECT_EQ(Value("select count(*) from tblAdjAssetVals").toInt(), 1);
    EXPECT_EQ(Value("select Adj_TAX from tblAdjAssetVals").toDouble(), 10000);
    EXPECT_EQ(Value("select Accum_TAX from tblAdjAssetVals").toDouble(), 1500);
    EXPECT_EQ(Value("select Adj_Date from tblAdjAssetVals").toString(), "2024-06-30");
    EXPECT_EQ(Value("select RECALC from tblClient").toInt(), 1);
    EXPECT_EQ(w.tblRows.Tag, 1);
    auto* totals = w.findChild<QTableWidget*>("dbgAdjustmentsTotals");
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->item(0, 1)->text(), "Total Adjustments");
    EXPECT_EQ(totals->item(0, 2)->text(), "1,100.00");
    // Latest by date, then id: of the two September rows the later one.
    auto* grid = w.findChild<QTableWidget*>("dbgAdjustments");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->setCurrentCell(1, 0);
    EXPECT_EQ(grid->item(1, 1)->text(), "Improvement");
    EXPECT_FALSE(w.btnEdit->isEnabled());
    grid->setCurrentCell(2, 0);
    EXPECT_TRUE(w.btnEdit->isEnabled());
    EXPECT_TRUE(w.btnDelete->isEnabled());
    Screenshot(w, "adjustments");
    w.btnClose->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(AdjustmentsTest, DeletingTheLastRestoresOnlyCostsNobodyChangedSince)
{
    struct Case { bool laterEdit; };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.laterEdit ? "with a later cost edit" : "without");
        data->absCompanyDB.Execute("delete from tblAdjustments");
        data->absCompanyDB.Execute("update tblAssets set COST_TAX = 10000, COST_AMT = 10000");
        data->absTblAssets.Refresh();
        TfrmAdjustmentsAsset w(*data);
        Open(w);
        Add(w, QDate(2024, 6, 30), "Impairment", "-1500");
        Add(w, QDate(2024, 8, 31), "Improvement", "700");
        ASSERT_EQ(Value("select count(*) from tblAdjAssetVals").toInt(), 1);
        if (c.laterEdit) {
            data->absCompanyDB.Execute("update tblAssets set COST_TAX = 9000");
            data->absTblAssets.Refresh();
        }
        auto* grid = w.findChild<QTableWidget*>("dbgAdjustments");
        messages.Clear();
        // The latest first: the pre-change row stays while one is left.
        grid->setCurrentCell(1, 0);
        messages.Answer(IDYES);
        w.btnDelete->click();
        EXPECT_EQ(Value("select count(*) from tblAdjustments").toInt(), 1);
        EXPECT_EQ(Value("select count(*) from tblAdjAssetVals").toInt(), 1);
        grid->setCurrentCell(0, 0);
        messages.Answer(IDYES);
        w.btnDelete->click();
        EXPECT_EQ(Value("select count(*) from tblAdjustments").toInt(), 0);
        EXPECT_EQ(Value("select count(*) from tblAdjAssetVals").toInt(), 0);
        EXPECT_EQ(Value("select COST_TAX from tblAssets").toDouble(), c.laterEdit ? 9000 : 10000);
        EXPECT_EQ(Value("select COST_AMT from tblAssets").toDouble(), 10000);
        const QStringList texts = messages.Texts();
        EXPECT_EQ(texts.filter("Delete adjustments Asset dated: ").size(), 2);
        EXPECT_EQ(texts.filter("The cost of the Tax book was changed after the first adjustment. The changed cost is kept.")
                      .size(),
                  c.laterEdit ? 1 : 0)
            << texts.join("\n").toStdString();
        EXPECT_EQ(w.tblRows.Tag, 2);
        w.btnClose->click();
    }
}

TEST_F(AdjustmentsTest, OpenedBetweenDisableConsAndEnableConsAndTheAssetPostedAfter)
{
    data->absCompanyDB.Execute("update tblAssets set BASIS_TAX = 1");
    data->absTblAssets.Refresh();
    bool disabledWhileOpen = false;
    QTimer::singleShot(0, [&] {
        auto* w = dynamic_cast<TfrmAdjustmentsAsset*>(QApplication::activeModalWidget());
        if (!w)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = dynamic_cast<TfrmAdjustmentsAsset*>(top); found && found->isVisible())
                    w = found;
        ASSERT_TRUE(w);
        disabledWhileOpen = data->ConsDisabled();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->tblRows.State() == tdb::DataSetState::Insert; }));
        w->tblRows.FieldByName("Adj_Date").SetAsDate(QDate(2024, 3, 31));
        Type(w->findChild<TFieldEdit*>("dbnumedtTaxADJ"), "250");
        w->btnPost->click();
        w->btnClose->click();
    });
    EXPECT_EQ(OpenAdjustmentsAsset(*data, "a1"), QDialog::Accepted);
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_EQ(Value("select count(*) from tblAdjustments").toInt(), 1);
    // The asset was put into edit, its bases recomputed and posted.
    EXPECT_EQ(Value("select BASIS_TAX from tblAssets").toDouble(), 10000);
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
}

} // namespace
