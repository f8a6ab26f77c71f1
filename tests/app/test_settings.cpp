/*
 * Checks how the program's settings get from an INI file into the AppProps() object, the TZelqData
 * object and the global SkipMessages, and how a save writes them back. Tests on the Settings
 * fixture mostly follow one path: put raw values in the file, call LoadApplicationSettings, then
 * compare the loaded fields or the text a save left behind. All of them share process-wide state,
 * namely those globals, the message routine and TESVARIN_DATA_DIR, so each test must put back what
 * it changes. The remaining tests cover the settings store on its own, the remembered print
 * device, the update check and small version and date helpers.
 */
#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "app/uConstants.h"
#include "app/uPrintDevice.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedHost.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMessageRoutine();
        CreateAppProps();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the properties are released while
        // data still exists.
        FreeAppProps();
        ResetMessageRoutine();
    }

    // The settings file as a plain INI file, for writing values before a load and
    // reading what a save wrote.
    QSettings& ini()
    {
        // Created on first use, so a test that never touches the file directly starts without one.
        // The folder is made first so that the later write has somewhere to go.
        if (!m_ini) {
            QDir().mkpath(home.file("config/Quorvane"));
            m_ini = std::make_unique<QSettings>(home.file("config/Quorvane/Tesvarin.ini"), QSettings::IniFormat);
        }
        return *m_ini;
    }
    void writeIni(const QString& key, const QString& value)
    {
        ini().setValue(key, value);
        // Without the sync the value could still sit in this object's memory when the program code
        // reads the file.
        ini().sync();
    }
    QString readIni(const QString& key)
    {
        // Sync also reloads what others have written to the file, so a save made by the program
        // becomes visible here. A missing key comes back as an empty string, which is how tests
        // recognise a key that was never written.
        ini().sync();
        return ini().value(key).toString();
    }

    // Declared first, so it is built first and destroyed last. That matters for m_ini, whose
    // destructor may still write to a file under this folder.
    TestHome home;
    ScriptedMessages messages;
    // Held by pointer so that a test can replace it and imitate a new program start.
    std::unique_ptr<TZelqData> data = std::make_unique<TZelqData>();
    std::unique_ptr<QSettings> m_ini;
};

} // namespace

TEST(DataModule, RunFlagsHaveTheirDefaultsBeforeTheSettingsAreLoaded)
{
    EXPECT_EQ(ZelqData(), nullptr);
    {
        // The inner scope ends the object's life, so the last check can show that ZelqData() goes
        // back to null.
        TZelqData data;
        EXPECT_EQ(ZelqData(), &data);
        EXPECT_TRUE(data.MultiUser);
        EXPECT_EQ(data.CaptionLocation, 3);
        EXPECT_TRUE(data.SaveReportOptions);
        EXPECT_TRUE(data.IsLastCalculatedYear);
        // False only until a load: with an empty settings file the loaded default is true, so the
        // constructor's value and the load's default differ.
        EXPECT_FALSE(data.bShowToolBarCaption);
        EXPECT_FALSE(data.IsGridLocked);
        EXPECT_EQ(data.GradientColorStart, QColor(0xCF, 0xEA, 0xFE));
    }
    EXPECT_EQ(ZelqData(), nullptr);
}

TEST_F(Settings, AnEmptySettingsFileGivesEveryDefault)
{
    LoadApplicationSettings();
    const TAppProps& p = *AppProps();
    const QString app = QDir(home.path()).filePath("Documents/Tesvarin");
    EXPECT_EQ(p.AppPath, app);
    EXPECT_EQ(p.DocPath, app + "/Application Data");
    EXPECT_EQ(p.ExportPath, app + "/Export");
    EXPECT_EQ(p.ImportPath, app + "/Import");
    EXPECT_EQ(p.ReportPath, app + "/Reports");
    EXPECT_FALSE(p.EnableLog);
    EXPECT_FALSE(data->vEnableLog);
    EXPECT_EQ(p.SavePrintDeviceType, "XLSReport");
    EXPECT_EQ(data->vSavePrintDeviceType, "XLSReport");
    // A sample taken from both objects, since the same kind of flag is kept in the properties and
    // in the data module.
    for (bool f : {p.USERDEFTEXT, p.USERDEFTEXT5, p.USERDEFDATE, p.USERDEFDATE3, p.USERDEFVALUE, p.USERDEFVALUE5,
                   data->USERDEFTEXT2, data->USERDEFVALUE4})
        EXPECT_TRUE(f);
    EXPECT_TRUE(data->LastReportName.isEmpty());
    EXPECT_EQ(data->LastReport, -1);
    EXPECT_EQ(data->Pads, 5);
    EXPECT_EQ(data->CaptionLocation, 3);
    EXPECT_TRUE(data->bShowToolBarCaption);
    EXPECT_TRUE(data->LoadGrid);
    EXPECT_FALSE(data->Password);
    EXPECT_FALSE(data->AutoReloadDatabase);
    EXPECT_EQ(data->LastDatabaseName, "");
    EXPECT_EQ(p.LastMonth, 11);
    EXPECT_TRUE(p.ExportOpen);
    EXPECT_TRUE(p.IncludeFullyDepreciated);
    EXPECT_FALSE(p.PrintOnlySubtotals);
    EXPECT_EQ(p.ExpensedDateStart, "");   // the report then takes the company's fiscal year
    EXPECT_TRUE(SkipMessages);
    EXPECT_EQ(p.WindowPosWidth, 0);
    EXPECT_FALSE(p.WindowMaximized);
    EXPECT_TRUE(messages.Shown().empty());
}

// A folder named in the file is taken over as it stands and not created, while the default Export
// folder is made even though ExportPath points elsewhere.
TEST_F(Settings, OnlyTheFiveDefaultFoldersAreCreated)
{
    const QString gone = home.file("elsewhere/Export");
    writeIni("Options/Export", gone);
    LoadApplicationSettings();
    const TAppProps& p = *AppProps();
    EXPECT_EQ(p.ExportPath, gone);
    EXPECT_FALSE(QFileInfo::exists(gone));
    const QString app = QDir(home.path()).filePath("Documents/Tesvarin");
    // The empty entry stands for the application folder itself, which makes five with its four
    // subfolders.
    for (const char* sub : {"", "/Application Data", "/Export", "/Import", "/Reports"})
        EXPECT_TRUE(QFileInfo(app + sub).isDir()) << sub;
}

TEST_F(Settings, ReportPathWinsOverReportAndAppDataIsNeverRead)
{
    writeIni("Options/Report", "/r/from-report");
    writeIni("App_Data/ReportPath", "/r/from-app-data");
    LoadApplicationSettings();
    // Both keys are present at this load, so the result also shows that the App_Data value has no
    // effect.
    EXPECT_EQ(AppProps()->ReportPath, "/r/from-report");

    writeIni("Options/ReportPath", "/r/from-report-path");
    // A second load over the same properties object must replace the earlier value, not keep it.
    LoadApplicationSettings();
    EXPECT_EQ(AppProps()->ReportPath, "/r/from-report-path");
}

TEST_F(Settings, MalformedValuesTakeTheirDefaults)
{
    struct Case { const char* key; const char* value; };
    // "12px" must give 0 and not 12, so a leading number is not enough. "999" is a proper number
    // yet ends as 11, so LastMonth is also held to a range.
    for (const Case& c : {Case{"Options/Pads", "five"}, Case{"Options/EnableLog", "yes"},
                          Case{"Options/CaptionLocation", ""}, Case{"Reports/LastMonth", "999"},
                          Case{"WindowPosition/Width", "12px"}, Case{"Options/SkipMsgs", "?"}})
        writeIni(c.key, c.value);
    LoadApplicationSettings();
    EXPECT_EQ(data->Pads, 5);
    EXPECT_FALSE(AppProps()->EnableLog);
    EXPECT_EQ(data->CaptionLocation, 3);
    EXPECT_EQ(AppProps()->LastMonth, 11);
    EXPECT_EQ(AppProps()->WindowPosWidth, 0);
    EXPECT_TRUE(SkipMessages);
}

TEST_F(Settings, BooleansAreNumbersTrueWhenNotZero)
{
    // EnableLog and Password are false by default, so reading them as true proves the file was
    // used; "2" shows that any number but zero counts, not just 1.
    writeIni("Options/EnableLog", "2");
    writeIni("Options/USERDEFDATE4", "0");
    writeIni("Options/UsePassword", "1");
    LoadApplicationSettings();
    EXPECT_TRUE(AppProps()->EnableLog);
    EXPECT_TRUE(data->vEnableLog);
    EXPECT_FALSE(AppProps()->USERDEFDATE4);
    EXPECT_FALSE(data->USERDEFDATE4);
    EXPECT_TRUE(data->Password);
}

// Sets values that differ from the defaults, saves, checks the raw text, then drops both objects
// and loads again as a new start would.
TEST_F(Settings, SaveWritesWhatTheNextStartReads)
{
    LoadApplicationSettings();
    TAppProps& p = *AppProps();
    p.WindowPosLeft = 10;
    p.WindowPosTop = 20;
    p.WindowPosWidth = 800;
    p.WindowPosHeight = 600;
    p.WindowMaximized = true;
    p.EnableLog = true;
    p.SavePrintDeviceType = "PDFFile";
    p.USERDEFVALUE3 = false;
    p.ExportPath = home.file("out");
    p.DocPath = home.file("companies");
    // Saved under Last/Database and read back as the data module's LastDatabaseName, not as
    // DBPath.
    p.DBPath = home.file("companies/Acme.ozra");
    p.LastMonth = 4;
    p.PrintOnlySubtotals = true;
    p.ExpensedDateStart = "1/1/2026";
    p.ReportPeriodIndex = 2;
    p.AssetTemplateWindowPos = QPoint(7, 8);
    p.ReportPath = home.file("reports");
    SkipMessages = false;
    SaveApplicationSettings();

    // Booleans as "0"/"1", integers as decimal text, under the program's sections.
    EXPECT_EQ(readIni("WindowPosition/Maximized"), "1");
    EXPECT_EQ(readIni("WindowPosition/Width"), "800");
    EXPECT_EQ(readIni("Options/USERDEFVALUE3"), "0");
    EXPECT_EQ(readIni("Options/SkipMsgs"), "0");
    EXPECT_EQ(readIni("Last/Database"), home.file("companies/Acme.ozra"));
    EXPECT_EQ(readIni("App_Data/ReportPath"), home.file("reports"));
    EXPECT_EQ(readIni("AssetTemplatePosition/Left"), "7");
    EXPECT_TRUE(readIni("Options/Import").isEmpty()) << "never written";
    EXPECT_TRUE(readIni("Options/UsePassword").isEmpty()) << "never written";

    FreeAppProps();
    // The new object is built before the assignment destroys the old one, so two exist for a
    // moment and ZelqData() has to end up at the new one.
    data = std::make_unique<TZelqData>();
    // Set to the opposite of the saved value, so the false expected below can come only from the
    // file.
    SkipMessages = true;
    LoadApplicationSettings();
    const TAppProps& q = *AppProps();
    EXPECT_EQ(q.WindowPosLeft, 10);
    EXPECT_EQ(q.WindowPosTop, 20);
    EXPECT_EQ(q.WindowPosWidth, 800);
    EXPECT_EQ(q.WindowPosHeight, 600);
    EXPECT_TRUE(q.WindowMaximized);
    EXPECT_TRUE(q.EnableLog);
    EXPECT_EQ(q.SavePrintDeviceType, "PDFFile");
    EXPECT_FALSE(q.USERDEFVALUE3);
    EXPECT_EQ(q.ExportPath, home.file("out"));
    EXPECT_EQ(q.DocPath, home.file("companies"));
    EXPECT_EQ(data->LastDatabaseName, home.file("companies/Acme.ozra"));
    EXPECT_EQ(q.LastMonth, 4);
    EXPECT_TRUE(q.PrintOnlySubtotals);
    EXPECT_EQ(q.ExpensedDateStart, "1/1/2026");
    EXPECT_EQ(q.ReportPeriodIndex, 2);
    EXPECT_FALSE(SkipMessages);
    // Written to App_Data only: the next start keeps the default report folder.
    EXPECT_EQ(q.ReportPath, QDir(home.path()).filePath("Documents/Tesvarin/Reports"));
}

TEST_F(Settings, AMissingSharedDataFolderIsReportedAndStartUpGoesOn)
{
    // qgetenv gives an empty array both for an unset and for an empty variable, so the restore
    // step unsets it in either case.
    const QByteArray before = qgetenv("TESVARIN_DATA_DIR");
    const QString missing = home.file("no-such-folder");
    qputenv("TESVARIN_DATA_DIR", missing.toUtf8());
    writeIni("Options/Pads", "7");
    LoadApplicationSettings();
    // Restored ahead of the first ASSERT, which leaves the test on failure and would otherwise
    // pass the changed variable on to later tests.
    if (before.isEmpty())
        qunsetenv("TESVARIN_DATA_DIR");
    else
        qputenv("TESVARIN_DATA_DIR", before);

    ASSERT_EQ(messages.Shown().size(), 1u);
    // The text ends in "/." because the folder is shown with its trailing slash and the sentence
    // then adds its full stop.
    EXPECT_EQ(messages.Shown()[0].text, "Invalid setup, cannot find " + missing + "/.");
    EXPECT_EQ(messages.Shown()[0].caption, "Tesvarin");
    // The 7 from the file shows that the load went on after the message, and the paths below are
    // still built from the missing folder.
    EXPECT_EQ(data->Pads, 7);
    EXPECT_EQ(AppProps()->MasterDBPath, missing + "/master.ozram");
    EXPECT_EQ(AppProps()->TablesDBPath, missing + "/zelq.dat");
}

TEST_F(Settings, SharedFilesTheProgramWritesAreCopiedPerUser)
{
    const QByteArray before = qgetenv("TESVARIN_DATA_DIR");
    const QString shipped = home.file("shipped");
    // Only Preparers.dat is put here; the other two per-user paths are expected even though there
    // is no file to copy for them.
    QDir().mkpath(shipped);
    QFile f(shipped + "/Preparers.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("preparers");
    // Closing flushes the text to disk, so the copy made during the load finds the full content.
    f.close();
    qputenv("TESVARIN_DATA_DIR", shipped.toUtf8());
    LoadApplicationSettings();
    if (before.isEmpty())
        qunsetenv("TESVARIN_DATA_DIR");
    else
        qputenv("TESVARIN_DATA_DIR", before);

    const TAppProps& p = *AppProps();
    EXPECT_EQ(p.PreparerDBPath, home.file("Quorvane/Preparers.dat"));
    EXPECT_EQ(p.ReportsDBPath, home.file("Quorvane/reports.dat"));
    EXPECT_EQ(p.ReportWriterDBPath, home.file("Quorvane/ReportWriter.dat"));
    // The master database is not copied per user and stays in the shared folder.
    EXPECT_EQ(p.MasterDBPath, shipped + "/master.ozram");
    QFile copy(p.PreparerDBPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "preparers");
}

TEST(SettingsStore, AnIntegerIsReadFromDecimalTextAndBooleansAreWrittenAsDigits)
{
    TestHome home;
    TSettingsStore store;
    store.Open();
    EXPECT_EQ(store.FileName(), home.file("config/Quorvane/Tesvarin.ini"));
    store.WriteBool("S", "B", true);
    store.WriteInteger("S", "I", -42);
    // The characters = ; and , can have a meaning of their own in INI files, so these two strings
    // check that such text comes back whole.
    store.WriteString("S", "T", "x=y;z");
    store.WriteString("S", "U", "/home/a, b/Export");
    store.Sync();
    // A separate store object, so the values have to come from the file and not from the first
    // one's memory.
    TSettingsStore again;
    EXPECT_TRUE(again.ReadBool("S", "B", false));
    EXPECT_EQ(again.ReadInteger("S", "I", 0), -42);
    EXPECT_EQ(again.ReadString("S", "T", ""), "x=y;z");
    EXPECT_TRUE(again.ValueExists("S", "I"));
    EXPECT_FALSE(again.ValueExists("S", "missing"));
    EXPECT_EQ(again.ReadString("S", "U", ""), "/home/a, b/Export");
    // The keys were written in alphabetical order, so this fixes the set of names but does not
    // tell sorted order from written order.
    EXPECT_EQ(again.ReadSection("S"), (QStringList{"B", "I", "T", "U"}));
}

namespace {
// A report whose dialog answers are plain fields, so a test can set the outcome and read back the
// device that was applied.
struct FakeReport : TPrintDialogAccess
{
    bool hasDialog = true;
    bool ok = true;
    QString device = "PDFFile";
    bool HasPrintDialog() const override { return hasDialog; }
    bool PrintDialogClosedWithOK() const override { return ok; }
    QString DeviceType() const override { return device; }
    void SetDeviceType(const QString& d) override { device = d; }
};
} // namespace

TEST_F(Settings, PrintDeviceHooksRememberOnlyAConfirmedChoice)
{
    ScriptedHost host;
    LoadApplicationSettings();
    FakeReport report;
    ApplyPrintDevice(report);
    // The remembered device replaces the report's own "PDFFile".
    EXPECT_EQ(report.device, "XLSReport");

    // Made different from the remembered "XLSReport", so storing a cancelled choice would show in
    // the next check.
    report.device = "PDFFile";
    report.ok = false;
    RememberPrintDevice(report);
    EXPECT_EQ(AppProps()->SavePrintDeviceType, "XLSReport");
    EXPECT_TRUE(host.Calls.isEmpty());

    report.ok = true;
    RememberPrintDevice(report);
    EXPECT_EQ(AppProps()->SavePrintDeviceType, "PDFFile");
    EXPECT_EQ(data->vSavePrintDeviceType, "PDFFile");
    // The list holds a single entry: the cancelled dialog asked for no save and the confirmed one
    // asked once.
    EXPECT_EQ(host.Calls, QStringList{"SaveAppSettings"});
}

TEST(AppUtils, VersionNamesLeapYearsDaysAndMonths)
{
    struct V { int major, minor; const char* name; };
    // Only listed pairs have a name; 6.4 and 11.0 fall through to the "Unknown" form with the
    // numbers filled in.
    for (const V& v : {V{5, 0, "Windows 2000"}, V{5, 1, "Windows XP"}, V{6, 0, "Windows Vista"},
                       V{6, 1, "Windows 7"}, V{6, 2, "Windows 8"}, V{6, 3, "Windows 8.1"}, V{10, 0, "Windows 10"},
                       V{6, 4, "Unknown (Windows 6.4)"}, V{11, 0, "Unknown (Windows 11.0)"}})
        EXPECT_EQ(WindowsVersionNameFor(v.major, v.minor), v.name);
    EXPECT_FALSE(GetWindowsVersionName().isEmpty());

    struct L { quint16 year; bool leap; };
    // 1900 and 2100 divide by 100 but not by 400, so they are common years, while 2000 divides by
    // 400 and is a leap year.
    for (const L& l : {L{1900, false}, L{2000, true}, L{2024, true}, L{2023, false}, L{2100, false}})
        EXPECT_EQ(IsLeapYear(l.year), l.leap) << l.year;

    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    // 2024 has 366 days, so 1 January plus 365 is still 31 December of the same year.
    EXPECT_EQ(AddDays(start, 365).date(), QDate(2024, 12, 31));
    EXPECT_EQ(AddDays(start, 364).date(), QDate(2024, 12, 30));
    // The fraction is part of a day: 0.5 is twelve hours.
    EXPECT_EQ(AddDays(start, 0.5), QDateTime(QDate(2024, 1, 1), QTime(12, 0)));

    struct M { const char* text; int month; };
    // Full month names match in any letter case; an abbreviation or empty text gives 0.
    for (const M& m : {M{"march", 3}, M{"January", 1}, M{"DECEMBER", 12}, M{"Mar", 0}, M{"", 0}})
        EXPECT_EQ(MonthNameToNumber(m.text), m.month) << m.text;
    // Three dots mean a version of four parts.
    EXPECT_EQ(ProgramVersion().count('.'), 3);
}

TEST_F(Settings, UpdateCheckWithoutLaunchersShowsBothPathsAndStartsNothing)
{
    const QByteArray before = qgetenv("TESVARIN_DATA_DIR");
    // The folder is never created, so neither launcher can be found. No settings are loaded
    // either, so the call has to work from the variable as it is now.
    qputenv("TESVARIN_DATA_DIR", home.file("shipped").toUtf8());
    LaunchUpdateCheck();
    if (before.isEmpty())
        qunsetenv("TESVARIN_DATA_DIR");
    else
        qputenv("TESVARIN_DATA_DIR", before);
    ASSERT_EQ(messages.Shown().size(), 2u);
    // The launcher for all users comes first, and its absence leads on to the second one.
    EXPECT_EQ(messages.Shown()[0].text, home.file("shipped/Installer/Tesvarin Updates for All Users"));
    EXPECT_EQ(messages.Shown()[1].text, home.file("shipped/Installer/Tesvarin Updates"));
    // Zero means each busy cursor set during the call was taken back, even though nothing was
    // started.
    EXPECT_EQ(BusyCursorDepth(), 0);
}
