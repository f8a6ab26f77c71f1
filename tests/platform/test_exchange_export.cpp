// The data export: every format written from the same awkward rows and read back (SQL run
// in a database, XML parsed, Paradox read by pxlib, PDF through pdftotext, the clipboard's
// text and HTML); the data formats; specification files; failures named for what they are.
#include "platform/data/Database.h"
#include "platform/exchange/DataExport.h"
#include "platform/exchange/Dbf.h"
#include "platform/exchange/ExportSettingsFile.h"
#include "platform/exchange/ExportWriters.h"
#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/TextCodec.h"
#include "platform/exchange/XlsxReader.h"
#include "support/XlsxReadBack.h"
#include "test_exchange_support.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstring>

extern "C" {
#include <paradox.h>
}
#include <unzip.h>

#include <gtest/gtest.h>

using namespace exchange;

namespace {

const QString kAwkward = QStringLiteral("It's \"big\"; a, b\tc\r\nnext <&> café");

QList<ExportColumn> columns()
{
    return {{"ASSET_ID", ValueType::Text, 10, -1, "CHAR(10)"},  {"DESCRIPT", ValueType::Text, 100, -1, "CHAR(100)"},
            {"SERV_DATE", ValueType::Date, 0, -1, "DATETIME"},  {"COST_TAX", ValueType::Number, 0, -1, "DECIMAL"},
            {"CIP", ValueType::Integer, 0, -1, "INTEGER"},      {"TABLES", ValueType::Boolean, 0, -1, "INTEGER"},
            {"Notes", ValueType::Memo, 0, -1, "BLOB"}};
}

QList<QVariantList> rows()
{
    return {{"A-1", kAwkward, QDate(2024, 1, 5), 1234.5, qlonglong(3), true, QStringLiteral("line one\nline two")},
            {"A-2", QStringLiteral("Plain"), QDate(2023, 12, 31), -0.25, qlonglong(0), false, QVariant()},
            {"A-3", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
}

struct Fixture : ::testing::Test
{
    QTemporaryDir dir;
    ListExportSource source{columns(), rows()};

    ExportSpec spec(ExportFormat f, const QString& name)
    {
        ExportSpec s = DefaultSpec(source);
        s.format = f;
        s.fileName = dir.filePath(name);
        return s;
    }
    QByteArray bytes(const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }
    void run(const ExportSpec& s)
    {
        const ExportResult r = RunExport(s, source);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.rows, 3);
    }
};

} // namespace

TEST(ExportDataFormat, DatesNumbersAndBooleansAsTheFormatSays)
{
    struct Case
    {
        DataFormat::DateOrder order;
        bool leadingZeros, fourDigits;
        QChar sep;
        const char* expected;
    };
    const Case cases[] = {
        {DataFormat::DateOrder::DMY, false, true, u'/', "5/1/2024"},
        {DataFormat::DateOrder::DMY, true, true, u'/', "05/01/2024"},
        {DataFormat::DateOrder::MDY, false, true, u'-', "1-5-2024"},
        {DataFormat::DateOrder::YMD, true, false, u'.', "24.01.05"},
    };
    for (const Case& c : cases) {
        DataFormat f;
        f.dateOrder = c.order;
        f.leadingZeros = c.leadingZeros;
        f.fourDigitYear = c.fourDigits;
        f.dateSeparator = c.sep;
        EXPECT_EQ(f.Text(QDate(2024, 1, 5), ValueType::Date), QString::fromLatin1(c.expected));
    }
    DataFormat f;
    EXPECT_EQ(f.Text(1234.5, ValueType::Number), "1234.5");
    f.decimalSeparator = u',';
    EXPECT_EQ(f.Text(1234.5, ValueType::Number), "1234,5");
    EXPECT_EQ(f.Text(true, ValueType::Boolean), "True");
    EXPECT_EQ(f.Text(false, ValueType::Boolean), "False");
    EXPECT_EQ(f.Text(QVariant(), ValueType::Text), "");
}

TEST(ExportSpecification, SavedAndLoadedWithEveryChoice)
{
    QTemporaryDir dir;
    ExportSpec s;
    s.specification = "Assets for the auditor";
    s.format = ExportFormat::SQL;
    s.fileName = dir.filePath("out.sql");
    s.titles = false;
    s.separator = u';';
    s.qualifier = u'"';
    s.data.dateOrder = DataFormat::DateOrder::YMD;
    s.data.leadingZeros = true;
    s.sqlCreateTable = true;
    s.sqlTableName = "Assets";
    s.fields = {{"ASSET_ID", "Asset; ID", true, 12}, {"ACCUM_TAX", "", false, 0}, {"DESCRIPT", "", true, 0}};
    const QString path = dir.filePath("a.sme");
    ASSERT_TRUE(SaveSpecification(s, path));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Every column is listed, so the count is the table's; a listed ACCUM_ column does not
    // read as an old layout.
    EXPECT_EQ(SpecificationCount(text), 3);
    EXPECT_EQ(SpecificationCount(text.toUpper()), 3);
    EXPECT_FALSE(text.toUpper().contains("=ACCUM_"));
    EXPECT_TRUE(text.startsWith("[Common]\r\nSpecification=Assets for the auditor\r\n"));
    EXPECT_EQ(SpecificationName(path), "Assets for the auditor");

    ExportSpec back;
    ASSERT_TRUE(LoadSpecification(path, &back));
    EXPECT_EQ(back.format, ExportFormat::SQL);
    EXPECT_EQ(back.fileName, s.fileName);
    EXPECT_FALSE(back.titles);
    EXPECT_EQ(back.separator, u';');
    EXPECT_EQ(back.qualifier, u'"');
    EXPECT_EQ(back.data.dateOrder, DataFormat::DateOrder::YMD);
    EXPECT_TRUE(back.data.leadingZeros);
    EXPECT_TRUE(back.sqlCreateTable);
    EXPECT_EQ(back.sqlTableName, "Assets");
    ASSERT_EQ(back.fields.size(), 3);
    EXPECT_EQ(back.fields[0].name, "ASSET_ID");
    EXPECT_EQ(back.fields[0].title, "Asset; ID");
    EXPECT_EQ(back.fields[0].width, 12);
    EXPECT_FALSE(back.fields[1].exported);

    // A tab separator survives the one-line value.
    s.separator = u'\t';
    s.qualifier = QChar();
    ASSERT_TRUE(SaveSpecification(s, path));
    ASSERT_TRUE(LoadSpecification(path, &back));
    EXPECT_EQ(back.separator, u'\t');
    EXPECT_TRUE(back.qualifier.isNull());

    EXPECT_EQ(SpecificationCount("[Common]\nSpecification=x\n"), 0);
    EXPECT_EQ(SpecificationFileName("../../etc/x"), "_._.._etc_x.sme");
    EXPECT_EQ(SpecificationFileName("  "), "");
}

TEST_F(Fixture, TextIsTabSeparatedWithTitlesAndNoQualifier)
{
    run(spec(ExportFormat::Text, "Export.txt"));
    const QStringList lines = QString::fromUtf8(bytes("Export.txt")).split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "ASSET_ID\tDESCRIPT\tSERV_DATE\tCOST_TAX\tCIP\tTABLES\tNotes");
    EXPECT_EQ(lines[1], "A-1\tIt's \"big\"; a, b c next <&> café\t5/1/2024\t1234.5\t3\tTrue\tline one line two");
    EXPECT_EQ(lines[2], "A-2\tPlain\t31/12/2023\t-0.25\t0\tFalse\t");
    EXPECT_EQ(lines[3], "A-3\t\t\t\t\t\t");
}

TEST_F(Fixture, SpreadsheetHasTitlesFirstAndTypedCells)
{
    for (ExportFormat f : {ExportFormat::Excel, ExportFormat::XLS}) {
        const QString name = f == ExportFormat::Excel ? "e.xlsx" : "x.xlsx";
        run(spec(f, name));
        XlsxReader reader;
        ASSERT_TRUE(reader.Open(dir.filePath(name))) << reader.ErrorString().toStdString();
        EXPECT_EQ(reader.ColumnNames(),
                  QStringList({"ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "CIP", "TABLES", "Notes"}));
        QVariantList row;
        ASSERT_TRUE(reader.Next(row));
        EXPECT_EQ(row[1].toString(), kAwkward);
        EXPECT_EQ(row[3].typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(row[3].toDouble(), 1234.5);
        // Dates are dates, with a day-month-year picture.
        EXPECT_EQ(row[2].toDate(), QDate(2024, 1, 5));
        EXPECT_EQ(row[5].toBool(), true);
        const auto formats = ReadXlsxNumberFormats(dir.filePath(name));
        const auto it = formats.find({1, 2});
        ASSERT_NE(it, formats.end());
        EXPECT_EQ(it->second, "d/m/yyyy");
    }
}

TEST_F(Fixture, HtmlEscapesEveryValue)
{
    run(spec(ExportFormat::HTML, "e.html"));
    const QString html = QString::fromUtf8(bytes("e.html"));
    EXPECT_TRUE(html.contains("<th>ASSET_ID</th>"));
    EXPECT_TRUE(html.contains("It&#39;s &quot;big&quot;; a, b\tc<br>next &lt;&amp;&gt; café")
                || html.contains("It's &quot;big&quot;; a, b\tc<br>next &lt;&amp;&gt; café"));
    EXPECT_TRUE(html.contains("<td>5/1/2024</td>"));
}

TEST_F(Fixture, SqlScriptRunsAndGivesTheValuesBack)
{
    ExportSpec s = spec(ExportFormat::SQL, "e.sql");
    s.sqlCreateTable = true;
    run(s);
    const QString script = QString::fromUtf8(bytes("e.sql"));
    EXPECT_TRUE(script.startsWith("BEGIN TRANSACTION;\r\nCREATE TABLE \"tblAssets\" (\"ASSET_ID\" CHAR(10), \"DESCRIPT\" CHAR(100), "
                                  "\"SERV_DATE\" DATETIME, \"COST_TAX\" DECIMAL, \"CIP\" INTEGER, \"TABLES\" INTEGER, "
                                  "\"Notes\" BLOB);\r\n"));
    // Dates as the database keeps them, whatever the text formats say.
    EXPECT_TRUE(script.contains("VALUES ('A-2', 'Plain', '2023-12-31', -0.25, 0, 0, NULL);\r\n"));
    EXPECT_TRUE(script.contains("'It''s \"big\"; a, b\tc\r\nnext <&> café'"));
    EXPECT_TRUE(script.endsWith("COMMIT;\r\n"));

    tdb::Database db;
    db.Open(dir.filePath("back.db"), tdb::OpenMode::Shared, {}, true);
    db.Execute(script);   // the script's own transaction, committed
    EXPECT_FALSE(db.InTransaction());
    const auto back = db.Rows("select ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, CIP, TABLES, Notes from tblAssets "
                              "order by ASSET_ID");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0][1].toString(), kAwkward);
    EXPECT_EQ(back[0][2].toString(), "2024-01-05");
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where SERV_DATE between '2024-01-01' and '2024-12-31'")
                  .toInt(),
              1);
    EXPECT_DOUBLE_EQ(back[0][3].toDouble(), 1234.5);
    EXPECT_EQ(back[0][5].toInt(), 1);
    EXPECT_EQ(back[0][6].toString(), "line one\nline two");
    EXPECT_TRUE(back[2][1].isNull());

    // Without the create statement the script starts with the rows; other quotes and
    // terminators are taken as given, a quote inside a name doubled.
    s.sqlCreateTable = false;
    s.sqlQuote = u'`';
    s.sqlTableName = "my`table";
    s.sqlNull = "null";
    run(s);
    const QString plain = QString::fromUtf8(bytes("e.sql"));
    EXPECT_TRUE(plain.startsWith("BEGIN TRANSACTION;\r\nINSERT INTO `my``table` (`ASSET_ID`, "));
    EXPECT_TRUE(plain.contains("VALUES ('A-3', null, null, null, null, null, null);"));

    // A kept time goes with its date; without a commit text there is no transaction either.
    SqlWriter::Options o;
    o.commit.clear();
    SqlWriter w(o);
    ASSERT_TRUE(w.Open(dir.filePath("t.sql")));
    ASSERT_TRUE(w.WriteHeader({ColumnSpec("AT", ValueType::DateTime), ColumnSpec("ON", ValueType::Date)}));
    ASSERT_TRUE(w.WriteRow({QDateTime(QDate(2015, 3, 16), QTime(8, 30, 5)), QStringLiteral("2015-03-16")}));
    ASSERT_TRUE(w.Finish());
    EXPECT_EQ(bytes("t.sql"), "INSERT INTO \"tblAssets\" (\"AT\", \"ON\") VALUES ('2015-03-16 08:30:05', '2015-03-16');\r\n");
}

TEST_F(Fixture, XmlParsesBackToTheValues)
{
    ExportSpec s = spec(ExportFormat::XML, "e.xml");
    s.fields[1].title = "Description of asset";
    run(s);
    QXmlStreamReader xml(bytes("e.xml"));
    QList<QMap<QString, QString>> records;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"RECORD") {
            QMap<QString, QString> r;
            while (xml.readNextStartElement())
                r.insert(xml.name().toString(), xml.readElementText());
            records << r;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0]["Description_of_asset"], kAwkward);
    EXPECT_EQ(records[0]["SERV_DATE"], "5/1/2024");
    EXPECT_EQ(records[1]["TABLES"], "False");
    EXPECT_EQ(records[2]["Notes"], "");
    EXPECT_EQ(XmlTableWriter::ElementName("1st cost"), "_1st_cost");
    EXPECT_EQ(XmlTableWriter::ElementName("xmlns"), "_xmlns");
}

TEST_F(Fixture, DbaseTableReadsBack)
{
    run(spec(ExportFormat::DBase, "e.dbf"));
    DbfReader r;
    ASSERT_TRUE(r.Open(dir.filePath("e.dbf"))) << r.ErrorString().toStdString();
    QVariantList row;
    ASSERT_TRUE(r.Next(row));
    EXPECT_EQ(row[0].toString(), "A-1");
    EXPECT_EQ(row[1].toString(), kAwkward);
    EXPECT_EQ(row[2].toDate(), QDate(2024, 1, 5));
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 1234.5);
    EXPECT_EQ(row[5].toBool(), true);
    EXPECT_EQ(row[6].toString(), "line one\nline two");
}

TEST_F(Fixture, ParadoxTableReadsBackThroughPxlib)
{
    run(spec(ExportFormat::Paradox, "e.db"));
    pxdoc_t* px = PX_new();
    ASSERT_EQ(PX_open_file(px, QFile::encodeName(dir.filePath("e.db")).constData()), 0);
    ASSERT_EQ(PX_get_num_fields(px), 7);
    ASSERT_EQ(PX_get_num_records(px), 3);
    pxfield_t* fields = PX_get_fields(px);
    EXPECT_STREQ(fields[0].px_fname, "ASSET_ID");
    EXPECT_EQ(fields[2].px_ftype, pxfDate);
    EXPECT_EQ(fields[3].px_ftype, pxfNumber);
    std::vector<char> rec(size_t(PX_get_recordsize(px)));
    auto offset = [&](int field) {
        int at = 0;
        for (int i = 0; i < field; ++i)
            at += fields[i].px_flen;
        return at;
    };
    ASSERT_TRUE(PX_get_record(px, 0, rec.data()));
    char* text = nullptr;
    ASSERT_GT(PX_get_data_alpha(px, rec.data() + offset(1), fields[1].px_flen, &text), 0);
    EXPECT_EQ(QString::fromLatin1(text), QString(kAwkward).replace(u'é', QChar(0xE9)));
    px->free(px, text);
    long date = 0;
    ASSERT_GT(PX_get_data_long(px, rec.data() + offset(2), 4, &date), 0);
    char* iso = PX_date2string(px, date, "Y-m-d");
    EXPECT_STREQ(iso, "2024-01-05");
    px->free(px, iso);
    double cost = 0;
    ASSERT_GT(PX_get_data_double(px, rec.data() + offset(3), 8, &cost), 0);
    EXPECT_DOUBLE_EQ(cost, 1234.5);
    char flag = 0;
    ASSERT_GT(PX_get_data_byte(px, rec.data() + offset(5), 1, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The empty row's fields are null.
    ASSERT_TRUE(PX_get_record(px, 2, rec.data()));
    EXPECT_EQ(PX_get_data_double(px, rec.data() + offset(3), 8, &cost), 0);
    PX_close(px);
    PX_delete(px);

    // A memo longer than a Paradox alpha field goes into the table's blob file and comes back whole.
    const QString longMemo = QString(300, u'x') + QStringLiteral(" and the end");
    ListExportSource longNotes({{"Notes", ValueType::Memo, 0, -1, "BLOB"}}, {{longMemo}});
    ExportSpec s = DefaultSpec(longNotes);
    s.format = ExportFormat::Paradox;
    s.fileName = dir.filePath("long.db");
    const ExportResult r = RunExport(s, longNotes);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("long.db")));
    EXPECT_TRUE(QFile::exists(dir.filePath("long.mb")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").size(), 0);
    QString error;
    auto back = OpenImportReader(ImportFormat::Paradox, dir.filePath("long.db"), {}, &error);
    ASSERT_TRUE(back) << error.toStdString();
    QVariantList memoRow;
    ASSERT_TRUE(back->Next(memoRow)) << back->ErrorString().toStdString();
    EXPECT_EQ(memoRow.value(0).toString(), longMemo);
}

TEST_F(Fixture, SylkCellsAreNumbersOrQuotedText)
{
    run(spec(ExportFormat::SYLK, "e.slk"));
    const QStringList lines = QString::fromUtf8(bytes("e.slk")).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), "ID;PTesvarin");
    EXPECT_EQ(lines.last(), "E");
    EXPECT_TRUE(lines.contains("C;Y1;X1;K\"ASSET_ID\""));
    EXPECT_TRUE(lines.contains("C;Y2;X2;K\"It's \"\"big\"\";; a, b c next <&> café\""));
    EXPECT_TRUE(lines.contains("C;Y2;X3;K\"5/1/2024\""));
    EXPECT_TRUE(lines.contains("C;Y2;X4;K1234.5"));
    EXPECT_TRUE(lines.contains("C;Y3;X4;K-0.25"));
    // Empty cells are not written.
    for (const QString& l : lines)
        EXPECT_FALSE(l.startsWith("C;Y4;X2")) << l.toStdString();
}

TEST_F(Fixture, ClipboardHoldsTabTextAndHtml)
{
    run(spec(ExportFormat::Clipboard, QString()));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    const QStringList lines = mime->text().split("\r\n");
    EXPECT_EQ(lines[0], "ASSET_ID\tDESCRIPT\tSERV_DATE\tCOST_TAX\tCIP\tTABLES\tNotes");
    EXPECT_EQ(lines[2], "A-2\tPlain\t31/12/2023\t-0.25\t0\tFalse\t");
    EXPECT_TRUE(mime->html().contains("<th>ASSET_ID</th>"));
    EXPECT_TRUE(mime->html().contains("next &lt;&amp;&gt; café"));
}

TEST_F(Fixture, RtfAndWordHoldATable)
{
    run(spec(ExportFormat::RTF, "e.rtf"));
    const QByteArray rtf = bytes("e.rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The columns wider than the page go on in a second table: four rows in each.
    const qsizetype rtfTables = rtf.count("\\trhdr");
    EXPECT_EQ(rtfTables, 2);
    EXPECT_EQ(rtf.count("\\row"), 4 * rtfTables);
    EXPECT_TRUE(rtf.contains("It's \"big\"; a, b\\tab c\\line next <&> caf\\u233?"));
    EXPECT_TRUE(rtf.trimmed().endsWith("}"));
    EXPECT_EQ(RtfTableWriter::Escape("{a\\b}"), "\\{a\\\\b\\}");

    run(spec(ExportFormat::Word, "e.docx"));
    const QByteArray doc = ZipEntry(dir.filePath("e.docx"), "word/document.xml");
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_FALSE(ZipEntry(dir.filePath("e.docx"), "[Content_Types].xml").isEmpty());
    // Each entry is dated when it was written (a zero stamp reads as 1980-01-00).
    {
        unzFile z = unzOpen64(QFile::encodeName(dir.filePath("e.docx")).constData());
        ASSERT_TRUE(z);
        int entries = 0;
        for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
            unz_file_info64 info{};
            char name[256] = {};
            ASSERT_EQ(unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
            const QDate d(int(info.tmu_date.tm_year), int(info.tmu_date.tm_mon) + 1, int(info.tmu_date.tm_mday));
            ASSERT_TRUE(d.isValid()) << name;
            EXPECT_LE(std::abs(d.daysTo(QDate::currentDate())), 1) << name;
            EXPECT_TRUE(QTime(int(info.tmu_date.tm_hour), int(info.tmu_date.tm_min), int(info.tmu_date.tm_sec)).isValid());
            ++entries;
        }
        unzClose(z);
        EXPECT_EQ(entries, 5);
    }
    QXmlStreamReader xml(doc);
    int rowsSeen = 0;
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"tr")
            ++rowsSeen;
        if (xml.isStartElement() && xml.name() == u"t")
            texts << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rowsSeen, 4 * rtfTables);
    EXPECT_TRUE(texts.contains("It's \"big\"; a, b\tc"));
    EXPECT_TRUE(texts.contains("next <&> café"));
    EXPECT_TRUE(texts.contains("31/12/2023"));
}

TEST_F(Fixture, WideTablesGoOnInTablesThatFitThePage)
{
    // Every column of a wide table (the asset table has 241), as Word and RTF tables no wider
    // than the page's text (letter landscape less half-inch margins), the heading in each and
    // each table after the first starting with the key column, so its rows name their asset.
    constexpr int kColumns = 241, kRows = 20, kTextWidth = 15840 - 2 * 720;
    QList<ExportColumn> cols;
    QVariantList values;
    QStringList names;
    for (int i = 0; i < kColumns; ++i) {
        names << QStringLiteral("COL_%1").arg(i);
        cols << ExportColumn{names.back(), ValueType::Text, 20, -1, "CHAR(20)"};
        values << QStringLiteral("v%1").arg(i);
    }
    QList<QVariantList> many;
    for (int r = 0; r < kRows; ++r)
        many << values;
    ListExportSource wide(cols, many);
    ExportSpec s = DefaultSpec(wide);
    s.format = ExportFormat::Word;
    s.fileName = dir.filePath("wide.docx");
    ASSERT_TRUE(RunExport(s, wide).ok);
    QXmlStreamReader xml(ZipEntry(s.fileName, "word/document.xml"));
    int tables = 0, gridCols = 0, tableWidth = 0, rowsInTable = 0;
    QStringList headings;
    QStringList firstCells;   // of every row of every table
    bool inHeading = false, firstCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"tbl") {
            ++tables;
            tableWidth = 0;
            rowsInTable = 0;
        } else if (xml.isStartElement() && xml.name() == u"gridCol") {
            ++gridCols;
            tableWidth += xml.attributes().value("w:w").toInt();
        } else if (xml.isEndElement() && xml.name() == u"tblGrid") {
            EXPECT_LE(tableWidth, kTextWidth) << "table " << tables;
        } else if (xml.isStartElement() && xml.name() == u"tr") {
            ++rowsInTable;
            inHeading = false;
            firstCell = true;
        } else if (xml.isStartElement() && xml.name() == u"tblHeader") {
            inHeading = true;
        } else if (xml.isStartElement() && xml.name() == u"t") {
            const QString t = xml.readElementText();
            if (firstCell)
                firstCells << t;
            firstCell = false;
            if (inHeading)
                headings << t;
        } else if (xml.isEndElement() && xml.name() == u"tbl") {
            EXPECT_EQ(rowsInTable, kRows + 1) << "table " << tables;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(tables, 1);
    EXPECT_EQ(gridCols, kColumns + tables - 1);
    QStringList own = headings;
    own.removeAll("COL_0");
    own.prepend("COL_0");
    EXPECT_EQ(own, names);
    EXPECT_EQ(headings.count("COL_0"), tables);
    EXPECT_EQ(firstCells.size(), tables * (kRows + 1));
    for (const QString& t : firstCells)
        EXPECT_TRUE(t == "COL_0" || t == "v0") << t.toStdString();

    s.format = ExportFormat::RTF;
    s.fileName = dir.filePath("wide.rtf");
    ASSERT_TRUE(RunExport(s, wide).ok);
    const QByteArray rtf = bytes("wide.rtf");
    int widest = 0;
    for (qsizetype at = rtf.indexOf("\\cellx"); at >= 0; at = rtf.indexOf("\\cellx", at + 1)) {
        qsizetype end = at + 6;
        while (end < rtf.size() && std::isdigit(uchar(rtf[end])))
            ++end;
        widest = std::max(widest, rtf.mid(at + 6, end - at - 6).toInt());
    }
    EXPECT_GT(widest, 0);
    EXPECT_LE(widest, kTextWidth);
    EXPECT_EQ(rtf.count("\\trhdr"), tables);
    EXPECT_EQ(rtf.count("\\row\r\n"), tables * (kRows + 1));
    for (const QString& n : names)
        EXPECT_EQ(rtf.count("\\b " + n.toLatin1() + "\\b0"), n == "COL_0" ? tables : 1) << n.toStdString();
    // Every row of every table begins with the key column.
    for (qsizetype at = rtf.indexOf("\\trowd"); at >= 0; at = rtf.indexOf("\\trowd", at + 1)) {
        const qsizetype cell = rtf.indexOf("\\pard\\intbl", at);
        const QByteArray first = rtf.mid(cell, rtf.indexOf("\\cell", cell) - cell);
        EXPECT_TRUE(first.endsWith(" v0") || first.endsWith("COL_0\\b0")) << first.toStdString();
    }
}

TEST_F(Fixture, PdfShowsEveryColumn)
{
    run(spec(ExportFormat::PDF, "e.pdf"));
    QProcess p;
    p.start("pdftotext", {"-layout", dir.filePath("e.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* s : {"ASSET_ID", "SERV_DATE", "Notes", "A-1", "5/1/2024", "1234.5", "31/12/2023", "line two"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s;
    if (const char* out = std::getenv("TESVARIN_TEST_OUTPUT")) {
        QDir().mkpath(out);
        QFile::remove(QString::fromLocal8Bit(out) + "/export-table.pdf");
        QFile::copy(dir.filePath("e.pdf"), QString::fromLocal8Bit(out) + "/export-table.pdf");
    }
}

TEST_F(Fixture, FailuresSayWhatWentWrong)
{
    // A file another program holds open is "in use".
    QFile lock(dir.filePath(".~lock.Export.txt#"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    ExportResult r = RunExport(spec(ExportFormat::Text, "Export.txt"), source);
    EXPECT_EQ(r.kind, ExportErrorKind::InUse);

    // A folder that cannot exist is its own failure, with its own message.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    r = RunExport(spec(ExportFormat::Excel, "plain/sub/e.xlsx"), source);
    EXPECT_EQ(r.kind, ExportErrorKind::Failed);
    EXPECT_TRUE(r.message.contains("cannot be created")) << r.message.toStdString();

    // A column the table lacks is named.
    ExportSpec s = spec(ExportFormat::Text, "x.txt");
    s.fields << ExportField{"GONE", "", true, 0};
    r = RunExport(s, source);
    EXPECT_EQ(r.kind, ExportErrorKind::Failed);
    EXPECT_EQ(r.message, "The column \"GONE\" is not in the table.");

    // Cancelled part-way: the earlier file stays as it was.
    run(spec(ExportFormat::Text, "keep.txt"));
    const QByteArray before = bytes("keep.txt");
    s = spec(ExportFormat::Text, "keep.txt");
    s.titles = false;
    r = RunExport(s, source, [](qint64 done, qint64) { return done < 2; });
    EXPECT_EQ(r.kind, ExportErrorKind::Cancelled);
    EXPECT_EQ(bytes("keep.txt"), before);
}

TEST_F(Fixture, SpecFitsTheSource)
{
    ExportSpec s;
    s.fields = {{"descript", "Description", true, 0}, {"OLD_COLUMN", "", true, 0}, {"ASSET_ID", "", false, 0}};
    FitSpecToSource(s, source);
    QStringList names;
    for (const ExportField& f : s.fields)
        names << f.name;
    EXPECT_EQ(names, QStringList({"descript", "ASSET_ID", "SERV_DATE", "COST_TAX", "CIP", "TABLES", "Notes"}));
    EXPECT_EQ(s.fields[0].title, "Description");
    EXPECT_FALSE(s.fields[1].exported);
}

TEST_F(Fixture, LotusWorksheetRecordsHoldTheCells)
{
    run(spec(ExportFormat::WKS, "e.wks"));
    const QByteArray b = bytes("e.wks");
    struct Rec
    {
        int type;
        QByteArray body;
    };
    QList<Rec> recs;
    for (qsizetype at = 0; at + 4 <= b.size();) {
        const int type = quint8(b[at]) | quint8(b[at + 1]) << 8;
        const int len = quint8(b[at + 2]) | quint8(b[at + 3]) << 8;
        ASSERT_LE(at + 4 + len, b.size());
        recs << Rec{type, b.mid(at + 4, len)};
        at += 4 + len;
    }
    ASSERT_GE(recs.size(), 3);
    EXPECT_EQ(recs.first().type, 0x00);
    EXPECT_EQ(recs.first().body, QByteArray("\x04\x04", 2));
    EXPECT_EQ(recs[1].type, 0x06);
    EXPECT_EQ(recs[1].body, QByteArray("\0\0\0\0\x06\0\x03\0", 8));   // A1 to G4
    EXPECT_EQ(recs.last().type, 0x01);
    auto cell = [&](int col, int row) -> const Rec* {
        for (const Rec& r : recs)
            if ((r.type == 0x0E || r.type == 0x0F) && quint8(r.body[1]) == col && quint8(r.body[3]) == row)
                return &r;
        return nullptr;
    };
    auto numberOf = [](const Rec* r) {
        double d = 0;
        std::memcpy(&d, r->body.constData() + 5, 8);
        return d;
    };
    ASSERT_TRUE(cell(0, 0));
    EXPECT_EQ(cell(0, 0)->body.mid(5), QByteArray("'ASSET_ID\0", 10));
    ASSERT_TRUE(cell(3, 1));
    EXPECT_EQ(cell(3, 1)->type, 0x0E);
    EXPECT_DOUBLE_EQ(numberOf(cell(3, 1)), 1234.5);
    ASSERT_TRUE(cell(2, 1));
    EXPECT_EQ(quint8(cell(2, 1)->body[0]), 0x72);
    EXPECT_DOUBLE_EQ(numberOf(cell(2, 1)), 45296.0);
    EXPECT_EQ(cell(1, 3), nullptr);   // empty cells are not written
    // A label is one line in the DOS code page worksheet readers take (850): the accent
    // reads back as itself.
    EXPECT_EQ(cell(1, 1)->body.mid(5), QByteArray("'It's \"big\"; a, b c next <&> caf") + char(0x82) + '\0');
    EXPECT_EQ(Decode(cell(1, 1)->body.mid(6, cell(1, 1)->body.size() - 7), CodePage::Dos850),
              "It's \"big\"; a, b c next <&> café");

    // Letters the code page carries come back as they were; one it lacks is a plain '?'.
    const struct { QString text; QByteArray bytes; } cases[] = {
        {QStringLiteral("Müller Straße Ñandú"), QByteArray("M\x81ller Stra\xE1" "e \xA5" "and\xA3")},
        {QStringLiteral("Crème brûlée"), QByteArray("Cr\x8A" "me br\x96l\x82" "e")},
        {QStringLiteral("Cost € 5"), QByteArray("Cost ? 5")},
        {QStringLiteral("Łódź"), QByteArray("?\xA2" "d?")},
    };
    for (const auto& c : cases) {
        ListExportSource one({{"T", ValueType::Text, 40, -1, "CHAR(40)"}}, {{c.text}});
        ExportSpec s = DefaultSpec(one);
        s.format = ExportFormat::WKS;
        s.fileName = dir.filePath("one.wks");
        s.titles = false;
        ASSERT_TRUE(RunExport(s, one).ok);
        const QByteArray w = bytes("one.wks");
        const QByteArray want = '\'' + c.bytes + '\0';
        EXPECT_TRUE(w.contains(want)) << c.text.toStdString();
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(Decode(c.bytes, CodePage::Dos850), c.text);
        }
    }
}
