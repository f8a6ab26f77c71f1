/*
 * Exercises the trace log by writing entries and then reading the files they leave behind: the
 * layout of an entry, the on/off switch, the roll-over into backups, the error on an unwritable
 * path and the start and close banners. The fixture points the log at a folder under a temporary
 * home and turns logging on through a TZelqData, which has to be alive for an entry to be written.
 * Log folder and format settings are shared by the whole process, so tests put them back when they
 * finish.
 */
#include "app/uConstants.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class TraceLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitLogFolder();
        data.vEnableLog = true;
    }
    // Some tests change the separators or the folder, and both outlive the fixture; without this
    // the next test would inherit them.
    void TearDown() override
    {
        FormatSettings() = TFormatSettings();
        SetLogFolder(QString());
    }

    // A file that cannot be opened reads as empty, so a missing log fails the caller's comparison
    // of its contents.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets the size without writing entries. The function returns void because the ASSERT macros
    // need that, and a failed one leaves only this helper.
    static void fill(const QString& file, qint64 size)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    // The pattern demands a space after OZRALog, which only the time-stamped names have; a plain
    // OZRALog.bak would not count.
    QStringList olderBackups() const
    {
        return QDir(LogFolder()).entryList({"OZRALog *.bak"}, QDir::Files);
    }

    TestHome home;
    TZelqData data;
};

// Matches, for example, "3/7/2024 9:05:07 AM": day, month and hour may have one digit, minutes and
// seconds always two.
const QString kStamp = QStringLiteral("\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2} [AP]M");

} // namespace

TEST_F(TraceLog, AnEntryIsTheTimeAColonTheTextAndOneEmptyLine)
{
    EXPECT_EQ(LogFileName(), home.file("Logs/OZRALog.log"));
    WriteLog("TNewMain.FormCreate BEGIN");
    WriteLog("TNewMain.FormCreate END");
    const QString text = QString::fromUtf8(read(LogFileName()));
    const QRegularExpression entry("^" + kStamp + ": TNewMain.FormCreate BEGIN\r\n\r\n" + kStamp +
                                   ": TNewMain.FormCreate END\r\n\r\n$");
    EXPECT_TRUE(entry.match(text).hasMatch()) << text.toStdString();
}

TEST_F(TraceLog, WithLoggingOffOrNoDataModuleNothingIsTouched)
{
    const QString folder = home.file("not-yet");
    SetLogFolder(folder);
    data.vEnableLog = false;
    WriteLog("quiet");
    // Even the folder must not appear, so the switch is tested before any path is prepared.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(LogEnabled());
}

TEST(TraceLogLifetime, NothingIsLoggedWithoutTheDataModule)
{
    TestHome home;
    InitLogFolder();
    {
        TZelqData data;
        data.vEnableLog = true;
        WriteLog("inside");
    }
    WriteLog("after the data module is gone");
    QFile f(LogFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("inside"));
    EXPECT_FALSE(text.contains("after"));
    SetLogFolder(QString());
}

TEST_F(TraceLog, ALogOfExactlyTheLimitIsKeptAndTheNextEntryPastItRollsOver)
{
    // The size is checked before writing: "first" finds the log exactly at the limit and is
    // appended, which takes it past; "second" then finds it too large and starts a new file.
    fill(LogFileName(), kLogRollOverSize);
    WriteLog("first");
    EXPECT_FALSE(QFileInfo::exists(LogBackupName()));
    EXPECT_GT(QFileInfo(LogFileName()).size(), kLogRollOverSize);

    WriteLog("second");
    EXPECT_TRUE(QFileInfo::exists(LogBackupName()));
    EXPECT_TRUE(read(LogBackupName()).endsWith("first\r\n\r\n"));
    const QByteArray fresh = read(LogFileName());
    EXPECT_TRUE(fresh.endsWith(": second\r\n\r\n"));
    // A lone "second" entry takes at most 34 bytes, so anything near 100 would mean old content
    // was carried over.
    EXPECT_LT(fresh.size(), 100);
}

TEST_F(TraceLog, AnOlderBackupIsKeptUnderATimeStampedName)
{
    struct Case { const char* separator; const char* timeFormat; };
    // The separators of both formats must come out as underscores in the file name, and the AM/PM
    // suffix appears only when the time format has one.
    for (const Case& c : {Case{".", "hh:mm:ss"}, Case{"/", "h:mm:ss AP"}}) {
        // Each case starts from an empty folder, or the backup of the case before would break the
        // count of one.
        QDir(LogFolder()).removeRecursively();
        QDir().mkpath(LogFolder());
        FormatSettings().DateSeparator = QLatin1Char(c.separator[0]);
        FormatSettings().LongTimeFormat = c.timeFormat;
        {
            QFile old(LogBackupName());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old backup");
        }
        fill(LogFileName(), kLogRollOverSize + 1);
        WriteLog("entry");
        const QStringList older = olderBackups();
        ASSERT_EQ(older.size(), 1) << c.separator;
        EXPECT_TRUE(QRegularExpression("^OZRALog \\d+_\\d+_\\d{4} \\d+_\\d+_\\d+( [AP]M)?\\.bak$")
                        .match(older[0])
                        .hasMatch())
            << older[0].toStdString();
        EXPECT_EQ(read(QDir(LogFolder()).filePath(older[0])), "old backup");
        // The full log took over the plain backup name before "entry" was written, so its size is
        // unchanged.
        EXPECT_EQ(QFileInfo(LogBackupName()).size(), kLogRollOverSize + 1);
    }
}

TEST_F(TraceLog, ALogThatCannotBeCreatedFailsWithAnInputOutputError)
{
    SetLogFolder(home.file("missing/Logs"));
    EXPECT_THROW(WriteLog("lost"), EInOutError);
}

TEST_F(TraceLog, BannersFrameTheRun)
{
    WriteStartBanner("Debian GNU/Linux 12 (bookworm)", "1.0.0.0");
    WriteCloseBanner();
    QStringList texts;
    const QString all = QString::fromUtf8(read(LogFileName()));
    // The empty line after each entry has no time stamp and so yields no match; seven texts come
    // from the start banner and three from the close banner.
    const QRegularExpression entry("^" + kStamp + ": (.*)$", QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(all); it.hasNext();)
        texts << it.next().captured(1).remove('\r');
    const QString dash(85, '-');
    EXPECT_EQ(texts, (QStringList{
                         dash,
                         "////////////////////////////// START PROGRAM ////////////////////////////////////////",
                         dash,
                         "Version OS: Debian GNU/Linux 12 (bookworm)",
                         dash,
                         "Installed work version OZRA application : 1.0.0.0",
                         dash,
                         dash,
                         "////////////////////////////// CLOSE PROGRAM ////////////////////////////////////////",
                         dash,
                     }));
}
