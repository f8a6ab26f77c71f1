// Placing a construction-in-progress project into service.
#include "tools/ToolsFixture.h"

#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "tools/uCIPService.h"

#include <QLineEdit>
#include <QTest>

#include <optional>

class CIPServiceTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // The company keeps the Tax and Financial books only.
        tdb::Table& c = data->absTblClient;
        c.Edit();
        for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
            c.FieldByName(QStringLiteral("OPT_BK_") + b).SetAsBoolean(QByteArray(b) == "TAX" || QByteArray(b) == "FIN");
        c.FieldByName("RECALC").SetAsBoolean(false);
        c.Post();
    }

    void TearDown() override
    {
        bracket.reset();
        ToolsTest::TearDown();
    }

    qint64 ProjectWith(const QList<double>& costs)
    {
        tdb::Database& db = data->absCompanyDB;
        db.Execute("insert into tblCIP (ProjectName, Started) values ('Plant', '2026-01-05')");
        const qint64 aid = db.LastInsertRowId();
        int n = 0;
        for (double c : costs)
            db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values "
                       "(:cip, :no, '2026-01-10', '2026-01-10', :cost)",
                       {{"cip", aid}, {"no", QStringLiteral("I-%1").arg(++n)}, {"cost", c}});
        return aid;
    }

    std::unique_ptr<TfrmCIPService> Open(qint64 aid)
    {
        auto w = std::make_unique<TfrmCIPService>(*data);
        w->iCIP = int(aid);
        w->show();
        Settle();
        w->StartTimer();
        return w;
    }

    static void Type(TfrmCIPService& w, const char* editor, const QString& text)
    {
        auto* e = w.findChild<QLineEdit*>(editor);
        ASSERT_NE(e, nullptr) << editor;
        e->setText(text);
    }

    static void Plan(TfrmCIPService& w, const QString& id, const QString& desc, const QString& serv,
                     const QString& tax, const QString& fin = {})
    {
        Type(w, "edAsset", id);
        Type(w, "edDesc", desc);
        Type(w, "edServ", serv);
        Type(w, "dbnumedtTaxCost", tax);
        w.dbnumedtTaxCostExit();   // copies the Tax cost to the other kept books still empty
        if (!fin.isEmpty())
            Type(w, "dbnumedtFinCost", fin);
    }

    QVariantList Project(qint64 aid)
    {
        return data->absCompanyDB.Rows("select Serviced, Completed from tblCIP where AID = :a", {{"a", aid}}).at(0);
    }

    std::optional<TCIPServiceBracket> bracket;
};

TEST_F(CIPServiceTest, CostLimitAllowsNineThousandthsOver)
{
    struct Case
    {
        QString cost;
        bool accepted;
    } cases[] = {{"600", true}, {"600.009", true}, {"600.01", false}, {"0", false}};
    for (const Case& c : cases) {
        const qint64 aid = ProjectWith({600});
        auto w = Open(aid);
        messages.Clear();
        Plan(*w, "", "Line", "3/1/2026", c.cost, c.cost);
        EXPECT_EQ(w->btnPostClick(), c.accepted) << c.cost.toStdString();
        if (c.cost == "600.01") {
            EXPECT_EQ(messages.Texts().value(0),
                      QStringLiteral("Cost Tax 600.01 can not be exceed the remaining Cost of 600."));
        } else if (c.cost == "0") {
            EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Please enter a value for Cost Tax."));
        }
        if (c.accepted) {
            EXPECT_NEAR(w->Remaining(0), 600 - c.cost.toDouble(), 1e-9);
        }
    }
    EXPECT_TRUE(CostWithinLimit(600.009, 600));
    EXPECT_FALSE(CostWithinLimit(600.01, 600));
}

TEST_F(CIPServiceTest, FailedPlacementIsReportedAndTheProjectStaysOpen)
{
    const qint64 aid = ProjectWith({1000, 400, 100});
    data->absCompanyDB.Execute("create trigger test_refuse before insert on tblAssets when new.DESCRIPT = 'Crane' "
                               "begin select raise(abort, 'refused by test'); end");
    bracket.emplace(*data);
    auto w = Open(aid);
    Plan(*w, "", "Hall", "3/1/2026", "1000", "900");
    ASSERT_TRUE(w->btnPostClick());
    Plan(*w, "", "Crane", "3/2/2026", "500", "600");
    ASSERT_TRUE(w->btnPostClick());
    Screenshot(*w, QStringLiteral("cip-service-window"));
    w->btnServiceClick();

    // The first is placed with its books and costs; the second is reported and stays planned.
    const auto assets =
        data->absCompanyDB.Rows("select ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, COST_FIN, COST_AMT, CIP from tblAssets");
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_FALSE(assets[0][0].toString().isEmpty());
    EXPECT_EQ(assets[0][1].toString(), "Hall");
    EXPECT_EQ(assets[0][2].toString().left(10), "2026-03-01");
    EXPECT_DOUBLE_EQ(assets[0][3].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(assets[0][4].toDouble(), 900);
    EXPECT_DOUBLE_EQ(assets[0][5].toDouble(), 0);
    EXPECT_EQ(assets[0][6].toLongLong(), aid);
    bool reported = false;
    for (const QString& t : messages.Texts())
        reported = reported || t.startsWith("Error posting asset");
    EXPECT_TRUE(reported) << messages.Texts().join('\n').toStdString();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->Rows().size(), 2u);
    EXPECT_EQ(w->Rows()[1].iType, 0);
    QVariantList p = Project(aid);
    EXPECT_EQ(p[0].toString().left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_TRUE(p[1].isNull() || p[1].toString().isEmpty() || p[1].toString().startsWith("1650"));
    EXPECT_TRUE(data->absTblClient.FieldByName("RECALC").AsBoolean());

    // With the cause gone, the rest is placed and no cost remains: completed.
    data->absCompanyDB.Execute("drop trigger test_refuse");
    messages.Clear();
    w->btnServiceClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets where CIP = :a", {{"a", aid}}).toInt(), 2);
    p = Project(aid);
    EXPECT_EQ(p[1].toString().left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(CIPServiceTest, APlannedIdThatExistsIsToldWithTheIdGiven)
{
    TaxAsset("P-1", QDate(2025, 1, 1), 2025, 10, "MACRS");
    const qint64 aid = ProjectWith({300});
    bracket.emplace(*data);
    auto w = Open(aid);
    Plan(*w, "P-1", "Pump", "3/1/2026", "300");
    ASSERT_TRUE(w->btnPostClick());
    w->btnServiceClick();
    const auto placed = data->absCompanyDB.Rows("select ASSET_ID from tblAssets where CIP = :a", {{"a", aid}});
    ASSERT_EQ(placed.size(), 1u);
    const QString given = placed[0][0].toString();
    EXPECT_NE(given.toUpper(), QStringLiteral("P-1"));
    EXPECT_TRUE(messages.Texts().contains(
        QStringLiteral("Asset ID P-1 already exists; the asset was placed as %1.").arg(given)))
        << messages.Texts().join('\n').toStdString();
}
