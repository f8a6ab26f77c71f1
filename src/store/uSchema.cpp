#include "uSchema.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

namespace schema {

// Names are matched without regard to case, as SQLite itself does for ASCII letters: the lookups
// that walk a list use this, those that go through a map use Upper() for the key. The two must go
// on folding letters alike, or a name found one way would be missed the other way.
bool SameName(const std::string& a, const std::string& b)
{
    // What Upper(a) == Upper(b) says, without making the two copies (asked for every
    // column a lookup walks past).
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

namespace {

std::string Upper(std::string s)
{
    // toupper is defined only for values an unsigned char can hold (and EOF), so a char that may
    // be negative has to be cast before the call.
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}


// ---- column shorthands ----------------------------------------------------------

ColumnDef Col(std::string name, ColType type, int size = 0, std::string dflt = {}, bool notNull = false)
{
    // The values go in by position, so their order has to follow the fields of ColumnDef. The
    // default is SQL text that CreateTableSql writes out as it stands: "0" gives DEFAULT 0, an
    // empty string gives no DEFAULT at all, and a text default would have to bring its own quotes.
    return ColumnDef{std::move(name), type, size, std::move(dflt), notNull};
}
// In the shorthands below NN adds NOT NULL and 0 adds a default of 0; without them a column may be
// NULL and has no default. An insert that leaves out a VNN column, or an INN column given no
// default, is therefore refused by SQLite.
ColumnDef V(std::string n, int size) { return Col(std::move(n), ColType::VarChar, size); }
ColumnDef VNN(std::string n, int size) { return Col(std::move(n), ColType::VarChar, size, {}, true); }
ColumnDef Ch(std::string n, int size) { return Col(std::move(n), ColType::Char, size); }
ColumnDef F(std::string n) { return Col(std::move(n), ColType::Float); }
ColumnDef F0(std::string n) { return Col(std::move(n), ColType::Float, 0, "0"); }
ColumnDef I(std::string n) { return Col(std::move(n), ColType::Integer); }
ColumnDef INN(std::string n, std::string dflt = {}) { return Col(std::move(n), ColType::Integer, 0, std::move(dflt), true); }
ColumnDef L(std::string n) { return Col(std::move(n), ColType::Logical); }
ColumnDef L0(std::string n) { return Col(std::move(n), ColType::Logical, 0, "0"); }
ColumnDef D(std::string n) { return Col(std::move(n), ColType::Date); }
ColumnDef DT(std::string n) { return Col(std::move(n), ColType::DateTime); }
ColumnDef M(std::string n) { return Col(std::move(n), ColType::Memo); }
ColumnDef Bl(std::string n) { return Col(std::move(n), ColType::Blob); }
ColumnDef AI(std::string n) { return Col(std::move(n), ColType::AutoInc); }
// A key that is never reused: rows elsewhere keep pointing at a deleted row's key.
ColumnDef AIN(std::string n)
{
    // noReuse makes DeclaredType write AUTOINCREMENT. A plain INTEGER PRIMARY KEY may hand out the
    // highest key again once its row is deleted; with AUTOINCREMENT SQLite remembers the highest
    // key ever used.
    ColumnDef c = Col(std::move(n), ColType::AutoInc);
    c.noReuse = true;
    return c;
}

// "now" of a DATE default: the local date, as the desktop user sees it.
const char* const kToday = "(date('now','localtime'))";

// The name given here is the short one, unique within its table only; IndexSqlName puts the
// table's name before it for the database. Neither flag set means a plain index that compares text
// by case; descending is left for the caller to set.
IndexDef Idx(std::string name, std::vector<std::string> cols, bool unique = false, bool noCase = false)
{
    return IndexDef{std::move(name), std::move(cols), unique, noCase};
}
// Plain index named after its one column.
IndexDef Plain(const std::string& col) { return Idx(col, {col}); }

using Cols = std::vector<ColumnDef>;

// The two lists must be different vectors, since inserting a vector's own range into itself is not
// allowed.
void Add(Cols& out, const Cols& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Per-book family, book by book: for each book every stem in turn.
void Books(Cols& out, const Cols& stems)
{
    // Stems given in one call come out side by side for each book, while separate calls give all
    // six columns of one stem before the next, as Assets() does for SYBASIS and SEC179. The order
    // goes into the CREATE text, so joining two such calls into one would make CreatedAsDefined
    // fail for existing files and send them through the full comparison.
    for (int b = 0; b < 6; ++b)
        for (const ColumnDef& stem : stems) {
            ColumnDef c = stem;
            c.name = BookColumn(stem.name, b);
            out.push_back(c);
        }
}

// The column stems shared by several tables, so the six books never drift apart.

// Partial-disposal family (19 per book).
Cols DisposalStems()
{
    // AdjustmentStems drops the first entry, so Cost_ has to stay at the front. With six books the
    // 19 stems make 114 columns in each table that uses them.
    return {F0("Cost_"),    F0("Accum_"),    F0("Ded1_"),   F0("Ded2_"),    F0("Basis_"),
            F0("Sec179"),   F0("Prior_"),    F0("Rate1_"),  F0("Rate2_"),   F0("SYBasis"),
            F0("SYRate_"),  F0("SYRat2_"),   F0("SYDed_"),  F0("SYDed2_"),  F0("AccumBeg_"),
            F0("AccumEnd_"), F0("NetBV_"),   F0("Bonus_"),  F0("Gain_")};
}
// The adjustment family: the disposal family without Cost_x.
Cols AdjustmentStems()
{
    Cols s = DisposalStems();
    // Removes by position, not by name: a stem put before Cost_ in DisposalStems would be dropped
    // in its place. The 18 left give 108 columns per table.
    s.erase(s.begin());
    return s;
}
// Report fields of an asset (written by the report-field update).
Cols ReportStems()
{
    // The same five stems end the disposal family, but with a default of 0. Here they have none,
    // so the fields of a new asset stay NULL until something is written to them.
    return {F("AccumBeg_"), F("AccumEnd_"), F("NetBV_"), F("Bonus_"), F("Gain_")};
}

// Fifteen columns in three groups, texts, dates and values, each with the unnumbered name first
// and then 2 to 5. Only the first text takes its size from the caller; the other four are always
// 20 wide. The asset and import tables spell their fields out themselves because they keep another
// order: ImportAssets, for one, puts the values before the dates.
Cols UserDefinedFields(int textSize1, bool firstValueDefault, bool laterValueDefault)
{
    Cols c;
    c.push_back(V("USERDEFTEXT", textSize1));
    for (int i = 2; i <= 5; ++i)
        c.push_back(V("USERDEFTEXT" + std::to_string(i), 20));
    c.push_back(D("USERDEFDATE"));
    for (int i = 2; i <= 5; ++i)
        c.push_back(D("USERDEFDATE" + std::to_string(i)));
    c.push_back(firstValueDefault ? F0("USERDEFVALUE") : F("USERDEFVALUE"));
    for (int i = 2; i <= 5; ++i)
        c.push_back(laterValueDefault ? F0("USERDEFVALUE" + std::to_string(i)) : F("USERDEFVALUE" + std::to_string(i)));
    return c;
}

// Eight columns for each of two warranties, the prefix joined to the name, as in War1StartDate and
// War2StartDate. limitDefault chooses between a default of 0 and none for Limit and Actual, since
// an empty default text writes no DEFAULT clause.
Cols Warranties(ColType limitType, bool limitDefault)
{
    Cols c;
    for (const char* w : {"War1", "War2"}) {
        const std::string p = w;
        c.push_back(D(p + "StartDate"));
        c.push_back(D(p + "ExpDate"));
        c.push_back(Col(p + "Limit", limitType, 0, limitDefault ? "0" : ""));
        c.push_back(V(p + "LimitUnits", 15));
        c.push_back(Col(p + "Actual", limitType, 0, limitDefault ? "0" : ""));
        c.push_back(V(p + "Provider", 50));
        c.push_back(V(p + "Tel", 25));
        c.push_back(M(p + "Details"));
    }
    return c;
}

// The flag is there for a table that already lists Department: SQLite refuses a CREATE TABLE that
// names a column twice.
Cols AssetControl(bool withDepartment)
{
    Cols c = {V("TagNumber", 50), V("InventoryNumber", 50), V("ControlNumber", 50), V("Barcode", 50),
              V("Custodian", 30), V("PhysicalLocation", 30), V("Condition", 30), D("LastUpdated")};
    if (withDepartment)
        c.push_back(V("Department", 30));
    return c;
}

// ---- company tables ---------------------------------------------------------------

TableDef Assets()
{
    // c refers to the columns inside t, so what is added through it is in the table that is
    // returned; the other builders work the same way. The columns stand in the order of the CREATE
    // TABLE text, which is why related families are split over several calls instead of being
    // grouped.
    TableDef t{"tblAssets", {}, {}};
    Cols& c = t.columns;
    Add(c, {V("ASSET_ID", 10), Ch("DESCRIPT", 100), D("SERV_DATE"), V("LOCATION", 30), V("AGROUP", 30),
            V("TAX_CLASS", 3), F("NOT_USED1"), V("SEC_VENDOR", 50), V("SERIAL_NUM", 50), V("LIST_PROP", 2),
            V("AMT_TYPE", 2), V("GL_ACCUM", 20), V("GL_ASSET", 20), L("TABLES"), L("NEW_USED"), F("LAND_VAL"),
            F("SALV_VAL"), V("ITC_OPTION", 2), F("ITC_TAKEN"), D("DISP_DATE"), F("SALE_PRICE"), F("ADJUST_BAS"),
            V("GL_EXPENSE", 20)});
    Books(c, {F("COST_"), V("METHOD_", 5), F("LIFE_"), F("BUS_"), F("INV_"), F("PRIOR_"), F("BASIS_"),
              V("CONVID_", 3), F("SYEAR_"), F("EXTLIFE")});
    c.push_back(L("LOCKRECORD"));
    Books(c, {F("ACCUM_")});
    Add(c, {F("FIRSTYRADD"), F("EXTENDLIFE")});
    Books(c, {F("DED1_"), F("DED2_"), F("SYDED_"), F("SYDED2_")});
    Books(c, {F("RATE1_"), F("RATE2_"), F("SYRATE_"), F("SYRAT2_")});
    c.push_back(F("FISCALYR"));
    Books(c, {F("SYBASIS")});
    Books(c, {F("SEC179")});
    Add(c, {V("ACE_TYPE", 5), V("PERSONAL_P", 30), M("Notes")});
    Books(c, ReportStems());
    Add(c, AssetControl(true));
    Add(c, {V("USERDEFTEXT", 20), F("USERDEFVALUE"), D("USERDEFDATE")});
    Books(c, {F("DisposedRate_")});
    Add(c, {D("Acquired"), V("InvoiceNumber", 15), I("CIP"), L("SECT179LIMITSUV"), V("NOTES_SHORT", 120)});
    Add(c, Warranties(ColType::Integer, false));
    // The numbered user fields come late and apart from their unnumbered firsts, which were added
    // after the asset control columns. That rules out UserDefinedFields() here, as it keeps each
    // group together.
    for (int i = 2; i <= 5; ++i)
        c.push_back(V("USERDEFTEXT" + std::to_string(i), 20));
    for (int i = 2; i <= 5; ++i)
        c.push_back(D("USERDEFDATE" + std::to_string(i)));
    for (int i = 2; i <= 5; ++i)
        c.push_back(F0("USERDEFVALUE" + std::to_string(i)));
    Add(c, {F0("SaleExpense"), V("TaxPropertyType", 50), V("TaxDisposalType", 50),
            Col("EXPENSED", ColType::Logical, 0, "0", true)});
    // ASSET_ID is unique without regard to case, so "a1" cannot be added beside "A1". The index
    // GROUP is named apart from its column AGROUP; callers of TableDef::index() have to ask for
    // the index name, not the column's.
    t.indexes = {Idx("ASSET_ID", {"ASSET_ID"}, true, true),
                 Idx("GL_ASSET", {"GL_ASSET"}, false, true),
                 Idx("GL_ACCUM", {"GL_ACCUM"}, false, true),
                 Plain("GL_EXPENSE"),
                 Plain("TAX_CLASS"),
                 Idx("GROUP", {"AGROUP"}),
                 Plain("LOCATION"),
                 Plain("DESCRIPT"),
                 Plain("SERV_DATE"),
                 Plain("CIP")};
    return t;
}

TableDef Client()
{
    TableDef t{"tblClient", {}, {}};
    Cols& c = t.columns;
    Add(c, {V("CO_NAME", 50), V("CO_ADD1", 50), V("CO_ADD2", 50), V("CO_CITY", 30), V("CO_ST", 2), V("CO_ZIP", 10),
            D("FYR_START"), D("FYR_END"), F("DEF_LIFE"), F("D_LIFE_FIN"), F("D_LIFE_ST"), F("D_LIFE_OT"),
            D("YEAR_USED"), D("CALCYRLAST"), L("RECALC")});
    for (const char* n : {"SEC_FN_CHB", "SEC_ST_CHB", "SEC_OT_CHB", "APP_FN_CHB", "APP_ST_CHB", "APP_OT_CHB",
                          "AUT_ST_CHB", "AUT_OT_CHB", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT",
                          "NEW_1ST_YR"})
        c.push_back(L(n));
    Add(c, {D("CALCYR1"), D("CALCYR2")});
    for (const char* n : {"YEAR1", "YEAR2", "LASTQTR1", "LASTQTR2", "YEARTOTAL1", "YEARTOTAL2", "SEC179TOT1",
                          "SEC179TOT2", "COSTTOTAL1", "COSTTOTAL2", "USEDCOST1", "USEDCOST2"})
        c.push_back(F(n));
    // The first short year, then the second with the same names followed by "2".
    for (const std::string s : {"", "2"})
        Add(c, {D("SHORTYEAR" + s), Col("RANGE" + s, ColType::SmallInt), D("SHORTYRST" + s), D("SHORTYREN" + s),
                L("SHORTYR" + s), D("SYQTR2" + s), D("SYQTR3" + s), D("SYQTR4" + s), F("SYLEN" + s)});
    Add(c, {F("SYSEC179"), F("SYUSEDTOT"), F("SYSEC1792"), F("SYUSEDTOT2"), D("ORIG_START"), D("ORIG_END"),
            L("ACTIVE_SY"), F("SYCOSTTOT"), F("SYCOSTTOT2"), D("TAXYEAR"), Col("IDAlphaNum", ColType::Word)});
    Add(c, {V("USERDEFTEXT_LABEL", 20), V("USERDEFDATE_LABEL", 20), V("USERDEFVALUE_LABEL", 20)});
    // Twelve more labels, four for each stem, from USERDEFTEXT_LABEL2 to USERDEFVALUE_LABEL5. All
    // the texts come first, then the dates, then the values.
    for (const char* stem : {"USERDEFTEXT_LABEL", "USERDEFDATE_LABEL", "USERDEFVALUE_LABEL"})
        for (int i = 2; i <= 5; ++i)
            c.push_back(V(stem + std::to_string(i), 20));
    Add(c, {Col("OPT_BK_TAX", ColType::Logical, 0, "1"), Col("OPT_BK_AMT", ColType::Logical, 0, "1")});
    t.indexes = {Idx("CompanyName", {"CO_NAME"}, true, true)};
    return t;
}

// Builds both tblDisposals and tblDispAssetVals, which differ in nothing but the name. A column
// added here goes into both: eight fixed columns, the 114 per-book ones and Notes make 123.
TableDef DisposalLike(const std::string& name)
{
    TableDef t{name, {}, {}};
    Cols& c = t.columns;
    Add(c, {AI("AID"), VNN("Asset_ID", 10), D("Disp_Date"), F0("Sale_Price"), F0("ITC_Taken"), F0("Land_Val"),
            F0("Salv_Val"), L0("LockRecord")});
    Books(c, DisposalStems());
    c.push_back(V("Notes", 100));
    t.indexes = {Plain("Asset_ID"), Plain("Disp_Date")};
    return t;
}

// One stem over the six books, the same result as Books() with a single stem.
Cols AdjPerBook()
{
    Cols c;
    for (int b = 0; b < 6; ++b)
        c.push_back(F0(BookColumn("Adj_", b)));
    return c;
}

TableDef Adjustments()
{
    TableDef t{"tblAdjustments", {}, {}};
    Cols& c = t.columns;
    Add(c, {AI("AID"), VNN("Asset_ID", 10), D("Adj_Date"), V("Adj_Type", 100), L0("LockRecord"), F0("ITC_Taken")});
    Add(c, AdjPerBook());
    Add(c, {V("Notes", 100), F0("Sale_Price"), F0("Land_Val"), F0("Salv_Val")});
    Books(c, AdjustmentStems());
    t.indexes = {Plain("Asset_ID"), Plain("Adj_Date")};
    return t;
}

// Has the same columns as tblAdjustments, but LockRecord and ITC_Taken follow the Adj_ columns
// instead of preceding them. Rows must be copied between the two by column name; a copy by
// position would put values into the wrong columns.
TableDef AdjAssetVals()
{
    TableDef t{"tblAdjAssetVals", {}, {}};
    Cols& c = t.columns;
    Add(c, {AI("AID"), VNN("Asset_ID", 10), D("Adj_Date"), V("Adj_Type", 100)});
    Add(c, AdjPerBook());
    Add(c, {L0("LockRecord"), F0("ITC_Taken"), V("Notes", 100), F0("Sale_Price"), F0("Land_Val"), F0("Salv_Val")});
    Books(c, AdjustmentStems());
    t.indexes = {Plain("Asset_ID"), Plain("Adj_Date")};
    return t;
}

// Here the book is a value in the Book column, not part of the column names, so each amount
// appears once and without a book suffix. Code that builds names with BookColumn() cannot be used
// on this table.
TableDef AdjustmentsCalc()
{
    TableDef t{"tblAdjustmentsCalc", {}, {}};
    Cols& c = t.columns;
    Add(c, {AI("AID"), VNN("Asset_ID", 10), D("Adj_Date"), D("Adj_Calc_Date"), INN("Adj_Calc_Year"),
            INN("Adj_Calc_Month"), Col("Adj_Calc_Day", ColType::Integer, 0, "1"),
            Col("Book", ColType::Integer, 0, "0"), V("Method", 11)});
    // These names are looked up in the database as they are spelled here. Changing one, even by a
    // letter, makes the check report a missing column under the new name and an extra one under
    // the old.
    for (const char* n : {"Adj_Left_Life_Months", "Adj_Monthly", "Adj_YTD", "Adj_ANNUAL", "Adj_ACCUM",
                          "Adj_NETBOOKVALUE", "Cost", "BeginingAccum", "EndingAccum", "BeginingCost", "EndingCost",
                          "Increase", "IncreaseOther", "EndingNBV"})
        c.push_back(F0(n));
    c.push_back(L0("LockRecord"));
    for (const char* n : {"ITC_Taken", "Adj", "Sale_Price", "Land_Val", "Salv_Val", "Accum", "Ded1", "Ded2",
                          "Basis", "Sec179", "Prior", "Rate1", "Rate2", "SYBasis", "SYRate", "SYRat2", "SYDed",
                          "SYDed2", "AccumBeg", "AccumEnd", "NetBV", "Bonus", "Gain"})
        c.push_back(F0(n));
    t.indexes = {Plain("Asset_ID"), Plain("Adj_Date")};
    return t;
}

TableDef AssetsTemplates()
{
    // AID is the row key, while the unique index at the end keeps template names apart. That index
    // compares by case, so "Office" and "office" can both exist, unlike asset IDs, which are
    // unique without regard to case.
    TableDef t{"tblAssetsTemplates", {}, {}};
    Cols& c = t.columns;
    Add(c, {AI("AID"), Ch("Template_Name", 100), Ch("DESCRIPT", 100), D("SERV_DATE"), D("Acquired"),
            V("AGROUP", 30), V("LOCATION", 30), V("Department", 30), V("SEC_VENDOR", 50), V("SERIAL_NUM", 50),
            V("InvoiceNumber", 15), D("DISP_DATE"), F0("SALE_PRICE"), F0("SaleExpense"), V("TAX_CLASS", 3),
            V("TaxPropertyType", 50), V("TaxDisposalType", 50), V("PERSONAL_P", 30), V("LIST_PROP", 2),
            L("SECT179LIMITSUV"), L0("TABLES"), L0("NEW_USED"), V("AMT_TYPE", 2), V("ACE_TYPE", 5),
            V("ITC_OPTION", 2), F0("ITC_TAKEN"), F0("ADJUST_BAS"), V("GL_EXPENSE", 20), V("GL_ASSET", 20),
            V("GL_ACCUM", 20), F0("SALV_VAL"), F0("LAND_VAL")});
    Add(c, UserDefinedFields(20, true, true));
    // BUS_ starts at 100 where its neighbours start at 0, so a template saved without it still
    // holds 100 for each of the six books.
    Books(c, {F0("COST_"), V("METHOD_", 5), F0("LIFE_"), Col("BUS_", ColType::Float, 0, "100"), F0("INV_"),
              F0("PRIOR_"), F0("SEC179"), V("CONVID_", 3), F0("SYEAR_")});
    c.push_back(Col("EXPENSED", ColType::Logical, 0, "0", true));
    // The template name was the primary key.
    t.indexes = {Idx("Template_Name", {"Template_Name"}, true)};
    return t;
}

// Longest text the import's staging table takes from a file.
constexpr int kStagedTextSize = 4096;

// Import staging; the older import table has the same layout but for the staging's wide texts.
TableDef ImportAssets(const std::string& name)
{
    // The name passed in also decides the text sizes, in the last step of this function. ASSET_ID
    // is VARCHAR(20) in tblImport, but the staging table tblImportAssets gets VARCHAR(4096), as
    // does every other VarChar column of it; Memo columns are left as they are.
    TableDef t{name, {}, {}};
    Cols& c = t.columns;
    Add(c, {V("ASSET_ID", 20), V("SERIAL_NUM", 50), V("DESCRIPT", 100), V("InvoiceNumber", 50), D("SERV_DATE"),
            D("Acquired"), V("AGROUP", 30), V("LOCATION", 30), V("Department", 30), V("SEC_VENDOR", 50),
            D("DISP_DATE"), F0("SALE_PRICE"), Col("SaleExpense", ColType::Integer, 0, "0"), V("GL_ASSET", 20),
            V("GL_ACCUM", 20), V("GL_EXPENSE", 20)});
    c.push_back(V("USERDEFTEXT", 30));
    for (int i = 2; i <= 5; ++i)
        c.push_back(V("USERDEFTEXT" + std::to_string(i), 20));
    c.push_back(F0("USERDEFVALUE"));
    for (int i = 2; i <= 5; ++i)
        c.push_back(F("USERDEFVALUE" + std::to_string(i)));
    c.push_back(D("USERDEFDATE"));
    for (int i = 2; i <= 5; ++i)
        c.push_back(D("USERDEFDATE" + std::to_string(i)));
    Add(c, {F0("SALV_VAL"), F0("LAND_VAL"), L0("EXPENSED"), L0("SECT179LIMITSUV"), V("TAX_CLASS", 5),
            V("TaxPropertyType", 50), V("TaxDisposalType", 50), V("PERSONAL_P", 30), V("LIST_PROP", 4),
            V("AMT_TYPE", 4), V("ACE_TYPE", 7), L0("TABLES"), L0("NEW_USED"), V("ITC_OPTION", 2), F0("ITC_TAKEN"),
            F0("ADJUST_BAS")});
    Books(c, {F0("COST_"), V("METHOD_", 7), F0("LIFE_"), Col("BUS_", ColType::Float, 0, "100"), F0("INV_"),
              F0("PRIOR_"), F0("SEC179"), V("CONVID_", 7), F0("EXTLIFE")});
    Add(c, {F0("FIRSTYRADD"), M("Notes")});
    Add(c, AssetControl(false)); // Department is already among the staging columns
    Add(c, Warranties(ColType::Integer, true));
    // The import's staging table takes a file's texts whole, so that one longer than its
    // asset column reaches the validation to be reported and refused, not cut on the way in.
    if (name == "tblImportAssets")
        for (ColumnDef& col : c)
            if (col.type == ColType::VarChar && col.size < kStagedTextSize)
                col.size = kStagedTextSize;
    return t;
}

// Makes a table whose columns and indexes can be written out in one call. Without a third argument
// it has no index beyond the key an AutoInc column brings.
TableDef Simple(std::string name, Cols cols, std::vector<IndexDef> idx = {})
{
    return TableDef{std::move(name), std::move(cols), std::move(idx)};
}

// The order of this list is the order in which CreateSchemaSql creates the tables and in which the
// check reports on them.
std::vector<TableDef> CompanyTables()
{
    std::vector<TableDef> v;
    v.push_back(Assets());
    v.push_back(Client());
    // Pick lists. Group and location carry the unique case-insensitive indexes the
    // data module would otherwise add when it opens them.
    v.push_back(Simple("tblGroup", {V("AGROUP", 30)}, {Idx("GROUP", {"AGROUP"}, true, true)}));
    v.push_back(Simple("tblLocation", {V("LOCATION", 30)}, {Idx("LOCATION", {"LOCATION"}, true, true)}));
    v.push_back(Simple("tblDepartment", {VNN("Department", 30)}));
    v.push_back(Simple("tblPERSONAL_P", {VNN("PERSONAL_P", 30)}));
    v.push_back(Simple("tblCustodian", {VNN("Custodian", 30)}));
    v.push_back(Simple("tblPhysicalLocation", {VNN("PhysicalLocation", 30)}));
    v.push_back(Simple("tblCondition", {VNN("Condition", 30)}));
    // Three tables with one layout. DESC is an SQL keyword, so QuoteName puts it in quotes in the
    // generated statements, and any SQL written by hand for these tables has to quote it too.
    for (const char* gl : {"tblGLAsset", "tblGLAccum", "tblGLExpense"})
        v.push_back(Simple(gl, {V("ACNUM", 20), V("DESC", 30)}, {Plain("ACNUM")}));
    v.push_back(Simple("tblNext", {V("NextID", 10)}));
    v.push_back(Simple("tblNotes", {Ch("ASSET_ID", 11), Ch("TITLE", 21), Bl("NOTES"), AI("NOTES_ID")},
                       {Plain("ASSET_ID")}));
    v.push_back(Simple("tblLinks", {VNN("ASSET_ID", 10), M("Links")}, {Idx("ASSET_ID", {"ASSET_ID"}, true, true)}));
    v.push_back(DisposalLike("tblDisposals"));
    v.push_back(DisposalLike("tblDispAssetVals"));
    v.push_back(Adjustments());
    v.push_back(AdjAssetVals());
    v.push_back(AdjustmentsCalc());
    v.push_back(Simple("tblMassEditDisposalsHistory", {V("ASSET_ID", 10), D("DISP_DATE"), F0("TOTAL_SALE_PRICE"),
                                                       F0("TOTAL_SALE_EXPENSE"), DT("DATE_MODIFICATION")}));
    // SQLite takes an expression as a default only in parentheses, which is why kToday carries its
    // own. The date is worked out at each insert that leaves the column out; an explicit NULL is
    // still refused, because these columns are NOT NULL.
    v.push_back(Simple("tblCIP",
                       {AIN("AID"), VNN("ProjectName", 50), Col("Started", ColType::Date, 0, kToday, true),
                        D("Completed"), D("Serviced"), V("Notes", 100)},
                       {Idx("AID", {"AID"}, true)}));
    v.push_back(Simple("tblInvoices",
                       {AI("AID"), INN("CIP"), VNN("InvoiceNo", 15), Col("InvoiceDate", ColType::Date, 0, kToday, true),
                        Col("Created", ColType::Date, 0, kToday, true), F("Cost"), V("Notes", 100)},
                       {Plain("InvoiceNo"), Plain("CIP")}));
    v.push_back(Simple("tblTasks", {AI("AID"), V("Asset_ID", 10), I("CIP_AID"), Ch("RELATED", 25),
                                    Col("TITLE", ColType::Char, 50, {}, true), Ch("DESCRIPT", 256),
                                    Ch("CATEGORY", 25), Ch("STATUS", 25), D("CREATED_DATE"), D("DUE_DATE")}));
    v.push_back(Simple("tblTasksHistoryOpen", {INN("TASK_AID", "1"), DT("TASK_OPENED")}));
    v.push_back(AssetsTemplates());
    v.push_back(Simple("tblProjection",
                       {V("INIT_DB_NAME", 300), DT("DATE_CREATE"), L("SHOW_CAPTION"), D("PROJECTION_YEAR")}));
    v.push_back(Simple("tblOptionsDB", {I("SelectedViewGrid")}));
    v.push_back(Simple("tblReportFilter", {V("FieldName", 60), V("RFrom", 80), V("RTo", 80), I("FieldType")}));
    v.push_back(Simple("tblReportFilterMultiHistory", {V("FieldName", 60), V("RTo", 80)}));
    // Asset-grid tables.
    const Cols gridCols = {VNN("FieldName", 60), VNN("Title", 60), INN("Width"), INN("Alignment"),
                           INN("TitleAlignment"), Col("visible", ColType::Integer, 0, "1"), I("Order")};
    {
        // The grid columns are shared by GridColData and GridColViewData, so a column added to
        // gridCols reaches both. Order is an SQL keyword and ends up quoted.
        Cols c = {AI("GridCol")};
        Add(c, gridCols);
        v.push_back(Simple("GridColData", c));
    }
    v.push_back(Simple("GridColDataDefaults",
                       {AI("GridColDefaults"), VNN("FieldName", 60), VNN("Title", 60), INN("DefaultWidth"),
                        INN("DefaultAlignment"), INN("DefaultTitleAlignment"), I("DefaultView")}));
    v.push_back(Simple("GridColDataGroups", {AI("AID"), VNN("GroupName", 60), VNN("FieldName", 60)},
                       {Idx("FieldName", {"FieldName"}, false, true)}));
    {
        // ViewID goes last in this table but first in GridViewFilters and GridViewStates, so no
        // insert should rely on the position of the column. Its default of 1 puts a row saved
        // without a view under view 1.
        Cols c = gridCols;
        c.push_back(INN("ViewID", "1"));
        v.push_back(Simple("GridColViewData", c, {Plain("ViewID")}));
    }
    v.push_back(Simple("GridColViews", {AI("ViewID"), VNN("ViewName", 60), I("ViewOrder")}));
    v.push_back(Simple("GridColLastView", {INN("ViewID", "1")}));
    // Used as it stands for GridFilter and with ViewID in front for GridViewFilters; the grid
    // state columns below are shared in the same way. Keeping one list for each pair stops the two
    // tables from drifting apart.
    const Cols filterCols = {VNN("FieldName", 60), V("RFrom", 80), V("RTo", 80), INN("FieldType", "0")};
    v.push_back(Simple("GridFilter", filterCols));
    {
        Cols c = {INN("ViewID", "1")};
        Add(c, filterCols);
        v.push_back(Simple("GridViewFilters", c, {Plain("ViewID")}));
    }
    v.push_back(Simple("GridFilterMultiHistory", {VNN("FieldName", 60), V("RTo", 80)}));
    const Cols stateCols = {V("FieldValue", 10), INN("GroupLevel", "-1"), INN("Expanded", "0"), INN("Selected", "0")};
    v.push_back(Simple("GridState", stateCols));
    {
        Cols c = {INN("ViewID", "1")};
        Add(c, stateCols);
        v.push_back(Simple("GridViewStates", c, {Plain("ViewID")}));
    }
    v.push_back(ImportAssets("tblImportAssets"));
    v.push_back(Simple("tblTransForm", {V("ColumnName", 60), V("FriendlyName", 60), I("FieldType"), I("FieldLength"),
                                        F0("RangeLow"), F0("RangeHigh"), M("TransformCode")}));
    v.push_back(Simple("tblConfigAssetQuickAdd", {INN("ID"), VNN("FieldName", 30), L0("Visible")},
                       {Idx("ID", {"ID"}, true)}));
    {
        Cols c = {V("ASSET_ID", 10), Ch("DESCRIPT", 100), D("SERV_DATE"), F("SalePriceAmount"),
                  F("SalePricePercent"), F("SaleExpenseAmount"), F("SaleExpensePercent")};
        // Plain COST_ columns for the six books, with the same names as in tblAssets but with a
        // default of 0.
        for (int b = 0; b < 6; ++b)
            c.push_back(F0(BookColumn("COST_", b)));
        v.push_back(Simple("tblTempDispAssets", c));
    }
    v.push_back(Simple("tblUpdateVersion",
                       {AI("ID"), I("Version"), L("IsError"), DT("date_update"), Bl("ErrorStrings")}));
    v.push_back(Simple("tblUpdateCheck", {I("Version"), DT("date_update"), V("FileNameBackup", 3500)}));
    v.push_back(Simple("tblLastOpenVersion", {V("AppVersion", 27), DT("date_open"), V("VersionDatabase", 9),
                                              V("AppWorkWithVersionDatabase", 9)}));
    v.push_back(ImportAssets("tblImport"));
    return v;
}

// ---- shared files -----------------------------------------------------------------

std::vector<TableDef> PreparerTables()
{
    return {Simple("tblPreparer", {V("Name", 50), V("Address1", 50), V("Address2", 50), V("City", 30),
                                   V("State", 2), V("Zip", 10)})};
}

std::vector<TableDef> MemoryTables()
{
    // Takes the index by value, so the flag is set on a copy that is then returned into the list.
    // This spares Idx() a further parameter that only these indexes would use.
    auto desc = [](IndexDef i) { i.descending = true; return i; };
    // A column called NULL works only because QuoteName puts keywords in quotes; unquoted, the
    // CREATE statement would be a syntax error. The same holds for the NULL column of the Summary
    // table.
    return {Simple("Activity",
                   {V("NULL", 1), V("ASSET_ID", 10), V("DESCRIPT", 60), D("SERV_DATE"), D("DISP_DATE"), F("FISCALYR"),
                    F("COST"), F("SEC179"), V("METHOD", 5), F("AC_CURRENT"), V("TAX_CLASS", 25), V("AGROUP", 20),
                    V("LOCATION", 20), V("TAX_GROUP", 5), F("ITC_TAKEN"), F("SALE_PRICE"), V("TYPE", 1),
                    F("GAIN_CURRENT"), I("Partial"), V("AMT_TYPE", 50)},
                   {desc(Idx("ASSETID", {"ASSET_ID"})), Idx("TAXCLASSDATE", {"TAX_CLASS", "SERV_DATE"}),
                    desc(Idx("SERVDATE", {"SERV_DATE"})), Idx("GROUPDATE", {"AGROUP", "SERV_DATE"}),
                    Idx("LOCATIONDATE", {"LOCATION", "SERV_DATE"}), desc(Idx("FISCALYR", {"FISCALYR"})),
                    Idx("LocGrp", {"LOCATION", "AGROUP"}), Idx("GROUPLOCATION", {"AGROUP", "LOCATION"}),
                    Idx("AMTDATE", {"COST", "SERV_DATE"})})};
}

// Work tables for the reports. Apart from the one for ActAmts their indexes allow duplicates, so
// an asset may have many rows in Summary but only one in ActAmts.
std::vector<TableDef> ReportTables()
{
    std::vector<TableDef> v;
    v.push_back(Simple("Summary",
                       {V("NULL", 1), V("ASSET_ID", 10), V("AGROUP", 20), V("LOCATION", 20), V("TAX_CLASS", 25),
                        V("DESCRIPT", 60), D("SERV_DATE"), F("COST"), F("SEC179"), F("BASIS"), F("TAX_ACCUM"),
                        V("METHOD", 5), F("LIFE"), F("RATE"), F("CUR_DEDUCT"), V("TAX_GROUP", 5), V("AMT_TYPE", 50),
                        F("FISCALYR"), Col("Partial", ColType::Word)},
                       {Idx("ASSETID", {"ASSET_ID"}, false, true), Idx("TAXCLASS", {"TAX_CLASS"}, false, true),
                        Idx("SERVDATE", {"SERV_DATE"}, false, true), Idx("AGROUP", {"AGROUP"}, false, true),
                        Idx("LOCATION", {"LOCATION"}, false, true), Idx("FISCALYR", {"FISCALYR"}, false, true),
                        Idx("LocGrp", {"LOCATION", "AGROUP", "TAX_CLASS", "SERV_DATE"}, false, true)}));
    v.push_back(Simple("ActAmts", {V("ASSET_ID", 10), V("AMT_TYPE", 50)}, {Idx("ASSET_ID", {"ASSET_ID"}, true)}));
    // Asset totals window: one row for the asset shown.
    {
        Cols c = {V("AssetID", 10), I("NumAssets"), V("RecordLockedText", 40)};
        for (const char* n : {"Year1", "Year2", "Sec179Tot1", "Sec179Tot2", "LastQtr1", "LastQtr2", "CostTot1",
                              "CostTot2", "YearTot1", "YearTot2"})
            c.push_back(F(n));
        Add(c, {D("CalcYrLast"), D("CalcYear1"), D("CalcYear2"), F("FiscalYear")});
        // These names come from a list of their own, not from BookColumn(): "Tax" gives DedTax1,
        // DedTax2 and, in the next loop, AccumTax. Renaming the book suffixes elsewhere leaves
        // this table as it is.
        for (const char* b : {"Tax", "Amt", "Fin", "Ace", "St", "Ot"}) {
            c.push_back(F(std::string("Ded") + b + "1"));
            c.push_back(F(std::string("Ded") + b + "2"));
        }
        for (const char* b : {"Tax", "Amt", "Fin", "Ace", "St", "Ot"})
            c.push_back(F(std::string("Accum") + b));
        v.push_back(Simple("tblTotals", c));
    }
    // Projection work tables.
    v.push_back(Simple("Tempdb", {V("Column1", 60), F("Column2"), F("Column3"), F("Column4"), F("Column5")}));
    v.push_back(Simple("LifeTime", {I("RptYear"), D("RptMonth"), F("Monthly"), F("YTD"), F("Accum")}));
    // Heading of the depreciation summary: one row written by each run.
    v.push_back(Simple("Sumryopt", {V("TITLE", 100), V("CLIENT", 60), V("PREPARER", 50), V("BOOK", 30)}));
    return v;
}

std::vector<TableDef> ReportWriterTables()
{
    std::vector<TableDef> v;
    // Composite primary keys become unique indexes named "PK".
    v.push_back(Simple("rbfolder", {AI("folderid"), VNN("foldername", 60), INN("parentid")},
                       {Idx("PK", {"foldername", "parentid"}, true), Idx("folder_idx", {"folderid"}),
                        Idx("parent_idx", {"parentid"})}));
    v.push_back(Simple("rbitem",
                       {AI("itemid"), INN("folderid"), VNN("itemname", 60), I("itemsize"), INN("itemtype"),
                        Col("modified", ColType::Double, 0, {}, true), Col("deleted", ColType::Double), Bl("template")},
                       {Idx("PK", {"folderid", "itemtype", "itemname", "modified"}, true),
                        Idx("item_id_idx", {"itemid"}), Idx("folder_item_name_idx", {"folderid", "itemtype", "itemname"})}));
    // Both indexes cover the same column, but the check looks indexes up by name. Taking one out
    // of this list would make it show up as an extra index in the files that have it.
    v.push_back(Simple("rbtable", {VNN("tablename", 60), VNN("tablealias", 60)},
                       {Idx("PK", {"tablename"}, true), Idx("table_name_idx", {"tablename"}, true)}));
    {
        Cols c = {VNN("tablename", 60), VNN("fieldname", 60), V("fieldalias", 60), V("datatype", 60)};
        for (const char* n : {"selectable", "searchable", "sortable", "autosearch", "mandatory"})
            c.push_back(Ch(n, 1));
        // fieldalias may be NULL, and SQLite counts NULLs as different from each other in a unique
        // index. Several fields of one table can therefore go without an alias, while two equal
        // aliases are refused.
        v.push_back(Simple("rbfield", c,
                           {Idx("PK", {"tablename", "fieldname"}, true),
                            Idx("rbtable_field_name_idx", {"tablename", "fieldname"}, true),
                            Idx("rbtable_field_alias_idx", {"tablename", "fieldalias"}, true)}));
    }
    v.push_back(Simple("rbjoin", {VNN("tablename1", 60), VNN("tablename2", 60), V("jointype", 60),
                                  V("fieldnames1", 255), V("operators", 60), V("fieldnames2", 255)},
                       {Idx("PK", {"tablename1", "tablename2"}, true),
                        Idx("rbtable1_table2_idx", {"tablename1", "tablename2"}, true)}));
    return v;
}

// ---- SQL keywords (SQLite's full list, including words of later versions) ----------

const std::set<std::string>& Keywords()
{
    // Entries must be in upper case, as IsSqlKeyword looks up the upper-cased word. Adding a word
    // that some table uses as a column name changes the generated CREATE text, so files made
    // before would no longer match word for word and would be compared column by column instead.
    static const std::set<std::string> k = {
        "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYZE", "AND", "AS", "ASC", "ATTACH",
        "AUTOINCREMENT", "BEFORE", "BEGIN", "BETWEEN", "BY", "CASCADE", "CASE", "CAST", "CHECK", "COLLATE",
        "COLUMN", "COMMIT", "CONFLICT", "CONSTRAINT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE",
        "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATABASE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC",
        "DETACH", "DISTINCT", "DO", "DROP", "EACH", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE",
        "EXISTS", "EXPLAIN", "FAIL", "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL",
        "GENERATED", "GLOB", "GROUP", "GROUPS", "HAVING", "IF", "IGNORE", "IMMEDIATE", "IN", "INDEX", "INDEXED",
        "INITIALLY", "INNER", "INSERT", "INSTEAD", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LAST",
        "LEFT", "LIKE", "LIMIT", "MATCH", "MATERIALIZED", "NATURAL", "NO", "NOT", "NOTHING", "NOTNULL", "NULL",
        "NULLS", "OF", "OFFSET", "ON", "OR", "ORDER", "OTHERS", "OUTER", "OVER", "PARTITION", "PLAN", "PRAGMA",
        "PRECEDING", "PRIMARY", "QUERY", "RAISE", "RANGE", "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX",
        "RELEASE", "RENAME", "REPLACE", "RESTRICT", "RETURNING", "RIGHT", "ROLLBACK", "ROW", "ROWS", "SAVEPOINT",
        "SELECT", "SET", "TABLE", "TEMP", "TEMPORARY", "THEN", "TIES", "TO", "TRANSACTION", "TRIGGER",
        "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "USING", "VACUUM", "VALUES", "VIEW", "VIRTUAL", "WHEN", "WHERE",
        "WINDOW", "WITH", "WITHOUT"};
    return k;
}

// Normalises a declared type or default for comparison: upper case, no blanks.
std::string Squash(const std::string& s)
{
    // Blanks and case go everywhere, inside quoted text as well, so "varchar (30)" equals
    // "VARCHAR(30)" and two text defaults that differ only in case count as the same.
    std::string out;
    for (char ch : s)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// A default as the catalogue shows it: SQLite drops the parentheses around an expression.
std::string NormDefault(const std::string& s)
{
    std::string d = Squash(s);
    // Takes off one outer pair per round, but only if that pair encloses everything.
    // "(DATE('NOW','LOCALTIME'))" gets back to depth 0 at its last character and loses the pair.
    // "(A)+(B)" is at depth 0 after its third character, so it is left whole; cutting its ends
    // would give "A)+(B". The loop repeats because a default may be wrapped more than once.
    while (d.size() >= 2 && d.front() == '(' && d.back() == ')') {
        int depth = 0;
        bool wraps = true;
        for (size_t i = 0; i < d.size(); ++i) {
            depth += d[i] == '(' ? 1 : d[i] == ')' ? -1 : 0;
            if (depth == 0 && i + 1 < d.size()) {
                wraps = false;
                break;
            }
        }
        if (!wraps)
            break;
        d = d.substr(1, d.size() - 2);
    }
    return d;
}

std::string Cell(const Row& r, size_t i)
{
    return i < r.size() && r[i] ? *r[i] : std::string();
}

void CheckOneTable(const QueryRows& query, const TableDef& def, std::vector<Finding>& out)
{
    using K = Finding::Kind;
    // Columns: cid, name, type, notnull, dflt_value, pk
    const auto cols = query("PRAGMA table_info(" + QuoteName(def.name) + ")");
    std::map<std::string, const Row*> found;
    for (const Row& r : cols)
        found[Upper(Cell(r, 1))] = &r;
    for (const ColumnDef& c : def.columns) {
        auto it = found.find(Upper(c.name));
        if (it == found.end()) {
            out.push_back({K::MissingColumn, def.name, c.name, "expected " + DeclaredType(c)});
            continue;
        }
        const Row& r = *it->second;
        const bool isKey = c.type == ColType::AutoInc;
        // DeclaredType would give "INTEGER PRIMARY KEY" for a key column, but table_info shows
        // only the type INTEGER and reports the key in a field of its own, which is tested further
        // down.
        const std::string wantType = isKey ? "INTEGER" : DeclaredType(c);
        std::vector<std::string> diffs;
        if (Squash(Cell(r, 2)) != Squash(wantType))
            diffs.push_back("type " + wantType + " expected, found " + Cell(r, 2));
        // Key columns are passed over, as CreateTableSql writes no NOT NULL for them whatever the
        // flag says.
        if (!isKey && (Cell(r, 3) == "1") != c.notNull)
            diffs.push_back(c.notNull ? "NOT NULL expected" : "unexpected NOT NULL");
        const std::string haveDefault = r.size() > 4 && r[4] ? *r[4] : std::string();
        // Both sides are normalised, because the layout holds kToday with its outer parentheses
        // and SQLite reports it without them. A plain string comparison would flag every such
        // column.
        if (NormDefault(haveDefault) != NormDefault(c.defaultSql))
            diffs.push_back("default " + (c.defaultSql.empty() ? std::string("none") : c.defaultSql) +
                            " expected, found " + (haveDefault.empty() ? std::string("none") : haveDefault));
        // The pk field is not a flag but the column's place in the primary key, counted from 1,
        // with 0 for a column outside it. "1" thus means the only key column or the first of
        // several.
        if (isKey != (Cell(r, 5) == "1"))
            diffs.push_back(isKey ? "INTEGER PRIMARY KEY expected" : "unexpected primary key");
        if (!diffs.empty()) {
            std::string d;
            for (const auto& s : diffs)
                d += (d.empty() ? "" : "; ") + s;
            out.push_back({K::ColumnDiffers, def.name, c.name, d});
        }
        // Only the map entry goes; r refers to the row in cols and is not touched by this.
        found.erase(it);
    }
    // Walks the rows again instead of the map, so extra columns are reported in table order and
    // under the name as stored, not in upper case.
    for (const Row& r : cols)
        if (found.count(Upper(Cell(r, 1))))
            out.push_back({K::ExtraColumn, def.name, Cell(r, 1), "found " + Cell(r, 2)});

    // Indexes: seq, name, unique, origin, partial. The engine's own (primary key and
    // UNIQUE constraints) are not ours to compare.
    std::map<std::string, const Row*> idx;
    const auto list = query("PRAGMA index_list(" + QuoteName(def.name) + ")");
    for (const Row& r : list) {
        // An index made by CREATE INDEX has the origin "c". Those marked "pk" or "u" belong to
        // constraints and have no counterpart in the layout, so without this test they would all
        // be reported as extra.
        const std::string origin = Cell(r, 3);
        if (origin == "pk" || origin == "u")
            continue;
        idx[Upper(Cell(r, 1))] = &r;
    }
    for (const IndexDef& i : def.indexes) {
        const std::string sqlName = IndexSqlName(def.name, i.name);
        auto it = idx.find(Upper(sqlName));
        if (it == idx.end()) {
            out.push_back({K::MissingIndex, def.name, i.name, "expected as " + sqlName});
            continue;
        }
        std::vector<std::string> diffs;
        if ((Cell(*it->second, 2) == "1") != i.unique)
            diffs.push_back(i.unique ? "unique expected" : "unexpected unique");
        // seqno, cid, name, desc, coll, key
        std::vector<std::pair<std::string, std::string>> keys;
        // index_xinfo also lists the columns SQLite stores beside the key, such as the rowid.
        // Their key field is 0; counting them would make every index look one column too long.
        for (const Row& r : query("PRAGMA index_xinfo(" + QuoteName(Cell(*it->second, 1)) + ")"))
            if (Cell(r, 5) == "1")
                keys.emplace_back(Cell(r, 2), Cell(r, 4));
        // The order of the key columns matters: (LOCATION, AGROUP) and (AGROUP, LOCATION) serve
        // different lookups and count as different.
        bool sameCols = keys.size() == i.columns.size();
        for (size_t k = 0; sameCols && k < keys.size(); ++k)
            sameCols = SameName(keys[k].first, i.columns[k]);
        if (!sameCols) {
            std::string want, have;
            for (const auto& c : i.columns)
                want += (want.empty() ? "" : ",") + c;
            for (const auto& k : keys)
                have += (have.empty() ? "" : ",") + k.first;
            diffs.push_back("key (" + want + ") expected, found (" + have + ")");
        } else {
            // Collations are compared only when the columns agree, since otherwise the first
            // message already says that the index is wrong. noCase applies to the whole index, so
            // one column that deviates is enough and the loop stops there.
            for (const auto& k : keys)
                if (SameName(k.second, "NOCASE") != i.noCase) {
                    diffs.push_back(i.noCase ? "case-insensitive expected" : "unexpected case-insensitive");
                    break;
                }
        }
        if (!diffs.empty()) {
            std::string d;
            for (const auto& s : diffs)
                d += (d.empty() ? "" : "; ") + s;
            out.push_back({K::IndexDiffers, def.name, i.name, d});
        }
        idx.erase(it);
    }
    // What is left was not claimed by the layout. These come in the order of their upper-case
    // names and carry the full stored name with the table in front, whereas a missing or different
    // index is reported by its short name.
    for (const auto& [key, r] : idx)
        out.push_back({K::ExtraIndex, def.name, Cell(*r, 1), {}});
}

// The statements a file keeps for its tables and their own indexes, by upper-case table
// name (the engine's automatic indexes keep none).
struct StoredStatements
{
    std::map<std::string, std::string> tables;
    std::map<std::string, std::vector<std::string>> indexes;
};

StoredStatements ReadStoredStatements(const QueryRows& query)
{
    StoredStatements s;
    for (const Row& r : query("SELECT type, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index') AND sql IS NOT NULL")) {
        if (Cell(r, 0) == "table")
            s.tables[Upper(Cell(r, 1))] = Cell(r, 2);
        else
            s.indexes[Upper(Cell(r, 1))].push_back(Cell(r, 2));
    }
    return s;
}

// True when the table and its indexes were created word for word as this layout creates
// them: the column-by-column comparison can find nothing then, and is not needed. A table
// changed since (a column added, an index dropped or made anew) is compared in full.
bool CreatedAsDefined(const TableDef& def, const StoredStatements& stored)
{
    // The comparison is exact, down to blanks and case. A table made by other SQL fails it even
    // when its layout is right; that costs only the full comparison, which then finds nothing to
    // report.
    const auto t = stored.tables.find(Upper(def.name));
    if (t == stored.tables.end() || t->second != CreateTableSql(def))
        return false;
    std::vector<std::string> want = CreateIndexSql(def);
    const auto i = stored.indexes.find(Upper(def.name));
    std::vector<std::string> have = i == stored.indexes.end() ? std::vector<std::string>() : i->second;
    // A different number settles it at once, which also catches an index someone has added or
    // dropped.
    if (want.size() != have.size())
        return false;
    // The indexes may have been created in another order, so both lists are sorted before they are
    // compared. The two are copies; the stored statements stay as they were read.
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    return want == have;
}

// Runs the check for a whole file, or only for the tables named in only; a null pointer means all.
// Errors derived from std::exception become CheckFailed findings: one inside a table ends that
// table and the loop goes on, while one in the opening queries ends the whole check with a finding
// that names no table. Findings collected before an error are kept. A name in only that the layout
// does not know is passed over without a finding.
std::vector<Finding> Check(const QueryRows& query, SchemaFile file, const std::vector<std::string>* only)
{
    using K = Finding::Kind;
    std::vector<Finding> out;
    try {
        // An underscore stands for any one character in LIKE, hence the escape: only names that
        // really begin with "sqlite_", which SQLite reserves for itself, are left out.
        std::map<std::string, std::string> present; // upper name -> stored name
        for (const Row& r : query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))
            present[Upper(Cell(r, 0))] = Cell(r, 0);
        const StoredStatements stored = ReadStoredStatements(query);
        for (const TableDef& t : Tables(file)) {
            if (only && std::none_of(only->begin(), only->end(), [&](const std::string& n) { return SameName(n, t.name); }))
                continue;
            auto it = present.find(Upper(t.name));
            if (it == present.end()) {
                out.push_back({K::MissingTable, t.name, {}, {}});
                continue;
            }
            // Must come before the shortcut below. A table left in present would be reported as
            // extra at the end, even if it matches the layout exactly.
            present.erase(it);
            if (CreatedAsDefined(t, stored))
                continue;
            try {
                CheckOneTable(query, t, out);
            } catch (const std::exception& e) {
                out.push_back({K::CheckFailed, t.name, {}, e.what()});
            }
        }
        // With a list of wanted tables the rest were skipped without being taken out of present,
        // so reporting what is left would call them all extra.
        if (!only)
            for (const auto& [key, name] : present)
                out.push_back({K::ExtraTable, name, {}, {}});
    } catch (const std::exception& e) {
        out.push_back({K::CheckFailed, {}, {}, e.what()});
    }
    return out;
}

} // namespace

// ---- public ---------------------------------------------------------------------------

std::string BookColumn(const std::string& stem, int book)
{
    // at() checks the index and throws for a book outside the suffix list; a negative book becomes
    // a very large number through the cast and is refused as well.
    return stem + kBookSuffixes.at(static_cast<size_t>(book));
}

// Returns nullptr when there is no such column, so the result has to be tested. The pointer leads
// into columns and is no longer valid once columns are added to or removed from this TableDef.
const ColumnDef* TableDef::column(const std::string& n) const
{
    for (const ColumnDef& c : columns)
        if (SameName(c.name, n))
            return &c;
    return nullptr;
}

// Expects the short name from the layout, such as "ASSET_ID", not the database's
// "tblAssets_ASSET_ID". Returns nullptr if no index matches.
const IndexDef* TableDef::index(const std::string& n) const
{
    for (const IndexDef& i : indexes)
        if (SameName(i.name, n))
            return &i;
    return nullptr;
}

// The lists are local statics: the first call builds all five, whichever file is asked for, and
// C++ makes that safe when several threads call at once. Later calls only pick one. The
// references, and the pointers FindTable returns, hold until the program ends.
const std::vector<TableDef>& Tables(SchemaFile file)
{
    static const std::vector<TableDef> company = CompanyTables();
    static const std::vector<TableDef> preparers = PreparerTables();
    static const std::vector<TableDef> reports = ReportTables();
    static const std::vector<TableDef> writer = ReportWriterTables();
    static const std::vector<TableDef> memory = MemoryTables();
    switch (file) {
    case SchemaFile::Company: return company;
    case SchemaFile::Preparers: return preparers;
    case SchemaFile::Reports: return reports;
    case SchemaFile::ReportWriter: return writer;
    case SchemaFile::Memory: return memory;
    }
    // Reached only by a value outside the enumeration, which is treated as the company file.
    return company;
}

// The lookup is within one kind of file, so a report table is not found under SchemaFile::Company.
// Returns nullptr if the name is unknown there.
const TableDef* FindTable(SchemaFile file, const std::string& table)
{
    for (const TableDef& t : Tables(file))
        if (SameName(t.name, table))
            return &t;
    return nullptr;
}

bool IsSqlKeyword(const std::string& word)
{
    return Keywords().count(Upper(word)) != 0;
}

// Leaves a simple name as it is and puts quotes around the rest: tblAssets stays tblAssets, GROUP
// becomes "GROUP", and a name that is empty, starts with a digit or holds other characters is
// quoted too. A quote inside the name is doubled, so a"b becomes "a""b". The result goes into
// CREATE texts, so quoting more or fewer names would also alter what CreatedAsDefined compares
// with the stored statements.
std::string QuoteName(const std::string& name)
{
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'))
            plain = false;
    if (plain && !IsSqlKeyword(name))
        return name;
    std::string out = "\"";
    for (char ch : name) {
        out += ch;
        if (ch == '"')
            out += '"';
    }
    return out + "\"";
}

// The text serves both to create a column and to check it. SQLite takes a column's affinity from
// this name and does not enforce the size, so VARCHAR(30) will hold a longer text unless the
// program prevents it.
std::string DeclaredType(const ColumnDef& c)
{
    switch (c.type) {
    case ColType::VarChar: return "VARCHAR(" + std::to_string(c.size) + ")";
    case ColType::Char: return "CHAR(" + std::to_string(c.size) + ")";
    case ColType::Float: return "FLOAT";
    case ColType::Double: return "DOUBLE";
    case ColType::Integer: return "INTEGER";
    case ColType::SmallInt: return "SMALLINT";
    case ColType::Word: return "WORD";
    case ColType::Logical: return "LOGICAL";
    case ColType::Date: return "DATE";
    case ColType::DateTime: return "DATETIME";
    // A type named MEMO would get numeric affinity and turn a note such as "120" into a
    // number; TEXT keeps it as typed.
    case ColType::Memo: return "TEXT";
    case ColType::Blob: return "BLOB";
    case ColType::AutoInc: return c.noReuse ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "INTEGER PRIMARY KEY";
    }
    return "TEXT";
}

std::string IndexSqlName(const std::string& table, const std::string& index)
{
    // Index names share one namespace across a SQLite database, and both tblAssets and tblLocation
    // have an index called LOCATION. With the table in front they become tblAssets_LOCATION and
    // tblLocation_LOCATION.
    return table + "_" + index;
}

// Ends without a semicolon, as SQLite keeps the statement without one and CreatedAsDefined
// compares the two letter by letter. Line breaks, indents and the order of the clauses belong to
// that text as well: changing them does no harm to the tables, but existing files lose the quick
// match and go through the full comparison.
std::string CreateTableSql(const TableDef& t)
{
    std::string sql = "CREATE TABLE " + QuoteName(t.name) + " (";
    bool first = true;
    for (const ColumnDef& c : t.columns) {
        sql += first ? "\n  " : ",\n  ";
        first = false;
        sql += QuoteName(c.name) + " " + DeclaredType(c);
        // The types of key columns already contain PRIMARY KEY, so NOT NULL is left out for them;
        // the check passes over the flag for the same columns.
        if (c.notNull && c.type != ColType::AutoInc)
            sql += " NOT NULL";
        if (!c.defaultSql.empty())
            sql += " DEFAULT " + c.defaultSql;
    }
    return sql + "\n)";
}

// One statement per index, without a semicolon for the same reason as in CreateTableSql. The
// ASSET_ID index of tblAssets becomes: CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets
// (ASSET_ID COLLATE NOCASE).
std::vector<std::string> CreateIndexSql(const TableDef& t)
{
    std::vector<std::string> out;
    for (const IndexDef& i : t.indexes) {
        std::string sql = std::string("CREATE ") + (i.unique ? "UNIQUE " : "") + "INDEX " +
                          QuoteName(IndexSqlName(t.name, i.name)) + " ON " + QuoteName(t.name) + " (";
        // Both settings are repeated for each column, since in SQL they belong to a column and not
        // to the index. COLLATE has to stand before DESC, or SQLite rejects the statement.
        for (size_t k = 0; k < i.columns.size(); ++k) {
            sql += (k ? ", " : "") + QuoteName(i.columns[k]);
            if (i.noCase)
                sql += " COLLATE NOCASE";
            if (i.descending)
                sql += " DESC";
        }
        out.push_back(sql + ")");
    }
    return out;
}

// Puts the semicolons back that the single statements lack, and creates the table before the
// indexes that refer to it.
std::string CreateTableWithIndexesSql(const TableDef& t)
{
    std::string sql = CreateTableSql(t) + ";\n";
    for (const std::string& s : CreateIndexSql(t))
        sql += s + ";\n";
    return sql;
}

// Reworks the ordinary statements for a database attached under the name MEMORY, which has to
// exist when the script runs. IF NOT EXISTS allows it to be run again, but a table that is already
// there is left as it is, even if its columns differ.
std::string CreateMemoryTablesSql()
{
    std::string sql;
    for (const TableDef& t : Tables(SchemaFile::Memory)) {
        sql += "CREATE TABLE IF NOT EXISTS MEMORY." + CreateTableSql(t).substr(std::string("CREATE TABLE ").size()) +
               ";\n";
        // The prefix is cut off at the first "INDEX ", which is the keyword, as it stands before
        // any name. The schema goes before the index name and not after ON, where SQLite allows
        // none: CREATE INDEX IF NOT EXISTS MEMORY.Activity_TAXCLASSDATE ON Activity (TAX_CLASS,
        // SERV_DATE).
        for (const std::string& i : CreateIndexSql(t))
            sql += "CREATE " + std::string(i.rfind("CREATE UNIQUE INDEX ", 0) == 0 ? "UNIQUE " : "") +
                   "INDEX IF NOT EXISTS MEMORY." +
                   i.substr(i.find("INDEX ") + std::string("INDEX ").size()) + ";\n";
    }
    return sql;
}

// Meant for a new, empty file: without IF NOT EXISTS the script stops with an error at the first
// table that is already there. It opens no transaction, so a caller who wants all the tables or
// none has to put one around it.
std::string CreateSchemaSql(SchemaFile file)
{
    std::string sql;
    for (const TableDef& t : Tables(file))
        sql += CreateTableWithIndexesSql(t);
    return sql;
}

// Gives one line such as "tblAssets: column LOCATION differs (type VARCHAR(30) expected, found
// VARCHAR(20))". A finding without a table comes from a check that failed as a whole and begins
// with "file".
std::string Finding::text() const
{
    using K = Kind;
    std::string what;
    switch (kind) {
    case K::MissingTable: what = "missing table"; break;
    case K::ExtraTable: what = "table not in the layout"; break;
    case K::MissingColumn: what = "missing column " + item; break;
    case K::ExtraColumn: what = "column not in the layout " + item; break;
    case K::ColumnDiffers: what = "column " + item + " differs"; break;
    case K::MissingIndex: what = "missing index " + item; break;
    case K::ExtraIndex: what = "index not in the layout " + item; break;
    case K::IndexDiffers: what = "index " + item + " differs"; break;
    case K::CheckFailed: what = "check failed"; break;
    }
    std::string s = (table.empty() ? std::string("file") : table) + ": " + what;
    if (!detail.empty())
        s += " (" + detail + ")";
    return s;
}

// Takes any function that answers a query with rows, so the check can run without a SQLite handle
// of its own.
std::vector<Finding> CheckSchema(const QueryRows& query, SchemaFile file)
{
    return Check(query, file, nullptr);
}

std::vector<Finding> CheckSchema(sqlite3* db, SchemaFile file)
{
    return Check(SqliteQuery(db), file, nullptr);
}

// An empty list is not the same as no list: the pointer passed on is not null, so no table is
// compared. Tables outside the layout are never reported from here.
std::vector<Finding> CheckTables(const QueryRows& query, SchemaFile file, const std::vector<std::string>& tables)
{
    return Check(query, file, &tables);
}

// The returned function keeps the bare handle, so the connection must stay open for as long as the
// function is used; closing it remains the caller's task. Each call runs one statement, reads
// every row into memory and returns all values as text, which is why the check compares flags with
// "1". Text after the first statement in the string is not run.
QueryRows SqliteQuery(sqlite3* db)
{
    return [db](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        // When preparing fails SQLite sets the statement to null, so there is nothing to finalise
        // before the throw.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
        std::vector<Row> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i) {
                // The type has to be asked first: sqlite3_column_text returns a null pointer for
                // NULL, from which no std::string may be built. An empty optional also keeps NULL
                // apart from an empty text.
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    r.emplace_back(std::nullopt);
                else
                    r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            rows.push_back(std::move(r));
        }
        // Finalised before rc is looked at, so that a statement that failed midway is released
        // too. Any result but SQLITE_DONE, such as a busy database, then throws, and the rows read
        // so far are dropped instead of passing for a full answer.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
        return rows;
    };
}

} // namespace schema
