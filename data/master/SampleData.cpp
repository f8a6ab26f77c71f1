/*
 * Turns a company file that already holds the new-company rows into a filled sample company.
 * FillSampleCompany first updates the client row, the next ID and the captions, which must exist
 * by then, and adds the lookup lists. Each row of kAssets then passes through BookDefaults, which
 * derives six depreciation books from its Tax entries, and InsertAsset, which adds the prior
 * depreciation and writes one wide row through InsertRow. Disposals, a note and a construction
 * project come last. Nothing is committed here; that is left to the caller.
 */
#include "SampleData.h"

#include "store/uSchema.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace master {

namespace {

using V = gendb::Value;

// One sample asset, stated for the Tax book only; BookDefaults works out the rest. The rows of
// kAssets fill it by position, so a member added or moved in the middle shifts the values after
// it. Members with an initializer may be left off the end of a row: 00003 stops at its vendor and
// so has no land and is not expensed.
struct Asset
{
    const char* id;
    const char* descript;
    // Written as yyyy-mm-dd with leading zeros. The year and month are cut out by position and
    // FiscalYearOf compares the whole text, so another format would give wrong years or throw in
    // stoi.
    const char* servDate;
    const char* group;
    const char* location;
    const char* department;
    // Has to be one of the codes in ClassNumber, since an unknown code becomes class 0 and gets no
    // error.
    const char* taxClass;
    const char* methodTax;
    double lifeTax;
    // Left empty for the AM and P81 assets; the same value goes to the other books, apart from
    // some older assets in the Ace book.
    const char* conv;
    double cost;
    // Steers the Amt book in BookDefaults: PP, RP and NR lead to different methods and lives for
    // the same tax class.
    const char* amtType;
    // Comes off the basis of the Tax and Amt books only.
    double sec179 = 0;
    // Percentage of use that counts toward the basis in each book: 00006 costs 28900 at 80, so its
    // basis is 23120.
    double bus = 100;
    const char* listProp = "N";
    const char* personal = "Machinery & Equipment";
    const char* vendor = "";
    // The part of the cost that is not depreciated: 00001 costs 850000 with 150000 of land,
    // leaving a basis of 700000.
    double land = 0;
    // When set, every book but Tax ends up with an empty method, a life of 0 and no convention.
    bool expensed = false;
    bool suv = false;
};

// clang-format off
const Asset kAssets[] = {
    {"00001", "Office building - 1200 Industrial Pkwy", "2015-03-16", "Buildings", "Headquarters", "Administration", "NR", "NRP", 39, "MM", 850000, "PP", 0, 100, "N", "Real Estate", "Keystone Builders", 150000},
    {"00002", "Rental duplex - 48 Elm Street", "2016-09-01", "Buildings", "Elm St Rental", "Administration", "RR", "RRP", 27.5, "MM", 320000, "PP", 0, 100, "N", "Real Estate", "Elm Street Holdings", 60000},
    {"00003", "CNC milling machine - Haas VF-4", "2018-04-10", "Machinery", "Main Plant", "Production", "07M", "200DB", 7, "HY", 185000, "PP", 0, 100, "N", "Machinery & Equipment", "Haas Automation"},
    {"00004", "Forklift - Toyota 8FGU25", "2019-02-20", "Machinery", "Warehouse", "Shipping", "07M", "200DB", 7, "HY", 32500, "PP", 0, 100, "N", "Machinery & Equipment", "Toyota Material Handling"},
    {"00005", "Delivery truck - Ford F-350", "2021-06-14", "Vehicles", "Warehouse", "Shipping", "05M", "200DB", 5, "HY", 54800, "PP", 0, 100, "T", "Machinery & Equipment", "Ford Fleet"},
    {"00006", "Company car - Honda Accord", "2022-03-03", "Vehicles", "Headquarters", "Sales", "05M", "200DB", 5, "HY", 28900, "PP", 0, 80, "A", "Machinery & Equipment", "Capital Honda"},
    {"00007", "File server - Dell PowerEdge R750", "2022-08-22", "Computers", "Headquarters", "Administration", "05M", "200DB", 5, "HY", 14250, "PP", 0, 100, "O", "Machinery & Equipment", "Dell Technologies"},
    {"00008", "Laptops (12) - Lenovo ThinkPad T14", "2023-11-06", "Computers", "Headquarters", "Sales", "05M", "200DB", 5, "MQ", 16800, "PP", 0, 100, "O", "Machinery & Equipment", "CDW"},
    {"00009", "Office furniture - second floor", "2015-05-01", "Furniture", "Headquarters", "Administration", "07M", "200DB", 7, "HY", 22400, "PP", 0, 100, "N", "Furniture & Fixtures", "Office Interiors"},
    {"00010", "Parking lot paving", "2016-07-18", "Land Improvements", "Headquarters", "Administration", "15M", "150DB", 15, "HY", 68000, "PP", 0, 100, "N", "Real Estate", "Central Paving"},
    {"00011", "Drill press - Jet JDP-20", "2024-02-12", "Machinery", "Main Plant", "Production", "07M", "200DB", 7, "HY", 9600, "PP", 9600, 100, "N", "Machinery & Equipment", "Jet Tools"},
    {"00012", "Warehouse pallet racking", "2017-10-02", "Furniture", "Warehouse", "Shipping", "07M", "150DB", 7, "FHY", 41000, "PP", 0, 100, "N", "Furniture & Fixtures", "Interlake Mecalux"},
    {"00013", "Packaging line - automatic case erector", "2017-06-05", "Machinery", "Main Plant", "Production", "07M", "50SDA", 7, "HY", 126000, "PP", 0, 100, "N", "Machinery & Equipment", "Wexxar"},
    {"00014", "Roof replacement - 1200 Industrial Pkwy", "2021-09-27", "Buildings", "Headquarters", "Administration", "NR", "NRP", 39, "MM", 96000, "PP", 0, 100, "N", "Real Estate", "Summit Roofing"},
    {"00015", "Electric vehicle chargers (4)", "2023-04-17", "Machinery", "Headquarters", "Administration", "05M", "80SDA", 5, "HY", 18000, "PP", 0, 100, "N", "Machinery & Equipment", "ChargePoint"},
    {"00016", "Perimeter fencing", "2019-05-09", "Land Improvements", "Main Plant", "Production", "15M", "150DB", 15, "HY", 22000, "PP", 0, 100, "N", "Real Estate", "Secure Fence Co."},
    {"00017", "Telephone system - Avaya IP Office", "2016-01-25", "Computers", "Headquarters", "Administration", "07M", "200DB", 7, "HY", 18500, "PP", 0, 100, "N", "Machinery & Equipment", "Avaya"},
    {"00018", "Tractor-trailer - Freightliner Cascadia", "2022-05-02", "Vehicles", "Warehouse", "Shipping", "05M", "GDSSL", 5, "HY", 145000, "PP", 0, 100, "T", "Machinery & Equipment", "Freightliner"},
    {"00019", "Hydraulic press - 1985", "1985-04-01", "Machinery", "Main Plant", "Production", "05A", "PRE", 5, "HY", 35000, "PP", 0, 100, "N", "Machinery & Equipment", "Dake"},
    {"00020", "Warehouse building - 19-year property", "1986-02-03", "Buildings", "Warehouse", "Shipping", "19A", "19R", 19, "MM", 420000, "RP", 0, 100, "N", "Real Estate", "Ohio Valley Construction", 80000},
    {"00021", "Boiler - 1979", "1979-05-01", "Machinery", "Main Plant", "Production", "P81", "SL", 20, "", 60000, "PP", 0, 100, "N", "Machinery & Equipment", "Cleaver-Brooks"},
    {"00022", "Leasehold improvements - Suite 200", "2020-08-10", "Buildings", "Headquarters", "Sales", "15M", "GDSSL", 15, "HY", 58000, "PP", 0, 100, "N", "Leased Property", "Buckeye Interiors"},
    {"00023", "Goodwill - acquisition of Baker Tool Co.", "2018-01-02", "Intangibles", "Headquarters", "Administration", "AM", "AMORT", 15, "", 250000, "NR", 0, 100, "N", "Not Applicable", "Baker Tool Co."},
    {"00024", "Copier - Ricoh IM C4500", "2024-03-11", "Furniture", "Headquarters", "Administration", "05M", "200DB", 5, "HY", 8900, "PP", 0, 100, "N", "Furniture & Fixtures", "Ricoh USA"},
    {"00025", "Security cameras", "2024-11-18", "Machinery", "Warehouse", "Shipping", "07M", "200DB", 7, "MQ", 12800, "PP", 0, 100, "N", "Machinery & Equipment", "Axis Communications"},
    {"00026", "Test equipment used abroad", "2020-02-14", "Machinery", "Main Plant", "Production", "ADP", "ADSSL", 10, "HY", 30000, "PP", 0, 100, "N", "Machinery & Equipment", "Keysight"},
    {"00027", "Small tools - expensed", "2024-05-06", "Machinery", "Main Plant", "Production", "07M", "NONE", 7, "HY", 2300, "PP", 0, 100, "N", "Small Tools & Supplies", "Grainger", 0, true},
    {"00028", "Pickup truck - Chevrolet Silverado 2500", "2023-07-24", "Vehicles", "Main Plant", "Production", "05M", "200DB", 5, "HY", 62000, "PP", 28900, 100, "N", "Machinery & Equipment", "Bob's Chevrolet", 0, false, true},
    {"00029", "Conference room AV system", "2021-12-13", "Furniture", "Headquarters", "Sales", "05M", "200DB", 5, "MQ", 11200, "PP", 0, 100, "N", "Furniture & Fixtures", "AVI Systems"},
    {"00030", "Air compressor - Ingersoll Rand", "2019-09-30", "Machinery", "Main Plant", "Production", "07M", "200DB", 7, "HY", 15600, "PP", 0, 100, "N", "Machinery & Equipment", "Ingersoll Rand"},
    {"00031", "ERP software", "2022-01-10", "Intangibles", "Headquarters", "Administration", "AM", "SL", 3, "", 36000, "NR", 0, 100, "N", "Not Applicable", "Acumatica"},
    {"00032", "Loading dock levelers (3)", "2018-08-20", "Buildings", "Warehouse", "Shipping", "NR", "NRP", 39, "FMM", 27000, "PP", 0, 100, "N", "Real Estate", "Rite-Hite"},
};
// clang-format on

const char* const kAlloc[] = {",40SDA,40S15,40SSL,40LIP,40SFW,40ASD,",
                              ",30SDA,30S15,30SSL,30LZS,30LIP,30SFW,30LZ,30LZN,30LZR,30ASD,LZLIP,30ALZ,",
                              ",50SDA,100SD,50S15,50SSL,50LZS,50LIP,50SFW,50LZ,50LZN,50LZR,50ASD,50ALZ,",
                              ",80SDA,80S15,80SSL,", ",60SDA,60S15,60SSL,", ",50GOS,GOLIP,50GO,50GON,50GOR,"};

// Maps a tax class code to its position in the table. BookDefaults and AceType test these numbers
// by range, for example 15 to 22 for 03A to LA, so inserting or reordering codes changes which
// rules apply. An empty code is class 14 and an unknown one class 0.
int ClassNumber(const std::string& c)
{
    static const char* const codes[] = {"",    "03M", "05M", "07M", "10M", "15M", "20M", "25M", "RR",
                                        "NR",  "RGB", "ADP", "ADR", "LM",  "",    "03A", "05A", "10A",
                                        "15A", "LIH", "18A", "19A", "LA",  "",    "P81", "AM"};
    if (c.empty())
        return 14;
    // The bound equals the table size and must grow with it. The blank entries at 14 and 23 only
    // hold their places: empty input has already returned, so they never match.
    for (int i = 1; i < 26; ++i)
        if (c == codes[i])
            return i;
    return 0;
}

// The method, life and convention of one book. A default-constructed Book has an empty method,
// which BookDefaults uses to tell that no Amt rule has applied yet.
struct Book
{
    std::string method;
    double life = 0;
    std::string conv;
};

// The other books as the program proposes them for a new asset of a company that keeps
// all six books with no default lives.
std::vector<Book> BookDefaults(const Asset& a)
{
    // The result is indexed Tax, Amt, Financial, Ace, State, Other, the order in which Prior and
    // the column loop in InsertAsset also count. Later books copy from earlier ones, so the order
    // of the steps below matters.
    const int c = ClassNumber(a.taxClass);
    const std::string mt = a.methodTax;
    const int year = std::stoi(std::string(a.servDate).substr(0, 4));
    std::vector<Book> b(6);
    b[0] = {mt, a.lifeTax, a.conv};
    // Financial.
    Book& fin = b[2];
    // The Tax life stands unless a table below has an entry for the class. 00005 is 05M, class 2,
    // which has none, so it keeps 5 years; 00010 is 15M, class 5, and goes from 15 to 20.
    fin.life = a.lifeTax;
    if (c <= 13) {
        fin.method = "SL";
        static const std::map<int, double> lives = {{1, 12}, {3, 12}, {4, 12}, {5, 20}, {6, 25}, {8, 40}, {9, 40}};
        if (auto it = lives.find(c); it != lives.end())
            fin.life = it->second;
    } else if (c <= 22) {
        // Classes 14 to 22. 00019 is 05A, class 16, and gets ASL over 12 years instead of its Tax
        // life of 5.
        fin.method = "ASL";
        static const std::map<int, double> lives = {{15, 5}, {16, 12}, {17, 25}, {18, 35}, {21, 40}};
        if (auto it = lives.find(c); it != lives.end())
            fin.life = it->second;
        // LIH and 18A depend on the service year, so they cannot sit in the fixed table above.
        if (c == 19 || c == 20)
            fin.life = year < 1985 ? 35 : 40;
    } else {
        // Classes 23 and up, in practice P81 and AM, keep the Tax life: 00023 gets SL over 15
        // years.
        fin.method = "SL";
    }
    // Alternative minimum tax.
    Book& amt = b[1];
    const std::string type = a.amtType;
    // A straight-line Tax method carries over to the Amt book as ADSSL in place of a
    // declining-balance method.
    const bool sl = mt == "GDSSL" || mt == "ADSSL";
    // The life comes from the class, not from the Tax book. 00005 (05M, 200DB) gets 150DB over 6
    // years, and 00018 (05M, GDSSL) gets ADSSL over the same 6. Both 07M and 10M get 10 years.
    if (type == "PP" && c >= 1 && c <= 4) {
        amt.method = sl ? "ADSSL" : "150DB";
        amt.life = c == 1 ? 4 : c == 2 ? 6 : 10;
    } else if (type == "PP" && (c == 5 || c == 6)) {
        // These two classes keep the Tax method unless it is straight line: 00010 stays at 150DB
        // but runs 20 years, while 00022 turns from GDSSL into ADSSL.
        amt.method = sl ? "ADSSL" : mt;
        amt.life = c == 5 ? 20 : 25;
    } else if ((type == "PP" && (c == 7 || c == 8)) || (type == "RP" && (c == 8 || c == 9))) {
        amt = {"ADSSL", 40, {}};
    } else if (type == "RP" && c >= 18 && c <= 21) {
        // Class 20 gets 18 years, class 21 gets 19, and the remaining two get 15. 00020 is 19A
        // with type RP, so its Amt book is ASL over 19 years.
        amt.method = "ASL";
        amt.life = c == 20 ? 18 : c == 21 ? 19 : 15;
    } else if (type == "NR" || type == "NL") {
        amt = {"SL", a.lifeTax, {}};
    }
    // Applies only where no rule above chose a method. 00021, class P81 from 1979, arrives here
    // empty and takes over SL and 20 years from the Tax book.
    if (amt.method.empty() && year < 1987 && (mt == "SL" || mt == "DB125" || mt == "DB150" || mt == "DB175" ||
                                              mt == "DDB" || mt == "SYD" || mt == "AMORT" || mt == "NONE"))
        amt = {mt, a.lifeTax, {}};
    // Overrides whatever was chosen above for RR and NR. 00002 was first given ADSSL over 40 years
    // as PP property in class 8, but its 2016 service date turns that into RRP over 27.5.
    if (year >= 1999 && (c == 8 || c == 9)) {
        amt.method = c == 8 ? "RRP" : "NRP";
        amt.life = a.lifeTax;
    }
    // These methods take precedence over the class rules, so the test comes after them: 00015 had
    // 150DB over 6 years and goes back to 80SDA over 5. The commas around the code force a whole
    // match; without them SL would be found inside 40SSL.
    for (const char* list : kAlloc)
        if (std::string(list).find("," + mt + ",") != std::string::npos)
            amt = {mt, a.lifeTax, {}};
    // Where the rules propose nothing (ACRS and ADS personal property) the Amt book was
    // entered as the Tax book: every kept book of a saved asset has its method.
    if (amt.method.empty())
        amt = {mt, a.lifeTax, {}};
    // Set last because the brace assignments above replace the whole Book and leave the convention
    // empty.
    amt.conv = a.conv;
    // Adjusted current earnings, by the fiscal year of service.
    Book& ace = b[3];
    // Copies the finished Amt book, so it must stay below all the Amt steps. For 1981 to 1986 with
    // classes 15 to 22 the convention is chosen by class instead: 00020, class 21 from 1986, gets
    // MM. Other years follow the Tax book unchanged.
    if (year >= 1994)
        ace = {amt.method, amt.life, amt.conv};
    else if (year >= 1981 && year <= 1986 && c >= 15 && c <= 22)
        ace = {mt, a.lifeTax, (c == 15 || c == 16 || c == 17 || c == 22) ? "HY" : "MM"};
    else
        ace = {mt, a.lifeTax, a.conv};
    // State follows Tax, Other follows Financial.
    b[4] = {mt, a.lifeTax, a.conv};
    // The convention is taken from the asset, since the Financial book receives its own only on
    // the next line.
    b[5] = {fin.method, fin.life, a.conv};
    fin.conv = a.conv;
    // An expensed asset gets no book defaults: it keeps its Tax book only.
    if (a.expensed)
        for (int i = 1; i < 6; ++i)
            b[i] = {};
    return b;
}

// The years are tested from newest to oldest, so each test needs only its lower bound. 00019
// (1985, class 16) gives 2b(4). 00021 (1979) matches nothing and falls to 2b(6), as would a 1981
// to 1986 asset outside classes 15 to 22.
std::string AceType(const Asset& a)
{
    const int year = std::stoi(std::string(a.servDate).substr(0, 4));
    const int c = ClassNumber(a.taxClass);
    if (year >= 1994)
        return "2b(1)";
    if (year >= 1990)
        return "2b(2)";
    if (year >= 1987)
        return "2b(3)";
    if (year >= 1981 && c >= 15 && c <= 22)
        return "2b(4)";
    return "2b(6)";
}

// The tax year of a service date, numbered by the calendar year it begins in: before the
// short year of 2019 the company's years ran from 1 July to 30 June.
int FiscalYearOf(const std::string& serv)
{
    // Example: 2019-05-09 lies before the change and in month 5, so it belongs to 2018, the year
    // begun in July 2018. 2019-09-30 gives 2019, and 2020-02-14 gives 2020 because the month no
    // longer matters.
    const int year = std::stoi(serv.substr(0, 4)), month = std::stoi(serv.substr(5, 2));
    return serv < "2019-07-01" && month <= 6 ? year - 1 : year;
}

// Rounds to two decimals, with halves going away from zero, so that amounts computed by division
// or percentage are stored as whole cents.
double Cents(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Builds an INSERT from name and value pairs. Names and marks grow in the same pass as the values,
// which keeps each value at the position of its column. Values are bound, while names go into the
// SQL text and are therefore quoted. The list must not be empty, since SQLite rejects an empty
// column list.
void InsertRow(gendb::File& f, const std::string& table, const std::vector<std::pair<std::string, V>>& cols)
{
    std::string names, marks;
    std::vector<V> values;
    for (const auto& [name, value] : cols) {
        names += (names.empty() ? "" : ", ") + schema::QuoteName(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    f.insert("INSERT INTO " + schema::QuoteName(table) + " (" + names + ") VALUES (" + marks + ")", values);
}

// The accumulated depreciation of each book at 31 December 2023, as the company brought it
// over when it began keeping its register here with the 2024 year: the depreciation the
// program computes for the years before, from each asset's service date. Assets placed in
// 2024 and the expensed asset have none.
struct Prior
{
    // Must equal the id of an Asset; a row with an unmatched id is never looked up.
    const char* id;
    // Indexed by the same book number as the vector from BookDefaults.
    double books[6];   // Tax, Amt, Fin, Ace, State, Other
};

// clang-format off
const Prior kPrior[] = {
    {"00001", {162755.64, 162755.64, 157499.64, 162755.64, 162755.64, 157499.64}},
    {"00002", {73666.68, 73666.68, 50916.98, 73666.68, 73666.68, 50916.98}},
    {"00003", {150312.50, 114533.50, 92499.84, 123823.70, 175368.60, 92499.84}},
    {"00004", {23504.00, 17280.25, 13541.40, 18682.19, 27423.99, 13541.40}},
    {"00005", {36400.00, 27832.92, 28313.23, 27828.13, 39017.60, 28313.23}},
    {"00006", {12022.40, 7948.66, 8477.26, 7947.50, 12022.40, 8477.26}},
    {"00007", {7410.00, 4899.15, 3800.00, 4898.44, 7410.00, 3800.00}},
    {"00008", {840.00, 525.84, 560.00, 525.00, 840.00, 560.00}},
    {"00009", {22400.00, 19741.12, 16800.48, 21341.82, 22400.00, 16800.48}},
    {"00010", {37882.80, 30077.08, 26916.35, 30077.08, 37885.01, 26916.35}},
    {"00012", {38486.70, 28458.10, 23062.32, 28458.85, 38488.97, 23062.32}},
    {"00013", {63000.00, 63000.00, 73500.00, 63000.00, 63000.00, 73500.00}},
    {"00014", {5641.03, 5641.03, 5400.00, 5641.03, 5641.03, 5400.00}},
    {"00015", {720.00, 720.00, 2400.00, 720.00, 720.00, 2400.00}},
    {"00016", {8560.20, 6835.62, 5500.20, 7101.89, 9009.22, 5500.20}},
    {"00017", {18500.00, 14687.15, 12333.12, 15878.16, 18500.00, 12333.12}},
    {"00018", {29200.00, 29200.00, 48333.40, 29200.00, 43500.00, 48333.40}},
    {"00019", {29750.00, 29750.00, 35000.00, 29750.00, 29750.00, 35000.00}},
    {"00020", {340000.00, 340000.00, 323000.00, 340000.00, 340000.00, 323000.00}},
    {"00021", {60000.00, 60000.00, 60000.00, 60000.00, 60000.00, 60000.00}},
    {"00022", {13533.34, 10150.00, 9908.47, 10150.00, 13533.34, 9908.47}},
    {"00023", {100000.02, 100000.08, 100000.08, 100000.08, 100000.02, 100000.08}},
    {"00026", {10500.00, 10500.00, 11750.00, 10500.00, 10500.00, 11750.00}},
    {"00028", {6620.00, 4137.50, 5166.65, 7750.00, 12400.00, 5166.65}},
    {"00029", {7369.60, 5097.12, 4666.75, 5096.88, 7369.60, 4666.75}},
    {"00030", {12119.64, 8101.08, 5524.83, 7768.87, 11835.69, 5524.83}},
    {"00031", {24000.00, 24000.00, 24000.00, 24000.00, 24000.00, 24000.00}},
    {"00032", {4067.32, 4067.32, 3937.50, 4067.32, 4067.32, 3937.50}},
};
// clang-format on

const double* PriorOf(const char* id)
{
    // Compares the text, not the pointers. The result points into the constant table, so it stays
    // valid. Null means no row, which is the case for 00011, 00024, 00025 and 00027, and
    // InsertAsset then stores 0.
    for (const Prior& p : kPrior)
        if (std::string(p.id) == id)
            return p.books;
    return nullptr;
}

// The numeric per-book columns that start at zero before the first calculation.
const char* const kZeroStems[] = {"SYEAR_", "EXTLIFE", "ACCUM_",   "DED1_",     "DED2_",  "SYDED_",
                                  "SYDED2_", "RATE1_", "RATE2_", "SYRATE_", "SYRAT2_",   "SYBASIS", "AccumBeg_",
                                  "AccumEnd_", "NetBV_", "Bonus_", "Gain_",  "DisposedRate_", "INV_"};

// Cost, disposal date and sale price are passed apart from the Asset because the caller changes
// them for sold items. Everything else in the row comes from the Asset itself.
void InsertAsset(gendb::File& f, const Asset& a, double cost, const std::string& dispDate, double salePrice)
{
    const std::vector<Book> books = BookDefaults(a);
    const std::string serv = a.servDate;
    // The type of each literal decides how it is bound: 0LL as an integer, 0.0 as a real number.
    // The account numbers near the end depend on the group: 00023, an intangible, falls through to
    // 1520 and 1620 but takes 6820 for its expense.
    std::vector<std::pair<std::string, V>> c = {
        {"ASSET_ID", V(std::string(a.id))},
        {"DESCRIPT", V(std::string(a.descript))},
        {"SERV_DATE", V(serv)},
        {"Acquired", V(serv)},
        {"LOCATION", V(std::string(a.location))},
        {"AGROUP", V(std::string(a.group))},
        {"Department", V(std::string(a.department))},
        {"TAX_CLASS", V(std::string(a.taxClass))},
        {"SEC_VENDOR", V(std::string(a.vendor))},
        {"SERIAL_NUM", V(std::string("SN-") + a.id)},
        {"TagNumber", V(std::string("T") + a.id)},
        {"LIST_PROP", V(std::string(a.listProp))},
        {"AMT_TYPE", V(std::string(a.amtType))},
        {"ACE_TYPE", V(AceType(a))},
        {"PERSONAL_P", V(std::string(a.personal))},
        {"TABLES", V((long long)(std::string(a.methodTax) == "200DB" || std::string(a.methodTax) == "150DB"))},
        {"NEW_USED", V(1LL)},
        {"LAND_VAL", V(a.land)},
        {"SALV_VAL", V(0.0)},
        {"ITC_OPTION", V(std::string("N"))},
        {"ITC_TAKEN", V(0.0)},
        {"ADJUST_BAS", V(0.0)},
        {"DISP_DATE", V(dispDate)},
        {"SALE_PRICE", V(salePrice)},
        {"SaleExpense", V(0.0)},
        {"LOCKRECORD", V(0LL)},
        {"FIRSTYRADD", V(0.0)},
        {"EXTENDLIFE", V(0.0)},
        {"FISCALYR", V((double)FiscalYearOf(serv))},
        {"SECT179LIMITSUV", V((long long)a.suv)},
        {"EXPENSED", V((long long)a.expensed)},
        {"CIP", V(0LL)},
        {"Notes", V(std::string())},
        {"NOTES_SHORT", V(std::string())},
        {"Custodian", V(std::string())},
        {"Condition", V(std::string("Good"))},
        {"LastUpdated", V(std::string("2024-12-31"))},
        {"GL_ASSET", V(std::string(a.group) == "Buildings" ? "1510" : std::string(a.group) == "Vehicles" ? "1540" : "1520")},
        {"GL_ACCUM", V(std::string(a.group) == "Buildings" ? "1610" : std::string(a.group) == "Vehicles" ? "1640" : "1620")},
        {"GL_EXPENSE", V(std::string(std::string(a.group) == "Intangibles" ? "6820" : "6810"))},
    };
    for (int b = 0; b < 6; ++b) {
        // 00028 has 28900 here, so its basis is 62000 - 28900 = 33100 in Tax and Amt and stays
        // 62000 in the other four books.
        const double sec179 = (b == 0 || b == 1) ? a.sec179 : 0.0;
        const double bus = a.bus;
        c.emplace_back(schema::BookColumn("COST_", b), V(cost));
        c.emplace_back(schema::BookColumn("METHOD_", b), V(books[b].method));
        c.emplace_back(schema::BookColumn("LIFE_", b), V(books[b].life));
        c.emplace_back(schema::BookColumn("BUS_", b), V(bus));
        c.emplace_back(schema::BookColumn("CONVID_", b), V(books[b].conv));
        c.emplace_back(schema::BookColumn("SEC179", b), V(sec179));
        // The basis as the program computes it: land is not depreciated, and a book's own
        // Section 179 amount comes off.
        c.emplace_back(schema::BookColumn("BASIS_", b), V(Cents(Cents((cost - a.land) * bus / 100.0) - sec179)));
        // Taken from the table as it stands, not scaled to the cost passed in.
        const double* prior = PriorOf(a.id);
        c.emplace_back(schema::BookColumn("PRIOR_", b), V(prior ? prior[b] : 0.0));
        for (const char* stem : kZeroStems)
            c.emplace_back(schema::BookColumn(stem, b), V(0.0));
    }
    InsertRow(f, "tblAssets", c);
}

} // namespace

// The UPDATE has no WHERE and relies on the single client row inserted beforehand. Its short-year
// values must agree with each other: 1 July to 31 December is 184 days, and the quarter dates lie
// 46 days apart, on 16 August, 1 October and 16 November. FiscalYearOf has the same 1 July 2019
// boundary built in.
void FillSampleCompany(gendb::File& f)
{
    // A calendar-year company that changed from a July-June fiscal year in 2019: the
    // short year 1 July to 31 December 2019 sits between the two.
    f.exec("UPDATE tblClient SET CO_NAME = 'Riverbend Manufacturing Co.', CO_ADD1 = '1200 Industrial Pkwy', "
           "CO_ADD2 = 'Suite 100', CO_CITY = 'Columbus', CO_ST = 'OH', CO_ZIP = '43215', "
           "FYR_START = '2024-01-01', FYR_END = '2024-12-31', YEAR_USED = '2024-12-01', CALCYRLAST = '2024-12-01', "
           "RECALC = 1, NEW_1ST_YR = 0, OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, OPT_BK_ACE = 1, "
           "OPT_BK_ST = 1, OPT_BK_OT = 1, SEC_FN_CHB = 0, SEC_ST_CHB = 1, SEC_OT_CHB = 0, "
           "SHORTYR = 1, SHORTYEAR = '2019-01-01', \"RANGE\" = 3, SHORTYRST = '2019-07-01', SHORTYREN = '2019-12-31', "
           "SYQTR2 = '2019-08-16', SYQTR3 = '2019-10-01', SYQTR4 = '2019-11-16', SYLEN = 184, "
           "ORIG_START = '2018-07-01', ORIG_END = '2019-06-30', ACTIVE_SY = 1, "
           "USERDEFTEXT_LABEL = 'Insurance Policy', USERDEFDATE_LABEL = 'Last Inspection', "
           "USERDEFVALUE_LABEL = 'Replacement Cost'");
    // One past the last id in kAssets, with the same five digits; raise it when an asset is added.
    f.exec("UPDATE tblNext SET NextID = '00033'");
    // The captions reach the grid columns and the import column names as the program
    // carries them over when they change.
    const std::pair<const char*, const char*> captions[] = {
        {"USERDEFTEXT", "Insurance Policy"}, {"USERDEFDATE", "Last Inspection"}, {"USERDEFVALUE", "Replacement Cost"}};
    // An UPDATE that matches no row still succeeds, so a misspelled field name would leave the old
    // caption without an error.
    for (const auto& [field, caption] : captions) {
        f.insert("UPDATE GridColDataDefaults SET Title = ? WHERE FieldName = ?", {V(std::string(caption)), V(std::string(field))});
        // The current grid holds its own copy of the titles, made when the catalogue was filled,
        // so changing the catalogue alone would not reach it.
        f.insert("UPDATE GridColData SET Title = ? WHERE FieldName = ?", {V(std::string(caption)), V(std::string(field))});
        f.insert("UPDATE tblTransForm SET FriendlyName = ? WHERE ColumnName = ?", {V(std::string(caption)), V(std::string(field))});
    }

    // This and the next two lists cover the group, location and department names used in kAssets;
    // a new name there needs an entry here.
    for (const char* g : {"Buildings", "Machinery", "Vehicles", "Computers", "Furniture", "Land Improvements",
                          "Intangibles"})
        f.insert("INSERT INTO tblGroup (AGROUP) VALUES (?)", {V(std::string(g))});
    for (const char* l : {"Headquarters", "Main Plant", "Warehouse", "Elm St Rental"})
        f.insert("INSERT INTO tblLocation (LOCATION) VALUES (?)", {V(std::string(l))});
    for (const char* d : {"Administration", "Production", "Sales", "Shipping"})
        f.insert("INSERT INTO tblDepartment (Department) VALUES (?)", {V(std::string(d))});
    // InsertAsset gives every asset the condition Good, which has to stay in this list.
    for (const char* c : {"New", "Good", "Fair", "Poor"})
        f.insert("INSERT INTO tblCondition (Condition) VALUES (?)", {V(std::string(c))});
    // The numbers in these three lists are the ones InsertAsset picks by group, so both places
    // must change together.
    const std::pair<const char*, const char*> glAsset[] = {
        {"1510", "Buildings"}, {"1520", "Machinery & Equipment"}, {"1540", "Vehicles"}};
    const std::pair<const char*, const char*> glAccum[] = {
        {"1610", "Accum. Depr. - Buildings"}, {"1620", "Accum. Depr. - Equipment"}, {"1640", "Accum. Depr. - Vehicles"}};
    const std::pair<const char*, const char*> glExpense[] = {{"6810", "Depreciation Expense"},
                                                             {"6820", "Amortization Expense"}};
    for (const auto& [n, d] : glAsset)
        f.insert("INSERT INTO tblGLAsset (ACNUM, \"DESC\") VALUES (?, ?)", {V(std::string(n)), V(std::string(d))});
    for (const auto& [n, d] : glAccum)
        f.insert("INSERT INTO tblGLAccum (ACNUM, \"DESC\") VALUES (?, ?)", {V(std::string(n)), V(std::string(d))});
    for (const auto& [n, d] : glExpense)
        f.insert("INSERT INTO tblGLExpense (ACNUM, \"DESC\") VALUES (?, ?)", {V(std::string(n)), V(std::string(d))});

    // The disposal date given to assets that are still held, the same date the new-company rows
    // use for unset dates.
    const std::string never = "1650-01-01";
    for (const Asset& a : kAssets) {
        const std::string id = a.id;
        // Only 00017 carries a disposal date and price in its own row. 00008 stays on the books at
        // 16800 * 8 / 12 = 11200, and its sold part is recorded separately below.
        if (id == "00017") // sold outright
            InsertAsset(f, a, a.cost, "2024-06-28", 1500.0);
        else if (id == "00008") // four of the twelve laptops were sold; the asset keeps eight
            InsertAsset(f, a, Cents(a.cost * 8 / 12), never, 0.0);
        else
            InsertAsset(f, a, a.cost, never, 0.0);
    }

    // Both disposals are sales of section 1245 property, so Form 4797 lists them.
    f.exec("UPDATE tblAssets SET TaxPropertyType = '1245', TaxDisposalType = 'Sale' WHERE ASSET_ID IN ('00008', '00017')");

    // The partial disposal of 00008: the share sold, and the asset's values before it.
    const double whole = 16800.0, sold = Cents(whole * 4 / 12);
    // The sold share is 16800 * 4 / 12 = 5600, which together with the 11200 left on the asset
    // makes up the full cost. The first table receives the 5600 and the sale price, the second the
    // full 16800 and a price of 0.
    for (const char* table : {"tblDisposals", "tblDispAssetVals"}) {
        const double cost = std::string(table) == "tblDisposals" ? sold : whole;
        std::vector<std::pair<std::string, V>> c = {{"Asset_ID", V(std::string("00008"))},
                                                    {"Disp_Date", V(std::string("2024-08-15"))},
                                                    {"Sale_Price", V(std::string(table) == "tblDisposals" ? 2400.0 : 0.0)},
                                                    {"Notes", V(std::string("4 laptops sold to employees"))}};
        // Basis can equal cost in each book because 00008 has no land, no Section 179 amount and
        // 100 percent use.
        for (int b = 0; b < 6; ++b) {
            c.emplace_back(schema::BookColumn("Cost_", b), V(cost));
            c.emplace_back(schema::BookColumn("Basis_", b), V(cost));
        }
        InsertRow(f, table, c);
    }

    f.insert("INSERT INTO tblNotes (ASSET_ID, TITLE, NOTES) VALUES (?, ?, ?)",
             {V(std::string("00003")), V(std::string("Service contract")),
              V(std::string("Annual service contract with Haas Factory Outlet, renews each April."))});

    // A construction project still in progress, with its invoices.
    f.exec("INSERT INTO tblCIP (ProjectName, Started, Completed, Serviced, Notes) VALUES "
           "('Warehouse expansion', '2024-09-03', '1650-01-01', '1650-01-01', 'East wing, 12,000 sq ft')");
    // The leading 1 ties both invoices to the project above, which therefore has to be the first
    // row of tblCIP.
    f.exec("INSERT INTO tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost, Notes) VALUES "
           "(1, 'OVC-2291', '2024-09-30', '2024-10-02', 84000, 'Foundation and slab'), "
           "(1, 'OVC-2317', '2024-11-29', '2024-12-03', 126500, 'Steel frame')");
}

} // namespace master
