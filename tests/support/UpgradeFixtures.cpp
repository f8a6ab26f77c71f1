/*
 * Builds small SQLite company files as they stood at an earlier schema version, for tests that
 * upgrade them. LayoutAt takes a table of the current schema and undoes the later changes, or
 * reports that the version has no such table. BuildCompany creates the resulting tables, remembers
 * each layout and then adds sample rows through Insert, which leaves out values whose column is
 * absent. The rows can therefore name old and new columns side by side. CountRows opens a finished
 * file on its own connection to see what it holds.
 */
#include "support/UpgradeFixtures.h"

#include "store/uGridDefaults.h"
#include "store/uSchema.h"
#include "store/uUpdateCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

namespace fixtures {

namespace {

using schema::ColType;
using schema::ColumnDef;
using schema::TableDef;

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
bool Same(const std::string& a, const std::string& b)
{
    return Upper(a) == Upper(b);
}
bool StartsNoCase(const std::string& s, const std::string& p)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // an empty prefix matches every string.
    return Upper(s).rfind(Upper(p), 0) == 0;
}

// A working copy of one table definition that LayoutAt edits back to an older shape. Columns are
// found without regard to case, and dropping or retyping an unknown column does nothing.
class Layout
{
public:
    explicit Layout(TableDef t) : def(std::move(t)) {}
    TableDef def;

    void drop(const std::string& c)
    {
        auto& cols = def.columns;
        cols.erase(std::remove_if(cols.begin(), cols.end(), [&](const ColumnDef& d) { return Same(d.name, c); }),
                   cols.end());
        auto& idx = def.indexes;
        // An index that uses the dropped column goes too, even if it also covers other columns,
        // because creating it would fail on the missing name.
        idx.erase(std::remove_if(idx.begin(), idx.end(),
                                 [&](const schema::IndexDef& i) {
                                     return std::any_of(i.columns.begin(), i.columns.end(),
                                                        [&](const std::string& k) { return Same(k, c); });
                                 }),
                  idx.end());
    }
    void dropIf(const std::function<bool(const std::string&)>& pred)
    {
        // Names are gathered first because drop erases from def.columns, which would upset a loop
        // still running over it.
        std::vector<std::string> names;
        for (const auto& c : def.columns)
            if (pred(c.name))
                names.push_back(c.name);
        for (const auto& n : names)
            drop(n);
    }
    // The pointer leads into def.columns, so it must not be kept across add or drop.
    ColumnDef* col(const std::string& c)
    {
        for (auto& d : def.columns)
            if (Same(d.name, c))
                return &d;
        return nullptr;
    }
    // Replaces type and size together, so leaving out size sets it to 0. The name changes only
    // when newName is given.
    void retype(const std::string& c, ColType t, int size = 0, const std::string& newName = {})
    {
        if (ColumnDef* d = col(c)) {
            d->type = t;
            d->size = size;
            if (!newName.empty())
                d->name = newName;
        }
    }
    void add(const ColumnDef& c) { def.columns.push_back(c); }
};

// Gives the twelve names USERDEFTEXT2 to USERDEFVALUE5. The unnumbered first field of each kind is
// not among them, since older versions have it as well.
std::vector<std::string> LaterUserFields()
{
    std::vector<std::string> out;
    for (const char* k : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE"})
        for (int i = 2; i <= 5; ++i)
            out.push_back(k + std::to_string(i));
    return out;
}

// The first version that has the table; 0 for a table not listed, which then passes this check at
// every version. Keys must be upper case to be found.
int CreatedAt(const std::string& t)
{
    static const std::map<std::string, int> at = {
        {"TBLREPORTFILTER", 3},  {"TBLREPORTFILTERMULTIHISTORY", 3}, {"TBLLASTOPENVERSION", 4},
        {"TBLPROJECTION", 5},    {"TBLOPTIONSDB", 11},               {"TBLADJUSTMENTS", 12},
        {"TBLADJASSETVALS", 12}, {"TBLADJUSTMENTSCALC", 13},         {"TBLASSETSTEMPLATES", 20},
        {"TBLMASSEDITDISPOSALSHISTORY", 21}, {"TBLTASKS", 22},       {"TBLTASKSHISTORYOPEN", 22},
        {"TBLUPDATEVERSION", 1}};
    auto it = at.find(Upper(t));
    return it == at.end() ? 0 : it->second;
}

// Tables the step-1 repair creates; files from before the version table lack them.
bool MadeByStep1(const std::string& t)
{
    for (const char* n : {"tblDepartment", "tblPERSONAL_P", "tblCustodian", "tblPhysicalLocation", "tblCondition",
                          "tblLinks", "tblDispAssetVals", "tblCIP"})
        if (Same(n, t))
            return true;
    return StartsNoCase(t, "Grid");
}

// Each test of the form v < N takes back what version N brought, so a file at version v keeps the
// changes up to and including v. For example, tblProjection is absent at 4, lacks SHOW_CAPTION and
// PROJECTION_YEAR at 5, and lacks only PROJECTION_YEAR at 7.
std::optional<TableDef> LayoutAt(const TableDef& t, int v)
{
    if (Same(t.name, "tblUpdateCheck"))
        return std::nullopt; // made by the first opening
    if (v < CreatedAt(t.name))
        return std::nullopt;
    if (v == 0 && MadeByStep1(t.name))
        return std::nullopt;
    Layout l(t);
    const std::string n = Upper(t.name);
    if (n == "TBLASSETS") {
        if (v < 1)
            l.drop("SECT179LIMITSUV");
        // Versions 3 to 8 alone have this column, so it is added here rather than dropped
        // elsewhere.
        if (v >= 3 && v <= 8)
            l.add({"BUTTONLOCK", ColType::Logical, 0, {}, false});
        if (v < 10)
            l.retype("DESCRIPT", ColType::Char, 60);
        // The short note has three stages: absent up to 13, a memo named NOTES1 at 14 and 15, and
        // the current column from 16.
        if (v < 14)
            l.drop("NOTES_SHORT");
        else if (v < 16)
            l.retype("NOTES_SHORT", ColType::Memo, 0, "NOTES1");
        if (v < 17)
            l.dropIf([](const std::string& c) { return StartsNoCase(c, "War1") || StartsNoCase(c, "War2"); });
        if (v < 19) {
            for (const auto& c : LaterUserFields())
                l.drop(c);
            for (const char* c : {"SaleExpense", "TaxPropertyType", "TaxDisposalType"})
                l.drop(c);
        }
        if (v < 23)
            l.drop("EXPENSED");
        // Version 0 has already been through all the v < N tests above, so only what is special to
        // it remains. The unnumbered user fields survived those drops and are renamed here.
        if (v == 0) {
            l.drop("Notes");
            l.dropIf([](const std::string& c) {
                for (const char* s : {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"})
                    if (StartsNoCase(c, s))
                        return true;
                return false;
            });
            for (const char* c : {"TagNumber", "InventoryNumber", "ControlNumber", "Barcode", "Custodian",
                                  "PhysicalLocation", "Condition", "LastUpdated", "Acquired", "InvoiceNumber", "CIP",
                                  "Department"})
                l.drop(c);
            l.retype("USERDEFTEXT", ColType::VarChar, 20, "User_Text");
            l.retype("USERDEFDATE", ColType::Date, 0, "User_Date");
            l.retype("USERDEFVALUE", ColType::Float, 0, "User_Val");
            l.retype("PERSONAL_P", ColType::VarChar, 4);
        }
    } else if (n == "TBLCLIENT") {
        if (v < 19)
            l.dropIf([](const std::string& c) {
                // The digit test spares names such as USERDEFTEXT_LABEL, which the version 0 step
                // below still has to rename.
                return StartsNoCase(c, "USERDEF") && std::isdigit(static_cast<unsigned char>(c.back()));
            });
        if (v == 0) {
            l.retype("USERDEFTEXT_LABEL", ColType::VarChar, 20, "User_Text_Lbl");
            l.retype("USERDEFDATE_LABEL", ColType::VarChar, 20, "User_Date_Lbl");
            l.retype("USERDEFVALUE_LABEL", ColType::VarChar, 20, "User_Val_Lbl");
            l.drop("OPT_BK_TAX");
            l.drop("OPT_BK_AMT");
        }
    } else if (n == "TBLIMPORTASSETS") {
        if (v < 19)
            for (const auto& c : LaterUserFields())
                l.drop(c);
    } else if (n == "TBLNOTES") {
        if (v < 14)
            l.drop("NOTES_ID");
    } else if (n == "TBLLASTOPENVERSION") {
        if (v < 6) {
            l.drop("VersionDatabase");
            l.drop("AppWorkWithVersionDatabase");
        }
    } else if (n == "TBLPROJECTION") {
        if (v < 7)
            l.drop("SHOW_CAPTION");
        if (v < 8)
            l.drop("PROJECTION_YEAR");
    } else if (n == "TBLASSETSTEMPLATES") {
        if (v < 23)
            l.drop("EXPENSED");
    } else if (v == 0 && (n == "TBLGROUP" || n == "TBLLOCATION")) {
        // The size is set by position, so the name column must stay first in the schema. Without
        // indexes the table can take the duplicate group that BuildCompany adds at version 0.
        l.def.columns[0].size = 20;
        l.def.indexes.clear();
    } else if (v == 0 && StartsNoCase(n, "TBLGL")) {
        l.retype("ACNUM", ColType::VarChar, 10);
    } else if (v == 0 && n == "TBLDISPOSALS") {
        // True means drop: besides the five named columns, only those starting with Cost_ or
        // Accum_ stay.
        l.dropIf([](const std::string& c) {
            if (Same(c, "AID") || Same(c, "Asset_ID") || Same(c, "Disp_Date") || Same(c, "Sale_Price") ||
                Same(c, "Notes"))
                return false;
            return !(StartsNoCase(c, "Cost_") || (StartsNoCase(c, "Accum_")));
        });
    } else if (v == 0 && n == "TBLINVOICES") {
        l.drop("Cost");
        l.drop("Created");
        l.add({"Amount", ColType::Float, 0, {}, false});
    }
    return l.def;
}

// Owns the connection, so it is closed even when a later step of the build throws.
struct Db
{
    sqlite3* h = nullptr;
    Db(const std::string& path, const std::string& password)
    {
        // Starts from an empty file; the result is ignored because there may be nothing to remove.
        std::remove(path.c_str());
        if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path);
        // The key must be set before the first statement touches the file. An empty password
        // leaves the file unencrypted.
        if (!password.empty())
            sqlite3_key(h, password.data(), static_cast<int>(password.size()));
    }
    ~Db() { sqlite3_close(h); }
};

// Inserts the values whose columns the table has.
void Insert(sqlite3* db, const TableDef& t, const std::map<std::string, std::string>& values)
{
    // Names, marks and params grow together, so the nth mark belongs to the nth column.
    std::string cols, marks;
    std::vector<upd::Value> params;
    for (const auto& [c, v] : values) {
        const bool has =
            std::any_of(t.columns.begin(), t.columns.end(), [&](const ColumnDef& d) { return Same(d.name, c); });
        // A misspelt column is skipped just as silently as one the version lacks. At least one
        // must match, because an empty column list is not valid SQL.
        if (!has)
            continue;
        cols += (cols.empty() ? "" : ", ") + schema::QuoteName(c);
        marks += marks.empty() ? "?" : ", ?";
        params.emplace_back(v);
    }
    upd::ExecBound(db, "INSERT INTO " + schema::QuoteName(t.name) + " (" + cols + ") VALUES (" + marks + ")", params);
}

} // namespace

// Replaces any file at path. Tables come first, then rows, then the grid settings, all in one
// transaction, so a failure part way leaves no half-filled company behind.
void BuildCompany(const std::string& path, int version, const Options& options)
{
    Db d(path, options.password);
    sqlite3* db = d.h;
    upd::Exec(db, "BEGIN");
    std::map<std::string, TableDef> made;
    for (const TableDef& t : schema::Tables(schema::SchemaFile::Company)) {
        if (std::any_of(options.without.begin(), options.without.end(),
                        [&](const std::string& w) { return Same(w, t.name); }))
            continue;
        auto l = LayoutAt(t, version);
        if (!l)
            continue;
        upd::Exec(db, schema::CreateTableWithIndexesSql(*l));
        // Holds the layout as created, not the current one, because Insert needs to know which
        // columns this file really has.
        made[Upper(t.name)] = *l;
    }
    auto has = [&](const std::string& t) { return made.count(Upper(t)) != 0; };
    auto put = [&](const std::string& t, const std::map<std::string, std::string>& v) {
        // The check also keeps operator[] from adding an empty layout for a table that was not
        // made, which has would then report as present.
        if (has(t))
            Insert(db, made[Upper(t)], v);
    };

    // The label is given under both its old and its new name; each version takes the one it knows.
    put("tblClient", {{"CO_NAME", "Fixture Company"}, {"FYR_START", "2024-01-01"}, {"FYR_END", "2024-12-31"},
                      {"User_Text_Lbl", "Room"}, {"USERDEFTEXT_LABEL", "Room"}});
    const std::string longNote(300, 'n');
    // PERSONAL_P holds only four characters at version 0, so that version gets a short code
    // instead of the full text.
    const char* personal = version == 0 ? "PPME" : "Machinery & Equipment";
    put("tblAssets", {{"ASSET_ID", "A1"}, {"DESCRIPT", "Desk"}, {"SERV_DATE", "2024-02-01"}, {"COST_TAX", "1000"},
                      {"PERSONAL_P", personal}, {"User_Text", "R12"}, {"USERDEFTEXT", "R12"}, {"LOCKRECORD", "1"},
                      {"Notes", longNote}, {"NOTES1", "short note"}, {"NOTES_SHORT", "short note"}});
    put("tblAssets", {{"ASSET_ID", "A2"}, {"DESCRIPT", "Truck"}, {"SERV_DATE", "2024-03-01"}, {"COST_TAX", "25000"},
                      {"PERSONAL_P", "XX9"}, {"LOCKRECORD", "0"}});
    put("tblAssets", {{"ASSET_ID", "A3"}, {"DESCRIPT", "Lathe"}, {"SERV_DATE", "2023-07-15"}, {"COST_TAX", "5000"}});
    // Gives disposals on 2024-05-01 for 50 and on 2024-06-01 for 100.
    for (int i = 1; i <= 2; ++i)
        put("tblDisposals", {{"Asset_ID", "A1"}, {"Disp_Date", "2024-0" + std::to_string(i + 4) + "-01"},
                             {"Sale_Price", std::to_string(50 * i)}, {"Cost_TAX", "100"}, {"Notes", "part"}});
    for (int i = 1; i <= 2; ++i)
        put("tblNotes", {{"ASSET_ID", "A1"}, {"TITLE", "t" + std::to_string(i)}, {"NOTES", "note text"}});
    put("tblCIP", {{"ProjectName", "Warehouse"}, {"Started", "2024-01-02"}});
    for (int i = 1; i <= 2; ++i)
        put("tblInvoices", {{"CIP", "1"}, {"InvoiceNo", "INV" + std::to_string(i)}, {"InvoiceDate", "2024-01-05"},
                            {"Created", "2024-01-05"}, {"Amount", "10.5"}, {"Cost", "10.5"}, {"Notes", "inv"}});
    // Version 0 ends up with Tools twice and Autos once; later versions get each group once.
    if (version == 0)
        put("tblGroup", {{"AGROUP", "Tools"}});
    put("tblGroup", {{"AGROUP", "Tools"}});
    put("tblGroup", {{"AGROUP", "Autos"}});
    put("tblLocation", {{"LOCATION", "HQ"}});
    put("tblNext", {{"NextID", "A4"}});
    put("tblTransForm", {{"ColumnName", "USERDEFTEXT"}, {"FriendlyName", "User-Defined Text 1"}, {"FieldType", "1"},
                         {"FieldLength", "20"}});
    // One row for each version reached, dated by its number: version 3 gives rows for 1, 2 and 3
    // on 1 to 3 January. Version 0 has no such table and so no rows.
    if (has("tblUpdateVersion")) {
        char date[32];
        for (int v = 1; v <= version; ++v) {
            std::snprintf(date, sizeof date, "2020-01-%02d 10:00:00", v);
            put("tblUpdateVersion", {{"Version", std::to_string(v)}, {"IsError", "0"}, {"date_update", date},
                                     {"ErrorStrings", "Not any errors"}});
        }
        // Zero means no extra row. Otherwise its number is independent of version, and its
        // February date puts it after the January rows.
        if (options.newestVersionRow)
            put("tblUpdateVersion", {{"Version", std::to_string(options.newestVersionRow)},
                                     {"IsError", options.newestIsError ? "1" : "0"},
                                     {"date_update", "2020-02-01 10:00:00"}, {"ErrorStrings", "x"}});
    }
    // The order matters: the catalogue fills GridColDataDefaults, its default-view rows fill
    // GridColData, and those are copied to GridColViewData. Each step checks its own table because
    // options.without may have left it out.
    if (has("GridColDataDefaults")) {
        griddefaults::AppendCatalogue(db, {});
        if (has("GridColDataGroups"))
            griddefaults::AppendGroups(db);
        if (has("GridColData"))
            upd::Exec(db, "INSERT INTO GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, "
                          "\"Order\") SELECT FieldName, Title, DefaultWidth, DefaultAlignment, "
                          "DefaultTitleAlignment, 1, GridColDefaults FROM GridColDataDefaults WHERE DefaultView = 1");
        if (has("GridColViewData"))
            upd::Exec(db, "INSERT INTO GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, "
                          "visible, \"Order\") SELECT FieldName, Title, Width, Alignment, TitleAlignment, visible, "
                          "\"Order\" FROM GridColData");
        if (has("GridColViews"))
            upd::Exec(db, "INSERT INTO GridColViews (ViewName) VALUES ('Custom View 1')");
        if (has("GridColLastView"))
            upd::Exec(db, "INSERT INTO GridColLastView (ViewID) VALUES (1)");
    }
    upd::Exec(db, "COMMIT");
}

// Returns -1 when the file cannot be opened or the count fails, so an empty table, which gives 0,
// can be told apart.
long long CountRows(const std::string& path, const std::string& table, const std::string& password)
{
    sqlite3* db = nullptr;
    long long n = -1;
    // Read-only mode also means that a missing file is reported as a failure and not created.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        if (!password.empty())
            sqlite3_key(db, password.data(), static_cast<int>(password.size()));
        try {
            n = std::stoll(upd::Scalar(db, "SELECT count(*) FROM " + schema::QuoteName(table)).value_or("-1"));
        } catch (const std::exception&) {
            n = -1;
        }
    }
    // Runs after a failed open as well, since SQLite usually hands out a handle even then, and
    // closing null does nothing.
    sqlite3_close(db);
    return n;
}

} // namespace fixtures
