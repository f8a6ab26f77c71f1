// Builds the tax-tables file "zelq.dat" from the checked-in sources:
//   gen_zelq <output> <key file> <source.csv>...
// table_NN.csv files are percentage rate tables (one column per recovery
// period or month, one row per recovery year); tblTaxclass.csv, tblAmttype.csv
// and tblAcetype.csv are the code lists. The key is read from a file the build
// writes from the setting that mirrors the program's built-in database
// password, so it stays off command lines and out of build logs and messages.
#include "GenDb.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The place in a source file that an error message should name. Parsers move line along as they
// go, so a failure deep inside splitFields or number still points at the right row; it stays 0
// until the first data line is taken up.
struct Source
{
    std::string path;
    int line = 0;
    // Builds a message such as "table_01.csv:7: empty number" and throws it for main to print.
    // Being noreturn, it lets callers carry on below a failed check without an else or a return.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
    }
};

// The sources are written without quoting: a field may hold no quote, and no comma unless
// it is the last of at most maxFields fields (maxFields 0: no limit), which then takes the
// rest of the line.
std::vector<std::string> splitFields(const std::string& text, const Source& src, size_t maxFields = 0)
{
    // A quote anywhere fails the line, because the splitting below takes every comma it meets as a
    // separator and would cut a quoted field in two.
    if (text.find('"') != std::string::npos)
        src.fail("quotes are not allowed in these sources");
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        // Once maxFields - 1 fields are taken, the search for a comma stops and the rest becomes
        // one field. With maxFields 3, "A,B,x, y" gives "A", "B" and "x, y". Empty text gives one
        // empty field and a trailing comma gives an empty last one, so the callers' field counts
        // stay exact.
        const size_t comma = maxFields && out.size() + 1 == maxFields ? std::string::npos : text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Converts a whole field or fails. strtod must consume every character, so "5%" and "5 " are
// refused. The empty check comes first because strtod reports no error for empty text and the end
// test would also pass.
double number(const std::string& text, const Source& src)
{
    if (text.empty())
        src.fail("empty number");
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would reject a good
    // number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite is needed besides the other two tests: "inf" and "nan" are read by strtod in full
    // and without an error.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        src.fail("not a number: " + text);
    return v;
}

// Data lines of a source: comment lines (#) and blank lines skipped, line ends trimmed.
std::vector<std::pair<int, std::string>> dataLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counted before any line is skipped, so the number kept with a data line is its true
        // position in the file, comments included.
        ++n;
        // Trimming comes before the empty test, so a line of blanks counts as blank. Leading
        // blanks are kept, which means a comment's # must stand in the first column.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        lines.emplace_back(n, line);
    }
    return lines;
}

using RateKey = std::tuple<long long, double, long long>;

// Adds one table's cells to the map shared by all tables. The first data line gives the table
// number, the second the recovery columns, and the rest one year each; any irregularity throws, so
// no part of a bad table is quietly left out.
void readRateTable(const std::string& path, std::map<RateKey, double>& rates)
{
    Source src{path};
    const auto lines = dataLines(path);
    // The least that makes a table: number line, header and one year row.
    if (lines.size() < 3)
        throw std::runtime_error(path + ": too short");
    src.line = lines[0].first;
    const std::string& first = lines[0].second;
    if (first.rfind("TABLENO=", 0) != 0)
        src.fail("expected TABLENO=<number>");
    const double tableNo = number(first.substr(8), src);
    if (tableNo != std::floor(tableNo) || tableNo < 1)
        src.fail("bad table number");

    src.line = lines[1].first;
    const auto header = splitFields(lines[1].second, src);
    if (header.size() < 2 || header[0] != "NYEAR")
        src.fail("expected NYEAR,<recovery>...");
    // Kept as doubles, unlike table number and year, so a period such as 27.5 is a valid column.
    std::vector<double> recovery;
    for (size_t i = 1; i < header.size(); ++i)
        recovery.push_back(number(header[i], src));

    for (size_t l = 2; l < lines.size(); ++l) {
        src.line = lines[l].first;
        const auto fields = splitFields(lines[l].second, src);
        if (fields.size() != header.size())
            src.fail("expected " + std::to_string(header.size()) + " fields");
        const double year = number(fields[0], src);
        if (year != std::floor(year) || year < 1)
            src.fail("bad recovery year");
        for (size_t i = 1; i < fields.size(); ++i) {
            // An empty cell makes no row at all, whereas a written 0 is stored as a rate of 0.
            if (fields[i].empty())
                continue;
            const double rate = number(fields[i], src);
            if (rate < 0 || rate > 100)
                src.fail("rate out of range");
            // Column i of a row belongs to recovery[i - 1], since column 0 is the year. In table 1
            // with header "NYEAR,3,5", the row "2,40,30" gives (1, 3, 2) = 40 and (1, 5, 2) = 30.
            const RateKey key{static_cast<long long>(tableNo), recovery[i - 1], static_cast<long long>(year)};
            // emplace leaves an existing entry alone and says so. This catches a repeated column
            // or year as well as two files that claim the same table number.
            if (!rates.emplace(key, rate).second)
                src.fail("duplicate cell");
        }
    }
}

// Ties a source file to its table. The columns serve twice, as the exact header the file must have
// and as the column list of the INSERT, so the two can't drift apart.
struct CodeList
{
    const char* file;
    const char* table;
    std::vector<std::string> columns;
};

const CodeList kCodeLists[] = {
    // Codes are matched without regard to case, as the code lists look them up.
    {"tblTaxclass.csv", "tblTaxclass", {"TAX_CLASS", "CATEGORY", "desc"}},
    {"tblAmttype.csv", "tblAmttype", {"AMT_TYPE", "desc"}},
    {"tblAcetype.csv", "tblAcetype", {"ace_TYPE", "ace_desc"}},
};

// Checks a code list against its description and inserts its rows. A file with just the header is
// accepted and leaves the table empty.
void writeCodeList(gendb::File& db, const CodeList& list, const std::string& path)
{
    Source src{path};
    const auto lines = dataLines(path);
    if (lines.empty())
        throw std::runtime_error(path + ": empty");
    src.line = lines[0].first;
    // Names, order and case must all match, because the values are later bound to the columns by
    // position.
    if (splitFields(lines[0].second, src) != list.columns)
        src.fail("unexpected header");
    std::string sql = std::string("INSERT INTO ") + list.table + " (";
    std::string marks;
    for (size_t i = 0; i < list.columns.size(); ++i) {
        // The names are quoted because desc is an SQL keyword. For tblAmttype the result is INSERT
        // INTO tblAmttype ("AMT_TYPE", "desc") VALUES (?, ?).
        sql += (i ? ", \"" : "\"") + list.columns[i] + "\"";
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    for (size_t l = 1; l < lines.size(); ++l) {
        src.line = lines[l].first;
        // The last column, the description, may hold commas.
        const auto fields = splitFields(lines[l].second, src, list.columns.size());
        if (fields.size() != list.columns.size() || fields[0].empty())
            src.fail("expected " + std::to_string(list.columns.size()) + " fields and a code");
        // The fields are bound as values, so an apostrophe in a description needs no escaping.
        db.insert(sql, std::vector<gendb::Value>(fields.begin(), fields.end()));
    }
}

// The unique indexes back up the checks made while reading. With NOCASE on the code columns, "a"
// and "A" count as the same code and can't both be stored. tblFieldmap is created here but gets no
// rows from this program.
const char* const kSchema = R"SQL(
CREATE TABLE tblTables (TABLENO INTEGER, RECOVERY FLOAT, NYEAR INTEGER, RATE FLOAT);
CREATE UNIQUE INDEX tblTables_TableNoRecoveryNYear ON tblTables (TABLENO, RECOVERY, NYEAR);
CREATE TABLE tblTaxclass (TAX_CLASS VARCHAR(3) COLLATE NOCASE, CATEGORY VARCHAR(20), "desc" VARCHAR(60));
CREATE UNIQUE INDEX tblTaxclass_TAX_CLASS ON tblTaxclass (TAX_CLASS);
CREATE TABLE tblAmttype (AMT_TYPE VARCHAR(2) COLLATE NOCASE, "desc" VARCHAR(60));
CREATE UNIQUE INDEX tblAmttype_AMT_TYPE ON tblAmttype (AMT_TYPE);
CREATE TABLE tblAcetype (ace_TYPE VARCHAR(5) COLLATE NOCASE, ace_desc VARCHAR(60));
CREATE UNIQUE INDEX tblAcetype_ace_TYPE ON tblAcetype (ace_TYPE);
CREATE TABLE tblFieldmap (FIELD_NAME VARCHAR(60), MAP_NAME VARCHAR(60));
)SQL";

} // namespace

// Reads all rate tables before the output is opened, so a mistake in one of them stops the run
// early. Code lists are read while the file is being filled, and the commit comes after the last
// check. Returns 0 on success, 1 on a failed build and 2 on wrong usage.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: gen_zelq <output> <key file> <source.csv>...\n";
        return 2;
    }
    try {
        const std::string output = argv[1];
        const std::string key = gendb::ReadKeyFile(argv[2]);
        std::map<RateKey, double> rates;
        std::map<std::string, std::string> codeFiles;
        for (int i = 3; i < argc; ++i) {
            const std::string path = argv[i];
            // Sources are told apart by file name alone, so they may lie in any folder.
            const std::string name = std::filesystem::path(path).filename().string();
            if (name.rfind("table_", 0) == 0)
                readRateTable(path, rates);
            else
                codeFiles[name] = path;
        }
        if (rates.empty())
            throw std::runtime_error("no rate tables given");

        gendb::File db(output, key);
        db.exec(kSchema);
        // The map is sorted by table, recovery and year, so the rows go in in that order however
        // the sources were listed on the command line.
        for (const auto& [k, rate] : rates)
            db.insert("INSERT INTO tblTables (TABLENO, RECOVERY, NYEAR, RATE) VALUES (?, ?, ?, ?)",
                      {std::get<0>(k), std::get<1>(k), std::get<2>(k), rate});
        for (const CodeList& list : kCodeLists) {
            const auto it = codeFiles.find(list.file);
            if (it == codeFiles.end())
                throw std::runtime_error(std::string("missing source ") + list.file);
            writeCodeList(db, list, it->second);
            // Used entries are removed, so whatever is left after the loop is a file no list asked
            // for, such as a misspelt name, and ends the run.
            codeFiles.erase(it);
        }
        if (!codeFiles.empty())
            throw std::runtime_error("unknown source " + codeFiles.begin()->second);
        db.commit();
        std::cout << output << ": " << rates.size() << " rate cells\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "gen_zelq: " << e.what() << "\n";
        return 1;
    }
}
