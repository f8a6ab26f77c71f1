// Database connections: plain and keyed files, password changes, statements,
// transactions, the shared memory database and error codes.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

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
