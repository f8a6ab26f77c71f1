// Projections over a real company file and the shared reports file: one asset projected
// year by year into the projection table and into its lifetime rows, nothing of it stored,
// and a projection copy of a small company calculated over a range of years.
#include "AppDataFixture.h"

#include "engine/uOzraConst.h"
#include "store/uAssetFields.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QMap>
#include <cmath>

namespace {
using Values = QMap<QString, QVariant>;

class ProjectionTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = OpenCalcCompany("Projection Company", QDate(2021, 1, 1), QDate(2021, 12, 31), QDate(2021, 1, 1),
                               {{"CALCYR1", QDate(1650, 1, 1)}});
        data->_ShortYr = false;
    }

    void Asset(const QString& id, const QDate& serv, double cost, const char* method, const Values& more = {})
    {
        TaxAsset(id, serv, serv.year(), cost, method, more);
    }

    QStringList Dump(tdb::Database& db, const QString& sql)
    {
        QStringList out;
        for (const QVariantList& row : db.Rows(sql)) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join('|');
        }
        return out;
    }
    QStringList Company() { return Dump(data->absCompanyDB, "select * from tblAssets order by ASSET_ID") + Dump(data->absCompanyDB, "select * from tblClient"); }

    // The rows a projection left in the reports file.
    std::vector<QVariantList> Rows(const QString& sql)
    {
        EXPECT_TRUE(data->OpenReportsDB());
        std::vector<QVariantList> rows = data->absReports.Rows(sql);
        data->CloseReportsDB();
        return rows;
    }

    bool Project(const QString& id, int book)
    {
        RulesDetached detached(*data);
        return data->CalcProjection(id, book, false, false, false);
    }

    QString path;
};

TEST_F(ProjectionTest, AnUnknownAssetEndsQuietly)
{
    Asset("P1", QDate(2021, 3, 1), 10000, "200DB");
    const QStringList before = Company();
    EXPECT_FALSE(Project("NOPE", -1));
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(Company(), before);
    EXPECT_FALSE(data->absReports.IsOpen());
}

// Tax by the half-year table, the State book by MACRS straight line over the same life.
TEST_F(ProjectionTest, FiveYearAssetIntoTheProjectionTable)
{
    Asset("P1", QDate(2021, 3, 1), 10000, "200DB");
    const QStringList before = Company();
    ASSERT_TRUE(Project("p1", -1));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Company(), before);
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(data->absTblClient.State(), tdb::DataSetState::Browse);

    const std::vector<QVariantList> rows = Rows("select Column1, Column2, Column3, Column4, Column5 from Tempdb order by rowid");
    struct Year { const char* label; double tax, st; };
    const Year years[] = {
        {"12/2021", 2000, 1000}, {"12/2022", 3200, 2000}, {"12/2023", 1920, 2000},
        {"12/2024", 1152, 2000}, {"12/2025", 1152, 2000}, {"12/2026", 576, 1000},
    };
    ASSERT_EQ(rows.size(), std::size(years));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(years[i].label);
        EXPECT_EQ(rows[i][0].toString().trimmed(), years[i].label);
        EXPECT_DOUBLE_EQ(rows[i][1].toDouble(), years[i].tax);
        EXPECT_DOUBLE_EQ(rows[i][2].toDouble(), 0);   // no Amt method
        EXPECT_DOUBLE_EQ(rows[i][3].toDouble(), 0);   // no Fin method
        EXPECT_DOUBLE_EQ(rows[i][4].toDouble(), years[i].st);
    }
}

// The first-year allowance goes into the first row only.
TEST_F(ProjectionTest, FirstYearAllowanceInTheFirstRow)
{
    struct Case { const char* method; double first, second; };
    for (const Case& k : {Case{"50SDA", 5000 + 1000, 1600}, Case{"40SDA", 4000 + 1200, 1920}}) {
        SCOPED_TRACE(k.method);
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absTblAssets.Refresh();
        Asset("B1", QDate(2021, 3, 1), 10000, k.method);
        ASSERT_TRUE(Project("B1", -1));
        const std::vector<QVariantList> rows = Rows("select Column2, Column3, Column5 from Tempdb order by rowid");
        ASSERT_GE(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), k.first);
        EXPECT_DOUBLE_EQ(rows[1][0].toDouble(), k.second);
        EXPECT_GT(rows[0][2].toDouble(), rows[1][2].toDouble());
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(ProjectionTest, ZeroBasisFromSection179WhileWarningsAreCollected)
{
    Asset("Z1", QDate(2021, 3, 1), 10000, "200DB", {{"BASIS_TAX", 0.0}, {"SEC179TAX", 10000.0}});
    const QStringList before = Company();
    CollectWarnings = true;
    const bool ok = Project("Z1", -1);
    CollectWarnings = false;
    EXPECT_TRUE(ok);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Company(), before);
    const std::vector<QVariantList> rows = Rows("select Column2 from Tempdb");
    ASSERT_FALSE(rows.empty());
    for (const QVariantList& row : rows)
        EXPECT_DOUBLE_EQ(row[0].toDouble(), 0);

    // Without Section 179 behind it the projection ends with the message.
    data->absCompanyDB.Execute("update tblAssets set SEC179TAX = 0");
    data->absTblAssets.Refresh();
    EXPECT_FALSE(Project("Z1", -1));
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("The basis for this asset is $0")) << messages.Texts()[0].toStdString();
}

// The lifetime rows: twelve a year, the year-to-date and accumulated amounts following the
// year's deduction, and nothing more once the cost is reached.
TEST_F(ProjectionTest, LifetimeRowsOfTheTaxBook)
{
    Asset("L1", QDate(2021, 3, 1), 10000, "200DB");
    const QStringList before = Company();
    ASSERT_TRUE(Project("L1", 0));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Company(), before);
    const std::vector<QVariantList> rows = Rows("select RptYear, RptMonth, Monthly, YTD, Accum from LifeTime order by rowid");
    ASSERT_EQ(rows.size(), 6u * 12u);
    const double yearly[] = {2000, 3200, 1920, 1152, 1152, 576};
    double accum = 0;
    for (int y = 0; y < 6; ++y) {
        SCOPED_TRACE(2021 + y);
        double sum = 0;
        for (int k = 0; k < 12; ++k) {
            const QVariantList& row = rows[size_t(y * 12 + k)];
            EXPECT_EQ(row[0].toInt(), 2021 + y);
            EXPECT_EQ(row[1].toString().left(10), QDate(2021 + y, k + 1, 1).toString(Qt::ISODate));
            sum = std::round((sum + row[2].toDouble()) * 100) / 100;
            EXPECT_NEAR(row[3].toDouble(), sum, 0.001);
            EXPECT_NEAR(row[4].toDouble(), accum + sum, 0.001);
        }
        EXPECT_NEAR(sum, yearly[y], 0.001);
        accum += sum;
    }
    EXPECT_NEAR(rows.back()[4].toDouble(), 10000, 0.001);
    // Nothing before the service month; nothing after the cost is reached (March of the sixth year).
    EXPECT_EQ(rows[0][2].toDouble(), 0);
    EXPECT_EQ(rows[1][2].toDouble(), 0);
    EXPECT_EQ(rows[2][2].toDouble(), 200);
    for (size_t i = 5 * 12 + 3; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][2].toDouble(), 0);
        EXPECT_EQ(rows[i][4].toDouble(), 10000);
    }
}

// A month with a row of the adjustment schedule shows the schedule's figures.
TEST_F(ProjectionTest, LifetimeRowsShowTheAdjustmentSchedule)
{
    Asset("L2", QDate(2021, 3, 1), 10000, "200DB");
    data->absCompanyDB.Execute(
        "insert into tblAdjustmentsCalc (Asset_ID, Adj_Calc_Date, Adj_Calc_Year, Adj_Calc_Month, Book, Adj_Monthly, "
        "Adj_YTD, Adj_ACCUM) values ('L2', '2022-05-01', 2022, 5, 0, 111.11, 222.22, 333.33)");
    ASSERT_TRUE(Project("L2", 0));
    const std::vector<QVariantList> rows =
        Rows("select Monthly, YTD, Accum from LifeTime where RptYear = 2022 order by RptMonth");
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_DOUBLE_EQ(rows[4][0].toDouble(), 111.11);
    EXPECT_DOUBLE_EQ(rows[4][1].toDouble(), 222.22);
    EXPECT_DOUBLE_EQ(rows[4][2].toDouble(), 333.33);
    EXPECT_NE(rows[5][0].toDouble(), 111.11);
    EXPECT_NEAR(rows[11][1].toDouble(), 3200, 0.001);   // the running figures go on as calculated
}

// A projection copy of a small company calculated over three years, its report columns stored.
TEST_F(ProjectionTest, ProjectionCopyOverARangeOfYears)
{
    Asset("C1", QDate(2021, 3, 1), 10000, "200DB");
    Asset("C2", QDate(2021, 2, 1), 6000, "SL");
    {
        RulesDetached detached(*data);
        data->CalcProjectionsDatabase(2021, 2023);
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    auto stored = [&](const char* id, const char* col) {
        return data->absCompanyDB.ScalarValue(QString("select %1 from tblAssets where ASSET_ID = :id").arg(col), {{"id", id}}).toDouble();
    };
    EXPECT_DOUBLE_EQ(stored("C1", "DED1_TAX"), 1920);
    EXPECT_DOUBLE_EQ(stored("C1", "ACCUM_TAX"), 7120);
    EXPECT_DOUBLE_EQ(stored("C1", "AccumEnd_TAX"), 7120);
    EXPECT_DOUBLE_EQ(stored("C2", "DED1_TAX"), 1200);
    EXPECT_DOUBLE_EQ(stored("C2", "ACCUM_TAX"), 1100 + 1200 + 1200);
    EXPECT_DOUBLE_EQ(stored("C2", "AccumEnd_TAX"), 3500);
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate().year(), 2023);
    EXPECT_FALSE(data->ConsDisabled());
}

// The projection's warnings go to the company file's warnings file, its full name followed by
// "_CalcWarnings.txt" as after a full-year calculation, whatever the file is called; the list
// is empty afterwards, so nothing of this run reaches the next run's file.
TEST_F(ProjectionTest, WarningsGoToTheWarningsFileOfTheCompanyFile)
{
    ScriptedShell shell;
    // No 6-year half-year table exists: every year warns.
    Asset("W1", QDate(2021, 3, 1), 6000, "200DB", {{"LIFE_TAX", 6}});
    const QString copy = home.file("Projection copy.prj");
    for (const QString& file : {path, copy}) {
        SCOPED_TRACE(file.toStdString());
        if (file == copy) {
            const QString from = data->CompanyDBFileName();
            ASSERT_TRUE(data->CloseCompanyDB());
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(from, copy));
            OpenCompany(copy);
            data->absTblDisposals.Open();
            data->absTblAdjustments.Open();
        }
        shell.Opened.clear();
        {
            RulesDetached detached(*data);
            data->CalcProjectionsDatabase(2021, 2022);
        }
        const QString warnings = file + "_CalcWarnings.txt";
        QFile f(warnings);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("No matching table found for Asset Id W1"));
        ASSERT_EQ(shell.Opened.size(), 1);
        EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(warnings));
        EXPECT_TRUE(CalcWarnings().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path.left(path.size() - 5) + "_CalcWarnings.txt"));
}
} // namespace

namespace {
// A manual book placed in service on 15 January of the year before the second calculation year:
// twelve spans of a month to the end of that year, so each of its months shows a twelfth of the
// prior deduction; the years after the first calculation year show nothing.
TEST_F(ProjectionTest, LifetimeRowsOfAManualBook)
{
    data->absCompanyDB.Execute("update tblClient set CALCYR1 = '2023-01-01', CALCYR2 = '2022-01-01', CALCYRLAST = '2023-01-01'");
    data->absTblClient.Refresh();
    Asset("N1", QDate(2021, 1, 15), 5000, "NONE", {{"PRIOR_TAX", 1200.0}});
    ASSERT_TRUE(Project("N1", 0));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    const std::vector<QVariantList> rows = Rows("select RptYear, Monthly, YTD, Accum from LifeTime order by rowid");
    ASSERT_EQ(rows.size() % 12, 0u);
    ASSERT_GE(rows.size(), 4u * 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(rows[size_t(k)][0].toInt(), 2021);
        EXPECT_DOUBLE_EQ(rows[size_t(k)][1].toDouble(), 100);
        EXPECT_DOUBLE_EQ(rows[size_t(k)][2].toDouble(), 100.0 * (k + 1));
    }
    for (size_t i = 3 * 12; i < rows.size(); ++i) {
        EXPECT_GE(rows[i][0].toInt(), 2024);
        EXPECT_DOUBLE_EQ(rows[i][1].toDouble(), 0);
    }
}
} // namespace

namespace {
// The year of disposal is recalculated for the month split; the projection goes on with its
// own calculation years and leaves the rows as they were.
TEST_F(ProjectionTest, LifetimeRowsOfADisposedAsset)
{
    Asset("D1", QDate(2021, 3, 1), 10000, "200DB", {{"DISP_DATE", QDate(2023, 6, 15)}});
    const QStringList before = Company();
    ASSERT_TRUE(Project("D1", 0));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Company(), before);
    EXPECT_EQ(data->absTblClient.State(), tdb::DataSetState::Browse);
    const std::vector<QVariantList> rows = Rows("select RptYear, Monthly, YTD from LifeTime order by rowid");
    ASSERT_GE(rows.size(), 3u * 12u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0].toInt(), 2021 + int(i / 12));
    EXPECT_NEAR(rows[11][2].toDouble(), 2000, 0.001);
    EXPECT_NEAR(rows[23][2].toDouble(), 3200, 0.001);
}
} // namespace
