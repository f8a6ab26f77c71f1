// Tools, Import Asset Records and Import Asset Control Data on a copy of the sample company:
// a file staged by the wizard, validated into the error log, posted row by row with the rows
// that cannot be posted skipped and named, a run that fails as a whole rolled back, the
// control-data merge behind its verified backup, the specifications of the import folder and
// the transform scripts kept from one import to the next.
#include "SidePagesTesting.h"
#include "support/TestHome.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/io/uImportData.h"
#include "platform/data/Table.h"
#include "platform/exchange/Dbf.h"
#include "platform/exchange/ParadoxWriter.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxWriter.h"
#include "platform/widgets/ImportWizard.h"
#include "store/uSchema.h"
#include "support/ScriptedShell.h"

#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QTabWidget>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cstring>

#include <QRandomGenerator>
#include <unistd.h>

namespace {

// Runs the main window's two import commands from end to end and compares the error log, the
// summary, the message boxes and the tables with what the source file should give. A test writes a
// source, installs a scripted wizard through WizardReads or its own lambda, queues the answers to
// the boxes in the order they will appear, and then triggers the command. The static hooks and
// LastSummary of TImportData are shared by the runs: TearDown clears the hooks, and a new import
// replaces the summary. The specification test needs no window and calls CheckImportSpecifications
// on a folder.
class ImportDataTest : public SidePagesTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because Prepare changes the company copy that the base sets up.
        SidePagesTest::SetUp();
        // Only the Tax book is kept, so the error log's lines are those of that book.
        Prepare({"UPDATE tblClient SET OPT_BK_TAX = 1, OPT_BK_AMT = 0, OPT_BK_FIN = 0, OPT_BK_ACE = 0, OPT_BK_ST = 0, "
                 "OPT_BK_OT = 0"});
        // A box for which a test queued no answer is taken as confirmed, so tests queue answers up
        // to the last one that matters to them.
        messages.DefaultBoxAnswer = IDOK;
    }
    void TearDown() override
    {
        // The hooks are static and their lambdas capture the fixture or locals of a test, so they
        // are emptied before the base tears down what they refer to.
        TImportData::RunWizard = nullptr;
        TImportData::BeforeRowPost = nullptr;
        SidePagesTest::TearDown();
    }
    // The wizard as the user would finish it: the file read as text, columns mapped by their titles.
    void WizardReads(const QString& file, TImportFormat format = TImportFormat::Text)
    {
        // The lambda runs later, when the command is triggered, so file and format are captured by
        // value. It stays installed until it is replaced: a second import without a new call reads
        // the same file again.
        TImportData::RunWizard = [this, file, format](TImportWizard& w) {
            w.SetFormat(format);
            w.SetSourceFile(file);
            QString error;
            // EXPECT and not ASSERT, since an ASSERT needs a function that returns void and this
            // lambda returns the wizard's result.
            EXPECT_TRUE(w.LoadPreview(&error)) << error.toStdString();
            ++wizardRuns;
            w.accept();
            // The result is read back from the wizard instead of being taken as accepted, so an
            // accept that the wizard does not carry out is reported to the import as it is.
            return w.result();
        };
    }
    QStringList ErrorLogLines()
    {
        QFile f(TZelqData::ImportErrorLogFileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    // Gives the first column of the result as texts. In SQL a NULL operand makes a whole ||
    // expression NULL, and that would arrive here as an empty text; queries that join nullable
    // columns therefore wrap them in coalesce. It reads through the program's own connection, so a
    // company must be open.
    QStringList Column(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& r : ZelqData()->absCompanyDB.Rows(sql))
            out << r.value(0).toString();
        return out;
    }
    // Picks the first ID in sort order, so the same asset is used in each run. The result is empty
    // if the company has no ID of ten characters or fewer.
    QString ShortExistingID()
    {
        return Sql("select ASSET_ID from tblAssets where length(ASSET_ID) <= 10 order by ASSET_ID limit 1").toString();
    }
    int wizardRuns = 0;
    ScriptedShell shell;
};

// Seven titles, so a data row needs six commas even when the note is empty. The semicolons inside
// the titles are part of the text and need no quoting in a comma-separated file.
const QString kHeader = "Asset ID,Description,Service Date,Tax Book; Cost,Tax Book; Depreciation Method,"
                        "Tax Book; Useful Life,Notes\r\n";

// The five rows are a sound one, one with an unknown method, one whose ID the company has already,
// one that repeats the first row's ID and one without an ID. The first and the last are posted, so
// two are imported and three are skipped.
TEST_F(ImportDataTest, NewRowsArePostedAndTheOthersSkippedWithTheirReasons)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString existing = ShortExistingID();
    ASSERT_FALSE(existing.isEmpty());
    const int before = Sql("select count(*) from tblAssets").toInt();
    const QString file = WriteFile("assets.csv", kHeader + "IMP-1,Good one,1/15/2024,1000,200DB,5,First note\r\n"
                                                           "IMP-2,Bad method,2/1/2024,500,XYZ,5,\r\n" +
                                                     existing + ",Exists,3/1/2024,10,SL,5,\r\n"
                                                                "IMP-1,Dup,4/1/2024,20,SL,5,\r\n"
                                                                ",No id,5/1/2024,30,SL,5,\r\n");
    WizardReads(file);
    // The page and the focused row are noted before the import, because the window must come back
    // to both of them.
    const int page = w.pcMain()->currentIndex();
    const int focused = w.findChild<TAssetGrid*>()->cxGrid()->FocusedPosition();
    messages.Answer(IDYES);   // import in spite of the errors
    messages.Answer(IDOK);    // the summary
    messages.Answer(IDNO);    // no Verify Data now
    w.Command("ImportData1")->trigger();
    Settle();
    ASSERT_EQ(wizardRuns, 1);

    const QStringList log = ErrorLogLines();
    // Fatal on purpose: the lines below index into the list.
    ASSERT_GE(log.size(), 3);
    // The time stands in the middle of this line, so it is compared at its two ends only.
    EXPECT_TRUE(log[0].startsWith("Tesvarin import error log generated at "));
    EXPECT_TRUE(log[0].endsWith(" 5 Record(s) Processed"));
    // Record numbers count the data rows from 1, without the header. The row without an ID does
    // not appear here, since a missing ID is no error: the import numbers it.
    EXPECT_EQ(log.mid(1), (QStringList{
                              "Please close this window to continue with the import process.",
                              QString(67, '-'),
                              "Error : Record Number 2, Asset ID IMP-2, Description Bad method; Field Name: METHOD_TAX; "
                              "Invalid Method \"XYZ\"",
                              "Error : Record Number 3, Asset ID " + existing +
                                  ", Description Exists; Asset ID already exist in destination database.",
                              "Error : Record Number 4, Asset ID IMP-1, Description Dup; Your data contains a duplicate "
                              "Asset ID",
                          }));

    // A reference to the static summary, taken after the run. A later import would change what it
    // shows.
    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_EQ(s.Staged, 5);
    // The row whose method the method table does not hold is not imported, and named.
    EXPECT_EQ(s.Imported, 2);
    ASSERT_EQ(s.Skipped.size(), 3);
    EXPECT_EQ(s.Skipped[0], "Record Number 2, Asset ID IMP-2: Field METHOD_TAX: Invalid Method \"XYZ\"; the method "
                            "table holds no such method");
    // The summary has its own wording for the refusal; the log says of the same row that the ID
    // exists in the destination database.
    EXPECT_EQ(s.Skipped[1], "Record Number 3, Asset ID " + existing + ": the asset ID exists in the company already");
    EXPECT_TRUE(s.Skipped[2].startsWith("Record Number 4, Asset ID IMP-1: ")) << s.Skipped[2].toStdString();
    EXPECT_TRUE(messages.Texts().join('\n').contains("2 of 5 rows were imported.")) << messages.Texts().join('\n').toStdString();
    EXPECT_TRUE(messages.Texts().join('\n').contains("Record Number 2, Asset ID IMP-2: Field METHOD_TAX: Invalid Method"));
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = 'IMP-2'").toInt(), 0);

    EXPECT_EQ(Sql("select count(*) from tblAssets").toInt(), before + 2);
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = 'IMP-1'").toString(), "Good one");
    EXPECT_EQ(Sql("select COST_TAX from tblAssets where ASSET_ID = 'IMP-1'").toDouble(), 1000.0);
    // The file's month/day/year date, 1/15/2024, is stored in ISO form.
    EXPECT_EQ(Sql("select SERV_DATE from tblAssets where ASSET_ID = 'IMP-1'").toString(), "2024-01-15");
    // The file has neither of these two columns; both are filled with "N" by the import.
    EXPECT_EQ(Sql("select ITC_OPTION || LIST_PROP from tblAssets where ASSET_ID = 'IMP-1'").toString(), "NN");
    // The skipped row must not have written its description over the existing asset.
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {existing}).toString() == "Exists", false);
    // The row without an ID took the next automatic number.
    const QString numbered = Sql("select ASSET_ID from tblAssets where DESCRIPT = 'No id'").toString();
    EXPECT_FALSE(numbered.trimmed().isEmpty());
    // The Notes column of the file becomes a row of the notes table under a fixed title.
    EXPECT_EQ(Sql("select TITLE || ':' || NOTES from tblNotes where ASSET_ID = 'IMP-1'").toString(),
              "Imported Page:First note");
    EXPECT_EQ(w.pcMain()->currentIndex(), page);
    // The listing keeps a current row, so the navigation buttons still step through it.
    EXPECT_EQ(w.findChild<TAssetGrid*>()->cxGrid()->FocusedPosition(), focused);
    Settle();
    EXPECT_TRUE(w.findChild<QWidget*>("btnNext")->isEnabled());
    EXPECT_TRUE(w.findChild<QWidget*>("btnLast")->isEnabled());
    Shot(w, "import_records_after");
}

// The notes columns of the imported assets are what the main window composes for an asset
// from all its notes (one written earlier under the ID in other letters included), and no
// other asset's notes columns change.
TEST_F(ImportDataTest, ImportedAssetsGetTheNotesColumnsTheMainWindowComposes)
{
    // The note is there before its asset and has the ID in small letters, while the file brings
    // IMP-N1, so it is found only if letter case is ignored. The doubled quotes are SQL escaping
    // for a quoted word, and the line break is part of the note.
    Prepare({"INSERT INTO tblNotes (ASSET_ID, TITLE, NOTES) VALUES ('imp-n1', 'Earlier', 'Written ''before''\r\nthe import')"});
    TZelqData data;
    TNewMain w;
    Open(w);
    // Called before and after the import. SQLite's LIKE ignores the case of ASCII letters, so the
    // pattern leaves out the imported assets however their IDs are written.
    const auto others = [&] {
        return ZelqData()->absCompanyDB.Rows(
            "select ASSET_ID, Notes, NOTES_SHORT from tblAssets where ASSET_ID not like 'IMP-N%' order by ASSET_ID");
    };
    const auto before = others();
    const QString file = WriteFile("notes.csv", kHeader + "IMP-N1,First,1/15/2024,1000,SL,5,New 'quoted' note\r\n"
                                                            "IMP-N2,Second,1/15/2024,1000,SL,5,Only note\r\n"
                                                            "IMP-N3,Third,1/15/2024,1000,SL,5,\r\n");
    WizardReads(file);
    messages.Answer(IDYES);   // proceed
    messages.Answer(IDOK);    // the summary
    messages.Answer(IDNO);    // no Verify Data now
    w.Command("ImportData1")->trigger();
    Settle();
    ASSERT_EQ(TImportData::LastSummary.Imported, 3) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(others(), before);

    const QStringList ids = {"IMP-N1", "IMP-N2", "IMP-N3"};
    std::vector<QVariantList> imported;
    // The at(0) throws if an asset is not there, so a missing row ends the test instead of being
    // compared as empty.
    for (const QString& id : ids)
        imported.push_back(ZelqData()->absCompanyDB.Rows("select Notes, NOTES_SHORT from tblAssets where ASSET_ID = ?",
                                                         tdb::Params::Positional({id}))
                               .at(0));
    // The earlier note comes first, the imported one after it, each under a line with its page
    // title.
    EXPECT_TRUE(imported[0][0].toString().startsWith("Page: Earlier\r\n * \r\nWritten 'before'\r\nthe import"))
        << imported[0][0].toString().toStdString();
    EXPECT_TRUE(imported[0][0].toString().contains("Page: Imported Page\r\n * \r\nNew 'quoted' note"));
    // An asset without notes may hold NULL or an empty text. For that reason the comparison at the
    // end covers the first two assets and leaves out the third.
    EXPECT_TRUE(imported[2][0].isNull() || imported[2][0].toString().isEmpty());
    // The main window's own composition, asset by asset, gives the same columns to the
    // assets with notes.
    ZelqData()->absCompanyDB.Execute("UPDATE tblAssets SET Notes = NULL, NOTES_SHORT = NULL WHERE ASSET_ID IN ('IMP-N1', 'IMP-N2')");
    // The columns of the first two assets were emptied just before, so equal values afterwards can
    // come only from this call and not from what the import had left there.
    for (const QString& id : ids)
        w.CopyAllNotesToAssets(id);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(ZelqData()->absCompanyDB.Rows("select Notes, NOTES_SHORT from tblAssets where ASSET_ID = ?",
                                                tdb::Params::Positional({ids[int(i)]}))
                      .at(0),
                  imported[i])
            << ids[int(i)].toStdString();
}

// The same three rows in each format: a sound one, one with an unknown method and one that
// repeats the first one's asset ID; columns named as the staging table names them.
void WriteRecords(TImportFormat format, const QString& path, const QString& prefix)
{
    // The order of the columns is the order of the values in the rows below, and the Paradox
    // branch relies on the same positions when it reads r[0] to r[5].
    const QList<exchange::ColumnSpec> columns = {{"ASSET_ID", exchange::ValueType::Text, 20},
                                                 {"DESCRIPT", exchange::ValueType::Text, 40},
                                                 {"SERV_DATE", exchange::ValueType::Date},
                                                 {"COST_TAX", exchange::ValueType::Number, 14, 2},
                                                 {"METHOD_TAX", exchange::ValueType::Text, 7},
                                                 {"LIFE_TAX", exchange::ValueType::Number, 6, 1}};
    // The third row has the first one's ID but another description, so a test can tell which of
    // the two was kept.
    const QList<QVariantList> rows = {{prefix + "-1", "Good", QDate(2024, 1, 15), 1000.25, "200DB", 5.0},
                                      {prefix + "-2", "Bad", QDate(2024, 2, 1), 500.0, "XYZ", 5.0},
                                      {prefix + "-1", "Again", QDate(2024, 3, 1), 20.0, "SL", 5.0}};
    // Stays null for a format without a writer here. Paradox then goes on to the pxlib code below,
    // and another format stops at the check in front of it.
    std::unique_ptr<exchange::TableWriter> w;
    if (format == TImportFormat::Text)
        w = std::make_unique<exchange::CsvWriter>();
    else if (format == TImportFormat::Xlsx)
        w = std::make_unique<exchange::XlsxWriter>();
    else if (format == TImportFormat::DBase)
        w = std::make_unique<exchange::DbfWriter>();
    if (w) {
        ASSERT_TRUE(w->Open(path) && w->WriteHeader(columns));
        for (const QVariantList& r : rows)
            w->WriteRow(r);
        ASSERT_TRUE(w->Finish()) << w->ErrorString().toStdString();
        return;
    }
    ASSERT_EQ(format, TImportFormat::Paradox);
    pxdoc_t* d = PX_new();
    // The byte lengths add up to the record: 20 + 40 + 4 + 8 + 7 + 8 = 87. The offsets used when
    // the rows are written are the running sums 0, 20, 60, 64, 72 and 79, so a change of a length
    // or of the order here must be made there too.
    const struct { const char* name; char type; int len; } defs[] = {
        {"ASSET_ID", pxfAlpha, 20}, {"DESCRIPT", pxfAlpha, 40}, {"SERV_DATE", pxfDate, 4},
        {"COST_TAX", pxfNumber, 8}, {"METHOD_TAX", pxfAlpha, 7}, {"LIFE_TAX", pxfNumber, 8}};
    const int n = int(std::size(defs));
    // Taken from the document's own allocator, as are the names, because the array is handed over
    // to pxlib by PX_create_file and is not freed here.
    auto* fields = static_cast<pxfield_t*>(d->malloc(d, n * sizeof(pxfield_t), "fields"));
    for (int i = 0; i < n; ++i) {
        // One byte more than the name's length, for the terminating zero that strcpy writes.
        fields[i].px_fname = static_cast<char*>(d->malloc(d, std::strlen(defs[i].name) + 1, "name"));
        std::strcpy(fields[i].px_fname, defs[i].name);
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].len;
        fields[i].px_fdc = 0;
    }
    ASSERT_EQ(PX_create_file(d, fields, n, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), 0);
    QByteArray rec(PX_get_recordsize(d), '\0');
    for (const QVariantList& r : rows) {
        // The buffer is used again for each row; without clearing, a value could be followed by
        // bytes of the row before.
        rec.fill('\0');
        char* p = rec.data();
        QByteArray id = r[0].toString().toLatin1(), text = r[1].toString().toLatin1(), method = r[4].toString().toLatin1();
        const QDate day = r[2].toDate();
        PX_put_data_alpha(d, p, 20, id.data());
        PX_put_data_alpha(d, p + 20, 40, text.data());
        // A Paradox date counts days with 1 January of the year 1 as day 1. The serial number of
        // that day is 1721426, hence the 1721425 taken off. For 2024-01-15 that is 2460325 -
        // 1721425 = 738900.
        PX_put_data_long(d, p + 60, 4, int(PX_GregorianToSdn(day.year(), day.month(), day.day()) - 1721425));
        PX_put_data_double(d, p + 64, 8, r[3].toDouble());
        PX_put_data_alpha(d, p + 72, 7, method.data());
        PX_put_data_double(d, p + 79, 8, r[5].toDouble());
        ASSERT_GE(PX_put_record(d, p), 0);
    }
    PX_close(d);
    PX_delete(d);
}

// Five sources with the same three rows go one after another into the same company, and the log,
// the count and the stored values must come out alike but for the prefix of the IDs.
TEST_F(ImportDataTest, EachFormatsGoodBadAndRepeatedRowsGiveTheSameLogAndCount)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    struct Case
    {
        TImportFormat format;
        // Different for each format, since the company keeps the assets of the earlier passes; a
        // repeated prefix would make the sound row an existing asset and have it skipped.
        QString prefix;
        QString file;
    };
    const Case cases[] = {{TImportFormat::Text, "C", "records.csv"},
                          {TImportFormat::Xlsx, "S", "records.xlsx"},
                          {TImportFormat::Xls, "X", QDir(TestDataFolder()).filePath("import/records.xls")},
                          {TImportFormat::DBase, "D", "records.dbf"},
                          {TImportFormat::Paradox, "P", "RECORDS.DB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The path into the test data is used as it stands, and a bare name is placed in the test
        // home.
        const QString file = QFileInfo(c.file).isAbsolute() ? c.file : home.file(c.file);
        if (c.format != TImportFormat::Xls)
            WriteRecords(c.format, file, c.prefix);
        WizardReads(file, c.format);
        // Three answers for each pass: go on in spite of the errors, close the summary, no Verify
        // Data. An answer too few or too many would shift those of the next pass.
        messages.Answer(IDYES);
        messages.Answer(IDOK);
        messages.Answer(IDNO);
        w.Command("ImportData1")->trigger();
        const QString p = c.prefix;
        // The comparison starts at the rule of dashes, because the first line holds the time of
        // the run.
        EXPECT_EQ(ErrorLogLines().mid(2),
                  (QStringList{QString(67, '-'),
                               "Error : Record Number 2, Asset ID " + p +
                                   "-2, Description Bad; Field Name: METHOD_TAX; Invalid Method \"XYZ\"",
                               "Error : Record Number 3, Asset ID " + p +
                                   "-1, Description Again; Your data contains a duplicate Asset ID"}));
        const TImportSummary& s = TImportData::LastSummary;
        // The row with a method the method table does not hold is named, not imported.
        EXPECT_EQ(s.Imported, 1);
        ASSERT_EQ(s.Skipped.size(), 2);
        EXPECT_TRUE(s.Skipped[0].startsWith("Record Number 2, Asset ID " + p + "-2: Field METHOD_TAX: Invalid Method"))
            << s.Skipped[0].toStdString();
        EXPECT_TRUE(s.Skipped[1].startsWith("Record Number 3, Asset ID " + p + "-1: ")) << s.Skipped[1].toStdString();
        // The cents, the date and the method are read back in one text. The cost and the life are
        // stored as real numbers, so SQLite writes the life as 5.0.
        EXPECT_EQ(Sql("select DESCRIPT || '|' || SERV_DATE || '|' || COST_TAX || '|' || METHOD_TAX || '|' || LIFE_TAX "
                      "from tblAssets where ASSET_ID = ?",
                      {p + "-1"})
                      .toString(),
                  "Good|2024-01-15|1000.25|200DB|5.0");
    }
}

TEST_F(ImportDataTest, TheFortiethRowThatCannotBePostedIsNamedAndTheOthersAreImported)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    QString text = kHeader;
    // Row 40 is written with the number 3, and the padding to two digits makes it "R-03,Row 03",
    // the same as row 3. The file thus has 45 rows and 44 different IDs.
    for (int i = 1; i <= 45; ++i)
        text += QString("R-%1,Row %1,1/2/2024,100,SL,5,\r\n").arg(i == 40 ? 3 : i, 2, 10, QChar('0'));
    WizardReads(WriteFile("rows.csv", text));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_FALSE(s.RolledBack);
    EXPECT_EQ(s.Imported, 44);
    ASSERT_EQ(s.Skipped.size(), 1);
    // The row is named by its place in the file, 40, together with the ID it repeats.
    EXPECT_TRUE(s.Skipped[0].startsWith("Record Number 40, Asset ID R-03: ")) << s.Skipped[0].toStdString();
    EXPECT_TRUE(messages.Texts().join('\n').contains("44 of 45 rows were imported.\n\nRows not imported:\nRecord Number 40"));
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID like 'R-%'").toInt(), 44);
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = 'R-03'").toString(), "Row 03");
}

TEST_F(ImportDataTest, ARunThatFailsAsAWholeLeavesTheCompanyAsItWas)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // The coalesce keeps an asset without a description in the list under its ID; a NULL would
    // turn the whole entry into an empty text.
    const QStringList assetsBefore = Column("select ASSET_ID || '|' || coalesce(DESCRIPT, '') from tblAssets order by 1");
    const int notesBefore = Sql("select count(*) from tblNotes").toInt();
    QString text = kHeader;
    // The notes are what makes the file grow: 60 rows of 3000 characters are 180,000 characters,
    // which must go beyond the free space in the pages the file has already. A single note stays
    // under the 4096 characters an import takes.
    const QString longNote = QString(3000, 'n');
    for (int i = 1; i <= 60; ++i)
        text += QString("F-%1,%2,1/2/2024,100,SL,5,%3\r\n").arg(i).arg(QString(90, 'd'), longNote);
    WizardReads(WriteFile("full.csv", text));
    // The file cannot grow once the posting has begun: the disk is full.
    TImportData::BeforeRowPost = [](int record) {
        // The limit is set once, before the first row is posted. It equals the present number of
        // pages, so the first insert that needs a new page fails as on a full disk. Set any
        // earlier, it could stop the staging instead of the posting.
        if (record == 1) {
            tdb::Database& db = ZelqData()->absCompanyDB;
            db.Execute(QString("PRAGMA max_page_count = %1").arg(db.ScalarValue("PRAGMA page_count").toLongLong()));
        }
    };
    messages.Answer(IDYES);
    // A single answer is queued: the run fails after the question, and the message about it gets
    // the default answer.
    w.Command("ImportData1")->trigger();
    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_TRUE(s.RolledBack);
    EXPECT_EQ(s.Imported, 0);
    EXPECT_TRUE(messages.Texts().join('\n').contains(
        "The import failed and was rolled back; the company file is as it was before."));
    // Lifts the limit on this connection before the tables are compared.
    ZelqData()->absCompanyDB.Execute("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(Column("select ASSET_ID || '|' || coalesce(DESCRIPT, '') from tblAssets order by 1"), assetsBefore);
    // The notes are counted as well, since they are written along with the assets and must go back
    // with them.
    EXPECT_EQ(Sql("select count(*) from tblNotes").toInt(), notesBefore);
    // No Verify Data question after a failed run.
    EXPECT_FALSE(messages.Texts().join('\n').contains("Verify Data?"));
}

// Runs in a child process started by AnImportKilledAtARandomMomentLeavesItWholeOrNotAtAll: the
// import of the given file into the given company, until the parent kills it.
TEST_F(ImportDataTest, ChildImportsUntilKilled)
{
    // Both variables are set by the parent's trial. In an ordinary run they are missing and the
    // test skips itself.
    const QByteArray company = qgetenv("TESVARIN_IMPORT_CHILD_FILE");
    const QByteArray source = qgetenv("TESVARIN_IMPORT_CHILD_SOURCE");
    if (company.isEmpty() || source.isEmpty())
        GTEST_SKIP() << "only run as the child of the import kill trial";
    // Puts the parent's company in place of the copy this fixture made, so the kill strikes the
    // file that the parent examines.
    path = QString::fromLocal8Bit(company);
    TZelqData data;
    TNewMain w;
    Open(w);
    WizardReads(QString::fromLocal8Bit(source));
    TImportData::BeforeRowPost = [](int record) {
        // The hook runs before the row is posted, so at record 1 the wizard and the checking are
        // over and the writing is about to begin. That is the moment from which the parent counts
        // its delay.
        if (record == 1) {
            std::fputs("IMPORT STARTED\n", stdout);
            // Output to a pipe is buffered in blocks; without the flush the parent would wait for
            // a line that is still held in this process.
            std::fflush(stdout);
        }
    };
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    Settle();
    // Finished before the kill came: wait for it, so the parent sees the file as the import left it.
    std::fputs("IMPORT DONE\n", stdout);
    std::fflush(stdout);
    ::sleep(60);
}

// Killed at any moment, an import leaves the company as it was or with every row imported,
// the notes columns of each built.
TEST_F(ImportDataTest, AnImportKilledAtARandomMomentLeavesItWholeOrNotAtAll)
{
    // Enough rows for a kill after a random delay to have a fair chance of falling into the
    // posting.
    const int rows = 300;
    QString text = kHeader;
    for (int i = 1; i <= rows; ++i)
        text += QString("K-%1,Killed %1,1/2/2024,100,SL,5,Note of asset %1\r\n").arg(i);
    const QString file = WriteFile("killed.csv", text);
    int before = 0, after = 0;
    // The trials share one company file. A trial whose import went through removes its assets and
    // notes at the end, so the next one starts without them.
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        {
            // The process object lives in a block of its own and is gone before the company is
            // opened below.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TESVARIN_IMPORT_CHILD_FILE", path);
            env.insert("TESVARIN_IMPORT_CHILD_SOURCE", file);
            // The child shows the real window, and the offscreen platform lets it do so without a
            // display.
            env.insert("QT_QPA_PLATFORM", "offscreen");
            child.setProcessEnvironment(env);
            // Error output goes straight to the parent's own, so what is read from the child is
            // its standard output alone.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same test program again, limited to the one test that plays the child.
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=ImportDataTest.ChildImportsUntilKilled"});
            ASSERT_TRUE(child.waitForStarted(30000));
            QByteArray out;
            // The output is collected, because the marker may arrive in pieces. The loop also ends
            // when the child exits or stays silent for a minute, and the check after it then fails
            // with what was read.
            while (!out.contains("IMPORT STARTED") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
                out += child.readAllStandardOutput();
            ASSERT_TRUE(out.contains("IMPORT STARTED")) << out.toStdString();
            // The rows of this file post within about half a second of the first.
            ::usleep(QRandomGenerator::global()->bounded(1000, 600000));
            // On Unix this is SIGKILL, which the process cannot catch: no destructor runs and no
            // rollback is made by the child, so whatever it left in the file is what the next
            // opening finds.
            child.kill();
            child.waitForFinished(30000);
        }
        tdb::Database db;
        db.Open(path);   // a transaction the kill cut short is rolled back here
        const int imported = db.ScalarValue("select count(*) from tblAssets where ASSET_ID like 'K-%'").toInt();
        // The number must be 0 or 300; one in between would mean that a part of the import had
        // been committed.
        EXPECT_TRUE(imported == 0 || imported == rows) << imported;
        // Counts imported assets with an empty notes column. It holds trivially when nothing was
        // imported; after a whole import it shows that the columns are committed together with the
        // rows.
        EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where ASSET_ID like 'K-%' and "
                                 "(coalesce(Notes, '') = '' or coalesce(NOTES_SHORT, '') = '')")
                      .toInt(),
                  0);
        // Each row of the file has a note, so there must be as many notes as assets, none
        // included.
        EXPECT_EQ(db.ScalarValue("select count(*) from tblNotes where ASSET_ID like 'K-%'").toInt(), imported);
        (imported ? after : before)++;
        if (imported)
            db.Execute("delete from tblNotes where ASSET_ID like 'K-%'; delete from tblAssets where ASSET_ID like 'K-%'");
        db.Close();
    }
    // Tells how the kills fell. Neither outcome is required, since the delay is random.
    std::printf("import kill trials: %d before, %d after\n", before, after);
}

// Rows that cannot become assets as they stand: no description, no service date, a text
// longer than its asset column, an asset ID met earlier in the same file. Each is named with
// its record and field in the error log and the summary and is not imported: nothing is
// defaulted or cut, and no message of the asset table comes before the import's own summary.
TEST_F(ImportDataTest, RowsMissingARequiredFieldOrTooLongAreRefusedAndNamed)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString longText = QString(120, 'L');
    // Five rows of which only the first is sound. The last one repeats its ID in small letters, so
    // the repetition is found only if letter case is ignored.
    const QString file = WriteFile("refused.csv", kHeader + "REF-1,Sound,1/15/2024,1000,SL,5,\r\n"
                                                            "REF-2,,2/1/2024,500,SL,5,\r\n"
                                                            "REF-3,No date,,500,SL,5,\r\n"
                                                            "REF-4," + longText + ",3/1/2024,500,SL,5,\r\n"
                                                            "ref-1,Again,4/1/2024,20,SL,5,\r\n");
    WizardReads(file);
    messages.Answer(IDYES);   // import in spite of the errors
    messages.Answer(IDOK);    // the summary
    messages.Answer(IDNO);    // no Verify Data now
    w.Command("ImportData1")->trigger();
    Settle();
    ASSERT_EQ(wizardRuns, 1);

    // The log and the summary are worded apart, and both are compared in full: a change of one
    // text has to be made in the matching list.
    EXPECT_EQ(ErrorLogLines().mid(3),
              (QStringList{"Error : Record Number 2, Asset ID REF-2, Description ; Field Name: DESCRIPT; Description is "
                           "empty. A Description is required, the record will not be imported.",
                           "Error : Record Number 3, Asset ID REF-3, Description No date; Field Name: SERV_DATE; Service "
                           "Date is empty. A Service Date is required, the record will not be imported.",
                           "Error : Record Number 4, Asset ID REF-4, Description " + longText +
                               ":  Field DESCRIPT string exceeds length of 100 characters",
                           "Error : Record Number 5, Asset ID ref-1, Description Again; Your data contains a duplicate "
                           "Asset ID"}));

    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_EQ(s.Imported, 1);
    EXPECT_EQ(s.Skipped,
              (QStringList{"Record Number 2, Asset ID REF-2: Field DESCRIPT: the Description is empty; a Description is "
                           "required",
                           "Record Number 3, Asset ID REF-3: Field SERV_DATE: the Service Date is empty; a Service Date "
                           "is required",
                           "Record Number 4, Asset ID REF-4: Field DESCRIPT: the text is 120 characters long; the field "
                           "holds at most 100",
                           "Record Number 5, Asset ID ref-1: the asset ID is that of record number 1, imported already"}));
    // One row for the whole prefix. LIKE ignores letter case, so an asset stored as ref-1 would
    // show up here too.
    EXPECT_EQ(Column("select ASSET_ID || '|' || DESCRIPT || '|' || SERV_DATE from tblAssets where ASSET_ID like 'REF-%'"),
              QStringList{"REF-1|Sound|2024-01-15"});

    // The question, the summary and the Verify Data question: no box of the asset table between them.
    const std::vector<ScriptedMessages::Message>& shown = messages.Shown();
    // The exact number matters: a box from the asset table would have used up one of the three
    // queued answers and moved the others.
    ASSERT_EQ(shown.size(), 3u) << messages.Texts().join("\n---\n").toStdString();
    EXPECT_TRUE(shown[0].text.startsWith("Errors detected during data validation.")) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[1].text.startsWith("1 of 5 rows were imported.\n\nRows not imported:\nRecord Number 2"))
        << shown[1].text.toStdString();
    EXPECT_TRUE(shown[2].text.startsWith("Verify Data?"));
    Shot(w, "import_refused_rows");
}

// A text longer than the import can stage stops the wizard at that cell with its row and
// column, as an unreadable cell does; nothing is staged or imported.
TEST_F(ImportDataTest, ATextLongerThanTheImportTakesStopsTheWizardAtItsCell)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const int before = Sql("select count(*) from tblAssets").toInt();
    // The first row is sound and must not be imported either. The scripted wizard expects its
    // preview to load, so the long cell is refused after the preview, when the rows are read for
    // staging.
    WizardReads(WriteFile("huge.csv", kHeader + "HUGE-1,Fine,1/15/2024,1000,SL,5,\r\n"
                                                "HUGE-2," + QString(5000, 'x') + ",1/15/2024,1000,SL,5,\r\n"));
    w.Command("ImportData1")->trigger();
    const QString all = messages.Texts().join('\n');
    EXPECT_TRUE(all.contains("Data row 2, column \"Description\" (Description): the text is 5000 characters "
                             "long; the field holds at most 4096."))
        << all.toStdString();
    EXPECT_TRUE(all.contains("Import Failed -- Please check the data and rerun the import.")) << all.toStdString();
    EXPECT_EQ(Sql("select count(*) from tblAssets").toInt(), before);
}

// A Paradox table whose memos live in its blob file: the long note arrives whole on the
// asset's notes page, the short one as well.
TEST_F(ImportDataTest, AParadoxTablesMemosAreImportedWhole)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString file = home.file("MEMOS.DB");
    // Adds numbered lines until 1000 characters are reached and cuts there. Ten lines of 23
    // characters and 32 lines of 24 make 998, so the text ends with the first two letters of the
    // next line and has no blank at its end that trimming could take away.
    const QString longNote = [] {
        QString s;
        for (int i = 0; s.size() < 1000; ++i)
            s += QString("Line %1 of a long note.\n").arg(i);
        return s.left(1000);
    }();
    {
        // The writer's block ends before the import begins, so the table and its blob file are
        // complete and closed when the wizard reads them.
        exchange::ParadoxWriter px;
        ASSERT_TRUE(px.Open(file));
        ASSERT_TRUE(px.WriteHeader({{"ASSET_ID", exchange::ValueType::Text, 10},
                                    {"DESCRIPT", exchange::ValueType::Text, 40},
                                    {"SERV_DATE", exchange::ValueType::Date},
                                    {"Notes", exchange::ValueType::Memo}}));
        ASSERT_TRUE(px.WriteRow({"PXM-1", "Long note", QDate(2024, 1, 15), longNote}));
        ASSERT_TRUE(px.WriteRow({"PXM-2", "Short note", QDate(2024, 2, 1), "Brief"}));
        ASSERT_TRUE(px.Finish()) << px.ErrorString().toStdString();
    }
    WizardReads(file, TImportFormat::Paradox);
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    EXPECT_EQ(TImportData::LastSummary.Imported, 2) << messages.Texts().join("\n---\n").toStdString();
    // Compared as a whole: a memo cut short, or joined wrongly from its pieces, would differ.
    EXPECT_EQ(Sql("select NOTES from tblNotes where ASSET_ID = 'PXM-1'").toString(), longNote);
    EXPECT_EQ(Sql("select NOTES from tblNotes where ASSET_ID = 'PXM-2'").toString(), "Brief");
}

// Without a desktop to show the error log, the question names the log's path and brings
// the errors along.
TEST_F(ImportDataTest, WhenTheErrorLogCannotBeShownTheQuestionNamesItAndListsTheErrors)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // Set before the command runs, so the log cannot be shown when the checking ends.
    shell.DesktopAvailable = false;
    WizardReads(WriteFile("nodesk.csv", kHeader + "ND-1,Good,1/15/2024,1000,SL,5,\r\nND-2,Bad,2/1/2024,500,XYZ,5,\r\n"));
    messages.Answer(IDNO);   // do not import
    w.Command("ImportData1")->trigger();
    // Fatal, because front() of an empty list is undefined.
    ASSERT_FALSE(messages.Shown().empty());
    const QString question = messages.Shown().front().text;
    EXPECT_EQ(messages.Shown().front().caption, "Data Validation");
    EXPECT_TRUE(question.contains(QDir::toNativeSeparators(TZelqData::ImportErrorLogFileName())))
        << question.toStdString();
    EXPECT_TRUE(question.contains("Error : Record Number 2, Asset ID ND-2, Description Bad; Field Name: METHOD_TAX; "
                                  "Invalid Method \"XYZ\""))
        << question.toStdString();
    // The question stands last, after the path and the errors, so that it is what the user reads
    // before answering.
    EXPECT_TRUE(question.endsWith("Errors detected during data validation.\rDo you want to import anyway?"))
        << question.toStdString();
    // The answer was no, so the sound row must be missing as well.
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID like 'ND-%'").toInt(), 0);
}

TEST_F(ImportDataTest, ControlDataWithoutMatchingAssetsChangesNothing)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // Neither ID belongs to an asset of the company, so there is nothing to merge.
    WizardReads(WriteFile("control.csv", "Asset ID,Tag Number\r\nNOPE-1,T-1\r\nNOPE-2,T-2\r\n"));
    messages.Answer(IDYES);
    w.Command("ImportAssetControlData1")->trigger();
    EXPECT_TRUE(messages.Texts().join('\n').contains("No Asset Control Data found to merge."))
        << messages.Texts().join('\n').toStdString();
    // No backup is made when nothing would be changed.
    EXPECT_TRUE(w.LastBackupName().isEmpty());
    EXPECT_EQ(Sql("select count(*) from tblAssets where TagNumber like 'T-%'").toInt(), 0);
}

TEST_F(ImportDataTest, ControlDataIsMergedAfterAVerifiedBackup)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString existing = ShortExistingID();
    const QString descBefore = Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {existing}).toString();
    // The existing ID is written in small letters and must still find its asset. The description
    // has a column in the file but is no field of this import, and the second row names an asset
    // that does not exist.
    WizardReads(WriteFile("control.csv", "Asset ID,Tag Number,Custodian,Description\r\n" + existing.toLower() +
                                             ",TAG-77,Robin,Not offered\r\nNOPE-1,TAG-78,Kim,\r\n"));
    messages.Answer(IDYES);   // import in spite of the validation
    messages.Answer(IDOK);    // the summary
    w.Command("ImportAssetControlData1")->trigger();
    // Fatal, because the backup is opened by this name below.
    ASSERT_FALSE(w.LastBackupName().isEmpty()) << messages.Texts().join('\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(w.LastBackupName()));
    {
        tdb::Database copy;
        copy.Open(w.LastBackupName(), tdb::OpenMode::ReadOnly);
        // The backup must hold the state before the merge: the same number of assets, and none
        // with the new tag.
        EXPECT_EQ(copy.ScalarValue("select count(*) from tblAssets where TagNumber = 'TAG-77'").toInt(), 0);
        EXPECT_EQ(copy.ScalarValue("select count(*) from tblAssets").toInt(), Sql("select count(*) from tblAssets").toInt());
    }
    EXPECT_EQ(Sql("select TagNumber || '|' || Custodian from tblAssets where ASSET_ID = ?", {existing}).toString(),
              "TAG-77|Robin");
    // Only the control fields are written.
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {existing}).toString(), descBefore);
    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_EQ(s.Imported, 1);
    // The record number is the row's place in the file, so the merged first row counts too.
    EXPECT_EQ(s.Skipped, QStringList{"Record Number 2, Asset ID NOPE-1: no asset of the company has this asset ID"});
    EXPECT_TRUE(messages.Texts().join('\n').contains("1 of 2 rows were merged."));
}

TEST_F(ImportDataTest, TransformScriptsAndRangesSurviveFromOneImportToTheNext)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TZelqData& d = *ZelqData();
    // Called first because the statement below is an UPDATE: without an existing row for the
    // column it would change nothing, and the script would be lost.
    d.CreateImportTable(false);
    // The script turns its text to capitals. Its effect shows in the imported description: "lower
    // case" has to arrive as "LOWER CASE".
    d.absCompanyDB.Execute("UPDATE tblTransForm SET TransformCode = ?, RangeLow = 2, RangeHigh = 40 WHERE ColumnName = "
                           "'Descript'",
                           tdb::Params::Positional({"procedure Transform_Descript(var S: string);\nbegin\n  S := "
                                                    "UpperCase(S);\nend;"}));
    WizardReads(WriteFile("s.csv", kHeader + "S-1,lower case,1/15/2024,1000,SL,5,\r\n"));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = 'S-1'").toString(), "LOWER CASE");

    // A control-data import has fewer columns; the description's row and script stay.
    TImportData::RunWizard = [](TImportWizard& wz) {
        // Cancelled at the wizard: what is checked here is how the script table looks after the
        // control import was started, not a merge.
        wz.reject();
        return int(QDialog::Rejected);
    };
    w.Command("ImportAssetControlData1")->trigger();
    EXPECT_EQ(Sql("select count(*) from tblTransForm where ColumnName = 'Descript' and TransformCode like "
                  "'%UpperCase%' and RangeLow = 2 and RangeHigh = 40")
                  .toInt(),
              1);
    // Names are compared in capitals, so the table may not hold one column twice in different
    // letters, as adding a row beside a kept one would leave it.
    EXPECT_EQ(Sql("select count(*) from tblTransForm").toInt(), Sql("select count(*) from (select distinct upper(ColumnName) "
                                                                    "from tblTransForm)")
                                                                    .toInt());
}

TEST_F(ImportDataTest, CancellingTheWizardReloadsTheGridAndShowsTheFormerPage)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ShowPage(w, 0);
    int offered = 0;
    TImportData::RunWizard = [&offered](TImportWizard& wz) {
        // Noted inside the hook, as the wizard and its field list are at hand only while it runs.
        offered = wz.TargetFields().size();
        wz.reject();
        return int(QDialog::Rejected);
    };
    const int before = Sql("select count(*) from tblAssets").toInt();
    // Forgets the boxes shown while the company was opened, so the list below holds the import's
    // own.
    messages.Clear();
    w.Command("ImportAssetControlData1")->trigger();
    EXPECT_EQ(offered, 2 + 8 + 16 + 15);   // asset ID, serial, control fields, warranties, user fields
    EXPECT_EQ(w.pcMain()->currentIndex(), 0);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(Sql("select count(*) from tblAssets").toInt(), before);
    // The flag must be taken back on the cancelled path as well, or the program would go on as if
    // an import were under way.
    EXPECT_FALSE(ZelqData()->fImporting);
}

TEST_F(ImportDataTest, TheLastSpecificationIsSavedAndOfferedAgainWithItsSources)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    WizardReads(WriteFile("assets.csv", kHeader + "L-1,Last,1/15/2024,1000,SL,5,\r\n"));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    // The import writes its mapping under this fixed name in the import folder, with no request
    // from the test.
    const QString last = QDir(AppProps()->ImportPath).filePath("Last Import Specification.smi");
    ASSERT_TRUE(QFile::exists(last));
    QString seen;
    TImportData::RunWizard = [&seen](TImportWizard& wz) {
        // Read before the wizard is given a format, a file or a mapping by the test, so both
        // values come from the specification saved by the first import.
        seen = wz.SourceFor("DESCRIPT") + "|" + wz.SourceFile();
        wz.reject();
        return int(QDialog::Rejected);
    };
    w.Command("ImportData1")->trigger();
    EXPECT_EQ(seen, "Description|" + home.file("assets.csv"));
    EXPECT_FALSE(QFile::exists(last + ".bak"));   // a current specification is left as it is
}

TEST_F(ImportDataTest, WithNoCompanyOpenTheImportAsksForANewCompanyFirst)
{
    TZelqData data;
    TNewMain w;
    w.show();
    Settle();
    QString asked;
    // Stands in for the file dialog of the new company; an empty name means that the user
    // cancelled it.
    w.SaveFileDialog = [&asked](const QString& title, const QString&) {
        asked = title;
        return QString();   // the user cancels the new company
    };
    TImportData::RunWizard = [this](TImportWizard& wz) {
        ++wizardRuns;
        wz.reject();
        return int(QDialog::Rejected);
    };
    w.Command("ImportData1")->trigger();
    EXPECT_EQ(asked, "Create a new database");
    // Without a company there is no table to stage into, so the wizard must not have been started.
    EXPECT_EQ(wizardRuns, 0);
    EXPECT_FALSE(ZelqData()->absCompanyDB.IsOpen());
}

// Every importable column of the sample company's assets written out (as a CSV export writes
// them) and read into a company without assets gives the same values back.
TEST_F(ImportDataTest, AssetsWrittenOutAndImportedAgainAreTheSame)
{
    const schema::TableDef* staging = schema::FindTable(schema::SchemaFile::Company, "tblImportAssets");
    const schema::TableDef* assetsDef = schema::FindTable(schema::SchemaFile::Company, "tblAssets");
    ASSERT_TRUE(staging && assetsDef);
    QStringList columns;   // importable and kept by the asset table; the notes are composed apart
    for (const schema::ColumnDef& c : staging->columns) {
        const QString name = QString::fromStdString(c.name);
        // Takes the columns that both tables have. The notes are left out, because the import
        // composes that column from the notes table and does not copy it.
        if (assetsDef->column(c.name) && name.compare("Notes", Qt::CaseInsensitive) != 0)
            columns << name;
    }
    // Guards the comparison: if the two tables shared few names, the round trip would succeed
    // while proving little.
    ASSERT_GT(columns.size(), 80);
    const QString select = "select " + columns.join(", ") + " from tblAssets order by ASSET_ID";

    // The source: the sample company as shipped.
    std::vector<QVariantList> source;
    {
        // Read straight from the file before the window exists, and read-only, so the expected
        // values are not touched by the program.
        tdb::Database db;
        db.Open(path, tdb::OpenMode::ReadOnly);
        source = db.Rows(select);
    }
    ASSERT_GT(source.size(), 10u);
    const QString csv = home.file("export.csv");
    {
        exchange::CsvWriter w;
        QList<exchange::ColumnSpec> specs;
        for (const QString& c : columns)
            specs << exchange::ColumnSpec(c);
        ASSERT_TRUE(w.Open(csv) && w.WriteHeader(specs));
        for (const QVariantList& r : source) {
            QVariantList values;
            for (const QVariant& v : r) {
                // Dates travel as the program writes them, M/d/yyyy.
                const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
                // The database gives dates as ISO texts; they are turned into real dates so that
                // the writer puts them in its own form. The length test leaves out longer texts
                // that merely begin with a date.
                values << (v.typeId() == QMetaType::QString && d.isValid() && v.toString().size() == 10 ? QVariant(d) : v);
            }
            w.WriteRow(values);
        }
        ASSERT_TRUE(w.Finish());
    }
    // Must come after the source was read. With the assets still there, the rows would be skipped
    // as existing IDs.
    Prepare({"DELETE FROM tblAssets", "DELETE FROM tblNotes"});

    TZelqData data;
    TNewMain w;
    Open(w);
    WizardReads(csv);
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    EXPECT_EQ(TImportData::LastSummary.Imported, int(source.size())) << TImportData::LastSummary.Skipped.join('\n').toStdString();
    const std::vector<QVariantList> back = ZelqData()->absCompanyDB.Rows(select);
    ASSERT_EQ(back.size(), source.size());
    // Brings a value to a common form before comparing, for both sides alike. Blanks are trimmed
    // and numbers are written with 12 significant digits, so "1000" and "1000.0" are equal while a
    // lost cent still shows. A NULL and an empty text count as the same.
    auto text = [](const QString& column, const QVariant& v) {
        // Imports trim text.
        QString t = v.isNull() ? QString() : v.toString().trimmed();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            t = QString::number(d, 'g', 12);
        // Empty credit and listed-property codes become "N" on import.
        if (t.isEmpty() && (column == u"ITC_OPTION" || column == u"LIST_PROP"))
            t = QStringLiteral("N");
        return t;
    };
    int differences = 0;
    for (size_t r = 0; r < source.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const QString a = text(columns[c], source[r][c]), b = text(columns[c], back[r][c]);
            // The differences are all counted, but the first ten alone are printed, so one wrong
            // column does not flood the output.
            if (a != b && ++differences <= 10)
                ADD_FAILURE() << source[r][0].toString().toStdString() << " " << columns[c].toStdString() << ": \""
                              << a.toStdString() << "\" became \"" << b.toStdString() << "\"";
        }
    EXPECT_EQ(differences, 0);
}

TEST(ImportSpecifications, AnOldOrForeignSpecificationIsCopiedAndRebuilt)
{
    TestHome home;
    const QString folder = home.file("Import");
    QDir().mkpath(folder);
    // Stands for the fields the import offers now. A specification is measured against these names
    // and their order.
    const QStringList columns = {"ASSET_ID", "DESCRIPT", "COST_TAX"};
    auto write = [&](const QString& name, const QString& text) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // Differs from the present fields in three ways: DESCRIPT is missing, ACCUM_TAX is no longer a
    // field, and cost_tax is in small letters. The sections around the mappings must come through
    // unchanged.
    const QString old = "[Common]\r\nSpecification=Old\r\nTableType=0\r\n[Mappings]\r\nCount=3\r\nMap1=ASSET_ID=Number\r\n"
                        "Map2=ACCUM_TAX=Accumulated\r\nMap3=cost_tax=Cost\r\n[DataFormat]\r\nDateOrder=YMD\r\n";
    // Has the present fields in their order. The empty source of the last one is a valid entry and
    // no reason to rebuild the file.
    const QString current = "[Mappings]\r\nCount=3\r\nMap1=ASSET_ID=Id\r\nMap2=DESCRIPT=Text\r\nMap3=COST_TAX=\r\n";
    // Has a fourth mapping beyond its count of three. ACCUM_X is the title of a source column and
    // not a field, so it must be kept.
    const QString accum = "[Mappings]\r\nCount=3\r\nMap1=ASSET_ID=Id\r\nMap2=DESCRIPT=Text\r\nMap3=COST_TAX=ACCUM_X\r\n"
                          "Map4=x=ACCUM_TAX\r\n";
    write("Old.smi", old);
    write("Current.smi", current);
    write("Last Import Specification.smi", accum);
    write("Empty.smi", "[Common]\r\nSpecification=Empty\r\n");
    QString last;
    QStringList rewritten = CheckImportSpecifications(folder, columns, &last);
    // Sorted before comparing, so the test does not depend on the order in which the folder is
    // read.
    rewritten.sort();
    EXPECT_EQ(last, QDir(folder).filePath("Last Import Specification.smi"));
    // The file without mappings is not in this list, although a copy of it is made: its own text
    // was not changed.
    EXPECT_EQ(rewritten, (QStringList{QDir(folder).filePath("Last Import Specification.smi"),
                                      QDir(folder).filePath("Old.smi")}));
    auto read = [&](const QString& name) {
        QFile f(QDir(folder).filePath(name));
        // An absent file gives a text of its own, so it cannot be mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(missing)");
    };
    // The copy must equal the former text to the last character, since it is the way back for the
    // user.
    EXPECT_EQ(read("Old.smi.bak"), old);
    // Rebuilt in the order of the present fields: Number stays with ASSET_ID, DESCRIPT gets an
    // empty source, Cost moves to the field in its present spelling and the ACCUM_TAX entry is
    // dropped.
    EXPECT_EQ(read("Old.smi"), "[Common]\r\nSpecification=Old\r\nTableType=0\r\n[Mappings]\r\nCount=3\r\n"
                               "Map1=ASSET_ID=Number\r\nMap2=DESCRIPT=\r\nMap3=COST_TAX=Cost\r\n[DataFormat]\r\n"
                               "DateOrder=YMD\r\n");
    EXPECT_EQ(read("Current.smi"), current);
    EXPECT_EQ(read("Current.smi.bak"), "(missing)");
    EXPECT_EQ(read("Last Import Specification.smi.bak"), accum);
    // The fourth mapping is gone and the three others are as they were.
    EXPECT_EQ(read("Last Import Specification.smi"),
              "[Mappings]\r\nCount=3\r\nMap1=ASSET_ID=Id\r\nMap2=DESCRIPT=Text\r\nMap3=COST_TAX=ACCUM_X\r\n");
    // A file without mappings is kept aside and left as it was.
    EXPECT_EQ(read("Empty.smi.bak"), "[Common]\r\nSpecification=Empty\r\n");
    EXPECT_EQ(read("Empty.smi"), "[Common]\r\nSpecification=Empty\r\n");
}

} // namespace

namespace {

// A negative cost comes in from no format: the row is refused and named in the error log
// and the summary, like the other refused rows.
TEST_F(ImportDataTest, ANegativeCostIsRefusedAndNamedInEveryFormat)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QList<exchange::ColumnSpec> columns = {{"ASSET_ID", exchange::ValueType::Text, 20},
                                                 {"DESCRIPT", exchange::ValueType::Text, 40},
                                                 {"SERV_DATE", exchange::ValueType::Date},
                                                 {"COST_TAX", exchange::ValueType::Number, 14, 2},
                                                 {"METHOD_TAX", exchange::ValueType::Text, 7},
                                                 {"LIFE_TAX", exchange::ValueType::Number, 6, 1}};
    struct Case
    {
        TImportFormat format;
        // Differs by format, because the three files go into the same company and the sound rows
        // stay there.
        QString prefix;
        QString file;
    };
    const Case cases[] = {{TImportFormat::Text, "NC", "negative.csv"},
                          {TImportFormat::Xlsx, "NS", "negative.xlsx"},
                          {TImportFormat::DBase, "ND", "negative.dbf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString file = home.file(c.file);
        std::unique_ptr<exchange::TableWriter> writer;
        if (c.format == TImportFormat::Text)
            writer = std::make_unique<exchange::CsvWriter>();
        else if (c.format == TImportFormat::Xlsx)
            writer = std::make_unique<exchange::XlsxWriter>();
        else
            writer = std::make_unique<exchange::DbfWriter>();
        ASSERT_TRUE(writer->Open(file) && writer->WriteHeader(columns));
        // A sound row goes before the negative one, to show that the refusal concerns the row and
        // not the file.
        writer->WriteRow({c.prefix + "-1", "Good", QDate(2024, 1, 15), 1000.0, "200DB", 5.0});
        writer->WriteRow({c.prefix + "-2", "Negative", QDate(2024, 2, 1), -500.0, "200DB", 5.0});
        ASSERT_TRUE(writer->Finish()) << writer->ErrorString().toStdString();
        WizardReads(file, c.format);
        messages.Answer(IDYES);
        messages.Answer(IDOK);
        messages.Answer(IDNO);
        w.Command("ImportData1")->trigger();
        // Compared as a complete list, so the sound row must not have caused an error of its own.
        EXPECT_EQ(ErrorLogLines().mid(3),
                  QStringList{"Error : Record Number 2, Asset ID " + c.prefix +
                              "-2, Description Negative; Field Name: COST_TAX; The Cost in the TAX Book is negative. A "
                              "cost cannot be negative, the record will not be imported."});
        const TImportSummary& s = TImportData::LastSummary;
        EXPECT_EQ(s.Imported, 1);
        EXPECT_EQ(s.Skipped, QStringList{"Record Number 2, Asset ID " + c.prefix +
                                         "-2: Field COST_TAX: the cost is negative; a cost cannot be negative"});
        // Two refusals are not enough evidence by themselves; the table must not hold the row
        // either.
        EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = ?", {c.prefix + "-2"}).toInt(), 0);
    }
}

// Only the Tax book's columns mapped, all six books kept: every book gets the Tax cost and
// the book defaults a new asset gets, and the log names only what the user must supply.
TEST_F(ImportDataTest, AnImportOfTaxColumnsGivesEveryKeptBookItsCostAndDefaults)
{
    // Runs after SetUp, so it replaces the setting there that keeps the Tax book alone.
    Prepare({"UPDATE tblClient SET OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, OPT_BK_ACE = 1, OPT_BK_ST = 1, "
             "OPT_BK_OT = 1"});
    TZelqData data;
    TNewMain w;
    Open(w);
    // The title of the convention column contains commas and is therefore quoted in the header.
    // The third row has neither a class nor a life; the fourth has a class but no life.
    WizardReads(WriteFile("taxonly.csv", "Asset ID,Description,Service Date,Tax Class,Tax Book; Cost,"
                                         "Tax Book; Depreciation Method,Tax Book; Useful Life,"
                                         "\"Tax Book; Convention (HY, MQ, MM)\"\r\n"
                                         "TX-1,Press,1/15/2024,07M,1000,200DB,7,HY\r\n"
                                         "TX-2,Lathe,2/15/2024,05M,2000,200DB,5,HY\r\n"
                                         "TX-3,No life,3/15/2024,,3000,200DB,,HY\r\n"
                                         "TX-4,Class life,4/15/2024,05M,4000,200DB,,HY\r\n"));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    // The one thing to supply: the Tax life of the row without a class (the fourth row's
    // class gives its life).
    EXPECT_EQ(ErrorLogLines().mid(3),
              QStringList{"Error : Record Number 3, Asset ID TX-3, Description No life; Useful Life in TAX Book needs to "
                          "be 1 year or greater. Please correct."});
    // The missing life is reported, but it does not refuse the row, so the third one is imported
    // too.
    EXPECT_EQ(TImportData::LastSummary.Imported, 4);
    // The file gives no life for this row; the 5 comes from its class, 05M.
    EXPECT_EQ(Sql("select LIFE_TAX from tblAssets where ASSET_ID = 'TX-4'").toDouble(), 5.0);
    for (const char* x : {"AMT", "FIN", "ACE", "ST", "OT"}) {
        SCOPED_TRACE(x);
        // The suffix takes the place of %1 throughout. An empty method becomes an empty part
        // through coalesce, whereas a NULL cost, life or percentage would make the whole text NULL
        // and fail the count of four parts below.
        const QString row =
            Sql(QString("select COST_%1 || '|' || coalesce(trim(METHOD_%1), '') || '|' || (LIFE_%1 >= 1) || '|' || "
                        "BUS_%1 from tblAssets where ASSET_ID = 'TX-1'")
                    .arg(x))
                .toString();
        const QStringList parts = row.split('|');
        ASSERT_EQ(parts.size(), 4) << row.toStdString();
        EXPECT_EQ(parts[0].toDouble(), 1000.0) << row.toStdString();
        EXPECT_FALSE(parts[1].isEmpty()) << row.toStdString();
        // SQL gives the comparison of the life with 1 as the number 1 when it holds.
        EXPECT_EQ(parts[2], "1") << row.toStdString();
        EXPECT_EQ(parts[3].toDouble(), 100.0) << row.toStdString();
    }
    EXPECT_EQ(Sql("select COST_ST from tblAssets where ASSET_ID = 'TX-2'").toDouble(), 2000.0);
    EXPECT_EQ(Sql("select AMT_TYPE from tblAssets where ASSET_ID = 'TX-1'").toString(), "PP");
}

// Control data after a full import: only the control import's own columns are checked, so
// the rows are neither reported as errors nor refused; the question is asked with the
// status and the progress of the checking gone.
TEST_F(ImportDataTest, ControlDataAfterAFullImportIsCheckedOnItsOwnColumns)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // The full import comes first so that the control import follows one that checked other
    // columns; nothing of those may carry over.
    WizardReads(WriteFile("full.csv", kHeader + "CF-1,Full one,1/15/2024,1000,SL,5,\r\n"));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    ASSERT_EQ(TImportData::LastSummary.Imported, 1);

    // What the window shows while the question is up.
    struct AtQuestion : ScriptedMessages
    {
        TNewMain* window = nullptr;
        QString status;
        // Starts as true, so the check at the end fails unless the question was really seen with
        // the progress gone.
        bool progressShown = true;
        // Looks at the window at the moment the question is asked, then lets the base record the
        // box and give the queued answer. Afterwards would be too late, as the merge changes the
        // status and the progress again.
        int MessageBox(const QString& text, const QString& caption, int flags) override
        {
            if (caption == "Data Validation") {
                status = window->StatusText();
                progressShown = window->RzProgressBar1()->isVisible();
            }
            return ScriptedMessages::MessageBox(text, caption, flags);
        }
    } asked;
    // Created after the fixture's own messages, this object receives the boxes from here on, so
    // the answers are queued on it.
    asked.window = &w;
    asked.Answer(IDYES);
    asked.Answer(IDOK);
    WizardReads(WriteFile("control.csv", "Asset ID,Tag Number\r\nCF-1,TAG-9\r\n"));
    w.Command("ImportAssetControlData1")->trigger();
    ASSERT_FALSE(asked.Shown().empty());
    EXPECT_TRUE(asked.Shown().front().text.startsWith("Ready to import your data")) << asked.Shown().front().text.toStdString();
    // The value(0) gives an empty text if there is no log, and the comparison then fails without
    // an index error.
    EXPECT_EQ(ErrorLogLines().value(0), "No errors were detected during data validation. ");
    EXPECT_TRUE(asked.Texts().join('\n').contains("1 of 1 rows were merged.")) << asked.Texts().join('\n').toStdString();
    EXPECT_EQ(Sql("select TagNumber from tblAssets where ASSET_ID = 'CF-1'").toString(), "TAG-9");
    EXPECT_NE(asked.status, "Validating data...");
    EXPECT_FALSE(asked.progressShown);
}

// A control-data import without errors says so, with no word of a log, also where no window
// could show the log.
TEST_F(ImportDataTest, ControlDataWithoutErrorsSaysSoAndNamesNoLog)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString existing = ShortExistingID();
    // With no desktop, a log with errors would be named in the question; here there are none to
    // name.
    shell.DesktopAvailable = false;
    WizardReads(WriteFile("control.csv", "Asset ID,Tag Number\r\n" + existing + ",TAG-5\r\n"));
    messages.Answer(IDNO);   // do not merge
    w.Command("ImportAssetControlData1")->trigger();
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_EQ(messages.Shown().front().caption, "Data Validation");
    const QString question = messages.Shown().front().text;
    EXPECT_TRUE(question.startsWith("No errors were detected during data validation.")) << question.toStdString();
    // These two are the traces the wording for an unshown log would leave in the question.
    EXPECT_FALSE(question.contains("could not be opened")) << question.toStdString();
    EXPECT_FALSE(question.contains("ImportErrors.txt")) << question.toStdString();
}

// A row the company's file refuses while it is being written leaves nothing of itself behind,
// whatever it was writing when refused (its asset, or its note after the asset), and the rows
// around it are imported whole; a file whose every insert writes more keeps all of that.
TEST_F(ImportDataTest, ARowRefusedWhileBeingWrittenLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        QStringList schema;
        // Takes the third place between sound rows, so that leftovers on either side would show.
        QString refusedRow;   // the third row of the file
        QString refusal;      // what the summary says of it (a rule's refusal is told as it happens)
    };
    // The first refusal comes in a trigger, and SQLite's ABORT undoes that one statement with its
    // trigger's note. In the second the asset's statement has succeeded before the note's CHECK
    // fails, so the asset must be taken back separately. In the third the sound rows each write a
    // log row as well, which must stay.
    const std::vector<Case> cases = {
        {"the asset's insert fails after its rule wrote a note",
         {"CREATE TRIGGER refuse_asset AFTER INSERT ON tblAssets WHEN NEW.DESCRIPT = 'Refused' BEGIN "
          "INSERT INTO tblNotes (ASSET_ID, TITLE, NOTES) VALUES (NEW.ASSET_ID, 'rule', 'left behind'); "
          "SELECT RAISE(ABORT, 'the asset is refused'); END"},
         "S-3,Refused,1/2/2024,100,SL,5,\r\n", ""},
        {"the note fails after the asset was written",
         {"ALTER TABLE tblNotes RENAME TO tblNotes_old",
          "CREATE TABLE tblNotes (ASSET_ID CHAR(11), TITLE CHAR(21), NOTES BLOB CHECK (NOTES IS NOT 'Bad note'), "
          "NOTES_ID INTEGER PRIMARY KEY)",
          "INSERT INTO tblNotes SELECT * FROM tblNotes_old", "DROP TABLE tblNotes_old",
          "CREATE INDEX tblNotes_ASSET_ID ON tblNotes (ASSET_ID)"},
         "S-3,Refused,1/2/2024,100,SL,5,Bad note\r\n", "CHECK constraint failed"},
        {"every insert also writes a log row, and one is refused",
         {"CREATE TABLE asset_log (ASSET_ID TEXT)",
          "CREATE TRIGGER log_asset AFTER INSERT ON tblAssets BEGIN INSERT INTO asset_log VALUES (NEW.ASSET_ID); END",
          "CREATE TRIGGER refuse_asset BEFORE INSERT ON tblAssets WHEN NEW.DESCRIPT = 'Refused' BEGIN "
          "SELECT RAISE(ABORT, 'the asset is refused'); END"},
         "S-3,Refused,1/2/2024,100,SL,5,\r\n", ""},
    };
    // The cases change the schema, so each starts from this untouched copy. It is taken after
    // SetUp and therefore has the Tax book setting.
    const QString pristine = home.file("pristine.ozra");
    QFile::remove(pristine);
    ASSERT_TRUE(QFile::copy(path, pristine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy does not write over an existing file, so the old one is removed first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        // A copy takes over the permissions of its source; these make sure that the company can be
        // written.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Prepare(c.schema);
        TZelqData data;
        TNewMain w;
        Open(w);
        const int assetsBefore = Sql("select count(*) from tblAssets").toInt();
        // Also serves as an offset: the notes are listed by their growing key, so mid() with this
        // count leaves those the import added.
        const int notesBefore = Sql("select count(*) from tblNotes").toInt();
        WizardReads(WriteFile("refused.csv", kHeader + "S-1,First,1/2/2024,100,SL,5,\r\n"
                                                       "S-2,Second,1/2/2024,200,SL,5,\r\n" +
                                                 c.refusedRow +
                                                 "S-4,Fourth,1/2/2024,400,SL,5,Note four\r\n"
                                                 "S-5,Fifth,1/2/2024,500,SL,5,Note five\r\n"));
        messages.Answer(IDYES);
        messages.Answer(IDOK);
        messages.Answer(IDNO);
        w.Command("ImportData1")->trigger();
        const TImportSummary& s = TImportData::LastSummary;
        EXPECT_FALSE(s.RolledBack) << s.Failure.toStdString();
        EXPECT_EQ(s.Imported, 4);
        ASSERT_EQ(s.Skipped.size(), 1);
        EXPECT_TRUE(s.Skipped[0].startsWith("Record Number 3, Asset ID S-3: ")) << s.Skipped[0].toStdString();
        // An empty refusal is contained in any text, so for two of the cases only the start of the
        // line is really checked.
        EXPECT_TRUE(s.Skipped[0].contains(c.refusal)) << s.Skipped[0].toStdString();
        EXPECT_EQ(Column("select ASSET_ID || '|' || DESCRIPT || '|' || COST_TAX from tblAssets where ASSET_ID like 'S-%' "
                         "order by 1"),
                  (QStringList{"S-1|First|100.0", "S-2|Second|200.0", "S-4|Fourth|400.0", "S-5|Fifth|500.0"}));
        EXPECT_EQ(Sql("select count(*) from tblAssets").toInt(), assetsBefore + 4);
        // Neither the note written by the trigger nor the refused one may be here.
        EXPECT_EQ(Column("select ASSET_ID || '|' || NOTES from tblNotes order by NOTES_ID").mid(notesBefore),
                  (QStringList{"S-4|Note four", "S-5|Note five"}));
        // The table exists in the last case alone. The refused row is missing from the log and the
        // rows around it are kept.
        if (ZelqData()->absCompanyDB.TableExists("asset_log"))
            EXPECT_EQ(Column("select ASSET_ID from asset_log order by rowid"), (QStringList{"S-1", "S-2", "S-4", "S-5"}));
        w.close();
    }
}

// A row that wrote to the file and then failed is never left half written. When the rows
// before it were seen to write more than their asset, each row has its own savepoint and
// the failed one alone is taken back; when nothing could take back what it wrote, the run
// ends and is rolled back whole.
TEST_F(ImportDataTest, ARowThatFailsAfterWritingIsTakenBackOrEndsTheRun)
{
    struct Case
    {
        const char* name;
        int failing;
        bool rolledBack;
        QStringList marks;   // the records whose marks stay
    };
    // In the first case no earlier row has shown that rows write more than their asset, so the
    // mark cannot be taken back alone and the run ends. In the second, three rows have gone
    // before; the fourth is undone by itself and its mark is the one missing from 1 to 6.
    const std::vector<Case> cases = {
        {"the first row fails", 1, true, {}},
        {"a later row fails", 4, false, {"1", "2", "3", "5", "6"}},
    };
    const QString pristine = home.file("pristine.ozra");
    QFile::remove(pristine);
    ASSERT_TRUE(QFile::copy(path, pristine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // A table the import knows nothing of. The hook writes to it, so a mark left behind shows
        // a row that was not fully undone.
        Prepare({"CREATE TABLE row_marks (record INTEGER)"});
        TZelqData data;
        TNewMain w;
        Open(w);
        const QStringList assetsBefore = Column("select ASSET_ID from tblAssets order by 1");
        QString text = kHeader;
        for (int i = 1; i <= 6; ++i)
            text += QString("M-%1,Row %1,1/2/2024,100,SL,5,\r\n").arg(i);
        WizardReads(WriteFile("marks.csv", text));
        const int failing = c.failing;
        // Writes the mark first and throws afterwards, so the failing row has changed the file by
        // the time it fails. The number is captured by value, as the hook is called from within
        // the import.
        TImportData::BeforeRowPost = [failing](int record) {
            ZelqData()->absCompanyDB.Execute("insert into row_marks values (?)", tdb::Params::Positional({record}));
            if (record == failing)
                throw std::runtime_error("the row cannot be finished");
        };
        messages.Answer(IDYES);   // import in spite of the errors
        messages.Answer(IDOK);    // the summary
        // A run that was rolled back does not ask about Verify Data. An answer queued for it would
        // be left over and taken by the first box of the next case.
        if (!c.rolledBack)
            messages.Answer(IDNO);   // no Verify Data now
        w.Command("ImportData1")->trigger();
        const TImportSummary& s = TImportData::LastSummary;
        EXPECT_EQ(s.RolledBack, c.rolledBack);
        // After the rollback not even the first row's mark may remain.
        EXPECT_EQ(Column("select record from row_marks order by 1"), c.marks);
        if (c.rolledBack) {
            EXPECT_EQ(s.Imported, 0);
            EXPECT_EQ(s.Failure, "the row cannot be finished");
            EXPECT_EQ(Column("select ASSET_ID from tblAssets order by 1"), assetsBefore);
        } else {
            // Six rows less the fourth.
            EXPECT_EQ(s.Imported, 5);
            ASSERT_EQ(s.Skipped.size(), 1);
            EXPECT_EQ(s.Skipped[0], "Record Number 4, Asset ID M-4: the row cannot be finished");
            EXPECT_EQ(Column("select ASSET_ID from tblAssets where ASSET_ID like 'M-%' order by 1"),
                      (QStringList{"M-1", "M-2", "M-3", "M-5", "M-6"}));
        }
        TImportData::BeforeRowPost = nullptr;
        w.close();
    }
}

// A text the asset table would cut short is refused by its length in characters, whatever
// bytes they take: a text of the field's size fits, accented or beyond the basic plane, and
// one character more is refused and named.
TEST_F(ImportDataTest, ATextIsMeasuredInCharactersAgainstTheFieldItGoesTo)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // One such sign takes two UTF-16 units in a QString, and the length is counted in those units:
    // 50 of them make 100 and fit, 51 make 102 and are refused.
    const QString grin = QString::fromUtf8("\U0001F600");
    struct Case
    {
        QString description;
        QString stored;   // empty: refused
    };
    // The accented texts would take 200 bytes in UTF-8 and still fit with 100 characters. The text
    // with blanks is 104 long as written and is measured after trimming, so it is stored with 100.
    const std::vector<Case> cases = {
        {QString(100, 'L'), QString(100, 'L')},
        {QString(100, QChar(0xE9)), QString(100, QChar(0xE9))},
        {QString(101, QChar(0xE9)), QString()},
        {"  " + QString(100, 'L') + "  ", QString(100, 'L')},
        {grin.repeated(50), grin.repeated(50)},
        {grin.repeated(51), QString()},
        {QString(101, 'L'), QString()},
    };
    // The description is quoted in each row, so the blanks around the fourth text are part of the
    // value in the file.
    QString text = kHeader;
    for (size_t i = 0; i < cases.size(); ++i)
        text += QString("T-%1,\"%2\",1/2/2024,100,SL,5,\r\n").arg(i + 1).arg(cases[i].description);
    WizardReads(WriteFile("lengths.csv", text));
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    const TImportSummary& s = TImportData::LastSummary;
    EXPECT_FALSE(s.RolledBack) << s.Failure.toStdString();
    // Built in the order of the records and compared as a whole at the end, so a refusal too many,
    // too few or out of place is found.
    QStringList skipped;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i + 1);
        const QString id = QString("T-%1").arg(i + 1);
        if (c.stored.isEmpty()) {
            EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = ?", {id}).toInt(), 0);
            // The refused texts have no blanks around them, so their plain size is the length the
            // message names: 101, 102 and 101.
            skipped << QString("Record Number %1, Asset ID %2: Field DESCRIPT: the text is %3 characters long; the field "
                               "holds at most 100")
                           .arg(i + 1)
                           .arg(id)
                           .arg(c.description.size());
        } else {
            EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {id}).toString(), c.stored);
        }
    }
    EXPECT_EQ(s.Skipped, skipped);
    // Seven cases less the three refused ones.
    EXPECT_EQ(s.Imported, 4);
}

} // namespace
