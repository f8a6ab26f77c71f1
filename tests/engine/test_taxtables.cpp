// The shipped tax-tables file zelq.dat: its key, its layout, its rate tables
// against their checked-in sources and against cells printed in the
// publications, and its code lists.
#include "uBuiltInDBPassword.h"
#include "platform/shell/uFolders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Built anew on each call from the data folder, so the result is a temporary that callers must use
// within the same expression or copy.
fs::path zelqFile() { return fs::path(BuiltDataFolder().toStdString()) / "zelq.dat"; }
// The sources beside this file's tree; a relative __FILE__ is relative to the build folder.
fs::path sourceDir()
{
    fs::path self(__FILE__);
    // A relative path is resolved against the parent of the data folder, which is taken as the
    // build folder; otherwise the result would depend on the directory the tests are started from.
    if (self.is_relative())
        self = fs::path(BuiltDataFolder().toStdString()).parent_path() / self;
    // The three parent steps drop the file name, engine and tests in turn, which leaves the root
    // of the tree. Moving this file to another depth means changing their number.
    return self.parent_path().parent_path().parent_path() / "data" / "zelq";
}

// A read-only connection, as the program opens the tax tables.
class Connection
{
public:
    explicit Connection(const std::string& key)
    {
        // The narrow path pointer comes from a temporary that lives until the call returns.
        // SQLITE_OPEN_READONLY also keeps a missing file from being created as an empty database.
        m_rc = sqlite3_open_v2(zelqFile().c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        // The key has to be set before the first statement reads a page. An empty key skips the
        // call, so the file is then read as an unencrypted database.
        if (m_rc == SQLITE_OK && !key.empty())
            m_rc = sqlite3_key(m_db, key.data(), static_cast<int>(key.size()));
    }
    // Closing fails with SQLITE_BUSY while a statement is still open, which is why the readers
    // finalize theirs before they return. A null handle is accepted and does nothing.
    ~Connection() { sqlite3_close(m_db); }
    // The object owns its handle; a copy would close the same one a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int openResult() const { return m_rc; }
    int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

    // All rows of a query, each column as text (NULL as "<null>").
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        // Values come back in SQLite's text form, where a REAL keeps its decimal point: a recovery
        // of 3 reads "3.0" and a year of 3 reads "3". Expected values compared with these rows
        // must be written the same way.
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed prepare is
        // recorded and execution goes on. The statement is then null, the loop is skipped and the
        // result is empty.
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(m_db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The pointer is valid just until the next step or finalize, so the text is copied
                // into the row at once.
                const auto* text = sqlite3_column_text(st, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }

    // Lets a caller prepare its own statement and read doubles directly, without the rounding that
    // the text form of rows() brings. The connection keeps ownership, so the caller must not close
    // it.
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_OK;
};

using RateKey = std::tuple<int, double, int>; // TABLENO, RECOVERY, NYEAR

// A rate together with the precision it was written in. The double alone cannot tell 3.750 from
// 3.75, and the column sum test takes its tolerance from the number of decimals.
struct SourceCell
{
    double rate;
    int decimals; // as printed in the source
};

// Splits at each comma and knows no quoting, which suits the purely numeric tables read with it.
// Empty fields in the middle of a line are kept, so positions still match the header.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        out.push_back(field);
    // getline yields nothing after a final comma, so the empty last field is added by hand.
    // "4,7.41," gives three fields instead of two, and the count agrees with the header.
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

// Returns the lines that carry data, without comments and blank lines. A file that cannot be
// opened gives an empty list, which sourceCells() reports as too short.
std::vector<std::string> dataLines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return goes first, so that a line holding nothing else counts as blank and
        // the last field of a row has no stray character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    }
    return out;
}

// Every cell of every rate-table source, read independently of the generator.
const std::map<RateKey, SourceCell>& sourceCells()
{
    // The sources are parsed on the first call and shared from then on, so the returned reference
    // stays valid for later tests. Failures inside the lambda are reported under whichever test
    // happens to call first.
    static const std::map<RateKey, SourceCell> cells = [] {
        std::map<RateKey, SourceCell> out;
        for (const auto& entry : fs::directory_iterator(sourceDir() / "tables")) {
            if (entry.path().extension() != ".csv")
                continue;
            const auto lines = dataLines(entry.path());
            EXPECT_GE(lines.size(), 3u) << entry.path();
            // The lambda returns a map, so a fatal assertion is not possible here; the explicit
            // skip protects the reads of lines[0] and lines[1] below.
            if (lines.size() < 3)
                continue;
            // A source has the table number on its first data line, the recovery values on the
            // second, and from the third on one row per year that starts with the year.
            const int table = std::stoi(lines[0].substr(std::string("TABLENO=").size()));
            const auto header = split(lines[1]);
            for (size_t l = 2; l < lines.size(); ++l) {
                const auto fields = split(lines[l]);
                // The line number in the message is an index into the data lines, counted from 0
                // after comments and blanks are dropped, not a line number of the file.
                EXPECT_EQ(fields.size(), header.size()) << entry.path() << " line " << l;
                for (size_t i = 1; i < fields.size() && i < header.size(); ++i) {
                    // Columns in one table differ in length: in table 1 the 3-year column ends at
                    // year 4 while the 20-year column runs to 21. The blanks below a short column
                    // are not cells and must not enter the count.
                    if (fields[i].empty())
                        continue;
                    const auto dot = fields[i].find('.');
                    // Counts the characters after the point: "33.33" has 5 characters with the
                    // point at 2, so 5 - 2 - 1 = 2 decimals. "3.750" gives 3 and a whole number
                    // such as "12" gives 0.
                    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(fields[i].size() - dot - 1);
                    // Header and row meet here: in table 1, the field 33.33 in the row of year 1
                    // under recovery 3 is stored as {1, 3, 1}. A repeated key would overwrite the
                    // earlier cell.
                    out[{table, std::stod(header[i]), std::stoi(fields[0])}] = {std::stod(fields[i]), decimals};
                }
            }
        }
        return out;
    }();
    return cells;
}

// Shares one keyed, read-only connection among its tests. Since none of them can change the file,
// they may run in any order.
class TaxTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(fs::exists(zelqFile())) << zelqFile() << " is built by the target shipped_data";
        s_db = new Connection(kBuiltInDBPasswordDefault);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        // Cleared so that a repeated run of the suite in the same process starts from a null
        // pointer rather than a deleted one.
        s_db = nullptr;
    }

    // Reads the whole rate table afresh on each call, as numbers rather than text. The double in
    // the key is matched exactly, which works because recoveries are whole or half numbers and
    // these have exact binary forms.
    static std::map<RateKey, double> fileCells()
    {
        std::map<RateKey, double> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(s_db->handle(), "SELECT TABLENO, RECOVERY, NYEAR, RATE FROM tblTables", -1, &st, nullptr),
                  SQLITE_OK);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const RateKey key{sqlite3_column_int(st, 0), sqlite3_column_double(st, 1), sqlite3_column_int(st, 2)};
            // emplace refuses a key that is already present, so a second row for the same table,
            // recovery and year fails here instead of replacing the first.
            EXPECT_TRUE(out.emplace(key, sqlite3_column_double(st, 3)).second);
        }
        sqlite3_finalize(st);
        return out;
    }

    static Connection* s_db;
};
Connection* TaxTables::s_db = nullptr;

TEST(TaxTablesKey, OpensOnlyWithTheBuiltInPassword)
{
    struct Case
    {
        std::string key;
        int result;
    };
    const Case cases[] = {
        {kBuiltInDBPasswordDefault, SQLITE_OK},
        {"", SQLITE_NOTADB},
        {std::string(kBuiltInDBPasswordDefault) + "x", SQLITE_NOTADB},
    };
    for (const Case& c : cases) {
        Connection db(c.key);
        // Opening succeeds even with a wrong key, because setting the key does not read the file.
        // The mismatch shows when the first query has to decrypt a page, hence the separate check
        // on exec.
        ASSERT_EQ(db.openResult(), SQLITE_OK);
        EXPECT_EQ(db.exec("SELECT count(*) FROM sqlite_master"), c.result) << "key length " << c.key.size();
    }
}

TEST_F(TaxTables, IsReadOnlyWhenOpenedAsTheProgramOpensIt)
{
    EXPECT_EQ(s_db->exec("DELETE FROM tblTables"), SQLITE_READONLY);
    // Comparing the row count with the sources shows that the refused DELETE removed nothing.
    EXPECT_EQ(s_db->rows("SELECT count(*) FROM tblTables")[0][0], std::to_string(sourceCells().size()));
}

TEST_F(TaxTables, HasTheTablesColumnsAndIndexes)
{
    const std::map<std::string, std::vector<std::vector<std::string>>> columns = {
        {"tblTables", {{"TABLENO", "INTEGER"}, {"RECOVERY", "FLOAT"}, {"NYEAR", "INTEGER"}, {"RATE", "FLOAT"}}},
        {"tblTaxclass", {{"TAX_CLASS", "VARCHAR(3)"}, {"CATEGORY", "VARCHAR(20)"}, {"desc", "VARCHAR(60)"}}},
        {"tblAmttype", {{"AMT_TYPE", "VARCHAR(2)"}, {"desc", "VARCHAR(60)"}}},
        {"tblAcetype", {{"ace_TYPE", "VARCHAR(5)"}, {"ace_desc", "VARCHAR(60)"}}},
        {"tblFieldmap", {{"FIELD_NAME", "VARCHAR(60)"}, {"MAP_NAME", "VARCHAR(60)"}}},
    };
    std::vector<std::vector<std::string>> tables;
    for (const auto& [name, cols] : columns) {
        tables.push_back({name});
        std::vector<std::vector<std::string>> got;
        for (const auto& row : s_db->rows("PRAGMA table_info(" + name + ")"))
            got.push_back({row[1], row[2]});
        EXPECT_EQ(got, cols) << name;
    }
    EXPECT_EQ(s_db->rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"tblAcetype"}, {"tblAmttype"}, {"tblFieldmap"}, {"tblTables"}, {"tblTaxclass"}}));

    struct Index
    {
        std::string table, name;
        std::vector<std::vector<std::string>> keys; // column, collation
    };
    // The code indexes are unique under NOCASE, so "LM" and "lm" could not both be stored.
    // tblFieldmap has no entry here; it is expected to be empty.
    const Index indexes[] = {
        {"tblTables", "tblTables_TableNoRecoveryNYear", {{"TABLENO", "BINARY"}, {"RECOVERY", "BINARY"}, {"NYEAR", "BINARY"}}},
        {"tblTaxclass", "tblTaxclass_TAX_CLASS", {{"TAX_CLASS", "NOCASE"}}},
        {"tblAmttype", "tblAmttype_AMT_TYPE", {{"AMT_TYPE", "NOCASE"}}},
        {"tblAcetype", "tblAcetype_ace_TYPE", {{"ace_TYPE", "NOCASE"}}},
    };
    for (const Index& ix : indexes) {
        const auto list = s_db->rows("PRAGMA index_list(" + ix.table + ")");
        // Must be fatal, since the lines below read list[0].
        ASSERT_EQ(list.size(), 1u) << ix.table;
        EXPECT_EQ(list[0][1], ix.name);
        EXPECT_EQ(list[0][2], "1") << ix.name << " is unique";
        std::vector<std::vector<std::string>> keys;
        // index_xinfo also lists the rowid that SQLite appends to an index. Its key flag in column
        // 5 is 0, so the filter leaves the declared columns, with the name in column 2 and the
        // collation in column 4.
        for (const auto& row : s_db->rows("PRAGMA index_xinfo(" + ix.name + ")"))
            if (row[5] == "1")
                keys.push_back({row[2], row[4]});
        EXPECT_EQ(keys, ix.keys) << ix.name;
    }
    EXPECT_EQ(s_db->rows("SELECT count(*) FROM tblFieldmap")[0][0], "0");
}

TEST_F(TaxTables, HoldsEveryRateTableWithTheKeysTheLookupUses)
{
    std::vector<std::string> lives3to20 = {"3.0", "5.0", "7.0", "10.0", "15.0", "20.0"};
    std::vector<std::string> months, lives2to50;
    for (int m = 1; m <= 12; ++m)
        months.push_back(std::to_string(m) + ".0");
    // Counts in half years to stay with integers: 5 gives "2.5", 6 gives "3.0" and 100 gives
    // "50.0", which makes 96 lives.
    for (int half = 5; half <= 100; ++half)
        lives2to50.push_back(std::to_string(half / 2) + (half % 2 ? ".5" : ".0"));

    std::map<int, std::vector<std::string>> expected;
    for (int t = 1; t <= 36; ++t) {
        // RECOVERY has two meanings, depending on the table: a life in years, or the month placed
        // in service from 1 to 12. A lookup therefore has to know the table before it can choose
        // the key.
        if (t <= 5)
            expected[t] = lives3to20;
        else if ((t >= 8 && t <= 12) || (t >= 14 && t <= 18))
            expected[t] = lives2to50;
        else if (t == 34)
            expected[t] = {"5.0", "12.0", "25.0", "35.0"};
        else
            expected[t] = months; // 6, 7, 13, 19-33, 35, 36: by fiscal month placed in service
    }
    std::map<int, std::vector<std::string>> got;
    // RECOVERY is sorted as a number, so "10.0" follows "7.0" just as in the expected lists;
    // sorted as text it would come before "3.0". Comparing whole maps also catches a table number
    // that is not expected.
    for (const auto& row : s_db->rows("SELECT DISTINCT TABLENO, RECOVERY FROM tblTables ORDER BY TABLENO, RECOVERY"))
        got[std::stoi(row[0])].push_back(row[1]);
    EXPECT_EQ(got, expected);

    // Years run from 1 without gaps in every column.
    for (const auto& row : s_db->rows("SELECT TABLENO, RECOVERY, MIN(NYEAR), MAX(NYEAR), COUNT(*) FROM tblTables "
                                      "GROUP BY TABLENO, RECOVERY"))
        EXPECT_TRUE(row[2] == "1" && row[3] == row[4]) << "table " << row[0] << " recovery " << row[1];
}

TEST_F(TaxTables, EveryColumnSumsToOneHundredWithinItsPrintedRounding)
{
    std::map<std::pair<int, double>, int> decimals;
    for (const auto& [key, cell] : sourceCells()) {
        // The reference creates the entry with 0 on first sight, and the maximum then gives the
        // finest precision found in that column.
        int& d = decimals[{std::get<0>(key), std::get<1>(key)}];
        d = std::max(d, cell.decimals);
    }
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s_db->handle(), "SELECT TABLENO, RECOVERY, SUM(RATE) FROM tblTables GROUP BY TABLENO, RECOVERY", -1,
                                 &st, nullptr),
              SQLITE_OK);
    int columns = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++columns;
        const int table = sqlite3_column_int(st, 0);
        const double recovery = sqlite3_column_double(st, 1);
        // Half a unit of the last decimal: 0.005 for two decimals, 0.0005 for three. Cells with
        // two decimals add up to a multiple of 0.01, so this accepts a sum of 100.00 with
        // floating-point noise but not 99.99 or 100.01.
        const double tolerance = 0.5 * std::pow(10.0, -decimals[{table, recovery}]);
        EXPECT_NEAR(sqlite3_column_double(st, 2), 100.0, tolerance) << "table " << table << " recovery " << recovery;
    }
    sqlite3_finalize(st);
    // A column that the sources have and the file lacks would not turn up in the loop, but it
    // leaves this count short.
    EXPECT_EQ(columns, static_cast<int>(decimals.size()));
}

TEST_F(TaxTables, EveryCellEqualsItsSource)
{
    const auto file = fileCells();
    const auto& source = sourceCells();
    // With equal sizes, finding each source key in the file proves that the file has no extra
    // cells either.
    ASSERT_EQ(file.size(), source.size());
    for (const auto& [key, cell] : source) {
        const auto it = file.find(key);
        ASSERT_NE(it, file.end()) << "table " << std::get<0>(key) << " recovery " << std::get<1>(key) << " year "
                                  << std::get<2>(key);
        // Exact equality is intended: the file must hold the same double that parsing the source
        // text gives, so a rate that was rounded or recalculated on the way fails.
        EXPECT_EQ(it->second, cell.rate) << "table " << std::get<0>(key) << " recovery " << std::get<1>(key) << " year "
                                         << std::get<2>(key);
    }
}

// Cells as printed: first, middle and last years, every convention, quarter and month.
TEST_F(TaxTables, PrintedCells)
{
    // Recovery follows the table's own meaning, so {6, 12, 1, 0.152} is table 6, month 12, first
    // year, while {1, 5, 1, 20.00} is table 1 with a 5-year life.
    struct Cell
    {
        int table;
        double recovery;
        int year;
        double rate;
    };
    // These figures are typed in here and do not come from the source files, so they can expose an
    // error that the sources and the built file share.
    std::vector<Cell> cells = {
        // A-1, half-year: 3-, 7-, 15- and 20-year columns
        {1, 3, 1, 33.33}, {1, 3, 2, 44.45}, {1, 3, 4, 7.41}, {1, 5, 1, 20.00}, {1, 5, 3, 19.20}, {1, 5, 6, 5.76},
        {1, 7, 4, 12.49}, {1, 7, 8, 4.46}, {1, 10, 11, 3.28}, {1, 15, 1, 5.00}, {1, 15, 9, 5.91}, {1, 15, 16, 2.95},
        {1, 20, 1, 3.750}, {1, 20, 10, 4.461}, {1, 20, 21, 2.231},
        // mid-quarter, by quarter placed in service
        {2, 3, 1, 58.33}, {2, 5, 4, 11.01}, {2, 7, 8, 1.09}, {2, 10, 6, 6.76}, {2, 15, 16, 0.74}, {2, 20, 2, 7.000},
        {2, 20, 21, 0.565},
        {3, 3, 4, 5.30}, {3, 5, 1, 25.00}, {3, 7, 1, 17.85}, {3, 7, 8, 3.34}, {3, 10, 11, 2.46}, {3, 20, 8, 4.478},
        {4, 3, 2, 50.00}, {4, 5, 6, 7.06}, {4, 7, 5, 9.30}, {4, 15, 1, 3.75}, {4, 20, 21, 2.788},
        {5, 3, 1, 8.33}, {5, 5, 2, 38.00}, {5, 7, 8, 7.64}, {5, 10, 11, 5.74}, {5, 15, 16, 5.17}, {5, 20, 1, 0.938},
        // A-6, 27.5 years, by month
        {6, 1, 1, 3.485}, {6, 6, 1, 1.970}, {6, 12, 1, 0.152}, {6, 3, 9, 3.636}, {6, 1, 10, 3.637}, {6, 7, 10, 3.636},
        {6, 1, 11, 3.636}, {6, 12, 11, 3.637}, {6, 1, 28, 1.970}, {6, 7, 28, 3.636}, {6, 1, 29, 0.000}, {6, 12, 29, 1.667},
        // A-7, 31.5 years
        {7, 1, 1, 3.042}, {7, 6, 1, 1.720}, {7, 12, 1, 0.132}, {7, 4, 7, 3.175}, {7, 1, 32, 1.720}, {7, 6, 32, 3.042},
        {7, 7, 33, 0.132}, {7, 12, 33, 1.455},
        // straight line: half-year and each quarter
        {8, 2.5, 1, 20.00}, {8, 2.5, 3, 40.00}, {8, 3, 4, 16.67}, {8, 5, 1, 10.00}, {8, 5, 3, 20.00},
        {8, 5, 6, 10.00}, {8, 6.5, 2, 15.39}, {8, 8.5, 2, 11.77}, {8, 9.5, 2, 10.53}, {8, 40, 1, 1.25},
        {8, 40, 20, 2.50}, {8, 40, 41, 1.25},
        {9, 5, 1, 17.50}, {9, 5, 3, 20.00}, {9, 5, 6, 2.50},
        {10, 5, 1, 12.50}, {10, 5, 4, 20.00}, {10, 5, 6, 7.50},
        {11, 5, 1, 7.50}, {11, 5, 2, 20.00}, {11, 5, 6, 12.50},
        {12, 5, 1, 2.50}, {12, 5, 5, 20.00}, {12, 5, 6, 17.50},
        // A-13, 40 years, mid-month
        {13, 1, 1, 2.396}, {13, 2, 1, 2.188}, {13, 12, 1, 0.104}, {13, 6, 20, 2.500}, {13, 1, 41, 0.104},
        {13, 12, 41, 2.396},
        // 150% declining balance: half-year and each quarter
        {14, 2.5, 1, 30.00}, {14, 2.5, 2, 42.00}, {14, 2.5, 3, 28.00}, {14, 3, 4, 12.50}, {14, 5, 1, 15.00},
        {14, 5, 3, 17.85}, {14, 5, 6, 8.33}, {14, 7, 2, 19.13}, {14, 7, 8, 6.13}, {14, 10, 5, 8.74},
        {14, 10, 11, 4.37}, {14, 50, 1, 1.50},
        {15, 5, 1, 26.25}, {16, 5, 1, 18.75}, {17, 5, 1, 11.25}, {18, 5, 1, 3.75},
        // from 17.5 years: three decimals (17 years still two)
        {8, 17, 1, 2.94}, {8, 17.5, 1, 2.857}, {8, 20, 1, 2.500}, {8, 20, 21, 2.500}, {8, 50, 2, 2.000},
        {9, 20, 1, 4.375}, {9, 20, 21, 0.625}, {9, 50, 1, 1.750}, {9, 50, 51, 0.250},
        {10, 20, 1, 3.125}, {10, 20, 21, 1.875}, {11, 20, 1, 1.875}, {11, 20, 21, 3.125},
        {12, 20, 1, 0.625}, {12, 20, 21, 4.375}, {12, 50, 1, 0.250}, {12, 50, 51, 1.750},
        {14, 18, 1, 4.167}, {14, 20, 1, 3.750}, {14, 20, 2, 7.219}, {14, 20, 3, 6.677}, {14, 20, 4, 6.177},
        {14, 20, 5, 5.713}, {14, 20, 6, 5.285}, {14, 20, 7, 4.888}, {14, 20, 8, 4.522}, {14, 20, 9, 4.462},
        {14, 20, 10, 4.461}, {14, 20, 20, 4.461}, {14, 20, 21, 2.231}, {14, 50, 2, 2.955},
        {15, 20, 1, 6.563}, {15, 20, 3, 6.482}, {16, 20, 2, 7.148}, {16, 20, 21, 1.673},
        {17, 20, 1, 2.813}, {17, 20, 21, 2.788}, {18, 20, 1, 0.938}, {18, 20, 2, 7.430}, {18, 20, 21, 3.901},
        {18, 50, 1, 0.375}, {18, 50, 2, 2.989},
        // A-7a, 39 years
        {36, 1, 1, 2.461}, {36, 7, 1, 1.177}, {36, 12, 1, 0.107}, {36, 5, 20, 2.564}, {36, 12, 39, 2.564},
        {36, 1, 40, 0.107}, {36, 10, 40, 2.033}, {36, 12, 40, 2.461},
        // ACRS: first year of 15- and 19-year real property
        {19, 1, 1, 12}, {19, 2, 1, 11}, {19, 6, 1, 7}, {19, 12, 1, 1},
        {23, 1, 1, 9}, {23, 2, 1, 9}, {23, 12, 1, 0.4},
        {24, 1, 1, 8.8}, {24, 2, 1, 8.1}, {24, 6, 1, 5.0}, {24, 12, 1, 0.4},
        // ACRS listed property, straight line, half-year
        {34, 5, 1, 10.00}, {34, 5, 3, 20.00}, {34, 5, 6, 10.00},
    };
    const auto file = fileCells();
    for (const Cell& c : cells) {
        const auto it = file.find({c.table, c.recovery, c.year});
        ASSERT_NE(it, file.end()) << "table " << c.table << " recovery " << c.recovery << " year " << c.year;
        EXPECT_DOUBLE_EQ(it->second, c.rate) << "table " << c.table << " recovery " << c.recovery << " year " << c.year;
    }
    // Guards the list itself: if an edit drops the last cell of one of the tables named below, the
    // test fails instead of quietly checking less.
    std::set<int> covered;
    for (const Cell& c : cells)
        covered.insert(c.table);
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 36})
        EXPECT_TRUE(covered.count(t)) << "no printed cell checked for table " << t;
}

TEST_F(TaxTables, HoldsTheCodeLists)
{
    // Order matters as well as content, because the query sorts by rowid and the lists are
    // compared as sequences.
    const std::vector<std::vector<std::string>> taxClasses = {
        {"03M", "MACRS", "3yr property"}, {"05M", "MACRS", "5yr property"}, {"07M", "MACRS", "7yr property"},
        {"10M", "MACRS", "10yr property"}, {"15M", "MACRS", "15yr property"}, {"20M", "MACRS", "20yr property"},
        {"25M", "MACRS", "25yr property"}, {"RR", "MACRS", "Residential Rental"}, {"NR", "MACRS", "Non Residential"},
        {"RGB", "MACRS", "RR Grading & Bores"}, {"ADP", "MACRS", "ADS Personal property"},
        {"ADR", "MACRS", "ADS Real Property"}, {"LM", "MACRS", "Leased Property"},
        {"03A", "ACRS", "3yr property"}, {"05A", "ACRS", "5yr property"}, {"10A", "ACRS", "10yr property"},
        {"15A", "ACRS", "15yr real property"}, {"LIH", "ACRS", "Low-income housing"},
        {"18A", "ACRS", "18yr real property"}, {"19A", "ACRS", "19yr real property"},
        {"LA", "ACRS", "Rented Listed property"}, {"P81", "Other Items", "Pre 81 Rules"},
        {"AM", "Other Items", "Amortization"},
    };
    // The column name desc is an SQL keyword and has to stay in double quotes, or the statement
    // does not parse.
    EXPECT_EQ(s_db->rows("SELECT TAX_CLASS, CATEGORY, \"desc\" FROM tblTaxclass ORDER BY rowid"), taxClasses);

    // The AMT and ACE descriptions are the texts the asset editors' pick lists show after the
    // code, exactly as shown there (the misspelt "Perosnal" included), in the lists' order.
    const std::vector<std::vector<std::string>> amtTypes = {
        {"NA", "No Amt Calculation"},
        {"PP", "Property Placed in Service After 1986"},
        {"RP", "Real Property Placed in Service Before 1987"},
        {"LP", "Leased Property Placed in Service Before 1987"},
        {"NR", "Nonrecovery Real Property Before 1981"},
        {"NL", "Nonrecovery Leased Perosnal Prop Before 1981"},
    };
    EXPECT_EQ(s_db->rows("SELECT AMT_TYPE, \"desc\" FROM tblAmttype ORDER BY rowid"), amtTypes);

    const std::vector<std::vector<std::string>> aceTypes = {
        {"2b(1)", "Post-1993 property"},
        {"2b(2)", "Post-1989, Pre-1994 property"}, // the one description with a comma
        {"2b(3)", "Pre-1990 MACRS property"},
        {"2b(4)", "Pre-1990 Original ACRS property"},
        {"2b(5)", "Property in Section168(f)(1)-(4)"},
        {"2b(6)", "Other Property"},
    };
    EXPECT_EQ(s_db->rows("SELECT ace_TYPE, ace_desc FROM tblAcetype ORDER BY rowid"), aceTypes);

    // Codes match without regard to letter case, as the code lists look them up.
    EXPECT_EQ(s_db->rows("SELECT TAX_CLASS FROM tblTaxclass WHERE TAX_CLASS = 'lm'"),
              (std::vector<std::vector<std::string>>{{"LM"}}));
    // An equality test uses the collation declared for the column, so a match between 'pp' and
    // 'PP' shows that the column itself is NOCASE; a NOCASE index alone would not do that.
    EXPECT_EQ(s_db->rows("SELECT AMT_TYPE FROM tblAmttype WHERE AMT_TYPE = 'pp'"),
              (std::vector<std::vector<std::string>>{{"PP"}}));
    EXPECT_EQ(s_db->rows("SELECT ace_TYPE FROM tblAcetype WHERE ace_TYPE = '2B(4)'"),
              (std::vector<std::vector<std::string>>{{"2b(4)"}}));
}

} // namespace
