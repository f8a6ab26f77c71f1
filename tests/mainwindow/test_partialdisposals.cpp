// The partial disposals window over a real company file: a disposal posted, edited up to
// its limit and deleted, with the asset's costs and the pre-change row after each step;
// a save that fails half-way leaves every table as it was; the 0.009 rule in Currency
// units; and what the asset page does after the window.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "mainwindow/sidepages/uPartialDisposal.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "support/AmountRowsTesting.h"
#include "support/ForkedChild.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

class PartialDisposalsTest : public AppDataTest, protected AmountRowsDriver
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = NewCompany();
        OpenCompany(path);
        // Tax, Amt and Fin kept; the company last calculated 2024.
        Exec("update tblClient set OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, OPT_BK_ACE = 0, OPT_BK_ST = 0, "
             "OPT_BK_OT = 0, CALCYRLAST = '2024-01-01', RECALC = 0, "
             "FYR_START = '2024-01-01', FYR_END = '2024-12-31', YEAR_USED = '2024-12-01', NEW_1ST_YR = 0");
        data->absTblClient.Refresh();
        // Twelve units of 1,000.
        Asset("A1", 12000);
        ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "A1"));
    }

    void Exec(const QString& sql) { data->absCompanyDB.Execute(sql); }
    QVariant Value(const QString& sql) { return data->absCompanyDB.ScalarValue(sql, {{"id", "A1"}}); }
    double AssetCost(const char* book) { return Value(QString("select COST_%1 from tblAssets where ASSET_ID = :id").arg(book)).toDouble(); }

    void Asset(const QString& id, double cost)
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString("Press line " + id);
        a.FieldByName("SERV_DATE").SetAsDate(QDate(2023, 3, 1));
        a.FieldByName("FISCALYR").SetAsFloat(2023);
        a.FieldByName("TAX_CLASS").SetAsString("07M");
        for (const char* b : {"TAX", "AMT", "FIN"}) {
            a.FieldByName(QString("COST_") + b).SetAsFloat(cost);
            a.FieldByName(QString("BASIS_") + b).SetAsFloat(cost);
            a.FieldByName(QString("BUS_") + b).SetAsFloat(100);
            a.FieldByName(QString("METHOD_") + b).SetAsString("200DB");
            a.FieldByName(QString("LIFE_") + b).SetAsFloat(7);
            a.FieldByName(QString("CONVID_") + b).SetAsString("HY");
        }
        a.FieldByName("ACCUM_TAX").SetAsFloat(3000);
        a.FieldByName("DED1_TAX").SetAsFloat(1000);
        a.Post();
    }

    QString path;
};

TEST_F(PartialDisposalsTest, PostedEditedUpToItsLimitAndDeleted)
{
    TfrmPartialDisposal w(*data);
    Open(w);
    EXPECT_EQ(w.windowTitle(), "Partial Disposals");
    EXPECT_EQ(w.lblAsset->text(), "A1");
    EXPECT_FALSE(w.btnEdit->isEnabled());
    // Kept books only: the Ace, State and Other columns and editors are off.
    auto* grid = w.findChild<QTableWidget*>("dbgPartials");
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->isColumnHidden(4));
    EXPECT_TRUE(grid->isColumnHidden(5));
    EXPECT_FALSE(Edit(w, "dbnumedtAceCost")->isEnabled());

    // Four of the twelve units: the Tax cost entered is carried into the other kept books.
    w.tblRows.FieldByName("Disp_Date").SetAsDate(QDate(2024, 5, 15));
    Type(Edit(w, "SalesPriceEdit"), "2500");
    Type(Edit(w, "dbnumedtTaxCost"), "4000");
    EXPECT_EQ(Edit(w, "dbnumedtAmtCost")->text(), "4,000.00");
    EXPECT_EQ(w.tblRows.FieldByName("Cost_ACE").AsFloat(), 0);
    Type(w.dbMemo, "Four units sold");
    w.btnPost->click();
    ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();

    EXPECT_EQ(w.tblRows.Tag, 1);
    EXPECT_EQ(Value("select count(*) from tblDisposals").toInt(), 1);
    EXPECT_EQ(Value("select Cost_FIN from tblDisposals").toDouble(), 4000);
    EXPECT_EQ(Value("select Basis_TAX from tblDisposals").toDouble(), 4000);
    EXPECT_EQ(Value("select Sale_Price from tblDisposals").toDouble(), 2500);
    EXPECT_EQ(Value("select Notes from tblDisposals").toString(), "Four units sold");
    for (const char* b : {"TAX", "AMT", "FIN"})
        EXPECT_EQ(AssetCost(b), 8000) << b;
    // The pre-change row holds the asset as it was before its first disposal.
    EXPECT_EQ(Value("select count(*) from tblDispAssetVals").toInt(), 1);
    EXPECT_EQ(Value("select Cost_TAX from tblDispAssetVals where Asset_ID = :id").toDouble(), 12000);
    EXPECT_EQ(Value("select Accum_TAX from tblDispAssetVals where Asset_ID = :id").toDouble(), 3000);
    EXPECT_EQ(Value("select RECALC from tblClient").toInt(), 1);
    EXPECT_EQ(w.lblTotalCost[0]->text(), "12,000.00");
    EXPECT_EQ(w.lblRemainingCost[0]->text(), "8,000.00");
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "5/15/2024");
    EXPECT_EQ(grid->item(0, 2)->text(), "4,000.00");
    EXPECT_EQ(w.tblRows.State(), tdb::DataSetState::Insert);
    Screenshot(w, "partialdisposals");

    // Editing the latest: the limit is the remaining cost plus its own former cost; the
    // message names the remaining cost the window shows.
    grid->setCurrentCell(0, 0);
    ASSERT_TRUE(w.btnEdit->isEnabled());
    w.btnEdit->click();
    ASSERT_TRUE(w.isEditMode);
    EXPECT_EQ(Edit(w, "dbnumedtTaxCost")->text(), "4,000.00");
    Type(Edit(w, "dbnumedtTaxCost"), "12000.01");
    w.btnPost->click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "Disposal Exceeds Remaining Cost");
    EXPECT_EQ(messages.Shown()[0].text,
              "Disposed Cost for Tax book cannot exceed Remaining Cost of 8000. Please correct.");
    EXPECT_EQ(AssetCost("TAX"), 8000);
    messages.Clear();
    Type(Edit(w, "dbnumedtTaxCost"), "12000");
    w.btnPost->click();
    ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Value("select count(*) from tblDisposals").toInt(), 1);
    EXPECT_EQ(Value("select Cost_TAX from tblDisposals").toDouble(), 12000);
    EXPECT_EQ(AssetCost("TAX"), 0);
    EXPECT_EQ(AssetCost("AMT"), 8000);
    // Later disposals leave the pre-change row alone.
    EXPECT_EQ(Value("select count(*) from tblDispAssetVals").toInt(), 1);
    EXPECT_EQ(Value("select Cost_TAX from tblDispAssetVals").toDouble(), 12000);

    // The calculation has given the disposal its share; deleting gives it back.
    Exec("update tblDisposals set Accum_TAX = 250, DED1_TAX = 100, DED2_AMT = 40");
    grid->setCurrentCell(0, 0);
    ASSERT_TRUE(w.btnDelete->isEnabled());
    messages.Answer(IDYES);
    w.btnDelete->click();
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Shown()[0].text.contains("Delete partial disposal dated: 5/15/2024"));
    EXPECT_EQ(Value("select count(*) from tblDisposals").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from tblDispAssetVals").toInt(), 0);
    for (const char* b : {"TAX", "AMT", "FIN"})
        EXPECT_EQ(AssetCost(b), 12000) << b;
    EXPECT_EQ(Value("select ACCUM_TAX from tblAssets where ASSET_ID = :id").toDouble(), 3250);
    EXPECT_EQ(Value("select DED1_TAX from tblAssets where ASSET_ID = :id").toDouble(), 1100);
    EXPECT_EQ(Value("select DED2_AMT from tblAssets where ASSET_ID = :id").toDouble(), 40);
    EXPECT_EQ(w.tblRows.Tag, 2);
    EXPECT_EQ(grid->rowCount(), 0);
    w.btnClose->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(PartialDisposalsTest, TheLimitIsComparedInCurrencyUnits)
{
    Asset("B1", 1000);
    Asset("B2", 1000);
    struct Case { const char* id; const char* cost; bool accepted; };
    for (const Case& c : {Case{"B1", "1000.009", true}, Case{"B2", "1000.01", false}}) {
        messages.Clear();
        TfrmPartialDisposal w(*data);
        Open(w, c.id);
        w.tblRows.FieldByName("Disp_Date").SetAsDate(QDate(2024, 2, 1));
        Type(Edit(w, "dbnumedtTaxCost"), c.cost);
        w.btnPost->click();
        const int rows = data->absCompanyDB
                             .ScalarValue("select count(*) from tblDisposals where Asset_ID = :id", {{"id", c.id}})
                             .toInt();
        EXPECT_EQ(rows, c.accepted ? 1 : 0) << c.cost;
        EXPECT_EQ(messages.Shown().empty(), c.accepted) << c.cost << messages.Texts().join("\n").toStdString();
        w.reject();
        EXPECT_EQ(w.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected) << c.cost;
    }
}

TEST_F(PartialDisposalsTest, ASaveThatFailsHalfWayLeavesEveryTableAsItWas)
{
    const QStringList tables = {"tblDisposals", "tblDispAssetVals", "tblAssets", "tblClient"};
    ASSERT_TRUE(data->CloseCompanyDB());
    // Another user holds the company row.
    ForkedChild other([&](ForkedChild& me) {
        tdb::Database db;
        db.Open(path);
        tdb::Table client(&db, "tblClient");
        client.Open();
        client.Edit();
        me.send('E');
        me.receive();
        client.Cancel();
        return 0;
    });
    ASSERT_EQ(other.receive(), 'E');
    OpenCompany(path);
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "A1"));
    std::map<QString, QStringList> before;
    for (const QString& t : tables)
        before[t] = Dump(t);

    TfrmPartialDisposal w(*data);
    Open(w);
    w.tblRows.FieldByName("Disp_Date").SetAsDate(QDate(2024, 5, 15));
    Type(Edit(w, "dbnumedtTaxCost"), "4000");
    w.btnPost->click();
    // The disposal row was written before the company row was asked for.
    EXPECT_FALSE(messages.Texts().filter("The record you are trying to edit (the company's setup) is locked.").isEmpty())
        << messages.Texts().join("\n").toStdString();
    for (const QString& t : tables)
        EXPECT_EQ(Dump(t), before[t]) << t.toStdString();
    // The disposal is still there to be saved, as entered.
    EXPECT_EQ(w.tblRows.State(), tdb::DataSetState::Insert);
    EXPECT_EQ(w.tblRows.FieldByName("Cost_TAX").AsFloat(), 4000);
    EXPECT_EQ(w.tblRows.Tag, 0);
    EXPECT_EQ(AssetCost("TAX"), 12000);

    // Once the other user lets go, the same save goes through.
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    messages.Clear();
    w.btnPost->click();
    EXPECT_EQ(Value("select count(*) from tblDisposals").toInt(), 1);
    EXPECT_EQ(Value("select count(*) from tblDispAssetVals").toInt(), 1);
    EXPECT_EQ(AssetCost("TAX"), 8000);
    EXPECT_EQ(Value("select RECALC from tblClient").toInt(), 1);
}

TEST_F(PartialDisposalsTest, ADisposedAssetIsRefusedOrOnlyViewed)
{
    Exec("update tblAssets set DISP_DATE = '2024-06-30' where ASSET_ID = 'A1'");
    data->absTblAssets.Refresh();
    EXPECT_EQ(OpenPartialDisposals(*data, "a1"), QDialog::Rejected);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Asset is already disposed. Clear the Disposal Date to make a partial disposal.");

    // With disposals it opens as a viewer: only the grid, Close and Print.
    Exec("insert into tblDisposals (Asset_ID, Disp_Date, Cost_TAX) values ('A1', '2024-02-01', 100)");
    TfrmPartialDisposal w(*data);
    w.AssetID = "A1";
    w.SetViewer(true);
    ShowActive(w);
    QTest::qWait(150);
    EXPECT_FALSE(w.findChild<QWidget*>("pnlEntry")->isVisible());
    EXPECT_FALSE(w.findChild<QWidget*>("pnlTotals")->isVisible());
    EXPECT_FALSE(w.btnPost->isVisible());
    EXPECT_TRUE(w.btnPrint->isEnabled());
    EXPECT_EQ(w.findChild<QTableWidget*>("dbgPartials")->rowCount(), 1);
    Screenshot(w, "partialdisposals_viewer");
    w.btnClose->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(PartialDisposalsTest, AfterTheWindowTheAssetsBasesAreRecomputedAndPosted)
{
    // A basis out of step with the cost, as a window that changed the cost leaves it.
    Exec("update tblAssets set COST_TAX = 8000, BASIS_TAX = 12000, COST_AMT = 8000 where ASSET_ID = 'A1'");
    data->absTblAssets.Refresh();
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "A1"));
    ASSERT_TRUE(AfterAmountWindow(*data));
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(Value("select BASIS_TAX from tblAssets where ASSET_ID = :id").toDouble(), 8000);
    EXPECT_EQ(Value("select BASIS_AMT from tblAssets where ASSET_ID = :id").toDouble(), 8000);
    EXPECT_EQ(Value("select RECALC from tblClient").toInt(), 1);
}

} // namespace
