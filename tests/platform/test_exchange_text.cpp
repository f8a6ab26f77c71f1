// Delimited and fixed-width text: what our writers put in a file reads back the same, and
// the reader copes with encodings, quoting and damaged files.
#include "platform/exchange/HtmlWriter.h"
#include "platform/exchange/TableIO.h"
#include "platform/exchange/TextTable.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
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

QList<QVariantList> readAll(TableReader& r)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (r.Next(row))
        rows << row;
    return rows;
}

QList<ColumnSpec> columns()
{
    return {{"Asset", ValueType::Text}, {"Cost", ValueType::Number, 0, 2}, {"Placed", ValueType::Date},
            {"Listed", ValueType::Boolean}};
}

} // namespace

TEST(ExchangeCsv, RoundTripKeepsAwkwardValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    CsvWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHeader(columns()));
    ASSERT_TRUE(w.WriteRow({kAwkward, 1234.5, QDate(2024, 2, 29), true}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Zoë, café"), -0.1, QVariant(), false}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("short")}));
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();

    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.startsWith("Asset,Cost,Placed,Listed\r\n"));
    EXPECT_TRUE(bytes.contains("\"He said \"\"no\"\", then\tleft\r\nfor good\",1234.50,2/29/2024,True\r\n"));
    EXPECT_TRUE(bytes.contains("\"Zo\xC3\xAB, caf\xC3\xA9\",-0.10,,False\r\n"));
    EXPECT_TRUE(bytes.endsWith("short,,,\r\n"));

    CsvReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.ColumnNames(), QStringList({"Asset", "Cost", "Placed", "Listed"}));
    const auto rows = readAll(r);
    EXPECT_FALSE(r.HasError()) << r.ErrorString().toStdString();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toString(), kAwkward);
    EXPECT_EQ(rows[0][1].toString(), "1234.50");
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("Zoë, café"));
    EXPECT_EQ(rows[2], QVariantList({"short", "", "", ""}));
    EXPECT_EQ(r.SourceRow(), 5);   // the quoted line break makes the second record start on line 4
}

TEST(ExchangeCsv, TabTextBlanksTabsAndLineBreaks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    CsvWriter w(CsvWriter::Tab());
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHeader(columns()));
    ASSERT_TRUE(w.WriteRow({kAwkward, 7.0, QDate(2023, 12, 1), false}));
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(fileBytes(path),
              QByteArray("Asset\tCost\tPlaced\tListed\r\nHe said \"no\", then left for good\t7.00\t12/1/2023\tFalse\r\n"));

    CsvReader::Options o;
    o.delimiter = u'\t';
    o.qualifier = QChar();
    CsvReader r(o);
    ASSERT_TRUE(r.Open(path));
    const auto rows = readAll(r);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "He said \"no\", then left for good");
}

TEST(ExchangeCsv, EncodingsAndShapes)
{
    struct Case { const char* name; QByteArray bytes; QChar delimiter; bool names; QStringList header; QList<QStringList> rows; };
    const Case cases[] = {
        {"utf8 bom", "\xEF\xBB\xBFName;Amt\nCaf\xC3\xA9;1\n", u';', true, {"Name", "Amt"}, {{"Café", "1"}}},
        {"windows-1252", "Name,Amt\r\nCaf\xE9 \x80,2\r\n", u',', true, {"Name", "Amt"}, {{"Café €", "2"}}},
        {"no header, blank lines, CR only", "a,b\r\r\nc,d\r", u',', false, {"Column1", "Column2"}, {{"a", "b"}, {"c", "d"}}},
        {"ragged rows, empty names", "x,,z\n1\n1,2,3,4\n", u',', true, {"x", "Column2", "z"},
         {{"1", "", ""}, {"1", "2", "3", "4"}}},
        {"trailing delimiter, no final break", "a,b\n\"q\"\"\",", u',', true, {"a", "b"}, {{"q\"", ""}}},
        {"empty file", "", u',', true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvReader::Options o;
        o.delimiter = c.delimiter;
        o.firstRowHasNames = c.names;
        CsvReader r(o);
        ASSERT_TRUE(r.OpenData(c.bytes));
        EXPECT_EQ(r.ColumnNames(), c.header);
        QList<QStringList> got;
        QVariantList row;
        while (r.Next(row)) {
            QStringList s;
            for (const QVariant& v : row)
                s << v.toString();
            got << s;
        }
        EXPECT_FALSE(r.HasError());
        EXPECT_EQ(got, c.rows);
    }
}

TEST(ExchangeCsv, DamagedFilesEndInClearErrors)
{
    CsvReader r;
    ASSERT_TRUE(r.OpenData("a,b\n1,\"open quote\n2,3\n"));
    QVariantList row;
    EXPECT_FALSE(r.Next(row));
    EXPECT_TRUE(r.HasError());
    EXPECT_EQ(r.ErrorString(), "Line 2: a quoted value is not closed before the end of the file.");

    QString error;
    EXPECT_EQ(OpenTableReader("/nonexistent/folder/x.csv", {}, &error), nullptr);
    EXPECT_TRUE(error.startsWith("The file \"x.csv\" cannot be opened")) << error.toStdString();

    // Random bytes never crash the reader and always end.
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray junk;
        for (int k = std::rand() % 300; k > 0; --k)
            junk.append(char(std::rand() % 256));
        CsvReader j;
        j.OpenData(junk);
        int n = 0;
        while (j.Next(row) && n < 10000)
            ++n;
        EXPECT_LT(n, 10000);
    }
}

TEST(ExchangeCsv, WriterLeavesTargetAloneOnFailure)
{
    QTemporaryDir dir;
    CsvWriter w;
    EXPECT_FALSE(w.Open(dir.filePath("missing/folder/out.csv")));
    EXPECT_TRUE(w.ErrorString().contains("cannot be created"));

    const QString path = dir.filePath("keep.csv");
    writeBytes(path, "old");
    CsvWriter::Options bad;
    bad.qualifier = u',';
    CsvWriter b(bad);
    EXPECT_FALSE(b.Open(path));
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
}

TEST(ExchangeFixedWidth, CutsColumnsByWidth)
{
    FixedWidthReader::Options o;
    o.widths = {6, 8, 4};
    o.firstRowHasNames = true;
    FixedWidthReader r(o);
    ASSERT_TRUE(r.OpenData("ID    Cost    Yr  \r\nA-1     12.50 2021\r\n\r\nB-2   9\r\n"));
    EXPECT_EQ(r.ColumnNames(), QStringList({"ID", "Cost", "Yr"}));
    QVariantList row;
    ASSERT_TRUE(r.Next(row));
    EXPECT_EQ(row, QVariantList({"A-1", "12.50", "2021"}));
    ASSERT_TRUE(r.Next(row));
    EXPECT_EQ(row, QVariantList({"B-2", "9", ""}));
    EXPECT_EQ(r.SourceRow(), 4);
    EXPECT_FALSE(r.Next(row));

    FixedWidthReader bad(FixedWidthReader::Options{{4, 0}, false, true});
    EXPECT_FALSE(bad.OpenData("abcd"));
    EXPECT_TRUE(bad.HasError());
}

TEST(ExchangeHtml, EscapesValuesAndMarksRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.html");
    HtmlWriter::Options o;
    o.title = QStringLiteral("Assets <all> & more");
    HtmlWriter w(o);
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteHeader({{"Asset <id>"}, {"Cost", ValueType::Number, 0, 2}}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Machines")}, RowKind::Group));
    ASSERT_TRUE(w.WriteRow({kAwkward + "<script>", 1234.5}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Total"), 1234.5}, RowKind::Footer));
    ASSERT_TRUE(w.Finish());
    const QString html = QString::fromUtf8(fileBytes(path));
    EXPECT_TRUE(html.contains("<title>Assets &lt;all&gt; &amp; more</title>"));
    EXPECT_TRUE(html.contains("<th>Asset &lt;id&gt;</th><th>Cost</th>"));
    EXPECT_TRUE(html.contains("<tr class=\"g\"><td>Machines</td><td></td></tr>"));
    EXPECT_TRUE(html.contains("<tr><td>He said &quot;no&quot;, then\tleft<br>for good&lt;script&gt;</td><td class=\"n\">1234.50</td></tr>"))
        << html.toStdString();
    EXPECT_TRUE(html.contains("<tr class=\"f\"><td>Total</td>"));
    EXPECT_FALSE(html.contains("<script>"));
}

// What a spreadsheet's "Unicode Text" writes: UTF-16, with or without its mark, either byte
// order; the rows and names read as from the same text in UTF-8.
TEST(ExchangeText, Utf16WithOrWithoutAMarkReadsAsText)
{
    QString text = QStringLiteral("Asset\tDescription\tCost\r\n");
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("A%1\tZoë's café №%1\t%2.50\r\n").arg(i).arg(i * 10);
    auto utf16 = [&](bool le, bool mark) {
        QByteArray out;
        if (mark)
            out += le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out += le ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
        }
        return out;
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
        CodePage encoding;
    } cases[] = {
        {"LE with mark", utf16(true, true), CodePage::Utf16Le},
        {"LE without mark", utf16(true, false), CodePage::Utf16Le},
        {"BE with mark", utf16(false, true), CodePage::Utf16Be},
        {"BE without mark", utf16(false, false), CodePage::Utf16Be},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8(), CodePage::Utf8},
        {"UTF-8", text.toUtf8(), CodePage::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvReader csv(CsvReader::Options{u'\t', u'"', true});
        ASSERT_TRUE(csv.OpenData(c.bytes)) << csv.ErrorString().toStdString();
        EXPECT_EQ(csv.Encoding(), c.encoding);
        EXPECT_EQ(csv.ColumnNames(), QStringList({"Asset", "Description", "Cost"}));
        const QList<QVariantList> rows = readAll(csv);
        ASSERT_EQ(rows.size(), 40);
        EXPECT_EQ(rows[39].value(1).toString(), QStringLiteral("Zoë's café №40"));
        EXPECT_FALSE(csv.HasError());

        FixedWidthReader fixed(FixedWidthReader::Options{{3, 4}, false, true});
        ASSERT_TRUE(fixed.OpenData(c.bytes));
        EXPECT_EQ(fixed.Encoding(), c.encoding);
        EXPECT_EQ(readAll(fixed).size(), 41);
    }
    // Windows-1252 bytes stay what they were.
    CsvReader latin(CsvReader::Options{u',', u'"', true});
    ASSERT_TRUE(latin.OpenData(QByteArray("Name\r\nCaf\xE9\r\n")));
    EXPECT_EQ(latin.Encoding(), CodePage::Windows1252);
    EXPECT_EQ(readAll(latin).value(0).value(0).toString(), QStringLiteral("Café"));
}
