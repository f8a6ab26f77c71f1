// The short-year command while another user holds rows of the company, each user a real
// process with its own data module: the command prepares the short year, calculates it and
// the year after it. Whatever the other user holds, the calculating user is asked nothing,
// the asset held is left out of all three (named once, every column as it was), and every
// other asset comes out as the command alone gives it.
#include "store/EntryFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uCalcShortYr.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uMiscUtils.h"
#include "support/ForkedChild.h"
#include "store/OtherUserEditsRow.h"
#include "support/ScriptedShell.h"

#include "platform/data/Database.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <map>
#include <memory>
#include <utility>

using namespace tdb;

namespace {

using Child = ForkedChild;

// Every stored column of the rows a query gives, numbers to the last bit.
QString RowsText(const QString& path, const QString& sql, const Params& params = {})
{
    Database db;
    db.Open(path, OpenMode::ReadOnly);
    QStringList out;
    for (const QVariantList& row : db.Rows(sql, params)) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("null")
                      : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                        : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    db.Close();
    return out.join(QLatin1Char('\n'));
}

// An asset's row and its partial-disposal and adjustment rows, every column.
QString AssetAndRows(const QString& path, const QString& id)
{
    const Params p{{"id", id}};
    return RowsText(path, "SELECT * FROM tblAssets WHERE ASSET_ID = :id", p) + "\n" +
           RowsText(path, "SELECT * FROM tblDisposals WHERE Asset_ID = :id ORDER BY rowid", p) + "\n" +
           RowsText(path, "SELECT * FROM tblAdjustments WHERE Asset_ID = :id ORDER BY rowid", p);
}

// Every column of every asset row and of its partial-disposal and adjustment rows, by asset.
std::map<QString, QString> AllAssets(const QString& path)
{
    std::map<QString, QString> out;
    for (const QString& id : RowsText(path, "SELECT ASSET_ID FROM tblAssets ORDER BY ASSET_ID").split('\n'))
        out[id] = AssetAndRows(path, id);
    return out;
}

double ClientNumber(const QString& path, const QString& column)
{
    return RowsText(path, "SELECT " + column + " FROM tblClient").toDouble();
}

QString WarningsOf(const QString& path)
{
    QFile f(CalcWarningsFileName(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// How many times the warnings name an asset as left out.
int TimesLeftOut(const QString& warnings, const QString& id)
{
    return int(warnings.count("Asset " + id + " was not calculated") + warnings.count("Asset " + id + ": its report columns"));
}

// The calculating user's main window; OnRunShown is called each time a calculation shows its
// progress (the short year's, then the following year's).
class RunsHost : public ScriptedHost
{
public:
    int Runs = 0;
    std::function<void(int)> OnRunShown;
    void SetProgressVisible(bool visible) override
    {
        ScriptedHost::SetProgressVisible(visible);
        if (!visible)
            return;
        ++Runs;
        if (OnRunShown)
            OnRunShown(Runs);
    }
};

class ShortYearWhileAnotherUserHoldsRows : public EntryTest
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        path = data->CompanyDBFileName();
        // A calendar-year company never calculated, whose first year is 2023; A00 entered service
        // the year before, A01..A24 during 2023 (A12 and A24 in January, A06..A11 and A18..A23
        // after June). A12 sells part of itself in 2024; A13 is raised in 2023.
        MakeNeverCalculatedFrom(2023);
        NewAsset("A00", QDate(2022, 8, 5), "200DB", 4000, "05M", 5);
        A().Post();
        for (int i = 1; i <= 24; ++i) {
            // January's two cost more, so that the short year's last three months stay below
            // the mid-quarter share and the command asks nothing.
            NewAsset(QStringLiteral("A%1").arg(i, 2, 10, QChar('0')), QDate(2023, 1 + i % 12, 5), "200DB",
                     1000 + 250 * i + (i % 12 == 0 ? 10000 : 0), i % 2 ? "05M" : "07M", i % 2 ? 5 : 7);
            A().Post();
        }
        ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        data->absCompanyDB.Execute("UPDATE tblAssets SET TABLES = 1");
        data->absCompanyDB.Execute("INSERT INTO tblDisposals (Asset_ID, Disp_Date, Cost_Tax, Basis_Tax, Cost_Fin, "
                                   "Basis_Fin) VALUES ('A12', '2024-06-01', 1000, 1000, 1000, 1000)");
        data->absCompanyDB.Execute("INSERT INTO tblAdjustments (Asset_ID, Adj_Date, Adj_Tax) VALUES ('A13', '2023-09-01', 300)");
        ASSERT_TRUE(data->CloseCompanyDB());
    }

    bool Open(const QString& file)
    {
        if (!data->OpenCompanyDB(file, false, true))
            return false;
        // As the open road records it: the command writes its warnings beside it.
        data->LastDatabaseName = file;
        C().Open();
        A().Open();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        return true;
    }

    QString Copy(const QString& name)
    {
        const QString to = home.file(name);
        QFile::remove(to);
        QFile::remove(CalcWarningsFileName(to));
        EXPECT_TRUE(QFile::copy(path, to));
        return to;
    }

    // The command as the user gives it: a short year from January to June 2023, from the
    // calendar year to a fiscal year ending in June. It goes through, asking nothing.
    void RunCommand()
    {
        messages.Clear();
        TfrmCalcShortYear dlg;
        ShowActive(dlg);
        dlg.grpRange->Button(TfrmCalcShortYear::CalendarToFiscal)->click();
        Settle();
        dlg.dtpCyToFy->setDate(QDate(2023, 6, 30));
        dlg.btnCalculate->click();
        Settle();
        EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        if (dlg.isVisible())
            dlg.reject();
    }

    // The other user, in a process of their own, editing the first row of an asset in one of
    // the company's tables until told to let it go ('R') or to end ('Q').
    std::unique_ptr<Child> EditRowOf(const QString& trial, const QString& table, const QString& id)
    {
        return OtherUserEditsRowOf([this, trial] { return Open(trial); }, [this]() -> TZelqData& { return *data; },
                                   table, id);
    }

    QString path;
    ScriptedShell shell;
};

struct HeldCase
{
    const char* table;
    const char* asset;
    const char* named;        // what the warning says the other user was saving
    bool letGoAtSecondRun;    // the other user lets go as the year after the short year begins
};

TEST_F(ShortYearWhileAnotherUserHoldsRows, TheHeldAssetIsLeftOutOfTheWholeCommandAndNamedOnce)
{
    const QString alone = Copy("CommandAlone.ozra");
    {
        RunsHost host;
        ASSERT_TRUE(Open(alone));
        RunCommand();
        ASSERT_EQ(host.Runs, 2) << "the command alone did not calculate the year after the short year";
        ASSERT_TRUE(data->CloseCompanyDB());
    }
    ASSERT_TRUE(WarningsOf(alone).isEmpty()) << WarningsOf(alone).toStdString();
    const auto before = AllAssets(path), wanted = AllAssets(alone);
    const double costAlone = ClientNumber(alone, "SYCOSTTOT");
    ASSERT_GT(costAlone, 0);

    for (const HeldCase& k : {
             // In the short year: the preparation writes it.
             HeldCase{"tblAssets", "A12", "it", false},
             // Its partial disposal: the preparation writes the asset, the walks its rows.
             HeldCase{"tblDisposals", "A12", "one of its partial disposals", false},
             HeldCase{"tblAdjustments", "A13", "one of its adjustments", false},
             // After the short year: the preparation moves its fiscal year.
             HeldCase{"tblAssets", "A20", "it", false},
             // Before the short year, let go between the two calculations.
             HeldCase{"tblAssets", "A00", "it", true},
             HeldCase{"tblDisposals", "A12", "one of its partial disposals", true},
         }) {
        const QString id = k.asset;
        SCOPED_TRACE(std::string(k.table) + " " + k.asset + (k.letGoAtSecondRun ? " let go" : ""));
        // The command alone writes the asset, so leaving it as it was means something.
        ASSERT_NE(wanted.at(id).toStdString(), before.at(id).toStdString());
        const QString trial =
            Copy(QStringLiteral("Held-%1-%2-%3.ozra").arg(k.table, id).arg(k.letGoAtSecondRun ? "letgo" : "kept"));
        auto other = EditRowOf(trial, k.table, id);
        RunsHost host;
        bool letGo = false;
        if (k.letGoAtSecondRun)
            host.OnRunShown = [&](int run) {
                if (run != 2)
                    return;
                other->send('R');
                letGo = other->receive() == 'R';
            };
        ASSERT_TRUE(Open(trial));
        RunCommand();
        EXPECT_EQ(host.Runs, 2);
        EXPECT_EQ(letGo, k.letGoAtSecondRun);
        other->send('Q');
        EXPECT_EQ(other->wait(), 0);
        ASSERT_TRUE(data->CloseCompanyDB());

        const QString warnings = WarningsOf(trial);
        EXPECT_TRUE(warnings.contains("Asset " + id + " was not calculated: another user was saving " + k.named))
            << warnings.toStdString();
        EXPECT_EQ(TimesLeftOut(warnings, id), 1) << warnings.toStdString();
        const auto got = AllAssets(trial);
        ASSERT_EQ(got.size(), wanted.size());
        for (const auto& [asset, rows] : wanted)
            if (asset == id)
                // The asset and its rows, every column, as they were.
                EXPECT_EQ(got.at(asset).toStdString(), before.at(asset).toStdString()) << asset.toStdString();
            else
                EXPECT_EQ(got.at(asset).toStdString(), rows.toStdString()) << asset.toStdString();
        // The company's years and short year as the command alone stores them.
        const QString setup = "SELECT FYR_START, FYR_END, YEAR_USED, CALCYR1, CALCYR2, CALCYRLAST, SHORTYR, SHORTYRST, "
                              "SHORTYREN, SYLEN, SYQTR2, SYQTR3, SYQTR4, SYSEC179, SYUSEDTOT FROM tblClient";
        EXPECT_EQ(RowsText(trial, setup).toStdString(), RowsText(alone, setup).toStdString());
        // The short year's Section 179 cost total counts the assets the command calculated.
        const double share = RowsText(trial, "SELECT COST_TAX * BUS_TAX / 100 FROM tblAssets WHERE ASSET_ID = :id "
                                             "AND SERV_DATE <= '2023-06-30' AND SERV_DATE >= '2023-01-01'",
                                      {{"id", id}})
                                 .toDouble();
        EXPECT_DOUBLE_EQ(ClientNumber(trial, "SYCOSTTOT"), costAlone - share);
    }
}

} // namespace
