// Database connections: plain and keyed files, password changes, statements,
// transactions, the shared memory database and error codes.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace tdb;

namespace {

int errorCodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

void makeFile(const QString& path, const QString& password)
{
    Database db;
    db.Open(path, OpenMode::Shared, password, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), DESCRIPT VARCHAR(40), COST_TAX FLOAT);"
               "INSERT INTO tblAssets VALUES ('A1', 'Desk', 100.5);"
               "INSERT INTO tblAssets VALUES ('A2', 'Chair', 20);"
               "PRAGMA user_version = 23");
}

} // namespace

TEST(Database, KeyedFileOpensWithItsKeyAndRefusesOthers)
{
    TestHome home;
    const QString plain = home.file("plain.ozra"), keyed = home.file("keyed.ozra"), junk = home.file("junk.ozra");
    makeFile(plain, {});
    makeFile(keyed, "s3cret");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is a text file, not a database\n");
    f.close();

    EXPECT_EQ(Database::SniffFile(plain), Database::FileKind::Plain);
    EXPECT_EQ(Database::SniffFile(keyed), Database::FileKind::Encrypted);
    EXPECT_EQ(Database::SniffFile(junk), Database::FileKind::NotADatabase);

    struct Case { QString path; QString password; int code; };
    const Case cases[] = {
        {keyed, "s3cret", 0},
        {keyed, "wrong", code::WrongPassword},
        {keyed, "", code::PasswordRequired},
        {keyed, "   ", code::PasswordRequired},  // blanks are no password
        {plain, "", 0},
        {plain, "ignored", 0},                   // a key is never put on a plain file
        {junk, "", code::NotADatabase},
        {junk, "s3cret", code::NotADatabase},
        {home.file("missing.ozra"), "", code::FileNotFound},
    };
    for (const Case& c : cases) {
        Database db;
        const int got = errorCodeOf([&] { db.Open(c.path, OpenMode::Shared, c.password); });
        EXPECT_EQ(got, c.code) << c.path.toStdString() << " / " << c.password.toStdString();
        if (got == 0) {
            EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets").toInt(), 2);
        }
    }

    // A damaged keyed file (cut in the middle of a page) is no database, not a wrong key.
    const QString cut = home.file("cut.ozra");
    QFile::copy(keyed, cut);
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    c.resize(c.size() - 100);
    c.close();
    Database db;
    EXPECT_EQ(errorCodeOf([&] { db.Open(cut, OpenMode::Shared, "s3cret"); }), code::NotADatabase);
}

TEST(Database, OnPasswordIsAskedUntilTheKeyFits)
{
    TestHome home;
    const QString keyed = home.file("keyed.ozra");
    makeFile(keyed, "s3cret");
    Database db;
    QStringList answers = {"nope", "s3cret"};
    int asked = 0;
    db.OnPassword = [&](Database&, QString& pw) {
        ++asked;
        if (answers.isEmpty())
            return false;
        pw = answers.takeFirst();
        return true;
    };
    db.Open(keyed, OpenMode::Shared, "");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(db.IsEncrypted());
    db.Close();
    answers.clear();
    EXPECT_EQ(errorCodeOf([&] { db.Open(keyed, OpenMode::Shared, "bad"); }), code::WrongPassword);
}

TEST(Database, PasswordAddedChangedAndRemoved)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeFile(path, {});
    struct Step { QString from; QString to; Database::FileKind kind; };
    const Step steps[] = {
        {"", "first", Database::FileKind::Encrypted},
        {"first", "second", Database::FileKind::Encrypted},
        {"second", "   ", Database::FileKind::Plain},   // blank removes the password
        {"", "", Database::FileKind::Plain},
    };
    for (const Step& s : steps) {
        Database::ChangePassword(path, s.from, s.to);
        EXPECT_EQ(Database::SniffFile(path), s.kind) << s.to.toStdString();
        Database db;
        db.Open(path, OpenMode::Shared, s.to);
        EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID = 'A1'").toString(), "Desk");
        EXPECT_EQ(db.ScalarValue("pragma user_version").toInt(), 23);
        EXPECT_TRUE(db.IntegrityCheck().isEmpty());
        if (s.kind == Database::FileKind::Encrypted) {
            Database other;
            EXPECT_EQ(errorCodeOf([&] { other.Open(path, OpenMode::Shared, s.from.isEmpty() ? "x" : s.from); }), code::WrongPassword);
        }
    }
    // While another connection has it open, the password cannot change.
    Database holder;
    holder.Open(path);
    EXPECT_EQ(errorCodeOf([&] { Database::ChangePassword(path, "", "new"); }), code::FileInUse);
    EXPECT_EQ(Database::SniffFile(path), Database::FileKind::Plain);

    // SetPassword on an open connection reopens it with the new key.
    holder.SetPassword("again");
    EXPECT_TRUE(holder.IsOpen());
    EXPECT_TRUE(holder.IsEncrypted());
    EXPECT_EQ(holder.ScalarValue("select count(*) from tblAssets").toInt(), 2);
}

TEST(Database, StatementsParametersAndToDate)
{
    TestHome home;
    Database db;
    db.Open(home.file("a.ozra"), OpenMode::Shared, {}, true);
    db.Execute("create table t (id INTEGER PRIMARY KEY, name VARCHAR(10), d DATE);"
               "insert into t (name, d) values (:name, TODATE(:txt, 'm/d/yyyy'));"
               "insert into t (name, d) values (:name, TODATE('12/31/1999', 'm/d/yyyy'))",
               {{"name", "x'; drop table t; --"}, {":TXT", "3/5/2021"}});
    EXPECT_EQ(db.ScalarValue("select count(*) from t where name = ?", Params::Positional({"x'; drop table t; --"})).toInt(), 2);
    const auto rows = db.Rows("select d from t order by id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "2021-03-05");
    EXPECT_EQ(rows[1][0].toString(), "1999-12-31");
    struct Case { const char* text; const char* fmt; const char* iso; };
    const Case cases[] = {{"1/1/1650", "m/d/yyyy", "1650-01-01"}, {"02/29/2024", "mm/dd/yyyy", "2024-02-29"},
                          {"2/30/2023", "m/d/yyyy", ""}, {"abc", "m/d/yyyy", ""}, {"7/4/99", "m/d/yy", "1999-07-04"}};
    for (const Case& c : cases)
        EXPECT_EQ(db.ScalarValue("select TODATE(?, ?)", Params::Positional({c.text, c.fmt})).toString(), QString(c.iso)) << c.text;
    EXPECT_EQ(errorCodeOf([&] { db.Execute("select :missing"); }), code::General);
}

TEST(Database, TransactionsAndSavepointsRollBack)
{
    TestHome home;
    Database db;
    db.Open(home.file("a.ozra"), OpenMode::Shared, {}, true);
    db.Execute("create table t (v INTEGER)");
    {
        Transaction tx(db);
        db.Execute("insert into t values (1)");
        {
            Transaction inner(db);
            EXPECT_TRUE(inner.IsSavepoint());
            db.Execute("insert into t values (2)");
        }  // inner rolled back
        {
            Savepoint sp(db, "keep");
            db.Execute("insert into t values (3)");
            sp.Release();
        }
        tx.Commit();
    }
    EXPECT_EQ(db.ScalarValue("select group_concat(v) from t").toString(), "1,3");
    try {
        Transaction tx(db);
        db.Execute("insert into t values (4)");
        throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.ScalarValue("select count(*) from t").toInt(), 2);
}

TEST(Database, MemoryDatabaseIsSharedByEveryConnection)
{
    TestHome home;
    makeFile(home.file("k.ozra"), "key");
    Database a, b;
    a.Open(home.file("k.ozra"), OpenMode::Shared, "key");
    b.Open(home.file("p.ozra"), OpenMode::Shared, {}, true);
    a.Execute("create table MEMORY.SharedWork (x INTEGER); insert into MEMORY.SharedWork values (7)");
    EXPECT_EQ(b.ScalarValue("select x from MEMORY.SharedWork").toInt(), 7);
    a.Close();
    b.Close();
    Database c;
    c.Open(home.file("p.ozra"));
    EXPECT_EQ(c.ScalarValue("select x from MEMORY.SharedWork").toInt(), 7);  // lives for the run
    EXPECT_TRUE(c.TableExists("MEMORY.SharedWork"));
    c.Execute("drop table MEMORY.SharedWork");
}

TEST(Database, AttachedFilesTakeTheirOwnKey)
{
    TestHome home;
    makeFile(home.file("tables.dat"), "tarvonk");
    makeFile(home.file("plain.dat"), {});
    Database db;
    db.Open(home.file("main.ozra"), OpenMode::Shared, "mainkey", true);
    db.Attach(home.file("tables.dat"), "Tables", "tarvonk");
    db.Attach(home.file("plain.dat"), "Preparer");
    EXPECT_EQ(db.ScalarValue("select count(*) from Tables.tblAssets").toInt(), 2);
    EXPECT_EQ(db.ScalarValue("select count(*) from Preparer.tblAssets").toInt(), 2);
    db.Detach("Tables");
    EXPECT_EQ(errorCodeOf([&] { db.Attach(home.file("tables.dat"), "Tables", "wrong"); }), code::WrongPassword);
    EXPECT_EQ(errorCodeOf([&] { db.Attach(home.file("tables.dat"), "x; drop", "tarvonk"); }), code::General);
}

TEST(Database, EngineErrorsCarryCodesByResultCode)
{
    TestHome home;
    Database db;
    db.Open(home.file("a.ozra"), OpenMode::Shared, {}, true);
    db.Execute("create table t (id VARCHAR(5) NOT NULL); create unique index t_id on t (id)");
    db.Execute("insert into t values ('a')");
    EXPECT_EQ(errorCodeOf([&] { db.Execute("insert into t values ('a')"); }), code::ConstraintViolated);
    EXPECT_EQ(errorCodeOf([&] { db.Execute("insert into t values (NULL)"); }), code::ConstraintViolated);
    EXPECT_EQ(errorCodeOf([&] { db.Execute("select * from nosuchtable"); }), code::General);

    // A writer holding the file makes another connection's write report "table locked".
    Database other;
    other.Open(home.file("a.ozra"));
    other.SetBusyTimeout(50);
    Transaction tx(db);
    db.Execute("insert into t values ('b')");
    EXPECT_EQ(errorCodeOf([&] { other.Execute("insert into t values ('c')"); }), code::TableLocked);
}

TEST(Database, ExclusiveOpenKeepsOthersOut)
{
    TestHome home;
    makeFile(home.file("a.ozra"), {});
    Database excl;
    excl.Open(home.file("a.ozra"), OpenMode::Exclusive);
    Database other;
    try {
        other.Open(home.file("a.ozra"));
        FAIL() << "opened a file held exclusively";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.ErrorCode(), code::FileInUse);
        EXPECT_TRUE(e.ErrorMessage().toLower().contains("being used"));
    }
    excl.Close();
    other.Open(home.file("a.ozra"));
    EXPECT_FALSE(other.OthersPresent());
    Database third;
    third.Open(home.file("a.ozra"), OpenMode::ReadOnly);
    EXPECT_TRUE(other.OthersPresent());
    EXPECT_EQ(errorCodeOf([&] { third.Execute("delete from tblAssets"); }), code::ReadOnly);
}

namespace {

QString openMessage(const QString& path, const QString& password = {})
{
    Database db;
    try {
        db.Open(path, OpenMode::Shared, password);
    } catch (const EngineError& e) {
        return QString::number(e.ErrorCode()) + " " + e.ErrorMessage();
    }
    return "opened";
}

} // namespace

TEST(Database, AFileThatCannotBeReadIsSaidToBeSoWithItsReason)
{
    TestHome home;
    // A folder where a file is expected is refused for every user, the system's own included.
    const QString folder = home.file("Folder.ozra");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(Database::SniffFile(folder), Database::FileKind::Unreadable);
    EXPECT_EQ(openMessage(folder), QString::number(code::CannotRead) + " " + folder + " cannot be read (Is a directory)");

    // A file without read permission, opened by an ordinary user (a child process that
    // gives up the system user's rights, which read everything).
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ExeGroup | QFileDevice::ExeOther));
    const QString locked = dir.filePath("Locked.ozra");
    makeFile(locked, {});
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        QByteArray out = "no ordinary user";
        if (getuid() != 0 || setuid(65534) == 0)
            out = openMessage(locked).toUtf8() + (QFile::exists(locked + ".lck") ? " +lck" : "");
        (void)!write(pipeFd[1], out.constData(), size_t(out.size()));
        _exit(0);
    }
    close(pipeFd[1]);
    QByteArray got;
    char buf[512];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        got.append(buf, int(n));
    close(pipeFd[0]);
    waitpid(pid, nullptr, 0);
    if (got == "no ordinary user")
        GTEST_SKIP() << "cannot take an ordinary user's rights here";
    EXPECT_EQ(QString::fromUtf8(got),
              QString::number(code::CannotRead) + " " + locked + " cannot be read (Permission denied)");
}

TEST(Database, AFileThatFailsToOpenLeavesNoLockFileBehind)
{
    TestHome home;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(home.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return home.file(name);
    };
    QByteArray damaged("SQLite format 3\0", 16);
    damaged += QByteArray(4080, '\x5a');
    QByteArray pages(4096, '\0');
    for (int i = 0; i < pages.size(); ++i)
        pages[i] = char((i * 7919) % 251);
    const QString good = home.file("Good.ozra");
    makeFile(good, {});
    struct Case { QString path; QString password; int code; };
    const Case cases[] = {
        {write("Damaged.ozra", damaged), "", code::NotADatabase},
        {write("Random.ozra", pages), "guess", code::WrongPassword},
        {write("Random2.ozra", pages), "", code::PasswordRequired},
        {write("Text.ozra", "not a company\n"), "", code::NotADatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Database db;
        EXPECT_EQ(errorCodeOf([&] { db.Open(c.path, OpenMode::Shared, c.password); }), c.code);
        EXPECT_FALSE(QFile::exists(c.path + ".lck"));
    }
    // An accepted file gets its lock file, whose presence keeps an exclusive opener out;
    // the last connection to close removes it.
    EXPECT_FALSE(QFile::exists(good + ".lck"));
    {
        Database db, second;
        db.Open(good);
        EXPECT_TRUE(QFile::exists(good + ".lck"));
        second.Open(good);
        Database excl;
        EXPECT_EQ(errorCodeOf([&] { excl.Open(good, OpenMode::Exclusive); }), code::FileInUse);
        db.Close();
        EXPECT_TRUE(QFile::exists(good + ".lck")) << "another connection still has the file";
        EXPECT_EQ(errorCodeOf([&] { excl.Open(good, OpenMode::Exclusive); }), code::FileInUse);
        second.Close();
    }
    EXPECT_FALSE(QFile::exists(good + ".lck"));
    // A lock file left by a run that ended without closing is used, and goes at the close.
    write("Good.ozra.lck", QByteArray());
    {
        Database db;
        db.Open(good);
        Database excl;
        EXPECT_EQ(errorCodeOf([&] { excl.Open(good, OpenMode::Exclusive); }), code::FileInUse);
    }
    EXPECT_FALSE(QFile::exists(good + ".lck"));
}

TEST(Database, ATransactionKeptOutByAWriterAsksItsHandler)
{
    TestHome home;
    makeFile(home.file("a.ozra"), {});
    Database writer, db;
    writer.Open(home.file("a.ozra"));
    db.Open(home.file("a.ozra"));
    db.SetBusyTimeout(20);
    std::optional<Transaction> held(std::in_place, writer);
    writer.Execute("delete from tblAssets where ASSET_ID = 'A2'");

    // Without a handler the error goes to the caller.
    EXPECT_EQ(errorCodeOf([&] { Transaction tx(db); }), code::TableLocked);

    // Yes tries again (the writer has finished meanwhile); No ends silently.
    int asked = 0;
    db.OnLockError = [&](Database& d, const EngineError& e, DataAction& action) {
        EXPECT_EQ(&d, &db);
        EXPECT_EQ(e.ErrorCode(), code::TableLocked);
        action = ++asked == 1 ? DataAction::Retry : DataAction::Abort;
        if (asked == 1) {
            held->Commit();
            held.reset();
        }
    };
    {
        Transaction tx(db);
        db.Execute("delete from tblAssets");
        tx.Commit();
    }
    EXPECT_EQ(asked, 1);
    Transaction again(writer);
    EXPECT_THROW(Transaction tx(db), AbortError);
    EXPECT_EQ(asked, 2);
    db.OnLockError = [](Database&, const EngineError&, DataAction& action) { action = DataAction::Fail; };
    EXPECT_EQ(errorCodeOf([&] { Transaction tx(db); }), code::TableLocked);
    EXPECT_FALSE(db.InTransaction());
}
