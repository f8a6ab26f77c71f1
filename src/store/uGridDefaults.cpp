/*
 * Fills and refreshes the tables that describe grid columns: a catalogue of fields with caption,
 * width and alignment, and the groups those fields are listed under. CreateDefaults() ties the
 * rest together. Where the catalogue is missing it is built from the constant tables below; where
 * it exists, one field is renamed and the user fields' captions are renewed. The groups come after
 * the catalogue, because some are chosen by a pattern over its rows. User captions come from the
 * company row in tblClient, with a numbered default for blank or missing ones.
 */
#include "uGridDefaults.h"

#include "uSchema.h"
#include "uUpdateCommands.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace griddefaults {

namespace {

// A catalogue row that stands once, unlike those of kPerBook. Where title is null, label has to be
// set, since AppendCatalogue() finds the caption by it.
struct Fixed
{
    const char* field;
    const char* title; // nullptr: the caption of the user field's label column
    const char* label;
    int width;
    int align;
    int view;
};

const Fixed kFixed[] = {
    {"ASSET_ID", "Asset ID", nullptr, 60, 0, 1},
    {"DESCRIPT", "Description", nullptr, 195, 0, 1},
    {"AGroup", "Group", nullptr, 64, 1, 1},
    {"Location", "Location", nullptr, 64, 1, 1},
    {"Department", "Department", nullptr, 64, 1, 0},
    {"SEC_VENDOR", "Vendor", nullptr, 64, 1, 0},
    {"SERIAL_NUM", "Serial Number", nullptr, 64, 1, 0},
    {"InvoiceNumber", "Invoice Number", nullptr, 100, 1, 0},
    {"GL_ASSET", "GL Asset Account", nullptr, 64, 1, 0},
    {"GL_ACCUM", "GL Accumulated Account", nullptr, 64, 1, 0},
    {"GL_EXPENSE", "GL Expense Account", nullptr, 64, 1, 0},
    {"USERDEFTEXT", nullptr, "USERDEFTEXT_LABEL", 64, 1, 0},
    {"USERDEFVALUE", nullptr, "USERDEFVALUE_LABEL", 64, 2, 0},
    {"USERDEFDATE", nullptr, "USERDEFDATE_LABEL", 64, 2, 0},
    {"TagNumber", "Tag Number", nullptr, 100, 1, 0},
    {"InventoryNumber", "Inventory Number", nullptr, 100, 1, 0},
    {"ControlNumber", "Control Number", nullptr, 100, 1, 0},
    {"Barcode", "Barcode", nullptr, 100, 1, 0},
    {"Custodian", "Custodian", nullptr, 64, 1, 0},
    {"PhysicalLocation", "Physical Location", nullptr, 64, 1, 0},
    {"Condition", "Condition", nullptr, 64, 1, 0},
    {"LastUpdated", "Last Updated", nullptr, 64, 2, 0},
    {"Serv_Date", "Service Date", nullptr, 72, 2, 1},
    {"Acquired", "Acquired Date", nullptr, 72, 2, 1},
    {"New_used", "New (Yes/No)", nullptr, 64, 1, 0},
    {"Land_Val", "Land Value", nullptr, 64, 2, 0},
    {"SALV_VAL", "Savage Value", nullptr, 64, 2, 0},
    {"DISP_DATE", "Disposal Date", nullptr, 64, 2, 1},
    {"SALE_PRICE", "Sale Price", nullptr, 64, 2, 0},
    {"TAX_CLASS", "Tax Class", nullptr, 64, 1, 0},
    {"PERSONAL_P", "Personal Property Type", nullptr, 64, 1, 0},
    {"LIST_PROP", "Listed Property", nullptr, 64, 1, 0},
    {"SECT179LIMITSUV", "SUV Over 6000 lbs", nullptr, 64, 1, 0},
    {"AMT_TYPE", "Alt. Min. Tax Type", nullptr, 64, 1, 0},
    {"ACE_TYPE", "ACE Type", nullptr, 30, 1, 0},
    {"Tables", "Tax Tabled (Yes/No)", nullptr, 64, 1, 0},
    {"Expensed", "Expensed Asset (Yes/No)", nullptr, 64, 1, 0},
};

struct BookRow
{
    const char* title;
    const char* prefix;
    int width;
    int align;
};

// Each title ends in a blank because the book's suffix follows it directly. SEC179, SYBASIS and
// EXTLIFE have no closing underscore, so AppendGroups() names their columns one by one instead of
// finding them by pattern.
const BookRow kPerBook[] = {
    {"Cost ", "COST_", 72, 2},
    {"Method ", "METHOD_", 40, 1},
    {"Life ", "LIFE_", 64, 2},
    {"Convention ", "CONVID_", 84, 1},
    {"Deduction 1 ", "DED1_", 64, 2},
    {"Deduction 2 ", "DED2_", 64, 2},
    {"Short-Year Ded. 1 ", "SYDED_", 64, 2},
    {"Short-Year Ded. 2 ", "SYDED2_", 64, 2},
    {"Section 179 ", "SEC179", 72, 2},
    {"Bonus ", "Bonus_", 64, 2},
    {"Beginning Accum ", "AccumBeg_", 64, 2},
    {"Ending Accum ", "AccumEnd_", 64, 2},
    {"Net Book Value ", "NetBV_", 64, 2},
    {"Disposal Gain (Loss) ", "Gain_", 64, 2},
    {"Combined Bonus ", "CombBonus_", 64, 2},
    {"Combined Beginning Accum ", "CombAccumBeg_", 64, 2},
    {"Combined Ending Accum ", "CombAccumEnd_", 64, 2},
    {"Combined Net Book Value ", "CombNetBV_", 64, 2},
    {"Combined Disposal Gain (Loss) ", "CombGain_", 64, 2},
    {"Disposed Bonus ", "DispBonus_", 64, 2},
    {"Disposed Beginning Accum ", "DispAccumBeg_", 64, 2},
    {"Disposed Ending Accum ", "DispAccumEnd_", 64, 2},
    {"Disposed Net Book Value ", "DispNetBV_", 64, 2},
    {"Disposed Disposal Gain (Loss) ", "DispGain_", 64, 2},
    {"Business Use % ", "BUS_", 64, 2},
    {"Investment % ", "INV_", 64, 2},
    {"Prior Accum ", "PRIOR_", 72, 2},
    {"Deprec. Rate 1 ", "RATE1_", 64, 2},
    {"Deprec. Rate 2 ", "RATE2_", 64, 2},
    {"Short-Year 1 Rate ", "SYRATE_", 64, 2},
    {"Short-Year 2 Rate ", "SYRAT2_", 64, 2},
    {"DB Switch Year ", "SYEAR_", 64, 2},
    {"Switch Yr. Basis ", "SYBASIS", 64, 2},
    {"Basis ", "BASIS_", 64, 2},
    {"Ext Life ", "EXTLIFE", 64, 2},
};

void Default(sqlite3* db, const std::string& field, const std::string& title, int width, int align, int view)
{
    upd::ExecBound(db,
                   "INSERT INTO GridColDataDefaults (FieldName, Title, DefaultWidth, DefaultAlignment, "
                   "DefaultTitleAlignment, DefaultView) VALUES (?, ?, ?, ?, 1, ?)",
                   {field, title, std::to_string(width), std::to_string(align), std::to_string(view)});
}
void Group(sqlite3* db, const std::string& group, const std::string& field)
{
    upd::ExecBound(db, "INSERT INTO GridColDataGroups (GroupName, FieldName) VALUES (?, ?)", {group, field});
}
// Every catalogue field whose lower-cased name matches the pattern, in catalogue order.
void GroupPattern(sqlite3* db, const std::string& group, const std::string& pattern)
{
    // The escape makes the underscore stand for itself. A bare one matches any character, so
    // "%_fin" would also take SEC179FIN, which is added by name already, and list it twice. The
    // fields are read from the catalogue, so nothing is added while that table is empty.
    upd::ExecBound(db,
                   "INSERT INTO GridColDataGroups (GroupName, FieldName) SELECT ?, FieldName FROM "
                   "GridColDataDefaults WHERE LOWER(FieldName) LIKE ? ESCAPE '\\' ORDER BY GridColDefaults",
                   {group, pattern});
}

std::string Upper(std::string s)
{
    // The cast is needed because toupper() is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

// Gives "User-Defined Text 1" for USERDEFTEXT_LABEL and "User-Defined Date 3" for
// userdefdate_label3. The first field carries no number, so an ending of 1 gives an empty string,
// as do 6 and an unknown stem.
std::string DefaultUserCaption(const std::string& labelColumn)
{
    const std::string u = Upper(labelColumn);
    for (const char* kind : {"TEXT", "DATE", "VALUE"}) {
        const std::string stem = std::string("USERDEF") + kind + "_LABEL";
        if (u.rfind(stem, 0) != 0)
            continue;
        const std::string rest = u.substr(stem.size());
        int n = 0;
        if (rest.empty())
            n = 1;
        else if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '5')
            n = rest[0] - '0';
        if (!n)
            return {};
        std::string k = kind;
        k = k.substr(0, 1) + std::string(k.begin() + 1, k.end());
        for (size_t i = 1; i < k.size(); ++i)
            k[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[i])));
        return "User-Defined " + k + " " + std::to_string(n);
    }
    return {};
}

// An empty caption function means the default captions. This only inserts, so the caller creates
// the table afresh first.
void AppendCatalogue(sqlite3* db, const CaptionOf& caption)
{
    for (const Fixed& r : kFixed) {
        const std::string title = r.title ? std::string(r.title)
                                          : (caption ? caption(r.label) : DefaultUserCaption(r.label));
        Default(db, r.field, title, r.width, r.align, r.view);
    }
    // The outer loop runs over the books, so the columns of one book lie together. One index picks
    // both the column name and the title's suffix, which keeps the two on the same book. The 35
    // rows of kPerBook give 210 here.
    for (int b = 0; b < 6; ++b)
        for (const BookRow& r : kPerBook)
            Default(db, schema::BookColumn(r.prefix, b), r.title + std::string(schema::kBookSuffixes[b]), r.width,
                    r.align, 0);
    Default(db, "ITC_OPTION", "ITC Options", 64, 1, 0);
    Default(db, "ITC_TAKEN", "ITC Taken", 64, 2, 0);
    Default(db, "ADJUST_BAS", "ITC Adjust Basis", 64, 2, 0);
}

// Needs the catalogue filled first: the pattern calls find their fields there, while the named
// fields go in without a look at it. Rows are written in the order of the calls, so
// "Identification Info" comes in two stretches.
void AppendGroups(sqlite3* db)
{
    for (const char* n : {"ASSET_ID", "descript", "Location", "AGroup", "Department", "GL_EXPENSE", "GL_Asset",
                          "GL_Accum", "SERIAL_NUM", "InvoiceNumber", "SEC_VENDOR", "Notes"})
        Group(db, "Identification Info", n);
    for (const char* n : {"Serv_Date", "Acquired", "New_used", "Land_Val", "Salv_Val", "Expensed"})
        Group(db, "Accounting", n);
    for (const char* n : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE", "TagNumber", "InventoryNumber",
                          "ControlNumber", "Barcode", "Custodian", "PhysicalLocation", "Condition", "LastUpdated"})
        Group(db, "Identification Info", n);
    for (const char* n : {"DISP_DATE", "sale_price"})
        Group(db, "Accounting", n);
    for (const char* n : {"SEC179FIN", "SYBASISFIN", "ExtLIFEFIN"})
        Group(db, "Financial (GAAP)", n);
    GroupPattern(db, "Financial (GAAP)", "%\\_fin");
    for (const char* n : {"TAX_CLASS", "ADJUST_BAS", "LIST_PROP", "SECT179LIMITSUV", "PERSONAL_P", "sybasistax",
                          "SEC179TAX", "ExtLIFETAX", "Tables"})
        Group(db, "Tax", n);
    GroupPattern(db, "Tax", "%\\_tax");
    GroupPattern(db, "Tax", "itc\\_%");
    Group(db, "Tax", "AMT_TYPE");
    for (const char* n : {"SEC179AMT", "SYBASISAMT", "ExtLIFEAMT"})
        Group(db, "Alt. Min Tax", n);
    GroupPattern(db, "Alt. Min Tax", "%\\_amt");
    Group(db, "Tax", "ACE_TYPE");
    for (const char* n : {"SEC179ace", "SYBASISace", "ExtLIFEace"})
        Group(db, "ACE", n);
    GroupPattern(db, "ACE", "%\\_ace");
    for (const char* n : {"SEC179st", "SYBASISst", "ExtLIFEst"})
        Group(db, "State", n);
    GroupPattern(db, "State", "%\\_st");
    for (const char* n : {"SEC179ot", "SYBASISot", "ExtLIFEot"})
        Group(db, "Other", n);
    GroupPattern(db, "Other", "%\\_ot");
}

// Built once, five texts, then five dates, then five values: USERDEFTEXT goes with
// USERDEFTEXT_LABEL, USERDEFTEXT2 with USERDEFTEXT_LABEL2. UserLabels() and CreateDefaults() match
// captions to fields by position in this list.
const std::vector<UserField>& UserFields()
{
    static const std::vector<UserField> fields = [] {
        std::vector<UserField> out;
        for (const char* kind : {"TEXT", "DATE", "VALUE"})
            for (int i = 1; i <= 5; ++i) {
                const std::string n = i == 1 ? std::string() : std::to_string(i);
                out.push_back({std::string("USERDEF") + kind + n, std::string("USERDEF") + kind + "_LABEL" + n});
            }
        return out;
    }();
    return fields;
}

namespace {

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// A label column's stored value as its caption: the value, or the default when it is blank
// or missing.
std::string CaptionOf(const std::optional<std::string>& stored, const std::string& label)
{
    return stored && !IsBlank(*stored) ? *stored : DefaultUserCaption(label);
}

// The caption of a user field: the company row's label, or the default when it is blank
// or the file has no such label column yet.
std::string UserLabel(sqlite3* db, const std::string& label)
{
    // The column is looked for before the query names it. Its name is quoted into the SQL text
    // because an identifier cannot be bound as a parameter.
    if (upd::TableExists(db, "tblClient") && upd::ColumnExists(db, "tblClient", label))
        return CaptionOf(upd::Scalar(db, "SELECT " + schema::QuoteName(label) + " FROM tblClient LIMIT 1"), label);
    return DefaultUserCaption(label);
}

// The captions of every user field, in the order of UserFields(), as UserLabel gives
// each: the company row and its label columns read once.
std::vector<std::string> UserLabels(sqlite3* db)
{
    std::vector<std::string> captions;
    // The place of each label in the SELECT, or -1 where the company row has no such column. With
    // only USERDEFTEXT_LABEL and USERDEFDATE_LABEL there, entry 0 is 0, entry 5 is 1 and the rest
    // stay -1.
    std::vector<int> column(UserFields().size(), -1);
    std::string select;
    if (upd::TableExists(db, "tblClient")) {
        std::vector<std::string> names;   // the company row's columns, upper case
        for (const upd::Row& r : upd::Query(db, "PRAGMA table_info(" + schema::QuoteName("tblClient") + ")"))
            if (r.size() > 1 && r[1])
                names.push_back(Upper(*r[1]));
        int n = 0;
        for (size_t i = 0; i < UserFields().size(); ++i)
            if (std::find(names.begin(), names.end(), Upper(UserFields()[i].label)) != names.end()) {
                select += (n ? ", " : "SELECT ") + schema::QuoteName(UserFields()[i].label);
                column[i] = n++;
            }
    }
    // With no label column there is nothing to select, so no query runs and the captions are the
    // defaults; a company table without a row ends the same way.
    const std::vector<upd::Row> rows = select.empty() ? std::vector<upd::Row>() : upd::Query(db, select + " FROM tblClient LIMIT 1");
    for (size_t i = 0; i < UserFields().size(); ++i) {
        const std::optional<std::string> v =
            column[i] >= 0 && !rows.empty() ? rows.front()[size_t(column[i])] : std::optional<std::string>();
        captions.push_back(CaptionOf(v, UserFields()[i].label));
    }
    return captions;
}

// One statement of two text parameters, prepared once and run for each pair.
class Reused
{
public:
    Reused(sqlite3* db, const std::string& sql) : m_db(db), m_sql(sql)
    {
        // A failed prepare leaves the handle null, so throwing here, where the destructor will not
        // run, leaks no statement.
        if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_st, nullptr); rc != SQLITE_OK)
            fail(rc);
    }
    ~Reused() { sqlite3_finalize(m_st); }
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    void Run(const std::string& a, const std::string& b)
    {
        // SQLite refuses new values on a statement that was stepped and not reset, so the reset
        // comes before the binding.
        sqlite3_reset(m_st);
        sqlite3_bind_text(m_st, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_st, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(m_st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(rc);
    }

private:
    [[noreturn]] void fail(int rc) const
    {
        // The connection's extended code says more than the step's result; rc stands in when it is
        // zero. The SQL in the message is cut to 300 bytes.
        const int code = sqlite3_extended_errcode(m_db);
        throw upd::SqlError(code ? code : rc, std::string(sqlite3_errmsg(m_db)) + " (" + m_sql.substr(0, 300) + ")");
    }
    sqlite3* m_db;
    std::string m_sql;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

// An existing catalogue keeps its widths and alignments through a further run, as only names and
// captions are updated. force rebuilds the groups alone, not the catalogue.
void CreateDefaults(sqlite3* db, bool force)
{
    if (upd::TableExists(db, "GridColDataDefaults")) {
        // Comes before the groups are rebuilt, since the "itc" pattern copies field names from
        // this table. Once the field is renamed, the statement matches no row.
        upd::Exec(db, "UPDATE GridColDataDefaults SET FieldName = 'ITC_OPTION', Title = 'ITC Option' "
                      "WHERE FieldName = 'ITC_OPTIONS'");
        // Each field's caption goes into every table that shows it; the tables are looked
        // up, and the statements prepared, once for all the fields.
        std::vector<std::unique_ptr<Reused>> titles;
        // A missing table is skipped because preparing an UPDATE on it would fail. The caption is
        // the first parameter and the field name the second, here and for tblTransForm, as Run()
        // gets them.
        for (const char* t : {"GridColDataDefaults", "GridColData", "GridColViewData"})
            if (upd::TableExists(db, t))
                titles.push_back(std::make_unique<Reused>(db, std::string("UPDATE ") + t + " SET Title = ? WHERE FieldName = ?"));
        if (upd::TableExists(db, "tblTransForm"))
            titles.push_back(std::make_unique<Reused>(db, "UPDATE tblTransForm SET FriendlyName = ? WHERE ColumnName = ?"));
        const std::vector<std::string> captions = UserLabels(db);
        // An UPDATE that matches no row changes nothing, so a user field that a table does not
        // list is passed over, not added.
        for (size_t i = 0; i < UserFields().size(); ++i)
            for (const auto& title : titles)
                title->Run(captions[i], UserFields()[i].field);
    } else {
        upd::Exec(db, "DROP TABLE IF EXISTS GridColDataDefaults");
        upd::Exec(db, upd::CreateTableSql("GridColDataDefaults"));
        AppendCatalogue(db, [db](const std::string& label) { return UserLabel(db, label); });
    }
    // The prepared statements above were finalized at the end of their block, so none of them is
    // left when this table is dropped.
    if (force || !upd::TableExists(db, "GridColDataGroups")) {
        upd::Exec(db, "DROP TABLE IF EXISTS GridColDataGroups");
        upd::Exec(db, upd::CreateTableSql("GridColDataGroups"));
        AppendGroups(db);
    }
}

} // namespace griddefaults
