// The company-file layout (schema 23), the shared files' layouts, and the files the
// build ships: each generated file must match the layout, the layout must hold what the
// format fixes, and the schema check must name what is missing or different.
#include "store/uSchema.h"
#include "platform/shell/uFolders.h"
#include "uBuiltInDBPassword.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace schema;

namespace {

// Set before main runs, since the parameter table and the tests build their paths from it. It is
// joined with a "/" wherever it is used, so it needs no trailing separator.
const std::string kDataDir = BuiltDataFolder().toStdString();

// An open SQLite/SQLCipher handle, closed when it goes.
class Db
{
public:
    // Shipped files are opened read-only, so no test can change them.
    explicit Db(const std::string& path, const char* key = nullptr, bool readOnly = false)
    {
        // The bitwise or binds tighter than the conditional, so the flags are either read-only
        // alone or read-write together with create. Without the create flag the tests that build a
        // file in a temporary folder could not open it.
        m_rc = sqlite3_open_v2(path.c_str(), &m_db,
                               readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The key has to be given before the first read. SQLCipher does not test it here: a wrong
        // key still returns SQLITE_OK and shows only when a statement first reads a page. The
        // length is the count of bytes without the closing zero.
        if (m_rc == SQLITE_OK && key)
            m_rc = sqlite3_key(m_db, key, static_cast<int>(std::string(key).size()));
    }
    // SQLite normally hands back a handle even when opening fails, so the handle is closed
    // whatever m_rc says; closing a null handle does nothing.
    ~Db() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }
    // Covers opening and handing over the key only. Whether the content can be read is known after
    // the first query.
    bool ok() const { return m_rc == SQLITE_OK; }

    // Result code of a statement (SQLITE_OK when it ran).
    int exec(const std::string& sql)
    {
        // Runs a whole script of statements separated by semicolons and stops at the first that
        // fails, which is how a full layout or a drop and re-create goes through in one call.
        // Result rows are dropped, and the error text is left for sqlite3_errmsg.
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // SqliteQuery wraps the handle in a callable that takes SQL. CheckTables is given the same
    // kind of object, so the tests read through the path that the schema check uses.
    std::vector<Row> rows(const std::string& sql) { return SqliteQuery(m_db)(sql); }
    std::string value(const std::string& sql)
    {
        // Takes the first cell of the first row. No rows, an empty row and a NULL cell all come
        // back as an empty string, so a caller expecting some text fails on each of them.
        const auto r = rows(sql);
        return r.empty() || r[0].empty() || !r[0][0] ? std::string() : *r[0][0];
    }
    // The query must yield a number: std::stoll throws on the empty string that value() gives for
    // no row or NULL, and the throw fails the test. SELECT count(*) meets this, as it returns one
    // row even for an empty table.
    long long count(const std::string& sql) { return std::stoll(value(sql)); }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_OK;
};

// Joins the findings one per line, so that a failed expectation lists every difference at once
// instead of only their number.
std::string Texts(const std::vector<Finding>& f)
{
    std::string s;
    for (const Finding& x : f)
        s += x.text() + "\n";
    return s;
}

// One file the build ships, with the layout it must match and the way it has to be opened.
struct ShippedFile
{
    const char* name;
    SchemaFile layout;
    bool keyed; // encrypted with the built-in password
};

// Each entry becomes one run of the ShippedFiles test. The master copy and the sample share the
// Company layout, so a change to that layout has to reach both files.
const ShippedFile kShipped[] = {
    {"master.ozram", SchemaFile::Company, false},
    {"Sample Data.ozra", SchemaFile::Company, false},
    {"Preparers.dat", SchemaFile::Preparers, false},
    {"reports.dat", SchemaFile::Reports, true},
    {"ReportWriter.dat", SchemaFile::ReportWriter, true},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShippedFile. Without it a failure would print the parameter as raw bytes.
void PrintTo(const ShippedFile& s, std::ostream* os)
{
    *os << s.name;
}

} // namespace

// ---- the shipped files ----------------------------------------------------------------

class ShippedFiles : public ::testing::TestWithParam<ShippedFile>
{
};

// Checks a file from both sides: opened as intended it must match its layout and pass SQLite's own
// integrity check, and opened without a key it must be readable or not just as its entry says.
TEST_P(ShippedFiles, MatchTheirLayoutAndKey)
{
    const ShippedFile& s = GetParam();
    const std::string path = kDataDir + "/" + s.name;
    Db db(path, s.keyed ? kBuiltInDBPasswordDefault : nullptr, true);
    ASSERT_TRUE(db.ok()) << path;
    // This is the first read of the file, so for a keyed file it also shows whether the key fits.
    // An empty list means that nothing is missing, extra or different.
    const auto findings = CheckSchema(db.get(), s.layout);
    EXPECT_TRUE(findings.empty()) << path << ":\n" << Texts(findings);
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");

    // A keyed file is unreadable without the key; a plain one is readable as it is.
    Db bare(path, nullptr, true);
    // Opening an encrypted file without its key succeeds, because SQLite does not read the header
    // until it has to. Only a real query brings out SQLITE_NOTADB, so the result of opening could
    // not tell the two kinds apart.
    const int rc = bare.exec("SELECT count(*) FROM sqlite_master");
    if (s.keyed)
        EXPECT_EQ(rc, SQLITE_NOTADB) << path;
    else
        EXPECT_EQ(rc, SQLITE_OK) << path;
}

INSTANTIATE_TEST_SUITE_P(All, ShippedFiles, ::testing::ValuesIn(kShipped),
                         [](const auto& info) {
                             // gtest takes only letters, digits and underscores in a test name, so
                             // "Sample Data.ozra" becomes Sample_Data_ozra. The names must still
                             // differ after the replacement, or the suite cannot be registered.
                             std::string n = info.param.name;
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can hold for bytes beyond ASCII.
                             std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum((unsigned char)c); }, '_');
                             return n;
                         });

// ---- the definition against the format ------------------------------------------------

struct Expected
{
    // One line of the table below: the counts a table must have. They are written out by hand and
    // not derived from the layout, so that a slip in the layout cannot confirm itself.
    SchemaFile file;
    const char* table;
    size_t columns;
    size_t indexes;
};

// Column and index counts as the format lists them, table by table.
const Expected kExpected[] = {
    {SchemaFile::Company, "tblAssets", 241, 10},
    {SchemaFile::Company, "tblClient", 88, 1},
    {SchemaFile::Company, "tblGroup", 1, 1},
    {SchemaFile::Company, "tblLocation", 1, 1},
    {SchemaFile::Company, "tblDepartment", 1, 0},
    {SchemaFile::Company, "tblPERSONAL_P", 1, 0},
    {SchemaFile::Company, "tblCustodian", 1, 0},
    {SchemaFile::Company, "tblPhysicalLocation", 1, 0},
    {SchemaFile::Company, "tblCondition", 1, 0},
    {SchemaFile::Company, "tblGLAsset", 2, 1},
    {SchemaFile::Company, "tblGLAccum", 2, 1},
    {SchemaFile::Company, "tblGLExpense", 2, 1},
    {SchemaFile::Company, "tblNext", 1, 0},
    {SchemaFile::Company, "tblNotes", 4, 1},
    {SchemaFile::Company, "tblLinks", 2, 1},
    {SchemaFile::Company, "tblDisposals", 123, 2},
    {SchemaFile::Company, "tblDispAssetVals", 123, 2},
    {SchemaFile::Company, "tblAdjustments", 124, 2},
    {SchemaFile::Company, "tblAdjAssetVals", 124, 2},
    {SchemaFile::Company, "tblAdjustmentsCalc", 47, 2},
    {SchemaFile::Company, "tblMassEditDisposalsHistory", 5, 0},
    {SchemaFile::Company, "tblCIP", 6, 1},
    {SchemaFile::Company, "tblInvoices", 7, 2},
    {SchemaFile::Company, "tblTasks", 10, 0},
    {SchemaFile::Company, "tblTasksHistoryOpen", 2, 0},
    {SchemaFile::Company, "tblAssetsTemplates", 102, 1},
    {SchemaFile::Company, "tblProjection", 4, 0},
    {SchemaFile::Company, "tblOptionsDB", 1, 0},
    {SchemaFile::Company, "tblReportFilter", 4, 0},
    {SchemaFile::Company, "tblReportFilterMultiHistory", 2, 0},
    {SchemaFile::Company, "GridColData", 8, 0},
    {SchemaFile::Company, "GridColDataDefaults", 7, 0},
    {SchemaFile::Company, "GridColDataGroups", 3, 1},
    {SchemaFile::Company, "GridColViewData", 8, 1},
    {SchemaFile::Company, "GridColViews", 3, 0},
    {SchemaFile::Company, "GridColLastView", 1, 0},
    {SchemaFile::Company, "GridFilter", 4, 0},
    {SchemaFile::Company, "GridViewFilters", 5, 1},
    {SchemaFile::Company, "GridFilterMultiHistory", 2, 0},
    {SchemaFile::Company, "GridState", 4, 0},
    {SchemaFile::Company, "GridViewStates", 5, 1},
    {SchemaFile::Company, "tblImportAssets", 127, 0},
    {SchemaFile::Company, "tblTransForm", 7, 0},
    {SchemaFile::Company, "tblConfigAssetQuickAdd", 3, 1},
    {SchemaFile::Company, "tblTempDispAssets", 13, 0},
    {SchemaFile::Company, "tblUpdateVersion", 5, 0},
    {SchemaFile::Company, "tblUpdateCheck", 3, 0},
    {SchemaFile::Company, "tblLastOpenVersion", 4, 0},
    {SchemaFile::Company, "tblImport", 127, 0},
    {SchemaFile::Preparers, "tblPreparer", 6, 0},
    {SchemaFile::Reports, "Summary", 19, 7},
    {SchemaFile::Reports, "ActAmts", 2, 1},
    {SchemaFile::Reports, "tblTotals", 35, 0},
    {SchemaFile::Reports, "Tempdb", 5, 0},
    {SchemaFile::Reports, "LifeTime", 5, 0},
    {SchemaFile::Reports, "Sumryopt", 4, 0},
    {SchemaFile::ReportWriter, "rbfolder", 3, 3},
    {SchemaFile::ReportWriter, "rbitem", 8, 3},
    {SchemaFile::ReportWriter, "rbtable", 2, 2},
    {SchemaFile::ReportWriter, "rbfield", 9, 3},
    {SchemaFile::ReportWriter, "rbjoin", 6, 2},
};

// Compares in both directions. Each listed table must exist with its counts, and the number of
// tables per file must equal the number of lines listed, so a table added to the layout alone
// fails as well as one that was dropped.
TEST(SchemaDefinition, TableAndColumnCountsMatchTheFormat)
{
    std::map<SchemaFile, size_t> tables;
    for (const Expected& e : kExpected) {
        // Counts the lines per file for the closing comparison; Reports, for example, reaches 6.
        ++tables[e.file];
        const TableDef* t = FindTable(e.file, e.table);
        // Must stop the test here, as the next lines read through the pointer.
        ASSERT_NE(t, nullptr) << e.table;
        EXPECT_EQ(t->columns.size(), e.columns) << e.table;
        EXPECT_EQ(t->indexes.size(), e.indexes) << e.table;
        // SQLite compares column names without regard to case, so two names that differ only in
        // case could not stand in one table. Upper-casing before the insert makes such a pair
        // collide, and insert then reports false.
        std::set<std::string> names;
        for (const ColumnDef& c : t->columns) {
            std::string u = c.name;
            std::transform(u.begin(), u.end(), u.begin(), ::toupper);
            EXPECT_TRUE(names.insert(u).second) << e.table << " repeats " << c.name;
        }
    }
    // Catches tables that the layout has and the list lacks, which the loop above cannot see
    // because it only looks up listed names.
    for (const auto& [file, n] : tables)
        EXPECT_EQ(Tables(file).size(), n) << "tables of file " << static_cast<int>(file);
}

// Spot checks on single keys, sizes and defaults, followed by the SQL made from them. The counts
// above would not notice a wrong default or a lost collation, so the cases that differ from the
// plain pattern are named here.
TEST(SchemaDefinition, KeysIndexesAndDefaultsAsTheFormatFixesThem)
{
    const TableDef& a = *FindTable(SchemaFile::Company, "tblAssets");
    // Indexes are looked up by their short name in the layout. The table prefix is added only when
    // SQL is written, so this one becomes tblAssets_ASSET_ID in a file.
    const IndexDef* id = a.index("ASSET_ID");
    ASSERT_NE(id, nullptr);
    // Both flags matter together: a unique index with the NOCASE collation makes "a1" and "A1" the
    // same asset number.
    EXPECT_TRUE(id->unique && id->noCase);
    ASSERT_NE(a.index("GROUP"), nullptr);
    // Here the index and its column have different names: GROUP is the index and AGROUP the column
    // it covers.
    EXPECT_EQ(a.index("GROUP")->columns, std::vector<std::string>{"AGROUP"});
    // The GL_ASSET index ignores case without being unique, as many assets can share one account.
    EXPECT_TRUE(a.index("GL_ASSET")->noCase && !a.index("GL_ASSET")->unique);
    EXPECT_FALSE(a.index("DESCRIPT")->noCase);
    EXPECT_TRUE(a.column("EXPENSED")->notNull);
    EXPECT_EQ(a.column("EXPENSED")->defaultSql, "0");
    EXPECT_EQ(a.column("War1Tel")->size, 25);
    EXPECT_EQ(a.column("asset_id")->size, 10); // names match without regard to case

    const TableDef& tpl = *FindTable(SchemaFile::Company, "tblAssetsTemplates");
    EXPECT_EQ(tpl.column("AID")->type, ColType::AutoInc);
    EXPECT_TRUE(tpl.index("Template_Name")->unique); // the other primary key
    EXPECT_EQ(tpl.column("BUS_OT")->defaultSql, "100");
    EXPECT_TRUE(FindTable(SchemaFile::Company, "tblClient")->index("CompanyName")->noCase);
    EXPECT_EQ(FindTable(SchemaFile::Company, "tblClient")->column("OPT_BK_AMT")->defaultSql, "1");

    // Keywords are quoted in SQL, index names carry the table.
    EXPECT_EQ(QuoteName("DESC"), "\"DESC\"");
    // The mixed spelling shows that keywords are recognised in any case, while the plain name on
    // the next line stays without quotes.
    EXPECT_EQ(QuoteName("Order"), "\"Order\"");
    EXPECT_EQ(QuoteName("COST_TAX"), "COST_TAX");
    // Index names are shared by a whole SQLite database, not by one table. Without the prefix the
    // ASSET_ID indexes of tblAssets and tblLinks would clash when the layout is created.
    const std::string gl = CreateTableWithIndexesSql(*FindTable(SchemaFile::Company, "tblGLAsset"));
    EXPECT_NE(gl.find("\"DESC\" VARCHAR(30)"), std::string::npos) << gl;
    EXPECT_NE(gl.find("CREATE INDEX tblGLAsset_ACNUM ON tblGLAsset (ACNUM)"), std::string::npos) << gl;
    const auto idx = CreateIndexSql(a);
    // Compares the whole statement, so the order of its words, the table prefix and the collation
    // are all held fixed. A lost COLLATE NOCASE would still create a valid index, only one that
    // tells "a" from "A".
    EXPECT_NE(std::find(idx.begin(), idx.end(),
                        "CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE)"),
              idx.end());
}

// Builds each per-book column name from a stem and a book suffix and looks it up, so that a book
// left out of one family is reported by table and full name. Column counts alone would miss a
// wrong name that takes the place of a right one.
TEST(SchemaDefinition, PerBookFamiliesAreCompleteForAllSixBooks)
{
    // The suffixes carry no underscore. Where a name has one, it belongs to the stem, as the
    // families do not agree on it: "COST_" gives COST_TAX, but "SEC179" gives SEC179TAX.
    const std::vector<std::string> suffixes = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    struct Family
    {
        const char* table;
        std::vector<std::string> stems;
    };
    // Cost_ must stay the first entry, because the adjustment list below is made by leaving out
    // the first one. The 19 stems over six books account for 114 of the 123 columns of a disposal
    // table.
    const std::vector<std::string> disposal = {"Cost_", "Accum_", "Ded1_", "Ded2_", "Basis_", "Sec179", "Prior_",
                                               "Rate1_", "Rate2_", "SYBasis", "SYRate_", "SYRat2_", "SYDed_",
                                               "SYDed2_", "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
    // Adjustments have the same families as disposals with Adj_ in place of Cost_, so the list
    // starts at the second stem and gains one at its end. That again makes 19 stems, or 114 of 124
    // columns.
    std::vector<std::string> adjustment(disposal.begin() + 1, disposal.end());
    adjustment.push_back("Adj_");
    const std::vector<Family> families = {
        {"tblAssets",
         {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "BASIS_", "CONVID_", "SYEAR_", "EXTLIFE", "ACCUM_",
          "DED1_", "DED2_", "SYDED_", "SYDED2_", "RATE1_", "RATE2_", "SYRATE_", "SYRAT2_", "SYBASIS", "SEC179",
          "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_", "DisposedRate_"}},
        {"tblDisposals", disposal},
        {"tblDispAssetVals", disposal},
        {"tblAdjustments", adjustment},
        {"tblAdjAssetVals", adjustment},
        {"tblAssetsTemplates", {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "SEC179", "CONVID_", "SYEAR_"}},
        {"tblImportAssets", {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "SEC179", "CONVID_", "EXTLIFE"}},
        {"tblTempDispAssets", {"COST_"}},
    };
    for (const Family& f : families) {
        const TableDef* t = FindTable(SchemaFile::Company, f.table);
        ASSERT_NE(t, nullptr);
        // The lookup ignores case, so the stems need not copy the capitals of the layout. The
        // underscores, however, must be right.
        for (const std::string& stem : f.stems)
            for (const std::string& sfx : suffixes)
                EXPECT_NE(t->column(stem + sfx), nullptr) << f.table << " lacks " << stem + sfx;
    }
    // Spellings that are easy to get wrong.
    const TableDef& a = *FindTable(SchemaFile::Company, "tblAssets");
    // These names are written out whole, without the suffix list, so a mistake in how stems and
    // suffixes are joined cannot hide here.
    for (const char* n : {"EXTLIFEACE", "SYRAT2_TAX", "SYBASISST", "SEC179OT", "CONVID_OT", "DisposedRate_FIN"})
        EXPECT_NE(a.column(n), nullptr) << n;
    // The forms with an underscore must not be found. This also shows that the lookup forgives a
    // difference in case but nothing else.
    EXPECT_EQ(a.column("EXTLIFE_TAX"), nullptr);
    EXPECT_EQ(a.column("SEC179_TAX"), nullptr);
    // Every family column of an asset is a number except the method and convention codes.
    for (const std::string& sfx : suffixes) {
        // Method codes fill the five characters completely, as 150DB and 100SD do in the sample
        // company, so the size cannot shrink without cutting them.
        EXPECT_EQ(a.column("METHOD_" + sfx)->type, ColType::VarChar);
        EXPECT_EQ(a.column("METHOD_" + sfx)->size, 5);
        // Three characters are needed for the longest convention codes the sample company holds,
        // FHY and FMM.
        EXPECT_EQ(a.column("CONVID_" + sfx)->size, 3);
        EXPECT_EQ(a.column("NetBV_" + sfx)->type, ColType::Float);
    }
}

// ---- the schema check on files built here ---------------------------------------------

TEST(SchemaCheck, FileBuiltFromTheEmittedSqlPasses)
{
    // Declared before the Db, so the file is closed before the folder and its content are removed.
    QTemporaryDir dir;
    for (SchemaFile f : {SchemaFile::Company, SchemaFile::Preparers, SchemaFile::Reports, SchemaFile::ReportWriter}) {
        // The number of the enum value goes into the name, which gives each layout a new and empty
        // file; creating two layouts in one file would bring extra tables into the check.
        const std::string path = dir.filePath(QString("layout%1.db").arg(static_cast<int>(f))).toStdString();
        Db db(path);
        // The whole script runs in one call, so a failure anywhere in it ends the test with
        // SQLite's message for the statement that failed.
        ASSERT_EQ(db.exec(CreateSchemaSql(f)), SQLITE_OK) << sqlite3_errmsg(db.get());
        const auto findings = CheckSchema(db.get(), f);
        EXPECT_TRUE(findings.empty()) << Texts(findings);
    }
}

TEST(SchemaCheck, FileBuiltFromOtherwiseWordedSqlPassesTheFullComparison)
{
    // The same layout in other words: nothing is taken as created by this layout from its
    // text, so every table is compared column by column and index by index.
    QTemporaryDir dir;
    for (SchemaFile f : {SchemaFile::Company, SchemaFile::Preparers, SchemaFile::Reports, SchemaFile::ReportWriter}) {
        // Only white space is changed below, so SQLite builds the same tables and indexes, while
        // the text it stores in sqlite_master differs from the text the layout emits.
        std::string sql = CreateSchemaSql(f);
        // The search goes on behind the replaced text, because each replacement contains the text
        // it replaces. With "\n  " found at 40, five characters are put in and the search resumes
        // at 45; resuming at 40 would find the same place again and never end.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n  ", "\n    "}, {" ON ", "  ON "}})
            for (size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
                sql.replace(at, from.size(), to);
        const std::string path = dir.filePath(QString("worded%1.db").arg(static_cast<int>(f))).toStdString();
        Db db(path);
        ASSERT_EQ(db.exec(sql), SQLITE_OK) << sqlite3_errmsg(db.get());
        // Proves that the rewording reached every table. If one kept the emitted text, the check
        // could accept it by its text alone and the comparison meant here would not be exercised
        // for it.
        for (const TableDef& t : Tables(f))
            ASSERT_NE(db.value("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + t.name + "'"),
                      CreateTableSql(t));
        const auto findings = CheckSchema(db.get(), f);
        EXPECT_TRUE(findings.empty()) << Texts(findings);
    }
}

// One way to spoil a company file, and the exact text the check must give for it.
struct Damage
{
    const char* name;
    const char* sql;      // run on a file with the full company layout
    const char* expected; // one finding's text
};

// Each entry has to leave exactly one difference. The tables dropped or built anew here have no
// indexes in the layout; dropping an indexed table and creating it again would lose its indexes
// too and add a finding for each. Indexed tables are therefore spoiled through one index only.
const Damage kDamage[] = {
    {"MissingColumn",
     "DROP TABLE tblProjection; "
     "CREATE TABLE tblProjection (INIT_DB_NAME VARCHAR(300), DATE_CREATE DATETIME, SHOW_CAPTION LOGICAL)",
     "tblProjection: missing column PROJECTION_YEAR (expected DATE)"},
    {"MissingIndex", "DROP INDEX tblAssets_GROUP", "tblAssets: missing index GROUP (expected as tblAssets_GROUP)"},
    {"IndexNotCaseInsensitive",
     "DROP INDEX tblAssets_ASSET_ID; CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID)",
     "tblAssets: index ASSET_ID differs (case-insensitive expected)"},
    {"IndexNotUnique",
     "DROP INDEX tblLinks_ASSET_ID; CREATE INDEX tblLinks_ASSET_ID ON tblLinks (ASSET_ID COLLATE NOCASE)",
     "tblLinks: index ASSET_ID differs (unique expected)"},
    {"MissingTable", "DROP TABLE tblOptionsDB", "tblOptionsDB: missing table"},
    {"ExtraTable", "CREATE TABLE tblOld (x INTEGER)", "tblOld: table not in the layout"},
    {"ExtraColumn", "ALTER TABLE tblNext ADD COLUMN Extra INTEGER", "tblNext: column not in the layout Extra (found INTEGER)"},
    {"ExtraIndex", "CREATE INDEX tblNext_NextID ON tblNext (NextID)", "tblNext: index not in the layout tblNext_NextID"},
    {"ColumnType", "DROP TABLE tblNext; CREATE TABLE tblNext (NextID INTEGER)",
     "tblNext: column NextID differs (type VARCHAR(10) expected, found INTEGER)"},
    {"ColumnDefault",
     "DROP TABLE GridColLastView; CREATE TABLE GridColLastView (ViewID INTEGER NOT NULL DEFAULT 0)",
     "GridColLastView: column ViewID differs (default 1 expected, found 0)"},
    {"ColumnNotNull", "DROP TABLE tblDepartment; CREATE TABLE tblDepartment (Department VARCHAR(30))",
     "tblDepartment: column Department differs (NOT NULL expected)"},
};

// Damage stands outside the unnamed namespace, so its printer has to stand there too for gtest to
// find it.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class DamagedLayout : public ::testing::TestWithParam<Damage>
{
};

// Builds the full company layout first and then applies the damage, so whatever the check reports
// comes from that one change.
TEST_P(DamagedLayout, FailsWithAClearFinding)
{
    QTemporaryDir dir;
    Db db(dir.filePath("damaged.ozra").toStdString());
    ASSERT_EQ(db.exec(CreateSchemaSql(SchemaFile::Company)), SQLITE_OK);
    // A typing error in the damage script must stop the test here, since a script that ran only in
    // part could lead to a misleading finding.
    ASSERT_EQ(db.exec(GetParam().sql), SQLITE_OK) << sqlite3_errmsg(db.get());
    const auto findings = CheckSchema(db.get(), SchemaFile::Company);
    // Requires exactly one finding, which keeps a single fault from being reported twice and also
    // makes reading findings[0] valid.
    ASSERT_EQ(findings.size(), 1u) << Texts(findings);
    EXPECT_EQ(findings[0].text(), GetParam().expected);
}

// The names in the table consist of letters only, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(All, DamagedLayout, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses a file with a single table to show the difference between the two checks: the limited one
// is content, while the full one reports all the rest.
TEST(SchemaCheck, CheckTablesLooksOnlyAtTheNamedTables)
{
    QTemporaryDir dir;
    Db db(dir.filePath("part.ozra").toStdString());
    const TableDef& assets = *FindTable(SchemaFile::Company, "tblAssets");
    ASSERT_EQ(db.exec(CreateTableWithIndexesSql(assets)), SQLITE_OK);
    // The name is given in lower case on purpose, as the caller's spelling need not match the
    // layout. The tables absent from the file bring no finding because they were not asked for.
    EXPECT_TRUE(CheckTables(SqliteQuery(db.get()), SchemaFile::Company, {"tblassets"}).empty());
    const auto all = CheckSchema(db.get(), SchemaFile::Company);
    // A missing table counts as one finding, however many columns and indexes it should have had.
    // Every table but tblAssets is absent, hence the number of tables less one.
    EXPECT_EQ(all.size(), Tables(SchemaFile::Company).size() - 1) << Texts(all);
    // A file that is not a database at all gives one failed check, not an exception.
    const std::string junk = dir.filePath("junk.ozra").toStdString();
    // Written and closed before SQLite opens it, so the text is on disk by then.
    FILE* fp = fopen(junk.c_str(), "wb");
    fputs("this is a text file, not a company file\n", fp);
    fclose(fp);
    // Opening succeeds even for a text file; the error first appears when the check runs its
    // query.
    Db bad(junk);
    const auto f = CheckSchema(bad.get(), SchemaFile::Company);
    ASSERT_EQ(f.size(), 1u);
    // The kind keeps a file that cannot be read apart from one that lacks its tables, which would
    // otherwise look alike to the caller.
    EXPECT_EQ(f[0].kind, Finding::Kind::CheckFailed);
}

// SQLite derives a column's affinity from its declared type, and an unrecognised type name gets
// numeric affinity. With that, '0120' would be stored as the integer 120 and the leading zero
// lost, so the type emitted for memo columns has to lead to text affinity.
TEST(SchemaCheck, MemoColumnsKeepNumericTextAsText)
{
    QTemporaryDir dir;
    Db db(dir.filePath("memo.ozra").toStdString());
    ASSERT_EQ(db.exec(CreateTableSql(*FindTable(SchemaFile::Company, "tblLinks"))), SQLITE_OK);
    ASSERT_EQ(db.exec("INSERT INTO tblLinks (ASSET_ID, Links) VALUES ('1', '0120')"), SQLITE_OK);
    // Reads the value and its storage class in one go: numeric affinity would give "120|integer"
    // here.
    EXPECT_EQ(db.value("SELECT Links || '|' || typeof(Links) FROM tblLinks"), "0120|text");
}

// ---- the master copy and the sample company -------------------------------------------

TEST(MasterFile, CarriesVersionCompanyRowAndGridDefaults)
{
    // Opened read-only without a key, as its entry among the shipped files says.
    Db db(kDataDir + "/master.ozram", nullptr, true);
    ASSERT_TRUE(db.ok());
    // Must move together with the layout: a new schema version needs a new row in the master copy
    // and a new number here.
    EXPECT_EQ(db.value("SELECT max(Version) FROM tblUpdateVersion"), "23");
    EXPECT_EQ(db.count("SELECT count(*) FROM tblUpdateCheck"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM tblClient"), 1);
    // Three flags joined into one text: both book options 1 and IDAlphaNum 0. Joining with a NULL
    // gives NULL, which arrives as an empty string, so a flag left unset fails too.
    EXPECT_EQ(db.value("SELECT OPT_BK_TAX || OPT_BK_AMT || IDAlphaNum FROM tblClient"), "110");
    EXPECT_EQ(db.count("SELECT count(*) FROM tblNext"), 1);
    EXPECT_EQ(db.value("SELECT SelectedViewGrid FROM tblOptionsDB"), "1");
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets"), 0);
    EXPECT_EQ(db.count("SELECT count(*) FROM tblPERSONAL_P"), 7);

    // The catalogue: every fixed column, every per-book column of every book, the
    // credit columns and the columns later versions added, each once.
    EXPECT_EQ(db.count("SELECT count(*) FROM GridColDataDefaults"), 282);
    // The inner query lists the names that occur more than once when case is ignored, so 0 means
    // that each field has one row.
    EXPECT_EQ(db.count("SELECT count(*) FROM (SELECT lower(FieldName) FROM GridColDataDefaults "
                       "GROUP BY lower(FieldName) HAVING count(*) > 1)"),
              0);
    // In LIKE an underscore stands for any character, so it is escaped to be taken literally. The
    // three families without an underscore are then added by name. The same total, 35, is expected
    // for the group of the State book further down.
    EXPECT_EQ(db.count("SELECT count(*) FROM GridColDataDefaults WHERE FieldName LIKE '%\\_TAX' ESCAPE '\\' "
                       "OR FieldName IN ('SEC179TAX','SYBASISTAX','EXTLIFETAX')"),
              35);
    // This local type hides the Row of the query results within this test.
    struct Row
    {
        const char* field;
        const char* title;
        int width, align, view;
    };
    const Row rows[] = {
        {"ASSET_ID", "Asset ID", 60, 0, 1},          {"DESCRIPT", "Description", 195, 0, 1},
        {"SALV_VAL", "Savage Value", 64, 2, 0},      {"COST_TAX", "Cost TAX", 72, 2, 0},
        {"METHOD_AMT", "Method AMT", 40, 1, 0},      {"CONVID_FIN", "Convention FIN", 84, 1, 0},
        {"SEC179ACE", "Section 179 ACE", 72, 2, 0},  {"CombGain_ST", "Combined Disposal Gain (Loss) ST", 64, 2, 0},
        {"EXTLIFEOT", "Ext Life OT", 64, 2, 0},      {"ITC_OPTION", "ITC Options", 64, 1, 0},
        {"ADJUST_BAS", "ITC Adjust Basis", 64, 2, 0}, {"Expensed", "Expensed", 64, 1, 0},
        {"SaleExpense", "Sale Expense", 64, 2, 3},   {"Notes_Short", "Notes_Short", 100, 0, 3},
        {"War2Tel", "War2Tel", 64, 0, 2},
    };
    for (const Row& r : rows) {
        // Joins five columns into one text so that a failure shows them side by side: ASSET_ID
        // must give "Asset ID|60|0|1|1". The title alignment is not in the table above because it
        // is 1 for each field sampled. A width stored as a real number would read 60.0 and fail.
        const std::string got = db.value(std::string("SELECT Title || '|' || DefaultWidth || '|' || DefaultAlignment || "
                                                     "'|' || DefaultTitleAlignment || '|' || DefaultView FROM "
                                                     "GridColDataDefaults WHERE FieldName = '") + r.field + "'");
        EXPECT_EQ(got, std::string(r.title) + "|" + std::to_string(r.width) + "|" + std::to_string(r.align) + "|1|" +
                           std::to_string(r.view))
            << r.field;
    }
    // The fifteen user fields with their default captions.
    for (const char* kind : {"Text", "Date", "Value"})
        for (int i = 1; i <= 5; ++i) {
            // The first field of each kind has no number in its name but has one in its caption:
            // USERDEFTEXT goes with "User-Defined Text 1", and USERDEFTEXT2 with "User-Defined
            // Text 2".
            std::string field = std::string("USERDEF") + kind + (i > 1 ? std::to_string(i) : "");
            // Comparing with = respects case by default in SQLite, so the name is put into
            // capitals before it goes into the queries.
            std::transform(field.begin(), field.end(), field.begin(), ::toupper);
            EXPECT_EQ(db.value("SELECT Title FROM GridColDataDefaults WHERE FieldName = '" + field + "'"),
                      std::string("User-Defined ") + kind + " " + std::to_string(i));
            EXPECT_EQ(db.count("SELECT count(*) FROM GridColDataGroups WHERE FieldName = '" + field + "'"), 1) << field;
        }
    // Groups: the explicit rows and the pattern rows of each book.
    EXPECT_EQ(db.value("SELECT GroupName FROM GridColDataGroups WHERE FieldName = 'ExtLIFEFIN'"), "Financial (GAAP)");
    EXPECT_EQ(db.value("SELECT GroupName FROM GridColDataGroups WHERE FieldName = 'CombNetBV_OT'"), "Other");
    EXPECT_EQ(db.value("SELECT GroupName FROM GridColDataGroups WHERE FieldName = 'ITC_TAKEN'"), "Tax");
    // Counts a whole book, so a pattern that missed one family or caught a stranger would change
    // the number even though the single fields above are right.
    EXPECT_EQ(db.count("SELECT count(*) FROM GridColDataGroups WHERE GroupName = 'State'"), 35);
    // The current grid is the standard view.
    EXPECT_EQ(db.count("SELECT count(*) FROM GridColData"),
              db.count("SELECT count(*) FROM GridColDataDefaults WHERE DefaultView = 1"));
    // Order is an SQL keyword and has to be quoted, as QuoteName does for generated statements.
    EXPECT_EQ(db.value("SELECT FieldName FROM GridColData ORDER BY \"Order\" LIMIT 1"), "ASSET_ID");
    // The column's default in the layout is 1, so the master copy has to set 0 itself; a row
    // inserted without a value would fail here.
    EXPECT_EQ(db.value("SELECT ViewID FROM GridColLastView"), "0");
}

// Reads the sample as a finished company: the counts show that the variety it is meant to show is
// there, and the rules across all assets show that its figures agree with each other.
TEST(SampleCompany, HoldsAssetsAcrossBooksClassesMethodsAndConventions)
{
    Db db(kDataDir + "/Sample Data.ozra", nullptr, true);
    ASSERT_TRUE(db.ok());
    // A lower bound, so assets can be added to the sample without touching this test. The exact
    // counts further down pin particular cases and do react to such additions.
    EXPECT_GE(db.count("SELECT count(*) FROM tblAssets"), 30);
    EXPECT_EQ(db.value("SELECT OPT_BK_TAX||OPT_BK_AMT||OPT_BK_FIN||OPT_BK_ACE||OPT_BK_ST||OPT_BK_OT FROM tblClient"),
              "111111");
    // Every asset has a Tax method and a tax class; the other books are filled as the book
    // defaults fill them (the Amt book as the Tax book where they propose nothing), which
    // leaves only the expensed asset without them.
    const std::pair<const char*, long long> empty[] = {{"TAX", 0}, {"AMT", 1}, {"FIN", 1}, {"ACE", 1},
                                                       {"ST", 1},  {"OT", 1}};
    // Treats NULL and an empty text alike, so each count is the number of assets without a method
    // in that book: none for Tax and one for each of the others.
    for (const auto& [b, n] : empty)
        EXPECT_EQ(db.count(std::string("SELECT count(*) FROM tblAssets WHERE coalesce(METHOD_") + b + ", '') = ''"), n)
            << b;
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets WHERE coalesce(TAX_CLASS, '') = ''"), 0);
    // The company keeps its register from 2024: an asset placed earlier carries its opening
    // accumulated depreciation in each book, but for a book fully expensed in its first year.
    EXPECT_EQ(db.value("SELECT FYR_START FROM tblClient"), "2024-01-01");
    // Dates are stored as year-month-day text, so comparing them as text orders them by time. The
    // query counts offenders: an asset from 2023 with method SL and a prior amount of 0 in any one
    // book would make that book's count 1.
    for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
        EXPECT_EQ(db.count(std::string("SELECT count(*) FROM tblAssets WHERE SERV_DATE < '2024-01-01' AND EXPENSED = 0 "
                                       "AND PRIOR_") + b + " = 0 AND METHOD_" + b + " <> '100SD'"),
                  0)
            << b;
    // The reverse rule, checked in the Tax book: an asset placed in service within the register's
    // own time has nothing to bring forward.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets WHERE SERV_DATE >= '2024-01-01' AND PRIOR_TAX <> 0"), 0);
    // Real property placed before 1987 is the only "RP" type, with its ACRS period of at most 19 years.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets WHERE AMT_TYPE = 'RP' AND (LIFE_TAX > 19 OR SERV_DATE >= '1987-01-01')"),
              0);
    // Keeps the rule above from passing for want of data, since a sample without any "RP" asset
    // would also count 0 offenders.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets WHERE AMT_TYPE = 'RP'"), 1);
    // Land is not depreciated: the building's basis is its cost without the land.
    EXPECT_EQ(db.value("SELECT (COST_TAX - LAND_VAL) || '/' || BASIS_TAX FROM tblAssets WHERE ASSET_ID = '00001'"),
              "700000.0/700000.0");
    EXPECT_GE(db.count("SELECT count(DISTINCT TAX_CLASS) FROM tblAssets"), 10);
    EXPECT_GE(db.count("SELECT count(DISTINCT METHOD_TAX) FROM tblAssets"), 10);
    // The filter leaves only these five codes, so a distinct count of 5 means that each of them
    // occurs at least once. Trimming makes a code padded to the column's three characters equal to
    // the short one.
    EXPECT_EQ(db.count("SELECT count(DISTINCT trim(CONVID_TAX)) FROM tblAssets WHERE trim(CONVID_TAX) IN "
                       "('HY','MQ','MM','FHY','FMM')"),
              5);
    // Book defaults: a 7-year MACRS asset gets 150DB over 10 years for AMT and 12-year SL in Financial.
    EXPECT_EQ(db.value("SELECT METHOD_AMT||'/'||LIFE_AMT||'/'||METHOD_FIN||'/'||LIFE_FIN||'/'||METHOD_OT "
                       "FROM tblAssets WHERE ASSET_ID = '00003'"),
              "150DB/10.0/SL/12.0/SL");
    // Post-1998 nonresidential real property: NRP in AMT.
    EXPECT_EQ(db.value("SELECT METHOD_AMT FROM tblAssets WHERE ASSET_ID = '00014'"), "NRP");
    // A disposal, a partial disposal with the values before it, and a short year.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblAssets WHERE DISP_DATE > '1650-01-01' AND SALE_PRICE > 0"), 1);
    // The cost disposed of and the cost still held must add up to the 16800 the asset had before.
    // A split of 4000 and 12800 would satisfy this, whereas an asset left at its full cost would
    // not.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblDisposals d JOIN tblAssets a ON a.ASSET_ID = d.Asset_ID "
                       "WHERE d.Cost_TAX + a.COST_TAX = 16800"),
              1);
    // The values kept from before the disposal must show the undivided cost, here in the last of
    // the six books.
    EXPECT_EQ(db.count("SELECT count(*) FROM tblDispAssetVals WHERE Cost_OT = 16800"), 1);
    // Checks the flag together with both ends of the period, since a short year without its dates
    // would be incomplete.
    EXPECT_EQ(db.value("SELECT SHORTYR||'/'||SHORTYRST||'/'||SHORTYREN FROM tblClient"), "1/2019-07-01/2019-12-31");
    // The sample's own captions reach the grid.
    EXPECT_EQ(db.value("SELECT Title FROM GridColDataDefaults WHERE FieldName = 'USERDEFTEXT'"), "Insurance Policy");
}
