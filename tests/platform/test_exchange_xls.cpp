// Excel 97-2003 workbooks: the fixture made by test_exchange_data/make_xls.py (carried as
// bytes in test_exchange_data/assets_xls.h) reads with its values and types; damaged files
// end in a clear error.
#include "platform/exchange/TableIO.h"
#include "platform/exchange/XlsReader.h"
#include "platform/exchange/XlsxWriter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "test_exchange_data/assets_xls.h"
#include "test_exchange_support.h"

#include <gtest/gtest.h>

using namespace exchange;

namespace {

// The workbook is written once per run into a temporary folder.
QString fixture()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("assets.xls"));
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(kAssetsXls), sizeof kAssetsXls);
    }
    return path;
}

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

} // namespace

TEST(ExchangeXls, ReadsNamedSheetWithTypes)
{
    ASSERT_TRUE(QFileInfo::exists(fixture())) << fixture().toStdString();
    ReaderOptions o;
    o.sheetName = QStringLiteral("assets");
    QString error;
    auto reader = OpenTableReader(fixture(), o, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    auto* xls = dynamic_cast<XlsReader*>(reader.get());
    ASSERT_NE(xls, nullptr);
    EXPECT_EQ(xls->SheetNames(), QStringList({"Notes", "Assets"}));
    EXPECT_EQ(reader->ColumnNames(), QStringList({"Asset ID", "Description", "Cost", "Placed", "Stamp"}));
    EXPECT_EQ(reader->RowCount(), 3);

    QList<QVariantList> rows;
    QVariantList row;
    while (reader->Next(row))
        rows << row;
    ASSERT_FALSE(reader->HasError()) << reader->ErrorString().toStdString();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0], QVariant("A-100"));
    EXPECT_EQ(rows[0][1], QVariant("He said \"no\", then\tleft\nfor good"));
    EXPECT_EQ(rows[0][2].typeId(), QMetaType::Double);
    EXPECT_EQ(rows[0][2].toDouble(), 1234.5);
    EXPECT_EQ(rows[0][3], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(rows[0][4], QVariant(QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15))));
    EXPECT_EQ(rows[1][1], QVariant(QStringLiteral("Zoë café €")));
    EXPECT_EQ(rows[1][2].toDouble(), 42.0);
    EXPECT_FALSE(rows[1][4].isValid());
    EXPECT_EQ(rows[2][0], QVariant("A-102"));
    EXPECT_EQ(rows[2][2].toDouble(), -0.25);
    EXPECT_EQ(reader->SourceRow(), 5);

    auto first = OpenTableReader(fixture(), {}, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ColumnNames(), QStringList({"Not the data"}));
}

TEST(ExchangeXls, DamagedFilesEndInClearErrors)
{
    QTemporaryDir dir;
    const QByteArray bytes = fileBytes(fixture());
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = dir.filePath("bad.xls");

    auto openError = [&](const QByteArray& content) {
        writeBytes(path, content);
        XlsReader r;
        if (!r.Open(path))
            return r.ErrorString();
        QVariantList row;
        while (r.Next(row)) {
        }
        return r.ErrorString();
    };
    EXPECT_EQ(openError("Name,Cost\n").toStdString(), "The workbook \"bad.xls\" cannot be read: it is not an Excel 97-2003 workbook.");
    EXPECT_TRUE(openError(bytes.left(1000)).startsWith("The workbook \"bad.xls\" cannot be read: "));
    XlsReader missing;
    EXPECT_FALSE(missing.Open(dir.filePath("none.xls")));
    EXPECT_EQ(missing.ErrorString(), "The file \"none.xls\" cannot be opened: it does not exist.");
    XlsReader::Options o;
    o.sheetName = QStringLiteral("Other");
    XlsReader noSheet(o);
    EXPECT_FALSE(noSheet.Open(fixture()));
    EXPECT_EQ(noSheet.ErrorString(), "The workbook \"assets.xls\" has no sheet \"Other\".");

    for (qsizetype len = 0; len < bytes.size(); len += 397)
        openError(bytes.left(len));
    std::srand(5);
    for (int i = 0; i < 40; ++i) {
        QByteArray junk = bytes;
        for (int k = 0; k < 6; ++k)
            junk[512 + std::rand() % (junk.size() - 512)] = char(std::rand() % 256);
        openError(junk);
    }
}

TEST(ExchangeXls, WorkbookSavedAsXlsxUnderTheOldExtensionReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.xls");
    XlsxWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHeader({{"Asset"}, {"Cost", ValueType::Number}}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("A-1"), 5.5}));
    ASSERT_TRUE(w.Finish());
    QString error;
    auto r = OpenTableReader(path, {}, &error);
    ASSERT_NE(r, nullptr) << error.toStdString();
    QVariantList row;
    ASSERT_TRUE(r->Next(row));
    EXPECT_EQ(row, QVariantList({"A-1", 5.5}));
}
