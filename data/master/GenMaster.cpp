// Writes the shipped files into the data folder given as the only argument:
//   master.ozram      the empty company file new companies are copied from (plain)
//   Sample Data.ozra  the sample company (plain, as company files are without UsePassword)
//   Preparers.dat     the preparer list (plain)
//   reports.dat       report work and option tables (keyed with BuiltInDBPassword)
//   ReportWriter.dat  the report designer's catalogue, empty (keyed with BuiltInDBPassword)
// The key is read from the key file the build writes, never from
// the command line, and is not printed.
#include "GenDb.h"
#include "GridCatalogue.h"
#include "SampleData.h"
#include "store/uSchema.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace {

std::string NowText()
{
    const std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    return buf;
}

void CreateLayout(gendb::File& f, schema::SchemaFile file)
{
    f.exec(schema::CreateSchemaSql(file));
}

} // namespace

namespace master {

// The rows every new company file starts with.
void FillNewCompany(gendb::File& f)
{
    using V = gendb::Value;
    const std::string never = "1650-01-01";
    f.insert("INSERT INTO tblUpdateVersion (Version, IsError, date_update, ErrorStrings) VALUES (?, 0, ?, ?)",
             {V((long long)schema::kSchemaVersion), V(NowText()), V(std::string("Not any errors"))});

    // The company row: no name or fiscal year yet (the company setup asks for them),
    // Tax, Amt and Financial books kept, numeric asset IDs.
    f.insert("INSERT INTO tblClient (CO_NAME, CO_ADD1, CO_ADD2, CO_CITY, CO_ST, CO_ZIP, FYR_START, FYR_END, "
             "DEF_LIFE, D_LIFE_FIN, D_LIFE_ST, D_LIFE_OT, YEAR_USED, CALCYRLAST, RECALC, "
             "SEC_FN_CHB, SEC_ST_CHB, SEC_OT_CHB, APP_FN_CHB, APP_ST_CHB, APP_OT_CHB, AUT_ST_CHB, AUT_OT_CHB, "
             "OPT_BK_FIN, OPT_BK_ACE, OPT_BK_ST, OPT_BK_OT, NEW_1ST_YR, CALCYR1, CALCYR2, "
             "YEAR1, YEAR2, LASTQTR1, LASTQTR2, YEARTOTAL1, YEARTOTAL2, SEC179TOT1, SEC179TOT2, COSTTOTAL1, "
             "COSTTOTAL2, USEDCOST1, USEDCOST2, SHORTYEAR, \"RANGE\", SHORTYRST, SHORTYREN, SHORTYR, SYQTR2, SYQTR3, "
             "SYQTR4, SYLEN, SHORTYEAR2, RANGE2, SHORTYRST2, SHORTYREN2, SHORTYR2, SYQTR22, SYQTR32, SYQTR42, SYLEN2, "
             "SYSEC179, SYUSEDTOT, SYSEC1792, SYUSEDTOT2, ORIG_START, ORIG_END, ACTIVE_SY, SYCOSTTOT, SYCOSTTOT2, "
             "TAXYEAR, IDAlphaNum, OPT_BK_TAX, OPT_BK_AMT) VALUES ("
             "'', '', '', '', '', '', ?1, ?1, 0, 0, 0, 0, ?1, ?1, 0, "
             "0, 0, 0, 0, 0, 0, 0, 0, "
             "1, 0, 0, 0, 1, ?1, ?1, "
             "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?1, 0, ?1, ?1, 0, ?1, ?1, ?1, 0, ?1, 0, ?1, ?1, 0, ?1, ?1, ?1, 0, "
             "0, 0, 0, 0, ?1, ?1, 0, 0, 0, ?1, 0, 1, 1)",
             {V(never)});
    f.exec("INSERT INTO tblNext (NextID) VALUES ('')");
    f.exec("INSERT INTO tblOptionsDB (SelectedViewGrid) VALUES (1)");
    for (const char* p : {"Not Applicable", "Machinery & Equipment", "Furniture & Fixtures", "Small Tools & Supplies",
                          "Real Estate", "Leased Property", "Exempt Property"})
        f.insert("INSERT INTO tblPERSONAL_P (PERSONAL_P) VALUES (?)", {V(std::string(p))});
    FillGridTables(f);
}

} // namespace master

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: genmaster <data folder> <key file>\n");
        return 2;
    }
    std::string key;
    try {
        key = gendb::ReadKeyFile(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "genmaster: %s\n", e.what());
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try {
        {
            gendb::File f(dir + "master.ozram");
            CreateLayout(f, schema::SchemaFile::Company);
            master::FillNewCompany(f);
            f.commit();
        }
        {
            gendb::File f(dir + "Sample Data.ozra");
            CreateLayout(f, schema::SchemaFile::Company);
            master::FillNewCompany(f);
            master::FillSampleCompany(f);
            f.commit();
        }
        {
            gendb::File f(dir + "Preparers.dat");
            CreateLayout(f, schema::SchemaFile::Preparers);
            f.commit();
        }
        {
            gendb::File f(dir + "reports.dat", key);
            CreateLayout(f, schema::SchemaFile::Reports);
            f.commit();
        }
        {
            gendb::File f(dir + "ReportWriter.dat", key);
            CreateLayout(f, schema::SchemaFile::ReportWriter);
            f.commit();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "genmaster: %s\n", e.what());
        return 1;
    }
    return 0;
}
