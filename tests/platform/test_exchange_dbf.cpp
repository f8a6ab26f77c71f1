// dBase tables: what our writer puts in a table and its memo file reads back in every memo
// layout and code page; deleted records are skipped; lying or cut headers are refused.
#include "platform/exchange/Dbf.h"
#include "platform/exchange/TableIO.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include "test_exchange_support.h"

#include <gtest/gtest.h>

using namespace exchange;

namespace {

const QString kAwkward = QStringLiteral("He said \"no\", then\tleft\r\nfor good");

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QList<ColumnSpec> columns()
{
    return {{"Asset_ID", ValueType::Text, 12}, {"Description", ValueType::Text, 40},
            {"Cost", ValueType::Number, 12, 2}, {"Life", ValueType::Integer, 3},
            {"Serv_Date", ValueType::Date},     {"Listed", ValueType::Boolean},
            {"Notes", ValueType::Memo}};
}

const QList<QVariantList> kRows = {
    {"A-100", kAwkward, 1234.5, 7, QDate(2024, 2, 29), true, QStringLiteral("Memo one, café")},
    {"A-101", QStringLiteral("Zoë"), -0.25, 0, QDate(1650, 1, 1), false, QString(600, u'x') + "end"},
    {"A-102", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
};

QString writeTable(const QString& path, DbfWriter::Options o)
{
    DbfWriter w(o);
    if (!w.Open(path) || !w.WriteHeader(columns()))
        return w.ErrorString();
    for (const QVariantList& r : kRows)
        if (!w.WriteRow(r))
            return w.ErrorString();
    return w.Finish() ? QString() : w.ErrorString();
}

QList<QVariantList> readAll(TableReader& r)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (r.Next(row))
        rows << row;
    return rows;
}

} // namespace

TEST(ExchangeDbf, RoundTripInEveryMemoLayoutAndCodePage)
{
    struct Case { const char* name; DbfWriter::MemoFormat memo; CodePage page; const char* memoFile; quint8 version; quint8 pageByte; };
    const Case cases[] = {
        {"dBase III, 1252", DbfWriter::MemoFormat::Dbase3, CodePage::Windows1252, "assets.dbt", 0x83, 0x03},
        {"dBase IV, 437", DbfWriter::MemoFormat::Dbase4, CodePage::Dos437, "assets.dbt", 0x8B, 0x01},
        {"FoxPro, 850", DbfWriter::MemoFormat::FoxPro, CodePage::Dos850, "assets.fpt", 0xF5, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("assets.dbf");
        ASSERT_EQ(writeTable(path, {c.memo, c.page}), QString());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"assets.dbf", c.memoFile}));
        const QByteArray bytes = fileBytes(path);
        EXPECT_EQ(quint8(bytes[0]), c.version);
        EXPECT_EQ(quint8(bytes[29]), c.pageByte);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 3u);
        EXPECT_EQ(bytes.right(1), QByteArray("\x1A"));

        QString error;
        auto reader = OpenTableReader(path, {}, &error);
        ASSERT_NE(reader, nullptr) << error.toStdString();
        EXPECT_EQ(reader->ColumnNames(), QStringList({"ASSET_ID", "DESCRIPTIO", "COST", "LIFE", "SERV_DATE", "LISTED", "NOTES"}));
        EXPECT_EQ(reader->RowCount(), 3);
        const auto rows = readAll(*reader);
        ASSERT_FALSE(reader->HasError()) << reader->ErrorString().toStdString();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0], QVariantList({"A-100", kAwkward, 1234.5, 7.0, QDate(2024, 2, 29), true, QStringLiteral("Memo one, café")}));
        EXPECT_EQ(rows[1][1], QVariant(QStringLiteral("Zoë")));
        EXPECT_EQ(rows[1][2], QVariant(-0.25));
        EXPECT_EQ(rows[1][4], QVariant(QDate(1650, 1, 1)));
        EXPECT_EQ(rows[1][6], QVariant(QString(600, u'x') + "end"));
        EXPECT_EQ(rows[2], QVariantList({"A-102", "", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
        auto* dbf = dynamic_cast<DbfReader*>(reader.get());
        ASSERT_NE(dbf, nullptr);
        EXPECT_EQ(dbf->Encoding(), c.page);
        EXPECT_EQ(dbf->Fields()[2].length, 12);
        EXPECT_EQ(dbf->Fields()[2].decimals, 2);
    }
}

TEST(ExchangeDbf, DeletedRecordsAreSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ASSETS.DBF");
    ASSERT_EQ(writeTable(path, {}), QString());
    EXPECT_TRUE(QFile::exists(dir.filePath("ASSETS.DBT")));
    QByteArray bytes = fileBytes(path);
    const int headerLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    const int recordLength = qFromLittleEndian<quint16>(bytes.constData() + 10);
    bytes[headerLength + recordLength] = '*';   // the second record
    writeBytes(path, bytes);

    DbfReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
    const auto rows = readAll(r);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], QVariant("A-100"));
    EXPECT_EQ(rows[1][0], QVariant("A-102"));
    EXPECT_EQ(r.SourceRow(), 3);
}

TEST(ExchangeDbf, WriterRefusesWhatDoesNotFit)
{
    QTemporaryDir dir;
    struct Case { QList<ColumnSpec> cols; QVariantList row; const char* error; };
    const Case cases[] = {
        {{{"Name", ValueType::Text, 3}}, {"long"}, "Row 1: the value of \"Name\" is longer than its 3 characters."},
        {{{"Cost", ValueType::Number, 6, 2}}, {12345.0}, "Row 1: the value of \"Cost\" does not fit its 6 digits."},
        {{{"Cost", ValueType::Number}}, {"abc"}, "Row 1: the value of \"Cost\" is not a number."},
        {{{"When", ValueType::Date}}, {"someday"}, "Row 1: the value of \"When\" is not a date."},
        {{{"Name", ValueType::Text, 300}}, {}, "The text field \"Name\" cannot be longer than 254 characters."},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("t.dbf");
        DbfWriter w;
        ASSERT_TRUE(w.Open(path));
        bool ok = w.WriteHeader(c.cols) && w.WriteRow(c.row);
        EXPECT_FALSE(ok);
        EXPECT_EQ(w.ErrorString(), c.error);
        EXPECT_FALSE(w.Finish());
        EXPECT_FALSE(QFile::exists(path));
    }
    // Names become unique dBase names.
    DbfWriter w;
    ASSERT_TRUE(w.Open(dir.filePath("n.dbf")));
    ASSERT_TRUE(w.WriteHeader({{"Description 1"}, {"Description 2"}, {"1st"}}));
    EXPECT_EQ(w.Fields()[0].name, "DESCRIPTIO");
    EXPECT_EQ(w.Fields()[1].name, "DESCRIPTI2");
    EXPECT_EQ(w.Fields()[2].name, "F1ST");
    ASSERT_TRUE(w.Finish());
}

TEST(ExchangeDbf, LyingOrCutHeadersAreRefused)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.dbf");
    ASSERT_EQ(writeTable(good, {}), QString());
    const QByteArray bytes = fileBytes(good);
    const QByteArray memo = fileBytes(dir.filePath("good.dbt"));
    const QString path = dir.filePath("bad.dbf");
    const QString memoPath = dir.filePath("bad.dbt");

    auto readError = [&](const QByteArray& table, const QByteArray& memoBytes) {
        writeBytes(path, table);
        QFile::remove(memoPath);
        if (!memoBytes.isNull())
            writeBytes(memoPath, memoBytes);
        DbfReader r;
        if (!r.Open(path))
            return r.ErrorString();
        QVariantList row;
        int n = 0;
        while (r.Next(row) && n < 100)
            ++n;
        return r.ErrorString();
    };
    auto patched = [&](int at, QByteArray with) {
        QByteArray b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    const int headerLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    struct Case { const char* name; QByteArray table; QByteArray memo; const char* error; };
    const Case cases[] = {
        {"short", bytes.left(20), memo, "The file \"bad.dbf\" is not a dBase table: it is too short."},
        {"not dBase", "PK\x03\x04" + QByteArray(60, 'x'), memo, "The file \"bad.dbf\" is not a dBase table (its first byte is 0x50)."},
        {"cut records", bytes.left(headerLength + 50), memo,
         "The dBase table \"bad.dbf\" is damaged: its header promises 3 records of 87 bytes, but the file is shorter."},
        {"record count lies", patched(4, QByteArray("\xFF\xFF\xFF\x0F", 4)), memo,
         "The dBase table \"bad.dbf\" is damaged: its header promises 268435455 records of 87 bytes, but the file is shorter."},
        {"header length lies", patched(8, QByteArray("\xFF\xFF", 2)), memo,
         "The dBase table \"bad.dbf\" is damaged: its header length (65535 bytes) is impossible."},
        {"record length lies", patched(10, QByteArray("\x10\x00", 2)), memo,
         "The dBase table \"bad.dbf\" is damaged: its records are 16 bytes long, its fields make 87."},
        {"field length lies", patched(32 + 4 * 32 + 16, QByteArray("\x05", 1)), memo,
         "The dBase table \"bad.dbf\" is damaged: field 5 (\"SERV_DATE\", type D) has the length 5.0."},
        {"unknown type", patched(32 + 11, QByteArray("G", 1)), memo,
         "The dBase table \"bad.dbf\" has a field \"ASSET_ID\" of the type 'G', which cannot be read."},
        {"memo missing", bytes, QByteArray(), "The memo file of the dBase table \"bad.dbf\" (bad.dbt) is missing."},
        {"memo cut", bytes, memo.left(600), "Record 2 of \"bad.dbf\" refers to memo block 2, which is not in the memo file \"bad.dbt\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError(c.table, c.memo), c.error);
    }

    // Every truncation and random damage ends, without a crash.
    for (qsizetype len = 0; len < bytes.size(); len += 7)
        readError(bytes.left(len), memo);
    std::srand(3);
    for (int i = 0; i < 300; ++i) {
        QByteArray junk = bytes;
        QByteArray junkMemo = memo;
        for (int k = 0; k < 4; ++k) {
            junk[std::rand() % junk.size()] = char(std::rand() % 256);
            junkMemo[std::rand() % junkMemo.size()] = char(std::rand() % 256);
        }
        readError(junk, junkMemo);
    }
}
