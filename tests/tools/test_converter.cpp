// The old-version converter: old dBase folders written by the tests (memos, Windows-1252
// text, deleted records, file names of any case) checked, previewed and converted into a
// company file, which the open road then brings up to date; an existing company file
// asked for and backed up; the wizard's pages; and the dBase reader fed damaged files.
#include "ToolsFixture.h"
#include "ToolsMainFixture.h"

#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/data/Database.h"
#include "platform/exchange/Dbf.h"
#include "store/Logs.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"
#include "platform/shell/uFolders.h"
#include "tools/uConverter.h"
#include "support/ForkedChild.h"

#include <QAction>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using exchange::ColumnSpec;
using exchange::ValueType;

// Writes one dBase table; the records listed in `deleted` (0-based) are marked deleted.
void WriteDbf(const QString& path, const QList<ColumnSpec>& columns, const QList<QVariantList>& rows,
              const QList<int>& deleted = {},
              exchange::DbfWriter::MemoFormat memo = exchange::DbfWriter::MemoFormat::Dbase3)
{
    exchange::DbfWriter::Options o;
    o.memoFormat = memo;
    // The code page has to be set for the accented letters in the test data to be written as
    // single Windows-1252 bytes.
    o.codePage = exchange::CodePage::Windows1252;
    exchange::DbfWriter w(o);
    ASSERT_TRUE(w.Open(path) && w.WriteHeader(columns)) << w.ErrorString().toStdString();
    for (const QVariantList& r : rows)
        ASSERT_TRUE(w.WriteRow(r)) << w.ErrorString().toStdString();
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();
    // Records are marked deleted by patching the finished file, so nothing more is needed when
    // none are listed.
    if (deleted.isEmpty())
        return;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The dBase header keeps the header length in bytes 8 and 9 and the record length in bytes 10
    // and 11, both little-endian, so twelve bytes are enough.
    const QByteArray head = f.read(12);
    const int headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    const int recordLength = qFromLittleEndian<quint16>(head.constData() + 10);
    for (int r : deleted) {
        // A record starts with its deletion flag, and an asterisk there marks it deleted. With a
        // header of 100 bytes and records of 20, record 2 starts at byte 140.
        f.seek(headerLength + qint64(r) * recordLength);
        f.write("*", 1);
    }
}

// Writes the record count of a dBase table's header.
void SetDbfRecordCount(const QString& path, quint32 count)
{
    // The count is the four little-endian bytes from offset 4. Only the header changes and the
    // records stay, so the two disagree afterwards.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(4))
        return;
    char bytes[4];
    qToLittleEndian<quint32>(count, bytes);
    f.write(bytes, 4);
}

ColumnSpec Text(const char* n, int w) { return ColumnSpec(n, ValueType::Text, w); }
// Twelve characters wide with two decimals, which holds every amount these tests write.
ColumnSpec Num(const char* n) { return ColumnSpec(n, ValueType::Number, 12, 2); }
ColumnSpec Date(const char* n) { return ColumnSpec(n, ValueType::Date); }
ColumnSpec Bool(const char* n) { return ColumnSpec(n, ValueType::Boolean); }
ColumnSpec Memo(const char* n) { return ColumnSpec(n, ValueType::Memo); }

// The files of an old data folder, under the names given (any case).
struct OldFolder
{
    // The names mix upper and lower case on purpose: on a file system that tells case apart, the
    // converter must still find each table.
    QString asset = "asset.dbf", client = "Client.DBF", group = "GROUP.dbf", location = "location.DBF",
            accum = "Gl_Accum.dbf", glAsset = "GL_ASSET.DBF", glExp = "gl_exp.dbf", notes = "NOTES.dbf";
    // Notes are the one table whose absence does not stop a conversion; without them zero notes
    // are imported.
    bool withNotes = true;
    QString city = "Springfield";
};

// Of the five assets, A3 is marked deleted and A4 has a sale price that is no number. A conversion
// therefore brings A1, A2 and A5 and counts one record as skipped. Tests that change this data
// must keep those numbers in step.
void BuildOldFolder(const QString& dir, const OldFolder& o = {})
{
    QDir().mkpath(dir);
    const QDir d(dir);
    WriteDbf(d.filePath(o.asset),
             {Text("ASSET_ID", 10), Text("DESCRIPT", 50), Date("SERV_DATE"), Text("GROUP", 20), Text("LOCATION", 30),
              Num("COST_TAX"), Text("METHOD_TAX", 5), Num("LIFE_TAX"), Bool("TABLES"), Text("SALE_PRICE", 10),
              Memo("NOTES"), Text("GL_ASSET", 20)},
             {
                 {"A1", QString::fromUtf8("Caf\u00e9 table \u2013 Zw\u00f6lf"), QDate(2019, 3, 4), "Tools", "HQ", 1250.5,
                  "SL", 7.0, true, "", QString::fromUtf8("Bought from M\u00fcller.\r\nSecond line."), "1500"},
                 {"A2", "Truck", QDate(2018, 1, 15), "Autos", "Yard", 32000.0, "200DB", 5.0, false, "1,200.00",
                  QString(), "1510"},
                 {"A3", "Removed long ago", QDate(2010, 1, 1), "Tools", "HQ", 10.0, "SL", 3.0, true, "", "gone",
                  "1500"},
                 {"A4", "Bad sale price", QDate(2020, 6, 30), "Tools", "HQ", 99.0, "SL", 5.0, true, "12x", QString(),
                  "1500"},
                 {"A5", "Lathe", QDate(2021, 11, 2), "", "HQ", 5400.0, "SL", 7.0, true, "$250", "note five",
                  "1500"},
             },
             {2});
    // One record, as a folder holds one company. Its city can be left empty through OldFolder to
    // test the address line.
    WriteDbf(d.filePath(o.client),
             {Text("CO_NAME", 50), Text("CO_ADD1", 25), Text("CO_ADD2", 25), Text("CO_CITY", 20), Text("CO_ST", 2),
              Text("CO_ZIP", 10), Date("FYR_START"), Date("FYR_END"), Date("YEAR_USED"), Bool("NEW_1ST_YR")},
             {{QString::fromUtf8("B\u00e4ckerei Old Co"), "1 Main St", "Suite 2", o.city, "IL", "62701",
               QDate(2021, 1, 1), QDate(2021, 12, 31), QDate(2021, 1, 1), true}});
    // The third group is marked deleted, so two groups arrive.
    WriteDbf(d.filePath(o.group), {Text("GROUP", 20)}, {{"Tools"}, {"Autos"}, {"Deleted"}}, {2});
    WriteDbf(d.filePath(o.location), {Text("LOCATION", 20)}, {{"HQ"}, {"Yard"}, {QString::fromUtf8("Z\u00fcrich")}});
    // The three account tables get the same two rows, so one expected count of 2 fits each of
    // them.
    for (const QString& gl : {o.accum, o.glAsset, o.glExp})
        WriteDbf(d.filePath(gl), {Text("ACNUM", 20), Text("DESC", 30)},
                 {{"1500", "Equipment"}, {"1510", QString::fromUtf8("V\u00e9hicules")}});
    // The notes use FoxPro memos while the asset table uses dBase III ones, so one folder
    // exercises both memo formats.
    if (o.withNotes)
        WriteDbf(d.filePath(o.notes), {Text("ASSET_ID", 11), Text("TITLE", 21), Memo("NOTES")},
                 {{"A1", "Purchase", QString::fromUtf8("Invoice \u00a7 12")}, {"A2", "Service", "Oil change"}}, {},
                 exchange::DbfWriter::MemoFormat::FoxPro);
}

// Opens the file read-only on a connection of its own and closes it again, so looking at a result
// neither changes it nor keeps it open.
QVariant Scalar(const QString& path, const QString& sql, const tdb::Params& params = {})
{
    tdb::Database db;
    db.Open(path, tdb::OpenMode::ReadOnly);
    const QVariant v = db.ScalarValue(sql, params);
    db.Close();
    return v;
}

// A file that cannot be opened gives an empty list, so a missing log shows up as a missing line in
// the test that looks for it.
QStringList Lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n');
}

class ConverterTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before the paths are changed.
        ToolsTest::SetUp();
        // Both folders lie in the test's own home, so logs and company files of one test are not
        // seen by another. The converter is given ImportPath as its log folder, and logFile()
        // reads from there.
        AppProps()->ImportPath = home.file("Import");
        AppProps()->DocPath = home.file("Docs");
        QDir().mkpath(AppProps()->DocPath);
    }
    QString logFile(const char* name) { return QDir(AppProps()->ImportPath).filePath(name); }
};

// Each round builds a full folder and removes one required file, so exactly one line can be
// expected in the log. The lines and files arrays must follow the order of RequiredFiles(),
// because a single index runs through all three.
TEST_F(ConverterTest, AFolderLackingARequiredFileIsLoggedAndRefused)
{
    const QStringList required = TConverterImport::RequiredFiles();
    const char* lines[] = {"Asset.DBF missing",    "Client.DBF missing",   "Group.dbf missing",
                           "Location.dbf missing", "GL_ACCUM.DBF missing", "GL_ASSET.DBF missing",
                           "GL_EXP.DBF missing"};
    const OldFolder names;
    const QString files[] = {names.asset, names.client, names.group, names.location,
                             names.accum, names.glAsset, names.glExp};
    for (int i = 0; i < required.size(); ++i) {
        const QString dir = home.file(QStringLiteral("old%1").arg(i));
        BuildOldFolder(dir);
        ASSERT_TRUE(QFile::remove(QDir(dir).filePath(files[i])));
        TConverterImport c(data.get(), AppProps()->ImportPath);
        EXPECT_FALSE(c.FolderChanged(dir)) << lines[i];
        // A refused folder leaves no import directory behind.
        EXPECT_TRUE(c.ImportDirectory.isEmpty());
        // The log grows with every round, so the check for files named too many looks only at the
        // part after the last "Loading Directory" line.
        const QStringList log = Lines(logFile("ImpDir.log"));
        EXPECT_TRUE(log.contains(lines[i])) << lines[i];
        EXPECT_TRUE(log.contains("Loading Directory " + dir));
        // Only the first missing file is named.
        for (int j = i + 1; j < required.size(); ++j)
            EXPECT_FALSE(log.mid(log.lastIndexOf("Loading Directory " + dir)).contains(lines[j]));
    }
    // The log is appended to, check after check.
    EXPECT_EQ(Lines(logFile("ImpDir.log")).filter("Loading Directory").size(), required.size());

    // An empty folder has a message of its own and is not reported as lacking the first required
    // file.
    const QString empty = home.file("empty");
    QDir().mkpath(empty);
    TConverterImport c(data.get(), AppProps()->ImportPath);
    EXPECT_FALSE(c.FolderChanged(empty));
    EXPECT_TRUE(Lines(logFile("ImpDir.log")).contains("No files in directory " + empty));

    BuildOldFolder(home.file("complete"));
    // The same converter that has just refused a folder accepts a complete one, so a refusal
    // leaves nothing behind that blocks the next choice.
    EXPECT_TRUE(c.FolderChanged(home.file("complete")));
    EXPECT_EQ(c.ImportDirectory, home.file("complete"));
    const QStringList log = Lines(logFile("ImpDir.log"));
    // The log has the names as they are on the disk, in their own case.
    EXPECT_TRUE(log.contains("File name = GROUP.dbf"));
    EXPECT_TRUE(log.contains("File name = asset.dbf"));
}

// The first page says why Next stays disabled: the missing file, as the log has it.
TEST_F(ConverterTest, TheFolderPageNamesTheMissingFile)
{
    const QString lacking = home.file("lacking");
    BuildOldFolder(lacking);
    // gl_exp.dbf is the last file in the order of the check, so the other six must have been found
    // before it is named.
    ASSERT_TRUE(QFile::remove(QDir(lacking).filePath(OldFolder().glExp)));
    const QString empty = home.file("nothing");
    QDir().mkpath(empty);
    const QString complete = home.file("complete");
    BuildOldFolder(complete);

    TfrmNewUpgrader wiz(data.get());
    wiz.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wiz));
    auto* next = wiz.button(QWizard::NextButton);
    auto* why = wiz.findChild<QLabel*>("lblFolderProblem");
    ASSERT_NE(why, nullptr);
    // The lacking folder comes a second time after the complete one, to see that Next is disabled
    // again and the message returns.
    const struct
    {
        QString folder;
        QString says;
        bool canGoOn;
    } cases[] = {
        {lacking, "GL_EXP.DBF missing", false},
        {empty, "No files in directory " + empty, false},
        {complete, "", true},
        {lacking, "GL_EXP.DBF missing", false},
    };
    for (const auto& c : cases) {
        wiz.SelectFolder(c.folder);
        // Lets pending events run, so the label and the button are read in their settled state.
        QApplication::processEvents();
        EXPECT_EQ(why->text(), c.says) << c.folder.toStdString();
        // The label stays visible even with an empty text.
        EXPECT_EQ(why->isVisible(), true);
        EXPECT_EQ(next->isEnabled(), c.canGoOn) << c.folder.toStdString();
        if (c.says == "GL_EXP.DBF missing")
            EXPECT_TRUE(Lines(logFile("ImpDir.log")).contains(c.says));
    }
    EXPECT_TRUE(wiz.grab().save(QDir(TestHome::outputDir()).filePath("converter_page1_missing.png")));
}

// The folder tree opens at the documents folder, where the old versions kept their data:
// the folder is chosen, the tree is open down to it and it is in view.
TEST_F(ConverterTest, TheFolderTreeOpensAtTheDocumentsFolder)
{
    const QString docs = GetDocumentsFolder();
    // The folder must exist, or the tree could not choose it.
    ASSERT_TRUE(QDir().mkpath(docs));
    TfrmNewUpgrader wiz(data.get());
    wiz.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wiz));
    auto* tree = wiz.findChild<QTreeView*>("RzShellTree1");
    ASSERT_NE(tree, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    // True only when the current folder is the documents folder, every folder above it is expanded
    // and the middle of its row lies inside the visible part of the tree. Choosing the folder
    // alone would not be enough, as its row could be hidden or scrolled away.
    auto shown = [&] {
        const QModelIndex at = tree->currentIndex();
        if (!at.isValid() || model->filePath(at) != docs)
            return false;
        for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
            if (!tree->isExpanded(up))
                return false;
        const QRect r = tree->visualRect(at);
        return r.isValid() && tree->viewport()->rect().contains(r.center());
    };
    // QFileSystemModel reads folders in the background, so the tree may take a while to reach its
    // place; the test waits up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000)) << model->filePath(tree->currentIndex()).toStdString();
    // The chosen folder is also checked at once: it holds no files yet, and the label says so.
    EXPECT_EQ(wiz.findChild<QLabel*>("lblFolderProblem")->text(), "No files in directory " + docs);
    EXPECT_TRUE(wiz.grab().save(QDir(TestHome::outputDir()).filePath("converter_page1_documents.png")));
}

// An asset ID met again (in any case, with blanks) is left out with a warning; the
// first asset with it is the one kept, and the company opens with unique IDs.
TEST_F(ConverterTest, ADuplicateAssetIDIsKeptOnceWithAWarning)
{
    const QString dir = home.file("dups");
    BuildOldFolder(dir);
    // Replaces the asset table by one with three columns. "a1" and the last "A1" repeat the first
    // record and " A2 " repeats the second, so three of the six records are kept.
    WriteDbf(QDir(dir).filePath("asset.dbf"), {Text("ASSET_ID", 10), Text("DESCRIPT", 50), Num("COST_TAX")},
             {{"A1", "First press", 100.0},
              {"A2", "Truck", 200.0},
              {"a1", "Second press", 300.0},
              {"A3", "Drill", 400.0},
              {" A2 ", "Another truck", 500.0},
              {"A1", "Third press", 600.0}});
    TConverterImport c(data.get(), AppProps()->ImportPath);
    ASSERT_TRUE(c.FolderChanged(dir));
    const QString target = home.file("Dups");
    ASSERT_EQ(c.Execute(target), TConverterImport::TOutcome::Imported);
    const QString file = target + ".ozra";
    // The rows are joined with description and cost, so the check shows which record of each ID
    // was kept and not only how many.
    EXPECT_EQ(Scalar(file, "SELECT group_concat(ASSET_ID || '=' || DESCRIPT || '=' || COST_TAX, ',') FROM "
                           "(SELECT * FROM tblAssets ORDER BY ASSET_ID)").toString(),
              "A1=First press=100.0,A2=Truck=200.0,A3=Drill=400.0");
    // Listed in file order, with the blanks removed but the letters in the case found.
    EXPECT_EQ(c.DuplicateAssetIDs(), (QStringList{"a1", "A2", "A1"}));
    // The first result is that of the asset table: six records, three taken and three skipped.
    EXPECT_EQ(c.Results().front().Imported, 3);
    EXPECT_EQ(c.Results().front().Skipped, 3);
    EXPECT_TRUE(c.FinalStatus().contains("duplicate Asset ID(s) a1, A2, A1, each kept once"))
        << c.FinalStatus().toStdString();
    // The plain success text would hide that records were left out.
    EXPECT_FALSE(c.FinalStatus().startsWith("Old database successfully upgraded."));
    const QStringList log = Lines(logFile("Import.log"));
    EXPECT_EQ(log.filter(QRegularExpression("^Skipped ASSET.DBF record \\d+: Asset ID .* is a duplicate; the first "
                                            "asset with it was kept$")).size(), 3);
    EXPECT_TRUE(log.contains("3 Assest(s) Records imported"));
}

// A table of the old folder that cannot be read is a failure that names it: no company
// file is made, and an existing one keeps its rows.
TEST_F(ConverterTest, AnAssetTableOrMemoThatCannotBeReadFailsTheConversionNamingIt)
{
    // Each case names one kind of damage and a text that the final status must contain.
    const struct
    {
        const char* name;
        std::function<void(const QDir&)> damage;
        const char* says;
    } cases[] = {
        {"memo missing", [](const QDir& d) { QFile::remove(d.filePath("asset.dbt")); }, "is missing"},
        {"memo cut short", [](const QDir& d) { QFile::resize(d.filePath("asset.dbt"), 100); }, "No record of ASSET.DBF could be read"},
        {"table missing", [](const QDir& d) { QFile::remove(d.filePath("asset.dbf")); }, "ASSET.DBF missing"},
        {"table cut short", [](const QDir& d) { QFile::resize(d.filePath("asset.dbf"), 20); }, "asset.dbf"},
        // The header counts no record (or fewer than there are) while the file holds five.
        {"header counts none", [](const QDir& d) { SetDbfRecordCount(d.filePath("asset.dbf"), 0); },
         "ASSET.DBF is damaged: its header counts 0 records, but the file holds 5."},
        {"header counts fewer", [](const QDir& d) { SetDbfRecordCount(d.filePath("asset.dbf"), 2); },
         "ASSET.DBF is damaged: its header counts 2 records, but the file holds 5."},
        // A group list without its GROUP column would bring no group at all.
        {"group column missing",
         [](const QDir& d) { WriteDbf(d.filePath("GROUP.dbf"), {Text("GRP", 20)}, {{"Tools"}, {"Autos"}}); },
         "No record of GROUP.DBF could be read: the file has no GROUP column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = home.file(QString("old-%1").arg(c.name).replace(' ', '_'));
        BuildOldFolder(dir);
        TConverterImport conv(data.get(), AppProps()->ImportPath);
        conv.DocPath = AppProps()->DocPath;
        // The folder is checked while it is still whole and damaged afterwards. Execute therefore
        // has to notice the damage itself and cannot lean on the earlier check.
        ASSERT_TRUE(conv.FolderChanged(dir));
        c.damage(QDir(dir));
        const QString target = home.file(QString("new-%1").arg(c.name).replace(' ', '_'));
        EXPECT_EQ(conv.Execute(target), TConverterImport::TOutcome::Failed);
        // Compared without regard to case, because a message may name the table as the program
        // writes it or as the file is called.
        EXPECT_TRUE(conv.FinalStatus().contains(c.says, Qt::CaseInsensitive)) << conv.FinalStatus().toStdString();
        EXPECT_FALSE(conv.FinalStatus().contains("upgraded")) << conv.FinalStatus().toStdString();
        EXPECT_FALSE(QFileInfo::exists(target + ".ozra"));
        // Hidden files are listed as well, so a temporary file left beside the target would be
        // found.
        EXPECT_TRUE(QDir(home.path()).entryList({"new-*"}, QDir::Files | QDir::Hidden).isEmpty())
            << QDir(home.path()).entryList({"new-*"}, QDir::Files | QDir::Hidden).join(", ").toStdString();
    }
}

// Killed at any moment, a conversion into a new company file leaves no company file or a
// whole one; what a cut-short run left beside it goes at the next run.
TEST_F(ConverterTest, AConversionKilledAtARandomMomentLeavesNoHalfMadeCompany)
{
    const QString dir = home.file("big");
    BuildOldFolder(dir);
    QList<QVariantList> many;
    // Four thousand records make the conversion long enough for a random moment to fall within it.
    for (int i = 0; i < 4000; ++i)
        many << QVariantList{QString("B%1").arg(i), QString("Asset %1 ").arg(i) + QString(30, 'x'), QDate(2019, 3, 4),
                             "Tools", "HQ", 100.0 + i, "SL", 7.0, true, "", QString("memo %1").arg(i), "1500"};
    WriteDbf(QDir(dir).filePath("asset.dbf"),
             {Text("ASSET_ID", 10), Text("DESCRIPT", 50), Date("SERV_DATE"), Text("GROUP", 20), Text("LOCATION", 30),
              Num("COST_TAX"), Text("METHOD_TAX", 5), Num("LIFE_TAX"), Bool("TABLES"), Text("SALE_PRICE", 10),
              Memo("NOTES"), Text("GL_ASSET", 20)},
             many);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        const QString target = home.file(QString("Killed%1").arg(trial));
        const QString file = target + ".ozra";
        {
            // The child does the conversion so that it can be killed without ending the test. It
            // sends S just before Execute, and the delay counts from there; a refused folder ends
            // it with 4 and no S arrives.
            ForkedChild child([&](ForkedChild& me) {
                TConverterImport conv(data.get(), AppProps()->ImportPath);
                conv.DocPath = AppProps()->DocPath;
                if (!conv.FolderChanged(dir))
                    return 4;
                me.send('S');
                conv.Execute(target);
                me.send('D');
                return 0;
            });
            ASSERT_EQ(child.receive(), 'S');
            ::usleep(QRandomGenerator::global()->bounded(1000, trial == 3 ? 3000000 : 400000));
            // The delay before this lies between one millisecond and 0.4 seconds, and up to three
            // seconds in the last trial, so that one may also hit a late stage or a finished run.
            child.killHard();
        }
        // No file at all is a right outcome too; a file that exists must hold all the records.
        if (QFileInfo::exists(file))
            EXPECT_EQ(Scalar(file, "select count(*) from tblAssets").toInt(), 4000);
        // The next run makes the company, and nothing of the cut-short run stays beside it.
        QFile::remove(file);
        // A finished file has just been removed, so this run meets no existing company and asks
        // nothing.
        TConverterImport again(data.get(), AppProps()->ImportPath);
        again.DocPath = AppProps()->DocPath;
        ASSERT_TRUE(again.FolderChanged(dir));
        EXPECT_EQ(again.Execute(target), TConverterImport::TOutcome::Imported) << again.FinalStatus().toStdString();
        EXPECT_EQ(Scalar(file, "select count(*) from tblAssets").toInt(), 4000);
        // The finished company must be the only entry with this name, hidden files included, which
        // shows that the remains of the killed run are gone.
        EXPECT_EQ(QDir(home.path()).entryList({QString("Killed%1*").arg(trial)}, QDir::Files | QDir::Hidden),
                  QStringList({QString("Killed%1.ozra").arg(trial)}));
    }
}

TEST_F(ConverterTest, ThePreviewShowsTheCompanyAndItsCityLine)
{
    // With an empty city the line has to drop the comma as well: "IL 62701" and not ", IL 62701".
    for (const char* city : {"Springfield", ""}) {
        OldFolder o;
        o.city = city;
        const QString dir = home.file(QStringLiteral("old-%1").arg(city));
        BuildOldFolder(dir, o);
        TConverterImport c(data.get(), AppProps()->ImportPath);
        ASSERT_TRUE(c.FolderChanged(dir));
        TCompanyPreview p;
        // The preview reads the old folder directly; no company file is made in this test.
        ASSERT_TRUE(c.ReadPreview(p));
        EXPECT_EQ(p.CO_NAME, QString::fromUtf8("B\u00e4ckerei Old Co"));
        EXPECT_EQ(p.CO_ADD1, "1 Main St");
        EXPECT_EQ(p.CityLine(), *city ? QString("Springfield, IL 62701") : QString("IL 62701"));
        EXPECT_EQ(p.FYR_END, QDate(2021, 12, 31));
    }
}

// A converted company holds the old folder's data: it is readable by no more people than
// the old asset table, and by its owner alone while it is being made.
TEST_F(ConverterTest, AConvertedCompanyTakesTheModeOfTheOldData)
{
    const QString dir = home.file("old-private");
    BuildOldFolder(dir);
    // The mode of the old table is carried over, but the owner can always read and write: 0400
    // becomes 0600.
    const struct { int old, made; } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0400, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old);
        // Only the asset table's mode is changed, so that file alone decides the result. One
        // folder serves all the cases.
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(dir).filePath("asset.dbf")).constData(), c.old), 0);
        TConverterImport conv(data.get(), AppProps()->ImportPath);
        ASSERT_TRUE(conv.FolderChanged(dir));
        // The mode goes into the name as a decimal number, 384 for 0600, which is enough to give
        // each case its own target.
        const QString target = home.file(QStringLiteral("Made%1").arg(c.old));
        ASSERT_EQ(conv.Execute(target), TConverterImport::TOutcome::Imported) << conv.FinalStatus().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target + ".ozra").constData(), &st), 0);
        // The mask keeps the permission bits and drops the file type that stat() returns with
        // them.
        EXPECT_EQ(int(st.st_mode & 07777), c.made);
    }
}

TEST_F(ConverterTest, TargetNamesGetTheirExtension)
{
    // The extension is added only where the name has none: old.dat keeps its own and .OZRA keeps
    // its case. Blanks around the name are dropped, and an empty name stays empty instead of
    // becoming a bare extension.
    const struct { const char* in; const char* out; } cases[] = {
        {"/x/New Company", "/x/New Company.ozra"}, {"/x/a.ozra", "/x/a.ozra"}, {"/x/a.OZRA", "/x/a.OZRA"},
        {"/x/old.dat", "/x/old.dat"}, {"  /x/b  ", "/x/b.ozra"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TConverterImport::TargetFileName(c.in), c.out) << c.in;
}

TEST_F(ConverterTest, AnOldFolderBecomesACompanyFileInTheOldLayout)
{
    OldFolder o;
    // Without the notes file the run must still go through all eight steps and log zero notes.
    o.withNotes = false;
    const QString dir = home.file("ZELQ");
    BuildOldFolder(dir, o);
    TConverterImport c(data.get(), AppProps()->ImportPath);
    c.DocPath = AppProps()->DocPath;
    ASSERT_TRUE(c.FolderChanged(dir));
    std::vector<int> steps;
    const QString target = home.file("Converted");
    EXPECT_EQ(c.Execute(target, [&](int s) { steps.push_back(s); }), TConverterImport::TOutcome::Imported);
    // Each step is reported once and in order. The wizard's progress bar, whose maximum is 8,
    // depends on that.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    const QString file = target + ".ozra";
    EXPECT_EQ(c.DatabaseFileName, file);
    ASSERT_TRUE(QFileInfo(file).isFile());

    // The log, rewritten for the import.
    const QStringList log = Lines(logFile("Import.log"));
    // An ASSERT, because the next line reads the first entry.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].startsWith("Starting import @ "));
    for (const QString& line : {"Import Directory ->" + dir + "<-", "Database Name -> " + target + "<-",
                                "Data Path ->" + AppProps()->DocPath + "<-", QString("Empty Table is True"),
                                "Full Name ->" + file + "<-", QString("Created database"), QString("Creating Table"),
                                QString("Importing Assets"), QString("3 Assest(s) Records imported"),
                                QString("1 Client Records imported"), QString("2 GL Accum(s) Records imported"),
                                QString("2 GL Asset(s) Records imported"), QString("2 GL Expense(s) Records imported"),
                                QString("2 Group(s) Records imported"), QString("3 Location(s) Records imported"),
                                QString("0 Notes(s) Records imported")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_EQ(log.filter("Finish Importing @ ").size(), 1);
    // Only A4 is logged as skipped. A3 was marked deleted in the old table, which is not counted
    // as a skipped record.
    EXPECT_EQ(log.filter(QRegularExpression("^Skipped asset.dbf|^Skipped ASSET.DBF")).size(), 1);
    // The status says what was left out, and why.
    EXPECT_EQ(c.SkippedTotal(), 1);
    EXPECT_NE(c.FinalStatus(), "Old database successfully upgraded.");
    // The status gives both the number and the reason, down to the column and the text that could
    // not be read.
    EXPECT_TRUE(c.FinalStatus().contains("1 record(s) were skipped")) << c.FinalStatus().toStdString();
    EXPECT_TRUE(c.FinalStatus().contains("SALE_PRICE: \"12x\" is not a number")) << c.FinalStatus().toStdString();

    // The old layout, as the open road expects to find it.
    EXPECT_EQ(Scalar(file, "SELECT count(*) FROM sqlite_master WHERE name = 'tblUpdateVersion'").toInt(), 0);
    // The index named here has to be made along with the tables, not only the tables themselves.
    EXPECT_EQ(Scalar(file, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'tblAssets_GROUP'").toInt(), 1);
    EXPECT_EQ(Scalar(file, "SELECT group_concat(ASSET_ID, ',') FROM (SELECT ASSET_ID FROM tblAssets ORDER BY 1)")
                  .toString(), "A1,A2,A5");
    EXPECT_EQ(Scalar(file, "SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A1'").toString(),
              QString::fromUtf8("Caf\u00e9 table \u2013 Zw\u00f6lf"));
    // The old column GROUP arrives as AGROUP.
    EXPECT_EQ(Scalar(file, "SELECT AGROUP FROM tblAssets WHERE ASSET_ID = 'A2'").toString(), "Autos");
    EXPECT_EQ(Scalar(file, "SELECT SERV_DATE FROM tblAssets WHERE ASSET_ID = 'A2'").toString(), "2018-01-15");
    // Sale prices were text in the old table: "1,200.00" is read as 1200 and "$250" as 250, while
    // "12x" of A4 was refused.
    EXPECT_EQ(Scalar(file, "SELECT SALE_PRICE FROM tblAssets WHERE ASSET_ID = 'A2'").toDouble(), 1200.0);
    EXPECT_EQ(Scalar(file, "SELECT SALE_PRICE FROM tblAssets WHERE ASSET_ID = 'A5'").toDouble(), 250.0);
    EXPECT_EQ(Scalar(file, "SELECT TABLES FROM tblAssets WHERE ASSET_ID = 'A2'").toInt(), 0);
    // The memo keeps its line break as carriage return and line feed.
    EXPECT_EQ(Scalar(file, "SELECT Notes FROM tblAssets WHERE ASSET_ID = 'A1'").toString(),
              QString::fromUtf8("Bought from M\u00fcller.\r\nSecond line."));
    EXPECT_EQ(Scalar(file, "SELECT CO_NAME FROM tblClient").toString(), QString::fromUtf8("B\u00e4ckerei Old Co"));
    // DESC is a keyword in SQL, so the column name has to be quoted.
    EXPECT_EQ(Scalar(file, "SELECT \"DESC\" FROM tblGLExpense WHERE ACNUM = '1510'").toString(),
              QString::fromUtf8("V\u00e9hicules"));
}

// The converter's command on the real main window: the wizard's three pages, then the open
// road brings the file up to date with every asset, group, location, account and note.
class ConverterCommandTest : public ::testing::Test
{
protected:
    // Builds the program's own state by hand, since the test creates a real TNewMain. The
    // properties have to be created before the two paths can be set on them.
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        AppProps()->ImportPath = home.file("Import");
        AppProps()->DocPath = home.file("Documents/Tesvarin/Application Data");
        QDir().mkpath(AppProps()->DocPath);
    }
    void TearDown() override
    {
        // Undoes the global state of SetUp, so the next test starts without these properties, this
        // log folder or this AppState.
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // The pictures go to the output folder for people to look at; only the saving itself is
    // checked.
    static void shot(QWidget* w, const QString& name)
    {
        EXPECT_TRUE(w->grab().save(QDir(TestHome::outputDir()).filePath(name + ".png")));
    }
    TestHome home;
    ScriptedMessages messages;
};

TEST_F(ConverterCommandTest, TheWizardConvertsAndTheOpenRoadOpensTheCompany)
{
    const QString dir = home.file("Documents/ZELQWIN");
    BuildOldFolder(dir);
    const QString target = home.file("Documents/Tesvarin/Application Data/Old Company");
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QAction* command = w.Command("UpgradeOldDatabase1");
    ASSERT_TRUE(command->isEnabled());

    // A failed ASSERT inside the timer's function leaves only that function. The flag is set near
    // its end, so the test can tell that the wizard was walked through completely.
    bool walked = false;
    // Set up before the command is triggered, because trigger() does not return while the modal
    // wizard is open. The timer fires inside the wizard's own event loop.
    QTimer::singleShot(0, [&] {
        auto* wiz = qobject_cast<TfrmNewUpgrader*>(QApplication::activeModalWidget());
        ASSERT_NE(wiz, nullptr);
        EXPECT_EQ(wiz->windowTitle(), "Tesvarin");
        EXPECT_EQ(wiz->currentPage()->title(), "Upgrade Old Database");
        auto* next = wiz->button(QWizard::NextButton);
        // Next stays disabled until a usable folder has been chosen.
        EXPECT_FALSE(next->isEnabled());
        // The default target: the documents folder and "New Company".
        EXPECT_EQ(wiz->findChild<QLineEdit*>("edImportDestinationDB")->text(),
                  QDir::toNativeSeparators(AppProps()->DocPath + "/") + "New Company");

        wiz->SelectFolder(dir);
        QApplication::processEvents();
        EXPECT_TRUE(next->isEnabled());
        // The eight tables are listed; the memo file beside the asset table is not.
        EXPECT_EQ(wiz->findChild<QListWidget*>("RzShellList1")->count(), 8);
        EXPECT_EQ(wiz->findChild<QLabel*>("lblCityLine")->text(), "Springfield, IL 62701");
        shot(wiz, "converter_page1");
        next->click();

        auto* edit = wiz->findChild<QLineEdit*>("edImportDestinationDB");
        // This folder does not exist, so the page must refuse to go on.
        edit->setText(home.file("nowhere/at all/X"));
        // The answer has to be waiting before the click, which raises the message box.
        messages.Answer(IDOK);
        next->click();
        // The wizard is still on the second page, as page IDs count from 0.
        EXPECT_EQ(wiz->currentId(), 1);
        EXPECT_TRUE(messages.Texts().contains("Directory does not exist"));
        edit->setText(target);
        shot(wiz, "converter_page2");
        next->click();
        EXPECT_EQ(wiz->currentId(), 2);
        EXPECT_FALSE(wiz->button(QWizard::FinishButton)->isEnabled());
        auto* importNow = wiz->findChild<QPushButton*>("Button1");
        auto* progress = wiz->findChild<QProgressBar*>("ProgressBar1");
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->maximum(), 8);
        importNow->click();
        // Eight tables, eight steps: the bar ends full.
        EXPECT_EQ(progress->value(), 8);
        // The import can be started only once, and Finish becomes available in its place.
        EXPECT_FALSE(importNow->isEnabled());
        EXPECT_TRUE(wiz->button(QWizard::FinishButton)->isEnabled());
        EXPECT_TRUE(wiz->findChild<QLabel*>("lblStatus")->text().contains("1 record(s) were skipped"));
        shot(wiz, "converter_page3");
        walked = true;
        // Ends the wizard, so the trigger() call below returns and the test goes on.
        wiz->button(QWizard::FinishButton)->click();
    });
    command->trigger();
    ASSERT_TRUE(walked);

    const QString file = target + ".ozra";
    // The company opens after the wizard has closed, so the test waits up to ten seconds for the
    // main panel to come to the front.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FrontLayer() == w.MainPanel(); }, 10000))
        << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(data.absCompanyDB.FileName(), file);
    EXPECT_EQ(AppState, asReady);
    // Brought up to date, with everything the old folder held.
    tdb::Database& db = data.absCompanyDB;
    // The converter writes the old layout without a version table; that the newest version is
    // found here shows that the opening did the updates.
    EXPECT_EQ(db.ScalarValue("SELECT max(Version) FROM tblUpdateVersion").toInt(), schema::kSchemaVersion);
    EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblUpdateVersion WHERE IsError <> 0").toInt(), 0);
    // Nothing went wrong on the way: the only message was the refused folder.
    EXPECT_EQ(messages.Texts(), QStringList{"Directory does not exist"}) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(db.ScalarValue("SELECT group_concat(ASSET_ID, ',') FROM (SELECT ASSET_ID FROM tblAssets ORDER BY 1)")
                  .toString(), "A1,A2,A5");
    EXPECT_EQ(db.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A1'").toString(),
              QString::fromUtf8("Caf\u00e9 table \u2013 Zw\u00f6lf"));
    EXPECT_EQ(db.ScalarValue("SELECT AGROUP FROM tblAssets WHERE ASSET_ID = 'A2'").toString(), "Autos");
    EXPECT_EQ(db.ScalarValue("SELECT COST_TAX FROM tblAssets WHERE ASSET_ID = 'A1'").toDouble(), 1250.5);
    EXPECT_EQ(db.ScalarValue("SELECT group_concat(AGROUP, ',') FROM (SELECT AGROUP FROM tblGroup ORDER BY 1)")
                  .toString(), "Autos,Tools");
    EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblLocation").toInt(), 3);
    EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblLocation WHERE LOCATION = :l",
                             {{"l", QString::fromUtf8("Z\u00fcrich")}}).toInt(), 1);
    for (const char* gl : {"tblGLAccum", "tblGLAsset", "tblGLExpense"})
        EXPECT_EQ(db.ScalarValue(QString("SELECT count(*) FROM %1").arg(gl)).toInt(), 2) << gl;
    EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblNotes").toInt(), 2);
    // The notes table may hold the asset ID with blanks around it, so it is trimmed for the
    // comparison.
    EXPECT_EQ(db.ScalarValue("SELECT NOTES FROM tblNotes WHERE TRIM(ASSET_ID) = 'A1'").toString(),
              QString::fromUtf8("Invoice \u00a7 12"));
    // The command takes the first year of use and clears the new-first-year flag.
    EXPECT_EQ(data.ClientInfo_YearUsed, QDate(2021, 1, 1));
    EXPECT_EQ(db.ScalarValue("SELECT NEW_1ST_YR FROM tblClient").toInt(), 0);
    EXPECT_EQ(Lines(QDir(AppProps()->ImportPath).filePath("Import.log")).filter("Notes(s) Records imported"),
              QStringList{"2 Notes(s) Records imported"});
    // The company opens with the standard view of a new company: its columns are shown.
    const int standard = db.ScalarValue("SELECT count(*) FROM GridColDataDefaults WHERE DefaultView = 1").toInt();
    EXPECT_GT(standard, 0);
    EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM GridColData").toInt(), standard);
    EXPECT_EQ(db.ScalarValue("SELECT ViewID FROM GridColLastView").toInt(), 0);
    tgrid::GridView* grid = w.AssetGrid()->cxGrid();
    EXPECT_TRUE(grid->ColumnVisible("ASSET_ID"));
    EXPECT_TRUE(grid->ColumnVisible("DESCRIPT"));
    shot(&w, "converter_opened");
    w.close();
}

TEST_F(ConverterTest, AnExistingCompanyFileIsReplacedOnlyWhenAskedAndAfterABackup)
{
    const QString dir = home.file("OLD");
    BuildOldFolder(dir);
    // A company with an asset and what belongs to it.
    const QString target = NewCompany("Existing.ozra");
    {
        // This connection is closed before the file's bytes are read and before the converter
        // opens it.
        tdb::Database db;
        db.Open(target);
        db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT) VALUES ('A1', 'Former')");
        db.Execute("INSERT INTO tblDisposals (Asset_ID, Disp_Date) VALUES ('A1', '2022-01-01')");
        db.Execute("INSERT INTO tblLinks (ASSET_ID, Links) VALUES ('A1', '/tmp/x.pdf')");
        db.Execute("INSERT INTO tblTasks (Asset_ID, TITLE) VALUES ('A1', 'Check')");
        // This task belongs to a project and to no asset, so it has to survive when the rows of
        // the old assets are removed.
        db.Execute("INSERT INTO tblTasks (CIP_AID, TITLE) VALUES (1, 'Project task')");
        db.Execute("INSERT INTO tblAdjustments (Asset_ID, Adj_Date) VALUES ('A1', '2022-01-01')");
        db.Execute("INSERT INTO tblCIP (ProjectName) VALUES ('Kept')");
        db.Close();
    }
    // Taken after the rows above are written, so a refused conversion can be held against it byte
    // by byte.
    const QByteArray before = Bytes(target);
    // No: nothing changes, and nothing is to be opened.
    {
        TConverterImport c(data.get(), AppProps()->ImportPath);
        ASSERT_TRUE(c.FolderChanged(dir));
        // The answer is queued first, as Execute asks about the existing file.
        messages.Answer(IDNO);
        EXPECT_EQ(c.Execute(target), TConverterImport::TOutcome::Cancelled);
        // The empty name tells the caller that there is no company to open.
        EXPECT_TRUE(c.DatabaseFileName.isEmpty());
        EXPECT_EQ(Bytes(target), before);
        EXPECT_TRUE(messages.Texts().last().contains("already exists"));
    }
    // Yes: a verified backup first, then the eight tables and the asset's own rows emptied.
    TConverterImport c(data.get(), AppProps()->ImportPath);
    ASSERT_TRUE(c.FolderChanged(dir));
    messages.Answer(IDYES);
    EXPECT_EQ(c.Execute(target), TConverterImport::TOutcome::Imported);
    EXPECT_EQ(c.DatabaseFileName, target);
    // An ASSERT, because the next checks open the file of this name.
    ASSERT_FALSE(c.LastBackupName().isEmpty());
    // The backup holds the asset as it was before the conversion, together with its disposal.
    EXPECT_EQ(Scalar(c.LastBackupName(), "SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A1'").toString(), "Former");
    EXPECT_EQ(Scalar(c.LastBackupName(), "SELECT count(*) FROM tblDisposals").toInt(), 1);
    EXPECT_EQ(Scalar(target, "SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A1'").toString(),
              QString::fromUtf8("Caf\u00e9 table \u2013 Zw\u00f6lf"));
    // These rows belonged to the former A1. Left in place, they would attach themselves to the new
    // asset with the same ID.
    for (const char* t : {"tblDisposals", "tblLinks", "tblAdjustments"})
        EXPECT_EQ(Scalar(target, QString("SELECT count(*) FROM %1").arg(t)).toInt(), 0) << t;
    EXPECT_EQ(Scalar(target, "SELECT group_concat(TITLE) FROM tblTasks").toString().trimmed(), "Project task");
    // Projects are not part of an old folder, so they stay as they were.
    EXPECT_EQ(Scalar(target, "SELECT ProjectName FROM tblCIP").toString(), "Kept");
    const QStringList log = Lines(logFile("Import.log"));
    for (const char* line : {"Asset Table already exist", "Deleting all Assets Records", "done",
                             "Client Table already exist", "Notes Table already exist"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(ConverterTest, TheOpenCompanyFileAndAnUnopenableFileAreNotTargets)
{
    const QString dir = home.file("OLD");
    BuildOldFolder(dir);
    TConverterImport c(data.get(), AppProps()->ImportPath);
    ASSERT_TRUE(c.FolderChanged(dir));
    const QString open = data->absCompanyDB.FileName();
    const QByteArray before = Bytes(open);
    // The open company is refused without an answer being queued, and its bytes stay the same.
    EXPECT_EQ(c.Execute(open), TConverterImport::TOutcome::Refused);
    EXPECT_TRUE(c.DatabaseFileName.isEmpty());
    EXPECT_EQ(Bytes(open), before);

    // A file that is no database: refused with the message, not opened afterwards.
    const QString junk = home.file("junk.ozra");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A name with the right extension but a content that is no database: the check must not
        // rest on the name.
        f.write(QByteArray(4096, 'x'));
    }
    // Yes to replacing the file, so that the run goes on to the attempt to open it.
    messages.Answer(IDYES);
    const TConverterImport::TOutcome outcome = c.Execute(junk);
    // Either outcome will do, as long as no name is left for opening and the file keeps its
    // content.
    EXPECT_TRUE(outcome == TConverterImport::TOutcome::CannotOpen || outcome == TConverterImport::TOutcome::Failed);
    EXPECT_TRUE(c.DatabaseFileName.isEmpty());
    EXPECT_EQ(Bytes(junk), QByteArray(4096, 'x'));
}

TEST(DbfReaderFuzz, TruncatedAndRandomFilesEndInAClearError)
{
    TestHome home;
    const QString good = home.file("good.dbf");
    // Two records with one column of each type, so the damage below can fall on any kind of field.
    WriteDbf(good, {Text("ASSET_ID", 10), Num("COST"), Date("D"), Bool("B"), Memo("M")},
             {{"A1", 1.5, QDate(2020, 1, 2), true, "memo one"}, {"A2", 2.5, QDate(2021, 3, 4), false, "memo two"}});
    QFile gf(good);
    ASSERT_TRUE(gf.open(QIODevice::ReadOnly));
    const QByteArray bytes = gf.readAll();
    gf.close();
    QFile mf(home.file("good.dbt"));
    ASSERT_TRUE(mf.open(QIODevice::ReadOnly));
    const QByteArray memo = mf.readAll();

    // Writes the two parts as case.dbf and case.dbt, so the reader finds the memo file by the
    // shared name. It then counts the rows read and demands a message whenever fewer than two came
    // out.
    auto readAll = [&](const QByteArray& dbf, const QByteArray& dbt) {
        const QString path = home.file("case.dbf");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dbf);
        f.close();
        QFile m(home.file("case.dbt"));
        EXPECT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m.write(dbt);
        m.close();
        exchange::DbfReader r;
        int rows = 0;
        if (r.Open(path)) {
            QVariantList row;
            // The limit ends the loop even if a damaged file made the reader deliver rows without
            // end.
            while (r.Next(row) && rows < 1000)
                ++rows;
        }
        // Either the rows were read, or there is a message to show.
        EXPECT_LE(rows, 2);
        if (rows < 2) {
            EXPECT_FALSE(r.ErrorString().isEmpty()) << dbf.size();
        }
        return rows;
    };
    // The undamaged pair has to give both rows, or the checks on cut files would prove nothing.
    EXPECT_EQ(readAll(bytes, memo), 2);
    // The first cut is 0, an empty file; the table grows by seven bytes at a time, so cuts fall in
    // the header as well as in the records.
    for (int cut = 0; cut < bytes.size(); cut += 7)
        readAll(bytes.left(cut), memo);
    // Here the table stays whole and only its memo file is cut, in steps of 97 bytes.
    for (int cut = 0; cut < memo.size(); cut += 97)
        readAll(bytes, memo.left(cut));
    // A fixed seed, so that a failing round comes up again in the next run.
    QRandomGenerator rng(20261216);
    for (int i = 0; i < 300; ++i) {
        QByteArray dbf = bytes;
        // The bound is drawn anew at every pass. The first pass always runs, and no more than six
        // bytes are changed in one file.
        for (int k = 0; k < 1 + int(rng.bounded(6)); ++k)
            dbf[int(rng.bounded(int(dbf.size())))] = char(rng.bounded(256));
        QByteArray dbt = memo;
        // Every third round damages the memo file too, by one byte.
        if (i % 3 == 0)
            dbt[int(rng.bounded(int(dbt.size())))] = char(rng.bounded(256));
        exchange::DbfReader r;
        const QString path = home.file("rand.dbf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Odd rounds use the damaged table. Even rounds use up to 1999 bytes that all have one
        // random value, so they have no sensible header.
        f.write(i % 2 ? dbf : QByteArray(int(rng.bounded(2000)), char(rng.bounded(256))));
        f.close();
        QFile m(home.file("rand.dbt"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m.write(dbt);
        m.close();
        if (r.Open(path)) {
            QVariantList row;
            int n = 0;
            // A damaged header may claim a huge number of records; the limit turns reading without
            // end into a failure.
            while (r.Next(row) && n < 100000)
                ++n;
            EXPECT_LT(n, 100000);
        } else {
            // Only a refused open must bring a message here. A random change may leave the file
            // readable, so the number of rows is not checked.
            EXPECT_FALSE(r.ErrorString().isEmpty());
        }
    }
}

} // namespace

namespace {

// Adds nothing to ToolsMain; the name of its own gives these tests their own suite.
class ConverterFromMenu : public ToolsMain
{
};

// Tools > Upgrade Old Database on a home without a documents folder: the folder tree opens
// at the nearest folder there is for it, never at the file system's root.
TEST_F(ConverterFromMenu, TheTreeOfAFreshHomeOpensAtTheDocumentsFolder)
{
    start();
    const QString docs = GetDocumentsFolder();
    // Removed only after start(), so the folder is missing at the moment the wizard opens.
    QDir(docs).removeRecursively();
    ASSERT_FALSE(QFileInfo(docs).isDir());
    // Filled while the wizard is open and checked once it has closed.
    QString current, problem;
    // Registered before the command is triggered, because the modal wizard holds that call until
    // it closes.
    OnModal([&](QWidget& wizard) {
        auto* tree = wizard.findChild<QTreeView*>("RzShellTree1");
        ASSERT_NE(tree, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        ASSERT_NE(model, nullptr);
        // The result of the wait is not used: if no folder is chosen in time, the path stays empty
        // and the comparison below fails.
        QTest::qWaitFor([&] { return tree->currentIndex().isValid(); }, 3000);
        current = model->filePath(tree->currentIndex());
        problem = wizard.findChild<QLabel*>("lblFolderProblem")->text();
        shot(wizard, "converter-fresh-home");
        // Closes the wizard, so that the command returns.
        static_cast<QDialog&>(wizard).reject();
    });
    w->Command("UpgradeOldDatabase1")->trigger();
    // The documents folder when the program keeps its own files below it (it is made then),
    // else the home folder; the folder named below the tree is the one it shows.
    const bool under = QDir::cleanPath(AppProps()->DocPath).startsWith(QDir::cleanPath(docs) + "/");
    // The slash added before the comparison matters: without it a folder such as
    // /home/x/Documents2 would count as lying below /home/x/Documents.
    EXPECT_EQ(current, under ? docs : QDir::cleanPath(TesvarinHome())) << AppProps()->DocPath.toStdString();
    EXPECT_NE(current, QDir::rootPath());
    // The label must speak of the same folder the tree shows, whichever of the two it is.
    EXPECT_EQ(problem, "No files in directory " + current);
}

} // namespace
