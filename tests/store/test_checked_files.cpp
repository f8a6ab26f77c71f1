// A company closed sound is remembered across runs: its next open skips the full check
// only while the file is byte for byte what the close checked. Each earlier run is a
// forked child, so this process's own memory of checked files plays no part.
#include "CheckedFilesFixture.h"

#include "support/DamagedCompany.h"
#include "support/ForkedChild.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const kSkipped = "TZelqData.OpenCompanyDB unchanged since it was closed sound, not checked again: ";

class CheckedFilesTest : public CheckedFilesFixture
{
protected:
    // An earlier run of the program: opens the company, does `work` and closes it (or,
    // with close unset, ends without closing, as a killed run does).
    void earlierRun(const QString& path, const QString& password, const std::function<void()>& work = {},
                    bool close = true)
    {
        ForkedChild child([&](ForkedChild& me) {
            if (!password.isEmpty())
                messages.AnswerInput(password);
            if (!data->OpenCompanyDB(path, false, true))
                _exit(4);
            data->absTblClient.Open();
            data->absTblAssets.Open();
            if (work)
                work();
            if (!close)
                _exit(0);
            const bool closed = data->CloseCompanyDB();
            me.send(closed ? 'C' : 'X');
            _exit(0);
        });
        if (close)
            EXPECT_EQ(child.receive(), 'C');
        EXPECT_EQ(child.wait(), 0);
    }

};

} // namespace

// Plain and encrypted: the next run opens the file without its full check, the record file
// is the user's alone and holds neither the password nor anything of the company's content.
TEST_F(CheckedFilesTest, ACompanyClosedSoundReopensWithoutItsFullCheck)
{
    for (const QString password : {QString(), QStringLiteral("s3cret-Pw")}) {
        SCOPED_TRACE(password.toStdString());
        const QString path = NewCompany(password.isEmpty() ? "Plain.ozra" : "Keyed.ozra");
        if (!password.isEmpty())
            tdb::Database::ChangePassword(path, QString(), password);
        earlierRun(path, password, [&] { AddAsset("100", "Forklift Zq7"); });
        ASSERT_TRUE(recorded(path));
        EXPECT_TRUE(logText().contains("TZelqData.CloseCompanyDB recorded sound file " + path));

        QFile::remove(LogFileName());
        if (!password.isEmpty())
            messages.AnswerInput(password);
        ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
        EXPECT_TRUE(logText().contains(kSkipped + path)) << logText().toStdString();
        ASSERT_TRUE(data->CloseCompanyDB());

        const QString records = checked::RecordFilePath();
        EXPECT_EQ(QFileInfo(records).permissions() & 0x7777,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile f(records);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
        EXPECT_FALSE(text.contains(QByteArray("s3cret-Pw").toHex())) << text.toStdString();
        EXPECT_FALSE(text.contains(QByteArray("s3cret-Pw").toBase64())) << text.toStdString();
        EXPECT_FALSE(text.contains(data->BuiltInDBPassword.toUtf8()));
        EXPECT_FALSE(text.contains("Forklift")) << text.toStdString();
    }
    // A file never closed here gets its full check.
    const QString fresh = NewCompany("Fresh.ozra");
    QFile::remove(LogFileName());
    ASSERT_TRUE(data->OpenCompanyDB(fresh, false, true));
    EXPECT_FALSE(logText().contains(kSkipped + fresh));
}

// Damaged in its records after a sound close, its size and time put back: the digest
// tells, and the file is refused as any damaged file is, and left as it was.
TEST_F(CheckedFilesTest, ACompanyDamagedAfterASoundCloseIsRefused)
{
    const QString path = NewCompany();
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    earlierRun(path, QString());
    ASSERT_TRUE(recorded(path));

    const qint64 size = QFileInfo(path).size();
    const auto mtime = mtimeOf(path);
    damaged::OverwriteFilledRecords(path, root, pageSize);
    putBackTime(path, mtime);
    ASSERT_EQ(QFileInfo(path).size(), size);
    ASSERT_TRUE(recorded(path)) << "the record matches the file's place and size";

    QFile::remove(LogFileName());
    const QByteArray before = Bytes(path);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Shown()[0].text.startsWith(path + " is damaged: ")) << messages.Shown()[0].text.toStdString();
    EXPECT_FALSE(logText().contains(kSkipped + path));
    EXPECT_EQ(Bytes(path), before);
}

// Damaged while it is open (under the company's own connection, its time put back): the
// close's check finds it, the file is not recorded (its earlier record goes), and its next
// open, in this run or the next, refuses it.
TEST_F(CheckedFilesTest, ACompanyDamagedWhileOpenIsRefusedAtItsNextOpen)
{
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "next run" : "same run");
        const QString path = NewCompany(nextRun ? "NextRun.ozra" : "SameRun.ozra");
        qint64 root = 0, pageSize = 0;
        damaged::FillAssetPages(path, root, pageSize);
        earlierRun(path, QString());
        ASSERT_TRUE(recorded(path));
        const auto damageWhileOpen = [&] {
            const auto mtime = mtimeOf(path);
            damaged::OverwriteFilledRecords(path, root, pageSize);
            putBackTime(path, mtime);
        };
        QFile::remove(LogFileName());
        if (nextRun) {
            earlierRun(path, QString(), damageWhileOpen);
        } else {
            OpenCompany(path);
            damageWhileOpen();
            ASSERT_TRUE(data->CloseCompanyDB());
        }
        EXPECT_TRUE(logText().contains("TZelqData.CloseCompanyDB not recorded " + path + " : ")) << logText().toStdString();
        EXPECT_FALSE(recorded(path));

        messages.Clear();
        EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
        ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
        EXPECT_TRUE(messages.Shown()[0].text.startsWith(path + " is damaged: ")) << messages.Shown()[0].text.toStdString();
    }
}

// A run that ends without closing the company leaves no record of what it changed: the
// earlier record no longer fits, and the next open checks the file whole.
TEST_F(CheckedFilesTest, ARunKilledMidSessionLeavesNoNewRecord)
{
    const QString path = NewCompany();
    earlierRun(path, QString());
    ASSERT_TRUE(recorded(path));
    QFile f(checked::RecordFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray records = f.readAll();
    f.close();
    earlierRun(path, QString(), [&] { AddAsset("100", "Forklift"); }, false);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), records);
    f.close();
    QFile::remove(LogFileName());
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true));
    EXPECT_FALSE(logText().contains(kSkipped + path)) << logText().toStdString();
}
