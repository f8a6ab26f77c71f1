// A company closed sound is remembered across runs: its next open skips the full check
// only while the file is byte for byte what the close checked. Each earlier run is a
// forked child, so this process's own memory of checked files plays no part.
#include "CheckedFilesFixture.h"

#include "app/uStartUp.h"

#include "support/DamagedCompany.h"
#include "support/ForkedChild.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>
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

// The digest is the file's SHA-256, byte for byte as earlier builds took it: the figures
// below were taken with sha256sum, and a record an earlier build wrote (its line written
// here by hand, the digest taken apart from the program) lets the company open unchecked.
TEST_F(CheckedFilesTest, ARecordWrittenByAnEarlierBuildStillStands)
{
    QTemporaryDir dir;
    QByteArray pattern(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < pattern.size(); ++i)
        pattern[i] = char((i * 31 + 7) % 251);
    const QString generated = dir.filePath("pattern.bin"), empty = dir.filePath("empty.bin");
    {
        QFile f(generated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(pattern), pattern.size());
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    const struct
    {
        QString path;
        QByteArray sha256;
    } cases[] = {
        {QDir(TestDataFolder()).filePath("keyed/written-by-3.4.1.db"),
         "fb3f3e0b2457f3dca3240c7bdd097ff0c7a7d327588df453c902ebf2c14d918f"},
        {generated, "397ed8f188dd124f4dc37c1228bb831b3cdcdfad610b637634fd5695a5e6493e"},
        {empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checked::DigestOf(c.path).toHex(), c.sha256) << c.path.toStdString();

    const QString path = NewCompany();
    QFile company(path);
    ASSERT_TRUE(company.open(QIODevice::ReadOnly));
    const QByteArray digest = QCryptographicHash::hash(company.readAll(), QCryptographicHash::Sha256);
    company.close();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(canonical).constData(), &st), 0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(checked::RecordFilePath()).absolutePath()));
    QFile records(checked::RecordFilePath());
    ASSERT_TRUE(records.open(QIODevice::WriteOnly));
    records.write("tesvarin checked files 1\n" + digest.toHex() + '\t' + QByteArray::number(quint64(st.st_dev)) + '\t' +
                  QByteArray::number(quint64(st.st_ino)) + '\t' + QByteArray::number(qint64(st.st_size)) + '\t' +
                  QUrl::toPercentEncoding(canonical) + '\n');
    records.close();

    QFile::remove(LogFileName());
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(logText().contains(kSkipped + path)) << logText().toStdString();
}

namespace {

// Bytes this process has read through read() so far (its threads' included).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Waits until the file's last change lies well in the past, as a company's does when it
// is opened again in a later session.
void letTimePass(const QString& path)
{
    for (int i = 0; i < 100; ++i) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        const QDateTime changed = QDateTime::fromMSecsSinceEpoch(qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000);
        if (changed.msecsTo(QDateTime::currentDateTime()) > 500)
            return;
        QThread::msleep(50);
    }
    FAIL() << "the file's change time stays in the future";
}

} // namespace

// The digest taken ahead of the open stands for the file only while it is that very file,
// untouched: the open then reads none of it again; a file written to after it (its size
// and modification time put back), or replaced by a copy, or written to just before it was taken
// (when a later write could leave its times as they were), is read and hashed again.
TEST_F(CheckedFilesTest, ADigestTakenAheadStandsOnlyForTheFileAsItWas)
{
    const QString path = NewCompany();
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const qint64 size = QFileInfo(path).size();
    const auto readsOfDigest = [&](QByteArray& digest) {
        const qint64 before = bytesRead();
        digest = checked::CurrentDigest(canonical);
        return bytesRead() - before;
    };
    enum class Change { None, Written, Replaced, WrittenJustBefore };
    for (const Change change : {Change::None, Change::Written, Change::Replaced, Change::WrittenJustBefore}) {
        SCOPED_TRACE(int(change));
        letTimePass(path);
        if (change == Change::WrittenJustBefore) {
            const auto mtime = mtimeOf(path);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray first = f.read(16);
            ASSERT_TRUE(f.seek(0));
            f.write(first);
            f.close();
            putBackTime(path, mtime);
        }
        checked::DigestAhead(path);
        QByteArray digest;
        readsOfDigest(digest);  // waits for the digest taken ahead
        if (change == Change::Written) {
            const auto mtime = mtimeOf(path);
            damaged::OverwriteFilledRecords(path, root, pageSize);
            putBackTime(path, mtime);
            ASSERT_EQ(QFileInfo(path).size(), size);
        } else if (change == Change::Replaced) {
            const QByteArray bytes = Bytes(path);
            QFile other(path + ".new");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(bytes);
            other.close();
            ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
        }
        const qint64 reads = readsOfDigest(digest);
        EXPECT_EQ(digest, sha256Of(path));
        if (change == Change::None)
            EXPECT_LT(reads, size / 2);
        else
            EXPECT_GE(reads, size);
        checked::DropDigestAhead();
    }
}

// Damaged after the digest was begun ahead of its open, at once or once that digest is
// taken, a company closed sound is checked in full and refused, as without it.
TEST_F(CheckedFilesTest, ACompanyDamagedAfterItsDigestWasBegunAheadIsRefused)
{
    for (const bool waitForIt : {false, true}) {
        SCOPED_TRACE(waitForIt ? "damaged once the digest is taken" : "damaged at once");
        const QString path = NewCompany(waitForIt ? "After.ozra" : "AtOnce.ozra");
        qint64 root = 0, pageSize = 0;
        damaged::FillAssetPages(path, root, pageSize);
        earlierRun(path, QString());
        ASSERT_TRUE(recorded(path));
        letTimePass(path);
        checked::DigestAhead(path);
        if (waitForIt)
            ASSERT_EQ(checked::CurrentDigest(QFileInfo(path).canonicalFilePath()), sha256Of(path));
        const auto mtime = mtimeOf(path);
        damaged::OverwriteFilledRecords(path, root, pageSize);
        putBackTime(path, mtime);
        ASSERT_TRUE(recorded(path)) << "the record matches the file's place and size";

        QFile::remove(LogFileName());
        messages.Clear();
        EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
        ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
        EXPECT_TRUE(messages.Shown()[0].text.startsWith(path + " is damaged: ")) << messages.Shown()[0].text.toStdString();
        EXPECT_FALSE(logText().contains(kSkipped + path));
        checked::DropDigestAhead();
    }
}

// A company closed sound and hashed ahead of its open opens unchecked, its digest taken
// once.
TEST_F(CheckedFilesTest, ACompanyHashedAheadOfItsOpenOpensUncheckedWithoutAnotherRead)
{
    const QString path = NewCompany();
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    earlierRun(path, QString());
    ASSERT_TRUE(recorded(path));
    letTimePass(path);
    checked::DigestAhead(path);
    ASSERT_EQ(checked::CurrentDigest(QFileInfo(path).canonicalFilePath()), sha256Of(path));
    QFile::remove(LogFileName());
    const qint64 before = bytesRead();
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    const qint64 reads = bytesRead() - before;
    EXPECT_TRUE(logText().contains(kSkipped + path)) << logText().toStdString();
    EXPECT_LT(reads, QFileInfo(path).size());
    ASSERT_TRUE(data->CloseCompanyDB());
    checked::DropDigestAhead();
}

// The start hashes ahead the company it is about to open: the one named on the command
// line when it is there, else the last one when the settings reopen it, else none.
TEST_F(CheckedFilesTest, TheStartHashesAheadTheCompanyItWillOpen)
{
    const QString named = NewCompany("Named.ozra"), last = NewCompany("Last.ozra");
    letTimePass(named);
    letTimePass(last);
    const struct
    {
        QString commandLine;
        bool reload;
        QString hashed;
    } cases[] = {
        {named, true, named},
        {named, false, named},
        {named + ".missing", true, last},
        {QString(), true, last},
        {QString(), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.commandLine + (c.reload ? " reload" : "")).toStdString());
        data->AutoReloadDatabase = c.reload;
        data->LastDatabaseName = last;
        BeginStart(c.commandLine);
        HashCompanyToReopen(c.commandLine, *data);
        for (const QString& path : {named, last}) {
            // The first call waits for the digest taken ahead; the second reads only what it must.
            QByteArray digest = checked::CurrentDigest(QFileInfo(path).canonicalFilePath());
            const qint64 before = bytesRead();
            digest = checked::CurrentDigest(QFileInfo(path).canonicalFilePath());
            const qint64 reads = bytesRead() - before;
            EXPECT_EQ(digest, sha256Of(path));
            if (path == c.hashed)
                EXPECT_LT(reads, QFileInfo(path).size() / 2) << path.toStdString();
            else
                EXPECT_GE(reads, QFileInfo(path).size()) << path.toStdString();
        }
        EndStart();
    }
}

// A named pipe named in place of a company is not read ahead: the start and its end go on.
TEST_F(CheckedFilesTest, ANamedPipeNamedAtTheStartHoldsNothingUp)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("company.ozra"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    BeginStart(pipe);
    QThread::msleep(50);
    EndStart();
    SUCCEED();
}
