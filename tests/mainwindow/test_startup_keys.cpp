// The asset list at start, in the real window with the company on the command line: the
// grid's rows in their order and the data module's current record, on the shipped sample
// and on a large generated company, and the row ids the data module read serving the grid
// while nothing changed them.
#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/shell/uFolders.h"
#include "platform/widgets/grid/GridView.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class StartupKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
    }
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // A company of many assets, written in an order their ids do not sort in, with gaps.
    QString large(int assets)
    {
        const QString path = home.file("Large.ozra");
        EXPECT_TRUE(QFile::copy(BuiltDataFolder() + QStringLiteral("/master.ozram"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        tdb::Database db;
        db.Open(path);
        db.Execute("update tblClient set CO_NAME = 'Large Company', FYR_START = '2024-01-01', FYR_END = '2024-12-31'");
        {
        tdb::Transaction tx(db);
        tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, "
                              "COST_TAX, BASIS_TAX, ITC_OPTION, LIST_PROP) values (?, ?, ?, ?, 'SL', 5, ?, ?, 'N', 'N')");
        for (int i = 0; i < assets; ++i) {
            const int n = (i * 7919) % assets;
            const int year = 2014 + i % 10;
            st.Reset();
            st.Bind(1, QStringLiteral("A%1").arg(n, 6, 10, QLatin1Char('0')));
            st.Bind(2, QStringLiteral("Asset %1").arg(n));
            st.Bind(3, QStringLiteral("%1-03-01").arg(year));
            st.Bind(4, year);
            st.Bind(5, 1000.0 + i % 300);
            st.Bind(6, 1000.0 + i % 300);
            st.Step();
        }
        db.Execute("delete from tblAssets where rowid % 97 = 3");
        tx.Commit();
        }
        db.Close();
        return path;
    }
    static std::vector<qint64> rowIds(tdb::Database& db)
    {
        std::vector<qint64> out;
        for (const auto& r : db.Rows("select rowid from tblAssets order by rowid"))
            out.push_back(r.value(0).toLongLong());
        return out;
    }
    // Counts the walks of the asset table for its row ids: the table's, the asset query's
    // and the grid's own, on every connection opened while counting.
    static int& walks()
    {
        static int n = 0;
        return n;
    }
    static int traced(unsigned, void*, void* stmt, void*)
    {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        for (const char* walk : {"select \"grid_rowid\" from", "SELECT rowid FROM \"tblAssets\"", "SELECT \"a\".rowid FROM"})
            if (sql.startsWith(QLatin1String(walk), Qt::CaseInsensitive))
                ++walks();
        return 0;
    }
    static int traceConnection(sqlite3* db, char**, const void*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StartupKeys::traced, nullptr);
        return SQLITE_OK;
    }
    struct CountWalks
    {
        CountWalks()
        {
            walks() = 0;
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StartupKeys::traceConnection));
        }
        ~CountWalks() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StartupKeys::traceConnection)); }
    };

    TestHome home;
    ScriptedMessages messages;
};

} // namespace

TEST_F(StartupKeys, TheGridShowsEveryAssetInOrderWithTheCurrentRecordOnItsFirstRow)
{
    struct Case
    {
        const char* name;
        QString path;
        // The walks of the asset table at start: the table's (none when its row ids run
        // without a gap: they are that run), and, where a partial disposal is joined to the
        // assets, the asset query's and the grid's; without one the data module's read
        // serves them.
        int walks;
    };
    const Case cases[] = {{"sample", CopyShippedSample(home, "Sample.ozra"), 2}, {"large", large(20000), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        {
            // Opened and closed once before, as the user reopens a company.
            TZelqData data;
            TNewMain w;
            w.CommandLineArgs = {c.path};
            w.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.FrontLayer() == w.MainPanel() && AppState == asReady; }, 20000))
                << messages.Texts().join("\n").toStdString();
            w.close();
        }
        CountWalks counting;
        TZelqData data;
        TNewMain w;
        w.CommandLineArgs = {c.path};
        w.resize(1200, 760);
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.FrontLayer() == w.MainPanel() && AppState == asReady; }, 20000))
            << messages.Texts().join("\n").toStdString();
        tgrid::GridView* grid = w.AssetGrid()->cxGrid();
        tgrid::GridModel* model = grid->Model();
        const std::vector<qint64> want = rowIds(data.absCompanyDB);
        ASSERT_GT(want.size(), 0u);
        ASSERT_EQ(model->RecordCount(), int(want.size()));
        std::vector<qint64> shown;
        for (int i = 0; i < model->RecordCount(); ++i)
            shown.push_back(model->KeyAt(i));
        EXPECT_EQ(shown, want);
        // The first row is focused and is the data module's current record.
        EXPECT_EQ(grid->FocusedKey(), want.front());
        const QString firstId =
            data.absCompanyDB.ScalarValue("select ASSET_ID from tblAssets where rowid = ?", tdb::Params::Positional({want.front()}))
                .toString();
        EXPECT_EQ(data.absTblAssets.FieldByName("ASSET_ID").AsString(), firstId);
        EXPECT_EQ(data.qAssetsRO.RecordCount(), int(want.size()));
        EXPECT_EQ(walks(), c.walks);
        EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath(QStringLiteral("startup-keys-%1.png").arg(c.name))));

        // After a change the grid reads its own keys.
        data.absCompanyDB.Execute("insert into tblAssets (ASSET_ID, DESCRIPT) values ('ZZ-NEW', 'Added')");
        walks() = 0;
        model->Reload();
        EXPECT_EQ(walks(), 1);
        EXPECT_EQ(model->RecordCount(), int(want.size()) + 1);
        EXPECT_EQ(model->KeyAt(model->RecordCount() - 1), data.absCompanyDB.ScalarValue("select max(rowid) from tblAssets").toLongLong());
        EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        w.close();
    }
}
