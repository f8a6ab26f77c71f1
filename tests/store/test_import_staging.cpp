// Import staging over a real company file: the two work tables, the transform scripts,
// the validation with its error log and question, and the copy of the accepted rows.
#include "AppDataFixture.h"

#include "app/uConstants.h"
#include "store/uCopyRecords.h"
#include "store/uImportDefaults.h"
#include "store/uSchema.h"
#include "support/ScriptedShell.h"

#include <QFile>
#include <QUrl>

namespace {

// Runs the whole import against a fresh company opened for each test. CreateImportTable comes
// first because it empties both work tables, so rows staged or scripts and ranges set before it
// would be lost. Rows go in through the TblImportAssets dataset, while scripts and ranges are
// written by SQL into tblTransForm. DoTransForm then rewrites the staged text, and DoValidation
// writes the log and asks the user. Results are read back by SQL, from the log file, and from the
// recording message box, host and shell.
class ImportStaging : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        AppProps()->ImportPath = home.file("Import");
        OpenCompany(NewCompany());
    }

    struct Row
    {
        QString column, caption;
        int type;
        long long length;
    };
    // Reads the column rows in the order they were inserted, so the tests can check a row by its
    // position.
    std::vector<Row> TransFormRows()
    {
        std::vector<Row> rows;
        for (const QVariantList& r : data->absCompanyDB.Rows(
                 "SELECT ColumnName, FriendlyName, FieldType, FieldLength FROM tblTransForm ORDER BY rowid"))
            rows.push_back({r[0].toString(), r[1].toString(), r[2].toInt(), r[3].toLongLong()});
        return rows;
    }
    // The comparison respects letter case, so the name must be spelled as the table has it
    // ("Cost_TAX", not "COST_TAX"). The pointer points into the caller's vector and is good just
    // as long as that vector lives unchanged; nullptr means no such column.
    const Row* Find(const std::vector<Row>& rows, const QString& column)
    {
        for (const Row& r : rows)
            if (r.column == column)
                return &r;
        return nullptr;
    }

    // Stages one row: column name -> text.
    void Stage(const std::vector<std::pair<QString, QString>>& values)
    {
        tdb::Table& t = data->TblImportAssets;
        // CreateImportTable leaves the dataset closed, so the first row staged after it has to
        // open it.
        if (!t.Active())
            t.Open();
        t.Append();
        // Values are set in list order, so a name given twice keeps its last value. The tests rely
        // on this: they append to Good() to override one of its defaults.
        for (const auto& [name, value] : values)
            t.FieldByName(name).SetAsString(value);
        t.Post();
    }
    void SetScript(const QString& column, const QString& code)
    {
        // The update goes past the dataset, which is closed first so that it does not stay open
        // over rows changed beneath it. A column name that matches no row changes nothing and
        // raises no error here.
        data->TblTransForm.Close();
        data->absCompanyDB.Execute("UPDATE tblTransForm SET TransformCode = ? WHERE ColumnName = ?",
                                   tdb::Params::Positional({code, column}));
    }
    // For a number column the bounds apply to the value, for a text column to the length of the
    // string. Both ends are included.
    void SetRange(const QString& column, double low, double high)
    {
        data->TblTransForm.Close();
        data->absCompanyDB.Execute("UPDATE tblTransForm SET RangeLow = ?, RangeHigh = ? WHERE ColumnName = ?",
                                   tdb::Params::Positional({low, high, column}));
    }
    // The column name is joined into the SQL because an identifier cannot be a bound parameter, so
    // pass column names written in the test. A NULL comes back as an empty string, and the list
    // follows staging order.
    QStringList Staged(const QString& column)
    {
        QStringList out;
        for (const QVariantList& r : data->absCompanyDB.Rows("SELECT " + column + " FROM tblImportAssets ORDER BY rowid"))
            out << r[0].toString();
        return out;
    }
    QStringList LogLines()
    {
        QString text = QString::fromUtf8(Bytes(TZelqData::ImportErrorLogFileName()));
        QStringList lines = text.split("\r\n");
        // A log ending in a line break splits into one extra empty piece, which is dropped. An
        // empty log therefore gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Lives for the whole test, like the data module's datasets.
    void ReadyBooks()
    {
        // Starts from the default flags and turns on Tax and Fin, the two books whose lives the
        // validation cases make too short.
        data->BookFlags = TBookFlags{};
        data->BookFlags.Tax = true;
        data->BookFlags.Fin = true;
    }
    // A staged row that passes every check.
    std::vector<std::pair<QString, QString>> Good(const QString& id, const QString& descript = "Desk")
    {
        // The values also sit inside the ranges the validation test sets: 50 lies within 1 to 100,
        // and "abc" has 3 characters where 2 to 5 are allowed.
        std::vector<std::pair<QString, QString>> v = {
            {"ASSET_ID", id}, {"DESCRIPT", descript}, {"SERV_DATE", "2024-01-15"}, {"SERIAL_NUM", "abc"},
            {"SALE_PRICE", "50"}};
        // Gives each of the six books a life of 7, well above the 1 year that the life check asks
        // for.
        for (const char* s : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
            v.push_back({QString("LIFE_") + s, "7"});
        return v;
    }

    // Records which files were opened and the wait that was asked for, so the tests can check how
    // the log is shown.
    ScriptedShell shell;
};

TEST_F(ImportStaging, BothTablesAreRecreatedWithTheirLayouts)
{
    data->CreateImportTable(false);
    // Leaves a row and a script behind so that the second CreateImportTable has something to
    // clear; on empty tables the counts below would prove nothing.
    Stage({{"ASSET_ID", "OLD"}});
    data->absCompanyDB.Execute("UPDATE tblTransForm SET TransformCode = 'x'");
    data->CreateImportTable(false);
    EXPECT_FALSE(data->TblImportAssets.Active());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COUNT(*) FROM tblImportAssets").toInt(), 0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COUNT(*) FROM tblTransForm WHERE TransformCode IS NOT NULL").toInt(), 0);
    // The schema checker works on standard strings, so the callback runs its SQL on the company
    // file and converts each cell, keeping NULL apart from an empty string as nullopt.
    const auto findings = schema::CheckTables(
        [&](const std::string& sql) {
            std::vector<schema::Row> rows;
            for (const QVariantList& r : data->absCompanyDB.Rows(QString::fromStdString(sql))) {
                schema::Row row;
                for (const QVariant& v : r)
                    row.push_back(v.isNull() ? std::nullopt : std::optional<std::string>(v.toString().toStdString()));
                rows.push_back(row);
            }
            return rows;
        },
        schema::SchemaFile::Company, {"tblImportAssets", "tblTransForm"});
    for (const auto& f : findings)
        ADD_FAILURE() << f.text();
    const QStringList cols = data->absCompanyDB.ColumnNames("tblImportAssets");
    EXPECT_EQ(cols.first(), "ASSET_ID");
    // The two columns must be neighbours. A missing name cannot slip through: indexOf gives -1, so
    // a lost EXTLIFEOT would need FIRSTYRADD at 0, where ASSET_ID stands.
    EXPECT_EQ(cols.indexOf("EXTLIFEOT") + 1, cols.indexOf("FIRSTYRADD"));
    EXPECT_EQ(cols.last(), "War2Details");
}

TEST_F(ImportStaging, TheColumnRowsOfAFullAndAnAssetControlImport)
{
    data->absTblClient.Edit();
    // The label has to be set before the tables are created, since the caption of USERDEFTEXT is
    // taken from it at that point.
    data->absTblClient.FieldByName("USERDEFTEXT_LABEL").SetAsString("Room");
    data->absTblClient.Post();
    data->CreateImportTable(false);
    std::vector<Row> full = TransFormRows();
    // Stops the test here if the count is off, because the checks below index straight into the
    // vector.
    ASSERT_EQ(full.size(), 127u);
    EXPECT_EQ(full[0].column, "Asset_ID");
    EXPECT_EQ(full[0].length, 10);
    EXPECT_EQ(full[2].column, "Descript");
    // The book columns run from 32 to 85, which is 54 rows or nine for each of six books: Tax
    // starts at 32, AMT at 41, Fin at 50. Adding a column to the books shifts every index after
    // it.
    EXPECT_EQ(full[32].column, "Cost_TAX");
    EXPECT_EQ(full[32].caption, "Tax Book; Cost");
    EXPECT_EQ(full[40].column, "ExtLifeTax");
    EXPECT_EQ(full[41].column, "Cost_AMT");
    EXPECT_EQ(full[41].type, 4);
    EXPECT_EQ(full[50].column, "Cost_Fin");
    // The Fin cost has a different field type from the AMT cost above, so the types cannot be
    // assumed equal across books.
    EXPECT_EQ(full[50].type, 8);
    EXPECT_EQ(full[50].caption, "Financial Book; Cost");
    EXPECT_EQ(full[85].column, "ExtLifeOT");
    EXPECT_EQ(full[85].caption, "Other Book; Declining Balance Switch Year");
    EXPECT_EQ(full[86].column, "FirstYrAdd");
    EXPECT_EQ(full[95].column, "Notes");
    EXPECT_EQ(full[95].length, 2147483647LL);
    EXPECT_EQ(full[96].column, "War1StartDate");
    EXPECT_EQ(full[96].caption, "Start Date Warranty 1");
    EXPECT_EQ(full[111].caption, "Details Warranty 2");
    EXPECT_EQ(full[111].length, 256);
    EXPECT_EQ(full[112].column, "USERDEFTEXT");
    EXPECT_EQ(full[112].caption, "Room");
    EXPECT_EQ(full[112].length, 30);
    EXPECT_EQ(full[113].caption, data->UserLabels("USERDEFTEXT_LABEL2"));
    // Guards the comparison above, which would also pass if both captions were empty.
    EXPECT_FALSE(full[113].caption.isEmpty());
    EXPECT_EQ(full[117].column, "USERDEFDATE");
    EXPECT_EQ(full[126].column, "USERDEFVALUE5");
    EXPECT_EQ(full[126].type, 4);
    const Row* itc = Find(full, "ITC_OPTION");
    ASSERT_TRUE(itc);
    EXPECT_EQ(itc->caption, "Investment Tax Credit (ITC) Option");

    data->CreateImportTable(true);
    std::vector<Row> ac = TransFormRows();
    // The second call replaces the rows instead of adding to them, which would give 168. The 41
    // are ten asset columns (0 to 9), sixteen warranty columns (10 to 25) and fifteen user fields
    // (26 to 40).
    ASSERT_EQ(ac.size(), 41u);
    EXPECT_EQ(ac[1].column, "Serial_Num");
    EXPECT_EQ(ac[2].column, "TagNumber");
    EXPECT_EQ(ac[9].column, "LastUpdated");
    EXPECT_EQ(ac[10].column, "War1StartDate");
    EXPECT_EQ(ac[26].column, "USERDEFTEXT");
    EXPECT_FALSE(Find(ac, "Descript"));
    EXPECT_FALSE(Find(ac, "Notes"));
    EXPECT_FALSE(Find(ac, "Cost_TAX"));
}

TEST_F(ImportStaging, TransformScriptsChangeTheirTextColumn)
{
    data->CreateImportTable(false);
    Stage({{"ASSET_ID", " a1 "}, {"DESCRIPT", "desk"}, {"SERIAL_NUM", "sn-1"}, {"TagNumber", "t1"},
           {"SERV_DATE", "2024-01-02"}});
    Stage({{"ASSET_ID", "B2"}, {"DESCRIPT", "DESK"}, {"SERIAL_NUM", "sn-2"}, {"TagNumber", "t2"}});
    // Adds blanks at both ends only. The result equals the old value once trimmed, so " a1 " stays
    // as it was staged, with its own single blanks.
    SetScript("Asset_ID", "procedure Transform_ASSET_ID(var S: string); begin S := '  ' + S + '  ' end;");
    // The procedure name is in lower case on purpose: it is matched to its column without regard
    // to case.
    SetScript("Descript", "procedure transform_descript(var S: string); begin S := UpperCase(S) end;");
    // The missing operand is deliberate. The column keeps its values, the other scripts still run,
    // DoTransForm still returns true and no message is shown.
    SetScript("Serial_Num", "procedure Transform_Serial_Num(var S: string); begin S := S + ; end;");
    // For "t1" the replacement gives "TAG-1" and the second character, 1, times 10 gives "10",
    // together "TAG-110". Copy counts from 1 and still reads the old S, because the assignment
    // happens last.
    SetScript("TagNumber", "procedure Transform_TagNumber(var S: string);\nbegin\n"
                           "  S := StringReplace(S, 't', 'TAG-', [rfIgnoreCase]) + IntToStr(StrToInt(Copy(S, 2, 1)) * 10)\n"
                           "end;");
    SetScript("SERV_DATE", "procedure Transform_SERV_DATE(var S: string); begin S := '' end;");
    // Drops what the setup reported, so the exact lists checked below hold the transform's own
    // calls.
    host.Statuses.clear();
    host.ProgressValues.clear();
    EXPECT_TRUE(data->DoTransForm());
    EXPECT_EQ(Staged("DESCRIPT"), QStringList({"DESK", "DESK"}));
    EXPECT_EQ(Staged("ASSET_ID"), QStringList({" a1 ", "B2"})) << "blanks at the ends are no change";
    EXPECT_EQ(Staged("SERIAL_NUM"), QStringList({"sn-1", "sn-2"})) << "a script that does not compile";
    EXPECT_EQ(Staged("TagNumber"), QStringList({"TAG-110", "TAG-220"}));
    EXPECT_EQ(Staged("SERV_DATE").first(), "2024-01-02") << "only text columns are transformed";
    EXPECT_TRUE(messages.Shown().empty());
    // Progress is a percentage by row: 1 of 2 is 50, 2 of 2 is 100, and -1 closes it.
    EXPECT_EQ(host.ProgressValues, std::vector<int>({50, 100, -1}));
    EXPECT_EQ(host.Statuses, QStringList({"Transforming data...", ""}));
    EXPECT_EQ(data->RecNumber, 2);

    // Asset control only: the description has no column row, so its script never runs.
    data->CreateImportTable(true);
    Stage({{"ASSET_ID", "C3"}, {"DESCRIPT", "chair"}});
    // Updates no row, since the asset control list has no Descript. The staging table itself still
    // has the DESCRIPT column, which is why the text could be staged.
    SetScript("Descript", "procedure Transform_Descript(var S: string); begin S := 'X' end;");
    // A column row whose name the staging table lacks must be passed over without failing the run.
    // The doubled quotes are SQL's way of writing one quote inside a string.
    data->absCompanyDB.Execute("INSERT INTO tblTransForm (ColumnName, FieldType, TransformCode) VALUES "
                               "('Missing', 1, 'procedure Transform_Missing(var S: string); begin S := ''X'' end;')");
    EXPECT_TRUE(data->DoTransForm());
    EXPECT_EQ(Staged("DESCRIPT"), QStringList({"chair"}));
}

// Many rows, some changed by the scripts and some not, read in blocks: every row takes its
// own results, and the columns the scripts do not touch keep what was staged.
TEST_F(ImportStaging, TransformScriptsChangeEveryRowOfALongRun)
{
    data->CreateImportTable(false);
    const int count = 300;
    QStringList descript, serial, expected, ids;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        // Every third description is already in upper case, and below every second serial is left
        // alone. Over six rows this gives all four mixes: row 0 unchanged, row 1 both changed, row
        // 2 the description alone, row 3 the serial alone.
        const QString d = i % 3 == 0 ? QStringLiteral("SAME %1").arg(i) : QStringLiteral("desk %1").arg(i);
        Stage({{"ASSET_ID", id}, {"DESCRIPT", d}, {"SERIAL_NUM", QStringLiteral("sn-%1").arg(i)},
               {"COST_TAX", QString::number(100 + i)}});
        ids << id;
        descript << d.toUpper();
        serial << (i % 2 ? QStringLiteral("SN-%1").arg(i) : QStringLiteral("sn-%1").arg(i));
    }
    SetScript("Descript", "procedure Transform_Descript(var S: string); begin S := UpperCase(S) end;");
    // Copy from position 4 skips "sn-", so "sn-7" gives 7, which is odd, and becomes "SN-7", while
    // "sn-10" stays.
    SetScript("Serial_Num", "procedure Transform_Serial_Num(var S: string);\nbegin\n"
                            "  if StrToInt(Copy(S, 4, 10)) mod 2 = 1 then S := UpperCase(S)\nend;");
    ASSERT_TRUE(data->DoTransForm());
    EXPECT_EQ(Staged("DESCRIPT"), descript);
    EXPECT_EQ(Staged("SERIAL_NUM"), serial);
    EXPECT_EQ(Staged("ASSET_ID"), ids);
    const QStringList costs = Staged("COST_TAX");
    ASSERT_EQ(costs.size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(costs[i].toDouble(), 100.0 + i) << i;
    // The staging table shows every row whole afterwards, as the file holds it.
    tdb::Table& t = data->TblImportAssets;
    // Walks the dataset as well as the SQL result. value(i) gives an empty string past the end, so
    // extra rows fail a check instead of reading out of bounds, and the final count catches
    // missing ones.
    int i = 0;
    for (t.First(); !t.Eof(); t.Next(), ++i) {
        EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), descript.value(i));
        EXPECT_EQ(t.FieldByName("SERIAL_NUM").AsString(), serial.value(i));
        EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 100.0 + i);
    }
    EXPECT_EQ(i, count);
}

TEST_F(ImportStaging, ValidationReportsEveryFailedCheck)
{
    // The apostrophe checks that the lookup of existing IDs copes with a quote in the value; the
    // staged "o'neil" also shows that it ignores case.
    AddAsset("O'NEIL", "Existing");
    ReadyBooks();
    data->CreateImportTable(false);
    SetRange("SALE_PRICE", 1, 100);
    SetRange("Serial_Num", 2, 5);
    const QString pre = "Error : Record Number %1, Asset ID %2, Description %3";
    struct Case
    {
        std::vector<std::pair<QString, QString>> extra;
        QString id;
        QStringList expected;   // %1 row, %2 id, %3 description filled in
    };
    // Order matters here. Row numbers in the log follow it, and the duplicate checks depend on
    // earlier rows: "d1" passes and "D1" after it fails, and of the two blank IDs just the second
    // is reported. A new case belongs at the end, with the processed count of 17 raised to match.
    const std::vector<Case> cases = {
        {{{"TAX_CLASS", "07m"}, {"METHOD_TAX", "0"}, {"METHOD_AMT", "200db"}, {"SERIAL_NUM", "ab"}}, "OK1", {}},
        {{{"TAX_CLASS", "99X"}}, "T1", {"; Field Name: TAX_CLASS; Invalid Tax class \"99X\""}},
        {{{"METHOD_FIN", "XYZ"}}, "M1", {"; Field Name: METHOD_FIN; Invalid Method \"XYZ\""}},
        {{{"SALE_PRICE", "150"}}, "R1", {"; Value outside of allowable range 150"}},
        {{{"SALE_PRICE", "100"}}, "R2", {}},
        {{{"SERIAL_NUM", "abcdef"}}, "S1", {"; string outside of allowable range 2 - 5"}},
        {{}, "ABCDEFGHIJK", {":  Field ASSET_ID string exceeds length of 10 characters"}},
        {{}, "ABCDEFGHIJ", {}},
        {{}, "o'neil", {"; Asset ID already exist in destination database."}},
        {{}, "d1", {}},
        {{}, "D1", {"; Your data contains a duplicate Asset ID"}},
        {{}, "", {}},
        {{}, "", {"Error : Record Number %1, Asset ID is empty or not set, Your data contains a blank Asset ID"}},
        // A book other than Tax without a method or life takes the new-asset defaults on import.
        {{{"LIFE_TAX", "0.5"}, {"LIFE_AMT", "0"}, {"LIFE_FIN", "0"}},
         "L1",
         {"; Useful Life in TAX Book needs to be 1 year or greater. Please correct."}},
        {{{"LIFE_FIN", "0.5"}}, "L3", {"; Useful Life in FIN Book needs to be 1 year or greater. Please correct."}},
        {{{"LIFE_TAX", "0"}, {"EXPENSED", "1"}}, "L2", {}},
        {{{"DESCRIPT", " "}, {"SERV_DATE", ""}},
         "Q1",
         {"Error : Record Number %1, Asset ID Q1, Description  ; Field Name: DESCRIPT; Description is empty. A "
          "Description is required, the record will not be imported.",
          "Error : Record Number %1, Asset ID Q1, Description  ; Field Name: SERV_DATE; Service Date is empty. A "
          "Service Date is required, the record will not be imported."}},
    };
    QStringList expected;
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        auto values = Good(c.id, "Item " + QString::number(n));
        values.insert(values.end(), c.extra.begin(), c.extra.end());
        Stage(values);
        // An entry starting with "Error" is a full line that needs just the row number; the others
        // get the common prefix. Case 2 becomes "Error : Record Number 2, Asset ID T1, Description
        // Item 2; Field Name: TAX_CLASS; ...".
        for (const QString& e : c.expected)
            expected << (e.startsWith("Error") ? e.arg(n) : pre.arg(n).arg(c.id, "Item " + QString::number(n)) + e);
    }
    messages.Answer(IDNO);
    host.Statuses.clear();
    host.ProgressValues.clear();
    EXPECT_FALSE(data->DoValidation(true));
    const QStringList log = LogLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith("Tesvarin import error log generated at ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(" 17 Record(s) Processed")) << log[0].toStdString();
    EXPECT_EQ(log[1], "Please close this window to continue with the import process.");
    EXPECT_EQ(log[2], QString(67, '-'));
    // The first three lines are the header checked above. The rest must match in full, so a case
    // with no expected text also proves that its row logs nothing.
    EXPECT_EQ(log.mid(3), expected);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "Data Validation");
    EXPECT_EQ(messages.Shown()[0].text, "Errors detected during data validation.\rDo you want to import anyway?");
    // The low four bits of the message box flags hold the button set; the mask leaves out the icon
    // and default button bits.
    EXPECT_EQ(messages.Shown()[0].flags & 0x0F, MB_YESNO);
    EXPECT_EQ(host.ProgressValues.back(), -1);
    EXPECT_EQ(host.ProgressValues[host.ProgressValues.size() - 2], 100);
    EXPECT_EQ(host.Statuses, QStringList({"Validating data...", ""}));

    // Without the existing-ID check the company's ID passes and the question mentions the backup.
    messages.Clear();
    messages.Answer(IDYES);
    // The same staged rows are checked again and still have errors, yet the result is true: with
    // rows present, the return value is the user's answer, not whether the data passed.
    EXPECT_TRUE(data->DoValidation(false));
    EXPECT_FALSE(LogLines().join("\n").contains("already exist"));
    // Control data carries no lives, so their check is left out.
    EXPECT_FALSE(LogLines().join("\n").contains("Useful Life"));
    EXPECT_EQ(messages.Shown()[0].text,
              "Errors detected during data validation.\rDo you want to import anyway?\rThe program will automatically "
              "make a backup of your data in the same folder before importing.");
}

TEST_F(ImportStaging, ACleanRunWritesTheShortLogOpensItAndTheAnswerDecides)
{
    data->CreateImportTable(true);
    // Has to come before any rows are staged, as a later run would leave a log file behind. With
    // no rows the result is false, with no log, no question and nothing opened.
    EXPECT_FALSE(data->DoValidation(true)) << "nothing staged";
    EXPECT_FALSE(QFile::exists(TZelqData::ImportErrorLogFileName()));
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_TRUE(shell.Opened.isEmpty());

    Stage(Good("N1"));
    Stage(Good("N2"));
    // The data is the same both times, so the log must be identical and the answer alone changes
    // the result.
    for (const int answer : {IDYES, IDNO}) {
        messages.Clear();
        shell.Opened.clear();
        shell.Waited = 0;
        messages.Answer(answer);
        EXPECT_EQ(data->DoValidation(true), answer == IDYES);
        EXPECT_EQ(LogLines(), QStringList({"No errors were detected during data validation. ",
                                           "Please close this window to continue with the import process.",
                                           "2 Record(s) Processed"}));
        ASSERT_EQ(shell.Opened.size(), 1);
        EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(TZelqData::ImportErrorLogFileName()));
        EXPECT_EQ(shell.Waited, 2000);
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text,
                  "Ready to import your data into the Tesvarin database. \rDo you want to proceed?");
    }
}

TEST_F(ImportStaging, AcceptedRowsAreCopiedIntoTheAssetTable)
{
    AddAsset("E1", "Existing");
    data->CreateImportTable(false);
    SetScript("Descript", "procedure Transform_Descript(var S: string); begin S := UpperCase(S) end;");
    auto one = Good("N1", "new desk");
    one.push_back({"COST_TAX", "1500"});
    // Comes after the SERV_DATE from Good(), so it replaces 2024-01-15.
    one.push_back({"SERV_DATE", "2024-05-01"});
    Stage(one);
    Stage(Good("N2", "new chair"));
    // The transform runs before the validation, so the checks and the copy both see the changed
    // text.
    ASSERT_TRUE(data->DoTransForm());
    messages.Answer(IDYES);
    ASSERT_TRUE(data->DoValidation(true));

    tdb::Table& staging = data->TblImportAssets;
    // The copy should begin at the first row, wherever the earlier steps left the cursor.
    staging.First();
    int copied = 0;
    // Paired with EnableCons after the copy. The inner block ends the Importing object's life
    // before that call.
    data->DisableConsSkipID(true);
    {
        Importing importing(*data);
        copied = CopyDatasetRecords(&staging, &data->absTblAssets, 0, QString(), QString(), false, {}, false);
    }
    data->EnableCons(false);
    EXPECT_EQ(copied, 2);
    // Sorted by ID the existing E1 comes first, so the imported N1 and N2 are rows 1 and 2.
    const auto rows = data->absCompanyDB.Rows("SELECT ASSET_ID, DESCRIPT, COST_TAX, SERV_DATE FROM tblAssets ORDER BY ASSET_ID");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0].toString(), "N1");
    EXPECT_EQ(rows[1][1].toString().trimmed(), "NEW DESK");
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 1500.0);
    EXPECT_EQ(rows[1][3].toString(), "2024-05-01");
    EXPECT_EQ(rows[2][1].toString().trimmed(), "NEW CHAIR");
}

} // namespace

// A method is taken in any letter case, as the method table's codes compared ignoring case
// (letters outside ASCII folded as Unicode folds them), around spaces trimmed; anything else
// is refused.
TEST(ImportMethods, AMethodCodeIsTakenInAnyCaseAndNothingElse)
{
    // Empty text, blanks and "0" pass as no method, but "00" does not, so the zero is matched as
    // text, not as a number. A code must match whole: "200D" and "SLX" are refused. The long s
    // folds to a plain s, which makes "SL", while two of them give "ss", which is no code; S with
    // a caron does not fold to S.
    const std::vector<std::pair<QString, bool>> cases = {
        {"SL", true},       {"sl", true},       {"Sl", true},     {" SL ", true},   {"200DB", true},
        {"200db", true},    {"30lzs", true},    {"AMORT", true},  {"amort", true},  {"NONE", true},
        {"20s15", true},    {"", true},         {"0", true},      {"   ", true},
        {QString::fromUtf8("\u017FL"), true},     // long s folds to s
        {QString::fromUtf8("\u017F\u017F"), false},
        {"S L", false},     {"SLX", false},     {"XYZ", false},   {"200D", false},  {"DB12", false},
        {"00", false},      {"SL\t1", false},   {QString::fromUtf8("ŠL"), false},
    };
    for (const auto& [code, valid] : cases)
        EXPECT_EQ(IsImportableMethod(code), valid) << code.toStdString();
}
