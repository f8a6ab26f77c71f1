// The asset grid's reads on a company with partial disposals: the rows shown carry the same
// disposal sums and combined figures as the asset query's grouped join, a block of shown rows
// reads only its own assets' disposals, and opening a company reads the grid's rows once.
#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QAction>
#include <QDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

const char* const kBooks[] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const kStems[] = {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};

class AssetGridBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Blocks.ozra");
        ASSERT_FALSE(path.isEmpty());
    }
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    void prepare(const QStringList& statements)
    {
        tdb::Database db;
        db.Open(path);
        for (const QString& s : statements)
            db.Execute(s);
    }
    // Partial disposals of assets of the sample (two of one asset, one with nothing in some
    // columns), one of an asset the company does not hold, and report figures on the assets.
    void addDisposals()
    {
        QStringList sql{"delete from tblDisposals"};
        int n = 0;
        for (const char* id : {"00001", "00001", "00005", "00012", "99999", "00020"}) {
            QStringList cols{"Asset_ID", "Disp_Date"}, values{QString("'%1'").arg(id), "'2024-06-30'"};
            for (const char* b : kBooks)
                for (const char* s : kStems) {
                    cols << QString(s) + b;
                    // Some figures stay NULL in the last row.
                    values << (n == 5 && QByteArray(s) == "Gain_" ? QString("null")
                                                                  : QString::number(100.25 * (n + 1) + qstrlen(s) + qstrlen(b)));
                }
            sql << QString("insert into tblDisposals (%1) values (%2)").arg(cols.join(", "), values.join(", "));
            ++n;
        }
        QStringList set;
        for (const char* b : kBooks)
            for (const char* s : kStems)
                set << QString("%1%2 = case when ASSET_ID = '00005' then null else 1000.5 + rowid end").arg(s, b);
        sql << "update tblAssets set " + set.join(", ");
        prepare(sql);
    }
    // The disposal sums and combined figures among the layout's shown columns.
    void showDisposalColumns()
    {
        QStringList sql;
        int order = 100;
        for (const char* b : kBooks)
            for (const char* s : kStems)
                for (const char* kind : {"Disp", "Comb"})
                    sql << QString("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, "
                                   "\"Order\") values ('%1%2%3', '%1%2%3', 80, 2, 1, 1, %4)")
                               .arg(kind, s, b)
                               .arg(order++);
        prepare(sql);
    }
    void open(TNewMain& w)
    {
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
    }
    // Steps of the engine's machine a first read of row pos's block takes (a read that walks
    // every disposal takes steps for each of them).
    static int stepsOfBlockRead(tgrid::GridModel& m, tdb::Database& db, int pos, int column)
    {
        m.Reload();   // no block read yet
        static qint64 steps = 0;
        steps = 0;
        sqlite3_trace_v2(
            db.Handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void*, void* stmt, void*) {
                steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 0);
                return 0;
            },
            nullptr);
        EXPECT_TRUE(m.Value(pos, column).isValid());
        sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);
        return int(steps);
    }

    TestHome home;
    ScriptedMessages messages;
    QString path;
};

} // namespace

TEST_F(AssetGridBlocks, TheShownRowsCarryTheSumsOfTheAssetQuerysGroupedJoin)
{
    addDisposals();
    showDisposalColumns();
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    open(w);
    tgrid::GridModel* m = w.AssetGrid()->cxGrid()->Model();
    ASSERT_EQ(m->RecordCount(), data.absCompanyDB.ScalarValue("select count(*) from tblAssets").toInt());
    EXPECT_FALSE(m->Source().rowSql.isEmpty());

    // The same rows read through the asset query's own select, every column fetched.
    tgrid::GridSource joined = m->Source();
    joined.rowSql.clear();
    tgrid::GridModel reference;
    reference.SetSource(joined);
    std::vector<int> all;
    for (int c = 0; c < reference.ColumnCount(); ++c)
        all.push_back(c);
    reference.SetShownColumns(all);
    reference.Reload();
    tgrid::GridModel shown;
    shown.SetSource(m->Source());
    shown.SetShownColumns(all);
    shown.Reload();
    ASSERT_EQ(shown.RecordCount(), reference.RecordCount());
    QStringList disposalColumns;
    for (const char* b : kBooks)
        for (const char* st : kStems)
            disposalColumns << QString("Disp") + st + b;
    int compared = 0, disposalFigures = 0;
    for (int pos = 0; pos < shown.RecordCount(); ++pos) {
        ASSERT_EQ(shown.KeyAt(pos), reference.KeyAt(pos));
        for (int c : all) {
            const QVariant a = shown.Value(pos, c), b = reference.Value(pos, c);
            EXPECT_EQ(a.typeId(), b.typeId()) << pos << " " << shown.Column(c).name.toStdString();
            EXPECT_EQ(a, b) << pos << " " << shown.Column(c).name.toStdString();
            ++compared;
            if (disposalColumns.contains(shown.Column(c).name) && !a.isNull())
                ++disposalFigures;
        }
    }
    EXPECT_GT(compared, 32 * 300);
    // Three assets of the company with every figure, one with its gains empty.
    EXPECT_EQ(disposalFigures, 3 * 30 + 24);

    // What the grid shows: the sums of both disposals, and the asset's figure with them.
    auto cell = [&](const QString& id, const QString& column) {
        const int pos = m->PositionOfKey(m->FindKey("ASSET_ID", id));
        return m->Value(pos, m->ColumnIndex(column));
    };
    const double first = 100.25 * 1 + 9 + 3, second = 100.25 * 2 + 9 + 3;   // AccumBeg_ of Tax
    EXPECT_DOUBLE_EQ(cell("00001", "DispAccumBeg_TAX").toDouble(), first + second);
    const double own = data.absCompanyDB.ScalarValue("select AccumBeg_TAX from tblAssets where ASSET_ID = '00001'").toDouble();
    EXPECT_DOUBLE_EQ(cell("00001", "CombAccumBeg_TAX").toDouble(), own + first + second);
    EXPECT_TRUE(cell("00002", "DispAccumBeg_TAX").isNull());
    EXPECT_TRUE(cell("00005", "CombAccumBeg_TAX").isNull());   // the asset's own figure is empty
    EXPECT_TRUE(cell("00020", "DispGain_OT").isNull());
    w.close();
}

TEST_F(AssetGridBlocks, ABlockOfShownRowsReadsOnlyTheDisposalsOfItsOwnAssets)
{
    addDisposals();
    showDisposalColumns();
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    open(w);
    tgrid::GridModel* m = w.AssetGrid()->cxGrid()->Model();
    tdb::Database& db = data.absCompanyDB;
    const int column = m->ColumnIndex("DispAccumEnd_TAX");
    ASSERT_GE(column, 0);
    const int few = stepsOfBlockRead(*m, db, 0, column);
    // Many more partial disposals, none of the assets of the first block.
    {
        tdb::Transaction tx(db);
        tdb::Statement st(db, "insert into tblDisposals (Asset_ID, Disp_Date, AccumEnd_TAX, NetBV_TAX, Notes) "
                              "values (?, '2024-06-30', 10, 20, 'a note that takes room on the page')");
        for (int i = 0; i < 4000; ++i) {
            st.Reset();
            st.Bind(1, QString("Z%1").arg(i, 5, 10, QChar('0')));
            st.Step();
        }
        tx.Commit();
    }
    const int many = stepsOfBlockRead(*m, db, 0, column);
    EXPECT_GT(few, 0);
    EXPECT_LE(many, few + few / 10) << few << " steps before, " << many << " with 4,000 more disposals";
    w.close();
}

TEST_F(AssetGridBlocks, OpeningACompanyReadsTheGridsRowsOnce)
{
    addDisposals();
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    int reloads = 0;
    tgrid::GridModel* m = w.AssetGrid()->cxGrid()->Model();
    // Rows read (a model emptied as the company before is closed reads none).
    QObject::connect(m, &tgrid::GridModel::reloaded, [&] { reloads += m->HasSource() ? 1 : 0; });
    open(w);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(w.AssetGrid()->cxGrid()->RecordCount(), data.absCompanyDB.ScalarValue("select count(*) from tblAssets").toInt());
    w.close();
}
