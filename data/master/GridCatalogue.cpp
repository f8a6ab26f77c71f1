#include "GridCatalogue.h"

#include "store/uSchema.h"

#include <cctype>
#include <string>
#include <vector>

namespace master {

namespace {

struct Fixed
{
    const char* field;
    const char* title;
    int width;
    int align;
    int view;
};

// The first rows of the catalogue, in key order; the user fields carry their default
// captions (a new company has none of its own).
const Fixed kFixed[] = {
    {"ASSET_ID", "Asset ID", 60, 0, 1},
    {"DESCRIPT", "Description", 195, 0, 1},
    {"AGroup", "Group", 64, 1, 1},
    {"Location", "Location", 64, 1, 1},
    {"Department", "Department", 64, 1, 0},
    {"SEC_VENDOR", "Vendor", 64, 1, 0},
    {"SERIAL_NUM", "Serial Number", 64, 1, 0},
    {"InvoiceNumber", "Invoice Number", 100, 1, 0},
    {"GL_ASSET", "GL Asset Account", 64, 1, 0},
    {"GL_ACCUM", "GL Accumulated Account", 64, 1, 0},
    {"GL_EXPENSE", "GL Expense Account", 64, 1, 0},
    {"USERDEFTEXT", "User-Defined Text 1", 64, 1, 0},
    {"USERDEFVALUE", "User-Defined Value 1", 64, 2, 0},
    {"USERDEFDATE", "User-Defined Date 1", 64, 2, 0},
    {"TagNumber", "Tag Number", 100, 1, 0},
    {"InventoryNumber", "Inventory Number", 100, 1, 0},
    {"ControlNumber", "Control Number", 100, 1, 0},
    {"Barcode", "Barcode", 100, 1, 0},
    {"Custodian", "Custodian", 64, 1, 0},
    {"PhysicalLocation", "Physical Location", 64, 1, 0},
    {"Condition", "Condition", 64, 1, 0},
    {"LastUpdated", "Last Updated", 64, 2, 0},
    {"Serv_Date", "Service Date", 72, 2, 1},
    {"Acquired", "Acquired Date", 72, 2, 1},
    {"New_used", "New (Yes/No)", 64, 1, 0},
    {"Land_Val", "Land Value", 64, 2, 0},
    {"SALV_VAL", "Savage Value", 64, 2, 0},
    {"DISP_DATE", "Disposal Date", 64, 2, 1},
    {"SALE_PRICE", "Sale Price", 64, 2, 0},
    {"TAX_CLASS", "Tax Class", 64, 1, 0},
    {"PERSONAL_P", "Personal Property Type", 64, 1, 0},
    {"LIST_PROP", "Listed Property", 64, 1, 0},
    {"SECT179LIMITSUV", "SUV Over 6000 lbs", 64, 1, 0},
    {"AMT_TYPE", "Alt. Min. Tax Type", 64, 1, 0},
    {"ACE_TYPE", "ACE Type", 30, 1, 0},
    {"Tables", "Tax Tabled (Yes/No)", 64, 1, 0},
    {"Expensed", "Expensed Asset (Yes/No)", 64, 1, 0},
};

struct BookRow
{
    const char* title;
    const char* prefix;
    int width;
    int align;
};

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

const char* const kInsertDefault =
    "INSERT INTO GridColDataDefaults (FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment, "
    "DefaultView) VALUES (?, ?, ?, ?, 1, ?)";
const char* const kInsertDefaultKey =
    "INSERT INTO GridColDataDefaults (GridColDefaults, FieldName, Title, DefaultWidth, DefaultAlignment, "
    "DefaultTitleAlignment, DefaultView) VALUES (?, ?, ?, ?, ?, 1, ?)";
const char* const kInsertGroup = "INSERT INTO GridColDataGroups (GroupName, FieldName) VALUES (?, ?)";

void Default(gendb::File& f, const std::string& field, const std::string& title, int width, int align, int view)
{
    f.insert(kInsertDefault, {field, title, (long long)width, (long long)align, (long long)view});
}
void DefaultAt(gendb::File& f, int key, const std::string& field, const std::string& title, int width, int align,
               int view)
{
    f.insert(kInsertDefaultKey, {(long long)key, field, title, (long long)width, (long long)align, (long long)view});
}
void Group(gendb::File& f, const std::string& group, const std::string& field)
{
    f.insert(kInsertGroup, {group, field});
}
// Every catalogue field whose lower-cased name matches the pattern, in catalogue order.
void GroupPattern(gendb::File& f, const std::string& group, const std::string& pattern)
{
    f.insert("INSERT INTO GridColDataGroups (GroupName, FieldName) SELECT ?, FieldName FROM GridColDataDefaults "
             "WHERE LOWER(FieldName) LIKE ? ESCAPE '\\' ORDER BY GridColDefaults",
             {group, pattern});
}

// The catalogue and groups as a new catalogue is created.
void CreateDefaults(gendb::File& f)
{
    for (const Fixed& r : kFixed)
        Default(f, r.field, r.title, r.width, r.align, r.view);
    for (int b = 0; b < 6; ++b)
        for (const BookRow& r : kPerBook)
            Default(f, schema::BookColumn(r.prefix, b), r.title + std::string(schema::kBookSuffixes[b]), r.width,
                    r.align, 0);
    Default(f, "ITC_OPTION", "ITC Options", 64, 1, 0);
    Default(f, "ITC_TAKEN", "ITC Taken", 64, 2, 0);
    Default(f, "ADJUST_BAS", "ITC Adjust Basis", 64, 2, 0);

    for (const char* n : {"ASSET_ID", "descript", "Location", "AGroup", "Department", "GL_EXPENSE", "GL_Asset",
                          "GL_Accum", "SERIAL_NUM", "InvoiceNumber", "SEC_VENDOR", "Notes"})
        Group(f, "Identification Info", n);
    for (const char* n : {"Serv_Date", "Acquired", "New_used", "Land_Val", "Salv_Val", "Expensed"})
        Group(f, "Accounting", n);
    for (const char* n : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE", "TagNumber", "InventoryNumber",
                          "ControlNumber", "Barcode", "Custodian", "PhysicalLocation", "Condition", "LastUpdated"})
        Group(f, "Identification Info", n);
    for (const char* n : {"DISP_DATE", "sale_price"})
        Group(f, "Accounting", n);
    for (const char* n : {"SEC179FIN", "SYBASISFIN", "ExtLIFEFIN"})
        Group(f, "Financial (GAAP)", n);
    GroupPattern(f, "Financial (GAAP)", "%\\_fin");
    for (const char* n : {"TAX_CLASS", "ADJUST_BAS", "LIST_PROP", "SECT179LIMITSUV", "PERSONAL_P", "sybasistax",
                          "SEC179TAX", "ExtLIFETAX", "Tables"})
        Group(f, "Tax", n);
    GroupPattern(f, "Tax", "%\\_tax");
    GroupPattern(f, "Tax", "itc\\_%");
    Group(f, "Tax", "AMT_TYPE");
    for (const char* n : {"SEC179AMT", "SYBASISAMT", "ExtLIFEAMT"})
        Group(f, "Alt. Min Tax", n);
    GroupPattern(f, "Alt. Min Tax", "%\\_amt");
    Group(f, "Tax", "ACE_TYPE");
    for (const char* n : {"SEC179ace", "SYBASISace", "ExtLIFEace"})
        Group(f, "ACE", n);
    GroupPattern(f, "ACE", "%\\_ace");
    for (const char* n : {"SEC179st", "SYBASISst", "ExtLIFEst"})
        Group(f, "State", n);
    GroupPattern(f, "State", "%\\_st");
    for (const char* n : {"SEC179ot", "SYBASISot", "ExtLIFEot"})
        Group(f, "Other", n);
    GroupPattern(f, "Other", "%\\_ot");
}

// What the numbered upgrades 14 to 23 do to the catalogue, the groups and the import
// column names, so a new file matches one that was brought to version 23. Saved views
// do not exist in a new file, so their rows are left out.
void UpgradeCatalogue(gendb::File& f)
{
    // 14, 15, 16: the notes columns end as Notes_Short.
    Default(f, "Notes", "Notes", 100, 0, 2);
    Default(f, "Notes1", "Notes_All", 1, 0, 2);
    Group(f, "Identification Info", "Notes1");
    f.exec("DELETE FROM GridColDataDefaults WHERE FieldName LIKE 'Notes' AND Title LIKE 'Notes'");
    f.exec("DELETE FROM GridColDataDefaults WHERE FieldName LIKE 'Notes1' AND Title LIKE 'Notes_All'");
    f.exec("DELETE FROM GridColDataGroups WHERE FieldName LIKE 'Notes1'");
    f.insert("INSERT INTO tblTransForm (ColumnName, FriendlyName, FieldType, FieldLength) VALUES (?, ?, 1, ?)",
             {std::string("Notes"), std::string("Notes"), 2147483647LL});
    f.insert("INSERT INTO tblTransForm (ColumnName, FriendlyName, FieldType, FieldLength) VALUES (?, ?, 1, ?)",
             {std::string("Notes_Short"), std::string("Notes_Short"), 120LL});
    // 18: the warranty columns, then Notes_Short again after them.
    for (const char* w : {"War1", "War2"})
        for (const char* s : {"StartDate", "ExpDate", "Limit", "LimitUnits", "Actual", "Provider", "Tel", "Details"}) {
            const std::string name = std::string(w) + s;
            Default(f, name, name, 64, 0, 2);
            Group(f, "Identification Info", name);
        }
    Default(f, "Notes_Short", "Notes_Short", 100, 0, 3);
    Group(f, "Identification Info", "Notes_Short");
    // 19: sale expense and tax property/disposal types after the sale price; the fifteen
    // user fields replace the three old ones. Keys are moved out of the way and back.
    for (const char* n : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE"}) {
        f.insert("DELETE FROM GridColDataDefaults WHERE FieldName = ?", {std::string(n)});
        f.insert("DELETE FROM GridColDataGroups WHERE FieldName = ?", {std::string(n)});
    }
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults + 800 WHERE GridColDefaults > 29");
    DefaultAt(f, 30, "SaleExpense", "Sale Expense", 64, 2, 3);
    Group(f, "Accounting", "SaleExpense");
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults - 799 WHERE GridColDefaults > 800");
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults + 800 WHERE GridColDefaults > 31");
    DefaultAt(f, 32, "TaxPropertyType", "Tax Property Type", 64, 0, 3);
    DefaultAt(f, 33, "TaxDisposalType", "Tax Disposal Type", 64, 0, 3);
    Group(f, "Tax", "TaxPropertyType");
    Group(f, "Tax", "TaxDisposalType");
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults - 798 WHERE GridColDefaults > 800");
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults + 800 WHERE GridColDefaults > 14");
    int key = 12;
    for (const char* kind : {"Text", "Date", "Value"})
        for (int i = 1; i <= 5; ++i) {
            const std::string field = "USERDEF" + std::string(kind) + (i == 1 ? "" : std::to_string(i));
            std::string upperField;
            for (char ch : field)
                upperField += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            DefaultAt(f, key++, upperField, "User-Defined " + std::string(kind) + " " + std::to_string(i), 64, 2, 3);
            Group(f, "Identification Info", upperField);
        }
    f.exec("UPDATE GridColDataDefaults SET GridColDefaults = GridColDefaults - 780 WHERE GridColDefaults > 800");
    // 23: the expensed flag moves to key 300 with its short title.
    f.exec("DELETE FROM GridColDataDefaults WHERE LOWER(FieldName) = 'expensed'");
    f.exec("DELETE FROM GridColDataGroups WHERE LOWER(FieldName) = 'expensed'");
    DefaultAt(f, 300, "Expensed", "Expensed", 64, 1, 0);
    Group(f, "Accounting", "Expensed");
}

} // namespace

void FillGridTables(gendb::File& f)
{
    CreateDefaults(f);
    UpgradeCatalogue(f);
    // The standard view is the current grid of a new file.
    f.exec("INSERT INTO GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
           "SELECT FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment, 1, GridColDefaults "
           "FROM GridColDataDefaults WHERE DefaultView = 1 ORDER BY GridColDefaults");
    f.exec("INSERT INTO GridColLastView (ViewID) VALUES (0)");
}

} // namespace master
