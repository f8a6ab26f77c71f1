// Runs of posts and deletes through one table, in order and out of order, with and without a
// selection (a range, a master row, a filter condition, a filter handler): after every step
// the table shows what reading it again shows, the posted row is the current one where the
// order puts it, a new row outside the selection stays shown until the next post, and
// bookmarks find every row shown and locates every row selected.
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tdb;

namespace {

QStringList ids(Table& t)
{
    QStringList out;
    const Bookmark bm = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName("ASSET_ID").AsString();
    if (bm)
        t.GotoBookmark(bm);
    return out;
}

struct Selection
{
    const char* name;
    std::function<void(Table&, DataSource& master)> apply;
    std::function<bool(const QString& id, const QString& group)> holds;
};

} // namespace

TEST(TablePostRuns, EveryStepShowsWhatReadingTheTableAgainShows)
{
    TestHome home;
    Database db;
    db.Open(home.file("runs.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), AGROUP VARCHAR(10), COST_TAX FLOAT);"
               "CREATE TABLE tblGroups (AGROUP VARCHAR(10))");
    db.Execute("INSERT INTO tblGroups VALUES ('g1')");
    const Selection selections[] = {
        {"none", [](Table&, DataSource&) {}, [](const QString&, const QString&) { return true; }},
        {"range", [](Table& t, DataSource&) { t.SetRange({QVariant("B")}, {QVariant("M")}); },
         [](const QString& id, const QString&) { return id.compare("B") >= 0 && id.compare("M") <= 0; }},
        {"filter condition",
         [](Table& t, DataSource&) {
             t.Filter = "AGROUP = 'g1'";
             t.SetFiltered(true);
         },
         [](const QString&, const QString& g) { return g == "g1"; }},
        {"filter handler",
         [](Table& t, DataSource&) {
             t.OnFilterRecord = [](DataSet& ds, bool& accept) { accept = ds.FieldByName("COST_TAX").AsFloat() < 500; };
             t.SetFiltered(true);
         },
         // The run below gives costs of 500 and more to the rows of g2.
         [](const QString&, const QString& g) { return g == "g1"; }},
        {"master row",
         [](Table& t, DataSource& master) {
             t.MasterFields = "AGROUP";
             t.DetailFields = "AGROUP";
             t.SetMasterSource(&master);
         },
         [](const QString&, const QString& g) { return g == "g1"; }},
    };
    for (const Selection& sel : selections) {
        db.Execute("DELETE FROM tblAssets");
        for (const char* id : {"C", "A", "K", "E", "Q", "G"})
            db.Execute("INSERT INTO tblAssets VALUES (?, 'g1', 10)", Params::Positional({QString(id)}));
        Table master(&db, "tblGroups");
        master.Open();
        DataSource masterSource(&master);
        Table t(&db, "tblAssets");
        t.SetIndexFieldNames("ASSET_ID");
        sel.apply(t, masterSource);
        t.Open();
        Table fresh(&db, "tblAssets");
        fresh.SetIndexFieldNames("ASSET_ID");
        sel.apply(fresh, masterSource);
        auto expected = [&] {
            fresh.Close();
            fresh.Open();
            return ids(fresh);
        };
        ASSERT_EQ(ids(t), expected()) << sel.name;

        struct Step { char op; const char* id; const char* newId; const char* group; };
        // i: insert id in group; e: edit the row id to newId and group; d: delete id.
        const Step steps[] = {
            {'i', "D", nullptr, "g1"}, {'i', "Z", nullptr, "g1"}, {'i', "B", nullptr, "g1"}, {'i', "a0", nullptr, "g1"},
            {'e', "K", "F", "g1"},     {'i', "H", nullptr, "g2"}, {'i', "J", nullptr, "g1"}, {'e', "E", "E", "g2"},
            {'d', "C", nullptr, nullptr}, {'e', "D", "Y", "g1"}, {'i', "L", nullptr, "g1"}, {'d', "L", nullptr, nullptr},
            {'e', "G", "I", "g1"},     {'i', "M", nullptr, "g2"}, {'e', "J", "J", "g1"},
        };
        for (const Step& s : steps) {
            const QString where = QStringLiteral("%1 %2 %3").arg(sel.name).arg(s.op).arg(s.id);
            const QString id = s.newId ? s.newId : s.id;
            const QString group = s.group ? s.group : "";
            int insertAt = -1;
            if (s.op == 'i') {
                insertAt = t.RecNo() - 1;
                t.Insert();
                t.FieldByName("ASSET_ID").SetAsString(s.id);
                t.FieldByName("AGROUP").SetAsString(s.group);
                t.FieldByName("COST_TAX").SetAsFloat(group == "g1" ? 10 : 900);
                t.Post();
            } else {
                if (!t.Locate("ASSET_ID", QString(s.id)))
                    continue;   // gone from the selection
                if (s.op == 'd') {
                    t.Delete();
                } else {
                    t.Edit();
                    t.FieldByName("ASSET_ID").SetAsString(id);
                    t.FieldByName("AGROUP").SetAsString(s.group);
                    t.FieldByName("COST_TAX").SetAsFloat(group == "g1" ? 20 : 800);
                    t.Post();
                }
            }
            QStringList want = expected();
            const bool inside = sel.holds(id, group);
            if (s.op == 'i' && !inside) {
                // Shown where it was put in, until the next post.
                want.insert(std::min<int>(insertAt, want.size()), id);
            }
            EXPECT_EQ(ids(t), want) << where.toStdString();
            if (s.op != 'd' && (inside || s.op == 'i')) {
                EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), id) << where.toStdString();
                EXPECT_EQ(t.RecNo(), want.indexOf(id) + 1) << where.toStdString();
            }
            // Every row is found again by its bookmark and by its ID.
            std::vector<std::pair<Bookmark, QString>> marks;
            for (t.First(); !t.Eof(); t.Next())
                marks.push_back({t.GetBookmark(), t.FieldByName("ASSET_ID").AsString()});
            for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
                ASSERT_TRUE(t.BookmarkValid(it->first)) << where.toStdString();
                t.GotoBookmark(it->first);
                EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), it->second) << where.toStdString();
            }
            // (A locate searches the selection, which a row shown outside it is not in.)
            for (const QString& x : expected()) {
                EXPECT_TRUE(t.Locate("ASSET_ID", x)) << where.toStdString() << " " << x.toStdString();
                EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), x) << where.toStdString();
            }
        }
        t.Close();
        fresh.Close();
        t.SetMasterSource(nullptr);
        fresh.SetMasterSource(nullptr);
    }
}

TEST(TablePostRuns, RowsPutInAnywhereAndTakenOutKeepEveryPositionRight)
{
    TestHome home;
    Database db;
    db.Open(home.file("positions.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), COST_TAX FLOAT)");
    for (const char* order : {"", "ASSET_ID"}) {
        db.Execute("DELETE FROM tblAssets");
        Table t(&db, "tblAssets");
        t.SetIndexFieldNames(order);
        t.Open();
        QStringList shown;
        // Keys put in at the end, at the front and in between, some taken out again.
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("K%1").arg((i * 37) % 211, 3, 10, QLatin1Char('0'));
            t.Append();
            t.FieldByName("ASSET_ID").SetAsString(id);
            t.FieldByName("COST_TAX").SetAsFloat(i);
            t.Post();
            ASSERT_EQ(t.FieldByName("ASSET_ID").AsString(), id);
            if (i % 7 == 3) {
                t.SetRecNo(1 + (i * 13) % t.RecordCount());
                t.Delete();
            }
            if (i % 50 == 49) {
                shown = ids(t);
                Table fresh(&db, "tblAssets");
                fresh.SetIndexFieldNames(order);
                fresh.Open();
                ASSERT_EQ(shown, ids(fresh)) << order << " " << i;
                // A bookmark of every row leads back to it, walking backwards.
                for (int p = t.RecordCount(); p >= 1; --p) {
                    t.SetRecNo(p);
                    const Bookmark bm = t.GetBookmark();
                    t.First();
                    t.GotoBookmark(bm);
                    ASSERT_EQ(t.RecNo(), p) << order << " " << i;
                    ASSERT_EQ(t.FieldByName("ASSET_ID").AsString(), shown[p - 1]);
                }
            }
        }
        t.Close();
    }
}
