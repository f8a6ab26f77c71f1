// Opening, closing, compacting and the password of the company file, and the
// shared files' open and close. These are the boundary to the files: each catches,
// traces, tells the user and answers success, except compaction, which raises.
#include "store/uAppData.h"

#include "app/uAppProps.h"
#include "store/uCheckedFiles.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/data/LockFile.h"
#include "store/uTraceLog.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"
#include "store/uUpdateDatabase.h"
#include "platform/shell/uFolders.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tdb;

namespace {

// The trace log must never fail an operation of the file boundary.
// The user's entries for the company file during one open: a second question in the same
// open means the entry before it did not fit.
struct TPasswordRound
{
    bool open = false;
    int entries = 0;
};
TPasswordRound g_passwordRound;

class TPasswordRoundGuard
{
public:
    TPasswordRoundGuard() { g_passwordRound = {true, 0}; }
    ~TPasswordRoundGuard() { g_passwordRound = {}; }
    TPasswordRoundGuard(const TPasswordRoundGuard&) = delete;
    TPasswordRoundGuard& operator=(const TPasswordRoundGuard&) = delete;
};

QString messageOf(const std::exception& e)
{
    if (auto* ee = dynamic_cast<const EngineError*>(&e))
        return ee->ErrorMessage();
    if (auto* ae = dynamic_cast<const EAppError*>(&e))
        return ae->Message();
    return QString::fromLocal8Bit(e.what());
}

// Opening reports a file held by someone else either at the presence lock or at the
// first read after keying; both are "in use".
bool isInUse(const EngineError& e)
{
    return e.ErrorCode() == code::FileInUse || e.ErrorCode() == code::TableLocked;
}

void syncPath(const QString& path, bool directory)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Row count of every table of an open file, for the compaction's verification.
std::vector<std::pair<QString, qint64>> tableCounts(Database& db)
{
    std::vector<std::pair<QString, qint64>> out;
    for (const auto& r : db.Rows("select name from main.sqlite_master where type = 'table' and name not like 'sqlite_%' "
                                 "order by name")) {
        const QString name = r.value(0).toString();
        out.emplace_back(name, db.ScalarValue("select count(*) from main." + QuoteIdent(name)).toLongLong());
    }
    return out;
}

using checked::DamagedFileText;
using checked::IsDamage;

// The file last found sound by the page check, as it was then: the opening road opens one
// file several times, and a file unchanged since its check is not read through again.
struct CheckedFile
{
    QString path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    QByteArray digest;  // of the file as it was checked, when it was taken
};

bool sameFileState(const CheckedFile& c, const QString& path, CheckedFile* now)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    CheckedFile cur{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    if (now)
        *now = cur;
    return c.path == path && c.dev == cur.dev && c.ino == cur.ino && c.size == cur.size &&
           c.mtime.tv_sec == cur.mtime.tv_sec && c.mtime.tv_nsec == cur.mtime.tv_nsec;
}

CheckedFile& lastSoundFile()
{
    static CheckedFile f;
    return f;
}

// The company just found sound is checked again, and recorded, at its close; a close
// that finds it damaged makes this run forget it was ever sound.
void noteOpenedSound(const CheckedFile& f)
{
    checked::FileState st;
    if (!checked::StateOf(f.path, st)) {
        checked::ForgetOpened();
        return;
    }
    st.digest = f.digest;
    checked::NoteOpenedSound(st, [] { lastSoundFile() = CheckedFile{}; });
}

// An open of the file already open continues its session: no close check between.
bool g_reopening = false;

// The company connection as the last open left it found sound: no other connection has
// committed to the file since while its data version stands. Cleared by every close and
// every new connection.
struct TOpenedConnection
{
    const sqlite3* handle = nullptr;
    qint64 dataVersion = -1;
    CheckedFile file;  // the file as it was then (size, time of last change)
};
TOpenedConnection g_opened;

// The file as it is now, and whether not a byte of it was written since was.
bool unwrittenSince(const CheckedFile& was, const QString& path)
{
    CheckedFile now;
    return !was.path.isEmpty() && sameFileState(was, path, &now);
}

CheckedFile stateNow(const QString& path)
{
    CheckedFile now;
    sameFileState(CheckedFile{}, path, &now);
    return now;
}

qint64 dataVersionOf(Database& db)
{
    try {
        return db.ScalarValue(QStringLiteral("PRAGMA main.data_version")).toLongLong();
    } catch (const EngineError&) {
        return -1;
    }
}

// Why a file just opened must not be used, or empty when it may. Nothing here writes.
QString refusalOf(Database& db, const QString& path)
{
    if (!db.TableExists("tblAssets"))
        return path + " is not a company file.";

    if (db.TableExists("tblUpdateVersion")) {
        const QVariant newest = db.ScalarValue("SELECT max(Version) FROM tblUpdateVersion");
        const int version = newest.isNull() ? 0 : newest.toInt();
        if (version > TUpdateDatabase::kCurrentVersion)
            return path + " was saved by a newer version of the program: its database version is " +
                   QString::number(version) + ", and this version works with database version " +
                   QString::number(TUpdateDatabase::kCurrentVersion) +
                   ". It was not opened and nothing in it was changed; open it with the newer version.";
    }

    // The full check: the quick one reads every page and record but does not compare an
    // index with its table, and an index out of step with its table is damage that a
    // write through that index would spread. A file found sound before (in this run, or
    // closed sound in an earlier one) and byte for byte as it was then needs none; the
    // digest is the proof, so it is taken every time, and only when the main file is all
    // the engine reads (no journal or write-ahead log beside it). The check and the digest
    // are taken in one read transaction, so both are of the same file.
    CheckedFile now;
    const bool sameAsLastSound = sameFileState(lastSoundFile(), path, &now) && !lastSoundFile().digest.isEmpty();
    QStringList findings;
    {
        checked::HeldRead read(db);
        checked::FileState st;
        const bool whole = checked::StateOf(path, st) && !checked::HasSideFiles(st.path);
        if (whole) {
            const QByteArray expected = sameAsLastSound ? lastSoundFile().digest : checked::RecordedDigest(st);
            if (!expected.isEmpty()) {
                now.digest = checked::CurrentDigest(st.path);
                if (now.digest == expected)
                    findings << "ok";
                else
                    now.digest.clear();
            }
        }
        if (findings.isEmpty()) {
            findings = checked::IntegrityFindings(db);
            if (whole && findings.size() == 1 && findings[0] == "ok")
                now.digest = checked::CurrentDigest(st.path);
        } else {
            TraceLog("TZelqData.OpenCompanyDB unchanged since it was closed sound, not checked again: " + path);
        }
        read.End();
    }
    if (findings.size() == 1 && findings[0] == "ok") {
        lastSoundFile() = now;
        noteOpenedSound(now);
        return QString();
    }
    // What the engine found means nothing to the user; it goes to the trace log.
    TraceLog("TZelqData.OpenCompanyDB damaged file " + path + " : " + findings.join("; "));
    return DamagedFileText(path);
}

// A company with a journal or write-ahead log beside it is judged before any connection
// that could write opens it: opening for writing rolls a journal back into the file, and
// closing checkpoints a log into it, so a damaged file would not be left as it was. The
// check runs on a read-only connection; a journal left by a write cut short cannot be read
// that way, so it is checked on a private copy of the file and its journal. Empty when the
// file may be opened; key takes the key the user gave.
QString sideFileRefusal(const QString& path, QString& key, const std::function<bool(Database&, QString&)>& onPassword)
{
    if (!checked::HasSideFiles(path))
        return QString();
    QStringList findings;
    auto judge = [&](Database& db) {
        checked::HeldRead read(db);
        findings = checked::IntegrityFindings(db);
        read.End();
    };
    try {
        Database probe;
        probe.OnPassword = [&](Database& db, QString& entered) {
            const bool ok = onPassword && onPassword(db, entered);
            key = entered;
            return ok;
        };
        bool readOnly = true;
        try {
            probe.Open(path, OpenMode::ReadOnly, key);
        } catch (const EngineError& e) {
            if ((e.SqliteCode() & 0xFF) != SQLITE_READONLY && (e.SqliteCode() & 0xFF) != SQLITE_CANTOPEN)
                throw;
            readOnly = false;
        }
        if (readOnly) {
            judge(probe);
        } else {
            // A journal to roll back (or a log that needs a writable folder): the copy, in a
            // folder of the user's own.
            EnsurePrivateFolder(GetUserDataFolder());
            QTemporaryDir work(QDir(GetUserDataFolder()).filePath(QStringLiteral("check-XXXXXX")));
            if (!work.isValid())
                throw EAppError("Could not make a folder to check " + path + " in.");
            ::chmod(QFile::encodeName(work.path()).constData(), 0700);
            const QString copy = QDir(work.path()).filePath(QStringLiteral("company.ozra"));
            for (const char* suffix : {"", "-journal", "-wal"}) {
                const QString from = path + QLatin1String(suffix);
                if (QFileInfo::exists(from) && !QFile::copy(from, copy + QLatin1String(suffix)))
                    throw EAppError("Could not copy " + from + " to check it.");
            }
            Database db;
            db.Open(copy, OpenMode::Exclusive, key);
            judge(db);
        }
    } catch (const EngineError& e) {
        if (!IsDamage(e))
            throw;
        findings = {e.ErrorMessage()};
    }
    if (findings.size() == 1 && findings[0] == "ok")
        return QString();
    TraceLog("TZelqData.OpenCompanyDB damaged file " + path + " : " + findings.join("; "));
    return DamagedFileText(path);
}

} // namespace

// ---------------------------------------------------------------- company file

namespace {
// What a close of the company does, but for its connection, which stays open.
bool closeAllButCompanyConnection(TZelqData& d)
{
    d.ClosePreparerDB();
    d.CloseTablesDB();
    d.CloseReportsDB();
    try {
        d.ABSNotes.Close();
        d.absLinks.Close();
    } catch (...) {
    }
    d.absCompanyDB.CloseDataSets();
    return true;
}
} // namespace

bool TZelqData::OpenCompanyDB(const QString& Adb, bool /*IsNew*/, bool AskPw)
{
    TraceLog("TZelqData.OpenCompanyDB BEGIN");
    IgnoreAllWrongLife = false;
    // The checks come before the open file is closed, so a wrong path leaves it open.
    // A file in a folder that cannot be entered is there but out of reach: that is said
    // as it is, not as a missing file.
    QString reason;
    const Database::FileKind kind = Database::SniffFile(Adb, &reason);
    if (kind == Database::FileKind::Missing) {
        ShowAppMessage(Adb + " does not exist", MB_ICONINFORMATION, true);
        return false;
    }
    if (kind == Database::FileKind::Unreadable) {
        const QString text = Adb + " cannot be read (" + reason + ")";
        TraceLog("TZelqData.OpenCompanyDB ERROR 3 : " + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        return false;
    }
    // An empty file would be made a new database by opening it.
    if (kind == Database::FileKind::Empty) {
        ShowAppMessage(Adb + " is empty: it is not a company file.", MB_ICONERROR, true);
        return false;
    }
    try {
        g_reopening = absCompanyDB.IsOpen() &&
                      QFileInfo(absCompanyDB.FileName()).canonicalFilePath() == QFileInfo(Adb).canonicalFilePath();
        // The open road opens the file again after the upgrade check: while the connection
        // open is what this open would make (the same file, not replaced since, the same mode
        // and key, nothing beside it to judge first), it serves again, its datasets closed as
        // a close would close them. Opening anew would read the whole layout again.
        const QString key = Password ? QString(BuiltInDBPassword) : fCompanyDBPassword;
        // Only while not a byte of the file was written since that open (the upgrade writes
        // through a connection of its own, and an open anew reads the file's header again).
        const bool keep = g_reopening && !AskPw && !checked::HasSideFiles(Adb) &&
                          g_opened.handle == absCompanyDB.Handle() && g_opened.dataVersion >= 0 &&
                          unwrittenSince(g_opened.file, Adb) &&
                          absCompanyDB.IsOpenAs(Adb, MultiUser ? OpenMode::Shared : OpenMode::Exclusive, key) &&
                          dataVersionOf(absCompanyDB) == g_opened.dataVersion;
        g_opened = {};
        const bool closed = keep ? closeAllButCompanyConnection(*this) : CloseCompanyDB();
        g_reopening = false;
        if (!closed)
            return false;
        if (keep) {
            if (AppProps())
                AppProps()->DBPath = Adb;
            fCompanyDBPassword = key;
        } else if (checked::HasSideFiles(Adb)) {
            if (Password)
                fCompanyDBPassword = BuiltInDBPassword;
            else if (AskPw)
                fCompanyDBPassword.clear();
            TPasswordRoundGuard round;
            const QString refusal = sideFileRefusal(Adb, fCompanyDBPassword, absCompanyDB.OnPassword);
            if (!refusal.isEmpty()) {
                TraceLog("TZelqData.OpenCompanyDB ERROR 3 : " + refusal);
                ShowAppMessage(refusal, MB_ICONERROR, true);
                return false;
            }
            // The key the check was given is the open's.
            AskPw = false;
        }
        if (!keep) {
            DoOpenDB(Adb, AskPw);
            if (!absCompanyDB.IsOpen()) {
                if (!QFileInfo::exists(Adb)) {
                    ShowAppMessage(Adb + " does not exist! An error may have occured during the update process.",
                                   MB_ICONINFORMATION, true);
                    return false;
                }
                DoOpenDB(Adb, AskPw);
            }
        }
        // A foreign, damaged or newer file is refused before anything is written to it.
        const QString refusal = refusalOf(absCompanyDB, Adb);
        if (!refusal.isEmpty()) {
            // Refused as it is: a write-ahead log stays beside it, not put into it.
            absCompanyDB.KeepLogOnClose();
            CloseCompanyConnection();
            TraceLog("TZelqData.OpenCompanyDB ERROR 3 : " + refusal);
            ShowAppMessage(refusal, MB_ICONERROR, true);
            return false;
        }
        // The MultiUser flag was applied as the file was opened (shared or exclusive).
        g_opened = {absCompanyDB.Handle(), dataVersionOf(absCompanyDB), stateNow(Adb)};
        return true;
    } catch (const AbortError&) {
        g_reopening = false;
        checked::ForgetOpened();
        return false;
    } catch (const std::exception& e) {
        g_reopening = false;
        checked::ForgetOpened();
        QString text;
        const auto* ee = dynamic_cast<const EngineError*>(&e);
        if (ee && isInUse(*ee)) {
            text = Adb + " is in use by another user.";
        } else if (ee && IsDamage(*ee)) {
            // The engine's words go to the trace log; the user hears what happened and what to do.
            TraceLog("TZelqData.OpenCompanyDB damaged file " + Adb + " : " + ee->ErrorMessage());
            if (absCompanyDB.IsOpen())
                absCompanyDB.KeepLogOnClose();
            CloseCompanyConnection();
            text = checked::DamageText(Adb, *ee);
        } else {
            text = messageOf(e);
        }
        if (!text.isEmpty()) {
            TraceLog("TZelqData.OpenCompanyDB ERROR 3 : " + text);
            ShowAppMessage(text, MB_ICONERROR, true);
        }
        return false;
    }
}

void TZelqData::DoOpenDB(const QString& Adb, bool AskPw)
{
    if (AppProps())
        AppProps()->DBPath = Adb;
    if (Password)
        fCompanyDBPassword = BuiltInDBPassword;
    else if (AskPw)
        fCompanyDBPassword.clear();
    openCompanyConnection(Adb);
}

void TZelqData::openCompanyConnection(const QString& path)
{
    g_opened = {};
    fCompanyDBFileName.clear();
    TPasswordRoundGuard round;
    absCompanyDB.Open(path, MultiUser ? OpenMode::Shared : OpenMode::Exclusive, fCompanyDBPassword);
    fCompanyDBFileName = absCompanyDB.FileName();
    // The run's in-memory work tables (the reports' Activity table) are there for every company.
    absCompanyDB.Execute(QString::fromStdString(schema::CreateMemoryTablesSql()));
}

void TZelqData::CloseCompanyConnection()
{
    g_opened = {};
    checked::ForgetOpened();
    absCompanyDB.Close();
    fCompanyDBFileName.clear();
}

bool TZelqData::absCompanyDBPassword(Database& Sender, QString& password)
{
    // The box names the file it asks for, and says so when the last entry did not fit.
    const QString file = QFileInfo(Sender.FileName()).fileName();
    QString prompt = "Please enter password:";
    if (g_passwordRound.open && g_passwordRound.entries > 0)
        prompt = "The password entered for " + file + " is not correct.\n\n" + prompt;
    QString entered;
    const bool ok = MessageService().InputQuery(file.isEmpty() ? QStringLiteral("Database Password")
                                                               : "Database Password - " + file,
                                                prompt, entered, true);
    if (ok && !entered.trimmed().isEmpty())
        ++g_passwordRound.entries;
    fCompanyDBPassword = entered;
    password = entered;
    return ok;
}

bool TZelqData::CloseCompanyDB()
{
    g_opened = {};
    ClosePreparerDB();
    CloseTablesDB();
    CloseReportsDB();
    try {
        ABSNotes.Close();
        absLinks.Close();
    } catch (...) {
    }
    try {
        const bool wasOpen = absCompanyDB.IsOpen();
        absCompanyDB.Close();
        fCompanyDBFileName.clear();
        // Checked again on a connection of its own, now that the company's is gone.
        if (wasOpen && !g_reopening)
            checked::NoteClosed(fCompanyDBPassword);
    } catch (const std::exception& e) {
        const QString text = "Could not close company database (" + messageOf(e) + ")";
        TraceLog("TZelqData.CloseCompanyDB ERROR : " + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    return !absCompanyDB.IsOpen();
}

// ---------------------------------------------------------------- shared files

bool TZelqData::closeShared(Database& db, const QString& label)
{
    try {
        db.Close();
    } catch (const std::exception& e) {
        const QString text = "Could not close " + label + " database (" + messageOf(e) + ")";
        TraceLog("TZelqData.Close" + label + "DB ERROR : " + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    return !db.IsOpen();
}

bool TZelqData::openShared(Database& db, const QString& path, OpenMode mode, const QString& password,
                           const QString& method)
{
    try {
        // Only a file that is not there is missing; one out of reach gets the open's own reason.
        if (Database::SniffFile(path) == Database::FileKind::Missing)
            throw EAppError(path + " does not exist");
        db.Open(path, mode, password);
        return true;
    } catch (const std::exception& e) {
        const QString text = messageOf(e);
        TraceLog("TZelqData." + method + " ERROR 2 : " + text);
        // A shared file belongs to no asset: the current one is not named.
        ShowAppMessage(text, MB_ICONERROR);
        return false;
    }
}

bool TZelqData::CloseTablesDB() { return closeShared(absTablesDB, "Tables"); }
bool TZelqData::ClosePreparerDB() { return closeShared(absPreparerDB, "Preparer"); }
bool TZelqData::CloseReportsDB() { return closeShared(absReports, "Reports"); }

bool TZelqData::OpenTablesDB()
{
    if (!CloseTablesDB())
        return true;
    const QString path = AppProps() ? AppProps()->TablesDBPath : QString();
    return openShared(absTablesDB, path, OpenMode::ReadOnly, BuiltInDBPassword, "OpenTablesDB");
}

bool TZelqData::OpenPreparerDB()
{
    if (!ClosePreparerDB())
        return true;
    const QString path = AppProps() ? AppProps()->PreparerDBPath : QString();
    return openShared(absPreparerDB, path, MultiUser ? OpenMode::Shared : OpenMode::Exclusive, QString(),
                      "OpenPreparerDB");
}

bool TZelqData::OpenReportsDB()
{
    if (!CloseReportsDB())
        return true;
    const QString path = AppProps() ? AppProps()->ReportsDBPath : QString();
    return openShared(absReports, path, OpenMode::Exclusive, BuiltInDBPassword, "OpenReportsDB");
}

// ---------------------------------------------------------------- compaction

void TZelqData::absCompanyDBBeforeCompact()
{
    if (!Host().Exists())
        return;
    Host().SetProgressPercent(0);
    Host().SetProgressVisible(true);
}

void TZelqData::absCompanyDBCompactProgress(int PercentDone, bool& Continue)
{
    Continue = true;
    if (Host().Exists())
        Host().SetProgressPercent(PercentDone);
}

void TZelqData::absCompanyDBAfterCompact()
{
    if (!Host().Exists())
        return;
    Host().SetText(QString());
    Host().SetProgressVisible(false);
}

// The closed file is copied; the copy is checked, vacuumed and verified, and only then
// renamed over the original. Whatever happens, the original stays whole until that rename.
bool TZelqData::CompactDB()
{
    const QString path = fCompanyDBFileName.isEmpty() ? absCompanyDB.FileName() : fCompanyDBFileName;
    if (path.isEmpty() || !absCompanyDB.IsOpen())
        throw EAppError("No company database is open.");
    // Replacing a file that another instance has open would cut it off from its data.
    if (absCompanyDB.OthersPresent())
        throw EAppError(path + " is in use by another user.");

    SetBusyCursor(crBusyPush);
    Host().DisplayStatus("Compacting company database, please wait...");
    std::exception_ptr failure;
    const QString work = path + ".compact";
    try {
        absCompanyDB.Close();
        // A journal left beside the closed file belongs to an unfinished transaction; a
        // copy without it would not be the file's true content.
        if (QFileInfo::exists(path + "-journal") || QFileInfo::exists(path + "-wal"))
            throw EAppError(path + " has an unfinished transaction; open it again before compacting.");
        absCompanyDBBeforeCompact();
        QFile::remove(work);
        QFile::remove(LockFile::PathFor(work));
        if (!QFile::copy(path, work))
            throw EAppError("Could not copy " + path + " for compacting.");
        // The compacted copy takes the original's place, and with it its permissions.
        if (!Database::CopyFileMode(path, work))
            throw EAppError("Could not copy " + path + " for compacting.");
        bool go = true;
        absCompanyDBCompactProgress(20, go);

        QStringList findings;
        {
            Database copy;
            copy.Open(work, OpenMode::Exclusive, fCompanyDBPassword);
            findings = copy.IntegrityCheck();
            absCompanyDBCompactProgress(40, go);
            if (findings.isEmpty()) {
                const auto before = tableCounts(copy);
                copy.Vacuum();
                absCompanyDBCompactProgress(70, go);
                const QStringList after = copy.IntegrityCheck();
                if (!after.isEmpty())
                    findings = after;
                else if (tableCounts(copy) != before)
                    findings << "The compacted copy does not hold every row of the original.";
                absCompanyDBCompactProgress(90, go);
            }
            copy.Close();
        }
        QFile::remove(LockFile::PathFor(work));

        if (!findings.isEmpty()) {
            QFile::remove(work);
            const QString text = findings.join("\n");
            const QString base = LastDatabaseName.isEmpty() ? path : LastDatabaseName;
            QSaveFile log(base + "_error.log");
            if (log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
                log.write(text.toUtf8());
                log.write("\n");
                log.commit();
            }
            TraceLog("TZelqData.CompactDB ERROR : Error(s) occured while compacting the database!\n" + text);
            throw EAppError("Error(s) occured while compacting the database!\n" + text);
        }

        syncPath(work, false);
        if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()) != 0)
            throw EAppError("Could not replace " + path + " with its compacted copy (" +
                            QString::fromLocal8Bit(std::strerror(errno)) + ")");
        syncPath(QFileInfo(path).absolutePath(), true);
        absCompanyDBCompactProgress(100, go);
    } catch (...) {
        failure = std::current_exception();
        QFile::remove(work);
        QFile::remove(LockFile::PathFor(work));
    }
    absCompanyDBAfterCompact();
    Host().DisplayStatus(QString());
    SetBusyCursor(crBusyPop);
    try {
        openCompanyConnection(path);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

// ---------------------------------------------------------------- password

bool TZelqData::SetDBPassword(const QString& APassword)
{
    bool result = true;
    const QString path = fCompanyDBFileName.isEmpty() ? absCompanyDB.FileName() : fCompanyDBFileName;
    try {
        absCompanyDB.Close();
        Database::ChangePassword(path, fCompanyDBPassword, APassword);
    } catch (const std::exception& e) {
        result = false;
        const QString text = messageOf(e);
        TraceLog("TZelqData.SetDBPassword ERROR : " + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    // On success the new password is the property; on failure the file kept the old one.
    if (result)
        fCompanyDBPassword = APassword;
    try {
        openCompanyConnection(path);
    } catch (const std::exception& e) {
        const QString text = messageOf(e);
        TraceLog("TZelqData.SetDBPassword ERROR : " + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------- tables of the layout

QStringList TZelqData::ValidateTables()
{
    QStringList created;
    if (!absCompanyDB.IsOpen())
        return created;
    Transaction tx(absCompanyDB);
    for (const schema::TableDef& t : schema::Tables(schema::SchemaFile::Company)) {
        const QString name = QString::fromStdString(t.name);
        if (absCompanyDB.TableExists(name))
            continue;
        absCompanyDB.Execute(QString::fromStdString(schema::CreateTableWithIndexesSql(t)));
        created << name;
    }
    tx.Commit();
    return created;
}
