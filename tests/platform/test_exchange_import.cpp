// The readers the data import adds: XML records, HTML tables, Word tables and Paradox tables,
// each over files made here, and every import reader over damaged and random files.
#include "platform/exchange/Dbf.h"
#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/MarkupTables.h"
#include "platform/exchange/ParadoxReader.h"
#include "support/ForkedChild.h"
#include "platform/exchange/TextCodec.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxWriter.h"
#include "support/TestHome.h"
#include "test_exchange_support.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <minizip/zip.h>
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cstring>

using namespace exchange;

namespace {

// The ASSERT macros return from this void function alone, so a failure here marks the test as
// failed but the caller runs on. Comparing the written count with bytes.size() catches a short
// write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened and an empty file both give an empty array. The caller has to assert
// that the result isn't empty before it relies on it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every row of a reader, values as text.
QList<QStringList> readAll(TableReader& r)
{
    // Draining stops at the first false from Next, which may be the end of the rows or an error,
    // so callers that care check HasError afterwards. The reader is used up after this call.
    QList<QStringList> out;
    QVariantList row;
    while (r.Next(row)) {
        QStringList cells;
        // A null gets a visible word of its own, because toString would turn it into an empty
        // string and a missing field could no longer be told from an empty one.
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("(null)") : v.toString());
        out << cells;
    }
    return out;
}

// A Word document whose body holds the given XML.
void writeDocx(const QString& path, const QByteArray& body)
{
    // The body goes in as raw XML, so the caller must pass well-formed markup using the w: prefix
    // declared here. The package gets just two parts, the content types and the document itself.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body>" +
                           body + "</w:body></w:document>";
    const QByteArray types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                             "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(z);
    for (const auto& [name, data] : {std::pair{"[Content_Types].xml", types}, std::pair{"word/document.xml", doc}}) {
        // Value-initialising the struct zeroes the entry's date and attributes, which
        // zipOpenNewFileInZip64 reads. An entry must be closed before the next one opens, and
        // zipClose has to come last because it writes the archive's directory.
        zip_fileinfo zi{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, data.constData(), unsigned(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

QByteArray cellXml(const QString& text)
{
    QByteArray out = "<w:tc><w:tcPr><w:tcW w:w=\"2000\"/></w:tcPr>";
    // A line break in the text starts a new paragraph, so "Forklift\nyellow" becomes two w:p
    // elements in one cell. Empty text still gives one empty paragraph. Escaping lets "Desk &
    // <chair>" travel as text instead of breaking the XML.
    for (const QString& para : text.split('\n'))
        out += "<w:p><w:r><w:t xml:space=\"preserve\">" + para.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    return out + "</w:tc>";
}

// A Paradox table through pxlib: ID (alpha 10), DESCR (alpha 30), COST (number), PLACED (date),
// UNITS (short), OWNED (logical).
void writeParadox(const QString& path, const QList<QVariantList>& rows)
{
    pxdoc_t* d = PX_new();
    ASSERT_TRUE(d);
    struct Def
    {
        const char* name;
        char type;
        int len;
    };
    // The order and lengths here fix the byte offsets used when a record is filled: 10 + 30 + 8 +
    // 4 + 2 + 1, so the fields start at 0, 10, 40, 48, 52 and 54. Changing a length or the order
    // means changing those offsets too.
    const Def defs[] = {{"ID", pxfAlpha, 10},   {"DESCR", pxfAlpha, 30}, {"COST", pxfNumber, 8},
                        {"PLACED", pxfDate, 4}, {"UNITS", pxfShort, 2},  {"OWNED", pxfLogical, 1}};
    const int n = int(std::size(defs));
    // The field array and the names come from the document's own allocator because they are handed
    // to PX_create_file and not freed here. Stack or new memory would not match the way the
    // library manages them.
    auto* fields = static_cast<pxfield_t*>(d->malloc(d, n * sizeof(pxfield_t), "fields"));
    for (int i = 0; i < n; ++i) {
        // The extra byte holds the terminating zero that strcpy writes.
        fields[i].px_fname = static_cast<char*>(d->malloc(d, std::strlen(defs[i].name) + 1, "name"));
        std::strcpy(fields[i].px_fname, defs[i].name);
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].len;
        fields[i].px_fdc = 0;
    }
    ASSERT_EQ(PX_create_file(d, fields, n, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), 0);
    // The record size is asked for after PX_create_file, since it follows from the fields given
    // there.
    const int size = PX_get_recordsize(d);
    QByteArray rec(size, '\0');
    for (const QVariantList& r : rows) {
        // One buffer serves all rows, so it is cleared first. Otherwise bytes of the previous row
        // could remain behind a shorter value.
        rec.fill('\0');
        char* p = rec.data();
        // The two arrays are named variables so that their data() pointers stay valid during the
        // calls below. The text is stored as Latin-1, one byte per character, so the field lengths
        // count characters.
        QByteArray id = r[0].toString().toLatin1(), descr = r[1].toString().toLatin1();
        PX_put_data_alpha(d, p, 10, id.data());
        PX_put_data_alpha(d, p + 10, 30, descr.data());
        PX_put_data_double(d, p + 40, 8, r[2].toDouble());
        const QDate day = r[3].toDate();
        // The library's serial day number is shifted so that 1 January of year 1 becomes day 1.
        // For 15 March 2024 the serial number is 2460385, and 738960 is stored.
        PX_put_data_long(d, p + 48, 4, int(PX_GregorianToSdn(day.year(), day.month(), day.day()) - 1721425));
        PX_put_data_short(d, p + 52, 2, short(r[4].toInt()));
        PX_put_data_byte(d, p + 54, 1, r[5].toBool() ? 1 : 0);
        ASSERT_GE(PX_put_record(d, p), 0);
    }
    // Closing comes before deleting, because PX_close still needs the document that PX_delete
    // frees.
    PX_close(d);
    PX_delete(d);
}

} // namespace

TEST(ExchangeImport, XmlRecordsAreReadByTheirTags)
{
    // The three records differ on purpose: fields as child elements, a field as an attribute of a
    // ROW element, and child elements in another order with one name in lower case.
    XmlTableReader r;
    ASSERT_TRUE(r.OpenData("<?xml version=\"1.0\"?>\n<RECORDS>\n"
                           " <RECORD><ASSET_ID>X-1</ASSET_ID><DESCRIPT>Desk &amp; chair</DESCRIPT></RECORD>\n"
                           " <ROW ASSET_ID=\"X-2\"><COST_TAX>12.50</COST_TAX></ROW>\n"
                           " <RECORD><descript>Second line\nkept</descript><ASSET_ID>X-3</ASSET_ID></RECORD>\n"
                           "</RECORDS>\n"))
        << r.ErrorString().toStdString();
    // Columns stand in the order in which their names first appear, and "descript" joins DESCRIPT
    // instead of adding a fourth column. COST_TAX comes last because the second record is the
    // first to hold it.
    EXPECT_EQ(r.ColumnNames(), (QStringList{"ASSET_ID", "DESCRIPT", "COST_TAX"}));
    EXPECT_EQ(readAll(r), (QList<QStringList>{{"X-1", "Desk & chair", "(null)"},
                                             {"X-2", "(null)", "12.50"},
                                             {"X-3", "Second line\nkept", "(null)"}}));
    // The last record starts on the fifth line of the text and ends on the sixth, because its
    // value holds a line break. The row reported is the one where it starts, and it is still
    // available after the rows have run out.
    EXPECT_EQ(r.SourceRow(), 5);

    // The three refusals differ: tags that don't match, text that isn't XML at all, and
    // well-formed XML whose one inner element has text but no fields.
    for (const QByteArray& bad : {QByteArray("<RECORDS><RECORD><A>1</RECORD></RECORDS>"), QByteArray("plain text"),
                                  QByteArray("<DATA><ITEM>1</ITEM></DATA>")}) {
        XmlTableReader b;
        EXPECT_FALSE(b.OpenData(bad)) << bad.constData();
        EXPECT_FALSE(b.ErrorString().isEmpty());
    }
}

TEST(ExchangeImport, XmlNestedBeyondReasonIsRefusedAndFieldsKeepTheirInnerText)
{
    // Deep nesting anywhere: around the records, inside a record, inside a field.
    const int deep = 60000;
    // 60,000 levels are far beyond the bound of 256 named in the message. The same run of tags is
    // placed in three spots because a limit kept while reading fields alone would miss the levels
    // around the records.
    const QByteArray open = QByteArray("<A>").repeated(deep), close = QByteArray("</A>").repeated(deep);
    const QByteArray hostile[] = {
        "<RECORDS>" + open + "<RECORD><X>1</X></RECORD>" + close + "</RECORDS>",
        "<RECORDS><RECORD>" + open + close + "</RECORD></RECORDS>",
        "<RECORDS><RECORD><X>" + open + "1" + close + "</X></RECORD></RECORDS>",
    };
    for (const QByteArray& bytes : hostile) {
        XmlTableReader r;
        EXPECT_FALSE(r.OpenData(bytes));
        EXPECT_TRUE(r.ErrorString().contains("nested more than 256 deep")) << r.ErrorString().toStdString();
    }
    // Markup inside a field gives its text; nesting within the bound is read.
    XmlTableReader r;
    // The 200 levels inside Y lie below RECORDS, RECORD and Y, which makes 203 and stays under
    // 256. In X the pieces a, b, c and d come from different depths and must join in document
    // order to "abcd".
    ASSERT_TRUE(r.OpenData("<RECORDS><RECORD><X>a<b>b<i>c</i></b>d</X><Y>" + QByteArray("<A>").repeated(200) + "deep" +
                           QByteArray("</A>").repeated(200) + "</Y></RECORD></RECORDS>"))
        << r.ErrorString().toStdString();
    EXPECT_EQ(r.RowCount(), 1);
    EXPECT_EQ(readAll(r), (QList<QStringList>{{"abcd", "deep"}}));
    EXPECT_FALSE(r.HasError());
}

// A record's attributes are its fields: one with more of them than a table may have is refused
// before the parser spends its time on them (it checks each against all the others), in the
// words a record with too many child fields gets; a record at the limit is read.
TEST(ExchangeImport, AnXmlRecordWithTooManyAttributesIsRefusedBeforeItIsParsed)
{
    // Builds one record with the given number of distinct attributes. For 2 it gives a RECORD with
    // F0="0" and F1="1". The names have to differ, since XML forbids the same attribute twice in
    // one element.
    auto record = [](int attributes) {
        QByteArray b = "<RECORDS><RECORD";
        for (int i = 0; i < attributes; ++i)
            b += " F" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        return b + "/></RECORDS>";
    };
    // In a child: the parser's own time on 300,000 attributes is hours.
    ForkedChild child([&](ForkedChild& me) {
        XmlTableReader r;
        // The child reports one letter, R when the file was refused in exactly these words and X
        // for any other outcome, and the check is made on the parent's side.
        me.send(!r.OpenData(record(300000)) && r.ErrorString() == "The XML file has more than 4096 fields." ? 'R' : 'X');
    });
    EXPECT_EQ(child.receive(), 'R');
    XmlTableReader r;
    // 4096 itself is still allowed, so this pins the limit as inclusive.
    ASSERT_TRUE(r.OpenData(record(4096))) << r.ErrorString().toStdString();
    EXPECT_EQ(r.ColumnNames().size(), 4096);
    // Quoted values and comments may hold any number of equals signs.
    ASSERT_TRUE(r.OpenData("<RECORDS><!-- " + QByteArray(10000, '=') + " --><RECORD A=\"" + QByteArray(10000, '=') +
                           "\"/></RECORDS>"))
        << r.ErrorString().toStdString();
    EXPECT_EQ(r.ColumnNames(), QStringList{"A"});
}

TEST(ExchangeImport, XmlRecordsAreHandedOutOneByOne)
{
    QByteArray bytes = "<RECORDS>";
    const int n = 20000;
    for (int i = 1; i <= n; ++i)
        bytes += "<RECORD><ASSET_ID>R-" + QByteArray::number(i) + "</ASSET_ID>" + (i == n ? "<LAST>y</LAST>" : "") +
                 "</RECORD>";
    bytes += "</RECORDS>";
    XmlTableReader r;
    ASSERT_TRUE(r.OpenData(bytes));
    // The count is asked for before a row has been taken, so it has to be known once OpenData
    // returns.
    EXPECT_EQ(r.RowCount(), n);
    // A field seen only in the last record is a column from the first.
    EXPECT_EQ(r.ColumnNames(), (QStringList{"ASSET_ID", "LAST"}));
    QVariantList row;
    ASSERT_TRUE(r.Next(row));
    EXPECT_EQ(row.value(0).toString(), "R-1");
    EXPECT_TRUE(row.value(1).isNull());
    // Counting starts at 1 because the first record was already taken above.
    int count = 1;
    while (r.Next(row))
        ++count;
    EXPECT_EQ(count, n);
    // This reads the row after Next has returned false, so it also relies on the failed call
    // leaving the last record's values in place.
    EXPECT_EQ(row.value(1).toString(), "y");
    EXPECT_FALSE(r.HasError());
}

TEST(ExchangeImport, TheFirstHtmlTableIsReadWithItsHeadings)
{
    HtmlTableReader r;
    // The markup is loose on purpose: an unquoted attribute, doubled spaces with a line break
    // inside a cell, a last row without its closing tag and a second table that must be ignored.
    ASSERT_TRUE(r.OpenData("<html><head><style>td { color: red }</style></head><body><p>Assets</p>"
                           "<table border=1><tr><th>Asset ID</th><th>Description</th><th>Cost</th></tr>"
                           "<tr><td>H-1</td><td><b>Caf&eacute;</b>  &amp;\n  bar</td><td>1,200.00</td></tr>"
                           "<tr><td colspan=\"2\">H-2 spans</td><td>5</td></tr>"
                           "<!-- <tr><td>hidden</td></tr> -->"
                           "<tr><td>H-3</td><td>two<br>lines</td><td>&#36;7</td>"
                           "</table><table><tr><td>other</td></tr></table></body></html>"))
        << r.ErrorString().toStdString();
    EXPECT_EQ(r.ColumnNames(), (QStringList{"Asset ID", "Description", "Cost"}));
    // The colspan of 2 fills the second column with an empty string, not a null, and so keeps 5
    // under Cost. White space from the source shrinks to one space, while a br becomes a real line
    // break.
    EXPECT_EQ(readAll(r), (QList<QStringList>{{"H-1", QString::fromUtf8("Caf\xc3\xa9 & bar"), "1,200.00"},
                                             {"H-2 spans", "", "5"},
                                             {"H-3", "two\nlines", "$7"}}));
    HtmlTableReader none;
    EXPECT_FALSE(none.OpenData("<html><body>No table</body></html>"));
    EXPECT_EQ(none.ErrorString(), "The HTML file holds no table.");
}

TEST(ExchangeImport, TheFirstWordTableIsReadCellByCell)
{
    TestHome home;
    const QString path = home.file("assets.docx");
    // A paragraph stands before the table and a second table follows it, so neither the document's
    // first text nor its last table can be mistaken for the data.
    QByteArray body = "<w:p><w:r><w:t>Asset list</w:t></w:r></w:p><w:tbl>";
    const QList<QStringList> rows = {{"Asset ID", "Description", "Cost"}, {"D-1", "Forklift\nyellow", "18250.75"},
                                     {"D-2", "Desk & <chair>", "12"}};
    for (const QStringList& r : rows) {
        body += "<w:tr>";
        for (const QString& c : r)
            body += cellXml(c);
        body += "</w:tr>";
    }
    body += "</w:tbl><w:tbl><w:tr>" + cellXml("ignored") + "</w:tr></w:tbl>";
    writeDocx(path, body);
    auto r = OpenImportReader(ImportFormat::Word, path);
    ASSERT_TRUE(r);
    // The table's first row becomes the column names and is not handed out again, which is why the
    // rows are compared from index 1.
    EXPECT_EQ(r->ColumnNames(), rows[0]);
    EXPECT_EQ(readAll(*r), rows.mid(1));

    const QString plain = home.file("plain.docx");
    writeDocx(plain, "<w:p><w:r><w:t>No table here</w:t></w:r></w:p>");
    QString error;
    // A refused file gives a null reader, and the reason arrives through the error argument,
    // because there is no reader to ask for it.
    EXPECT_FALSE(OpenImportReader(ImportFormat::Word, plain, {}, &error));
    EXPECT_EQ(error, "The Word document holds no table.");
}

TEST(ExchangeImport, AParadoxTableIsReadWithItsTypes)
{
    TestHome home;
    const QString path = home.file("ASSETS.DB");
    writeParadox(path, {{"P-1", "Forklift", 18250.75, QDate(2024, 3, 15), 3, true},
                        {"P-2", "Counter", 4200.0, QDate(1999, 12, 31), 1, false}});
    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->ColumnNames(), (QStringList{"ID", "DESCR", "COST", "PLACED", "UNITS", "OWNED"}));
    EXPECT_EQ(r->RowCount(), 2);
    QVariantList row;
    ASSERT_TRUE(r->Next(row));
    // The row is compared as variants and not as text, so the date has to come back as a QDate.
    // "Forklift" was stored in a field of 30 bytes and must return without its padding.
    EXPECT_EQ(row, (QVariantList{"P-1", "Forklift", 18250.75, QDate(2024, 3, 15), 3.0, true}));
    ASSERT_TRUE(r->Next(row));
    EXPECT_EQ(row, (QVariantList{"P-2", "Counter", 4200.0, QDate(1999, 12, 31), 1.0, false}));
    EXPECT_FALSE(r->Next(row));
    EXPECT_FALSE(r->HasError()) << r->ErrorString().toStdString();
}

// The chain of a Paradox table's data blocks as pxlib would walk it: linked in a circle,
// beyond the file's end or not back to its predecessor, the table is refused at once.
TEST(ExchangeImport, AParadoxTableWithABrokenBlockChainIsRefusedAtOnce)
{
    TestHome home;
    const QString good = home.file("GOOD.DB");
    QList<QVariantList> rows;
    for (int i = 0; i < 400; ++i)
        rows << QVariantList{QString("P-%1").arg(i), "Asset", 1.5, QDate(2024, 3, 15), 1, true};
    writeParadox(good, rows);
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    // Both sizes are read from the file's header so that the damage below lands on block
    // boundaries. The casts to quint8 matter because char may be signed, and a byte of 0x80 or
    // more would turn negative and spoil the sum.
    const int headerSize = quint8(bytes[2]) | (quint8(bytes[3]) << 8);
    const int blockBytes = quint8(bytes[5]) * 1024;
    // Some cases write into the second block, so the table has to have one.
    ASSERT_GT((bytes.size() - headerSize) / blockBytes, 2) << "the table spans several blocks";
    // Numbers in the file are stored low byte first: 9000 is 0x2328 and is written as 0x28, then
    // 0x23.
    auto setU16 = [](QByteArray& b, qint64 at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    // Each case damages one spot and names words the refusal must contain. Offsets from headerSize
    // reach into a block's own head, where 0 holds the next block, 2 the previous one and 4 the
    // extent of its data. Small fixed offsets change the file header. The record count at 6 is
    // wider than the two bytes written, which is enough since 400 fits in them.
    const struct
    {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* says;
    } cases[] = {
        {"circle", [&](QByteArray& b) { setU16(b, headerSize + blockBytes, 1); }, "linked in a circle"},
        {"to itself", [&](QByteArray& b) { setU16(b, headerSize, 1); }, "linked in a circle"},
        {"beyond the end", [&](QByteArray& b) { setU16(b, headerSize, 9000); }, "beyond the end of the file"},
        {"first block beyond", [&](QByteArray& b) { setU16(b, 0x0E, 4000); }, "beyond the end of the file"},
        {"not linked back", [&](QByteArray& b) { setU16(b, headerSize + blockBytes + 2, 3); }, "is not linked back"},
        {"overfull", [&](QByteArray& b) { setU16(b, headerSize + 4, 0x7FFF); }, "claims more records"},
        // The header's own counts, which pxlib walks by as well.
        {"fewer records", [&](QByteArray& b) { setU16(b, 6, 40); }, "its header counts 40 records, but its blocks hold 400"},
        {"more records", [&](QByteArray& b) { setU16(b, 6, 45864); }, "its blocks hold 400"},
        {"blocks in use", [&](QByteArray& b) { setU16(b, 0x0A, 67); }, "blocks in use of"},
        {"more file blocks", [&](QByteArray& b) { setU16(b, 0x0C, 177); }, "but the file holds"},
        {"last block", [&](QByteArray& b) { setU16(b, 0x10, 1); }, "as the last"},
        {"block size", [&](QByteArray& b) { b[5] = char(5); }, "not a Paradox table or is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy of the sound bytes, so damage doesn't add up and the
        // message can be traced to one change.
        QByteArray b = bytes;
        c.damage(b);
        const QString path = home.file(QString("%1.DB").arg(c.name).replace(' ', '_'));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        // The file is closed before the child starts, so that what QFile still holds in its buffer
        // is on disk when the reader opens it.
        f.close();
        // In a child: a reader that walks the circle would never return.
        ForkedChild child([&](ForkedChild& me) {
            QString error;
            auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
            me.send(!r && error.contains(c.says) ? 'R' : 'X');
        });
        EXPECT_EQ(child.receive(), 'R');
    }
    // The untouched table must still open, otherwise a reader that refused everything would pass
    // all the cases above.
    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, good, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->RowCount(), 400);
}

// A small table whose header says 40 records while its blocks hold 1,270: refused, in the
// words of what disagrees, before a row is read as if 40 were all.
TEST(ExchangeImport, AParadoxTableWhoseHeaderCountsOtherRecordsThanItsBlocksIsRefused)
{
    TestHome home;
    const QString path = home.file("COUNTS.DB");
    QList<QVariantList> rows;
    for (int i = 0; i < 1270; ++i)
        rows << QVariantList{QString("C-%1").arg(i), "Asset", 2.5, QDate(2023, 6, 1), 1, false};
    writeParadox(path, rows);
    {
        // ReadWrite keeps the existing content, where WriteOnly would cut the file to nothing. The
        // inner scope closes the file and so flushes the change before the child reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(6));
        // The whole four-byte count is replaced, low byte first, so nothing of the real 1270
        // (0x04F6) remains.
        const char forty[4] = {40, 0, 0, 0};
        f.write(forty, 4);
    }
    ForkedChild child([&](ForkedChild& me) {
        QString error;
        auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
        me.send(!r && error.contains("its header counts 40 records, but its blocks hold 1270") ? 'R' : 'X');
    });
    EXPECT_EQ(child.receive(), 'R');
}

// Damaged files: every reader of the import over cut-off copies, copies with flipped bytes
// and random bytes ends each file with its rows or a clear error, never a crash or a hang.
TEST(ExchangeImport, DamagedAndRandomFilesEndInAClearError)
{
    TestHome home;
    struct Source
    {
        ImportFormat format;
        QString name;
    };
    QList<Source> sources;
    const QList<ColumnSpec> columns = {{"Asset ID"}, {"Cost", ValueType::Number}, {"Placed", ValueType::Date},
                                       {"Notes", ValueType::Memo}};
    // The values are chosen to reach special handling in the writers: quotes inside text, a
    // negative number and a memo of 300 characters.
    const QList<QVariantList> rows = {{"A-1", 12.5, QDate(2024, 1, 31), "memo text"},
                                      {"A-\"2\"", -3.0, QDate(1999, 12, 31), QString(300, 'm')}};
    {
        CsvWriter w;
        ASSERT_TRUE(w.Open(home.file("s.csv")) && w.WriteHeader(columns));
        for (const QVariantList& r : rows)
            w.WriteRow(r);
        ASSERT_TRUE(w.Finish());
        sources << Source{ImportFormat::Text, "s.csv"};
    }
    {
        XlsxWriter w;
        ASSERT_TRUE(w.Open(home.file("s.xlsx")) && w.WriteHeader(columns));
        for (const QVariantList& r : rows)
            w.WriteRow(r);
        ASSERT_TRUE(w.Finish());
        sources << Source{ImportFormat::Xlsx, "s.xlsx"};
    }
    {
        DbfWriter w;
        ASSERT_TRUE(w.Open(home.file("s.dbf")) && w.WriteHeader(columns));
        for (const QVariantList& r : rows)
            w.WriteRow(r);
        ASSERT_TRUE(w.Finish());
        sources << Source{ImportFormat::DBase, "s.dbf"};
    }
    // This source is copied from the test data instead of being written here. If the copy failed,
    // the check for an empty file in the loop below would stop the test.
    QFile::copy(QDir(TestDataFolder()).filePath("import/assets.xls"), home.file("s.xls"));
    sources << Source{ImportFormat::Xls, "s.xls"};
    writeParadox(home.file("s.db"), {{"P-1", "Forklift", 1.5, QDate(2024, 3, 15), 3, true}});
    sources << Source{ImportFormat::Paradox, "s.db"};
    writeFile(home.file("s.xml"), "<RECORDS><RECORD><A>1</A><B>two</B></RECORD><ROW A=\"3\"/></RECORDS>");
    sources << Source{ImportFormat::Xml, "s.xml"};
    writeFile(home.file("s.html"), "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>&amp;2</td></tr></table>");
    sources << Source{ImportFormat::Html, "s.html"};
    writeDocx(home.file("s.docx"), "<w:tbl><w:tr>" + cellXml("A") + cellXml("B") + "</w:tr><w:tr>" + cellXml("1") +
                                       cellXml("2") + "</w:tr></w:tbl>");
    sources << Source{ImportFormat::Word, "s.docx"};

    // The fixed seed makes every run produce the same damage, so a failure can be repeated. One
    // generator serves all sources in turn, so adding or moving a source changes the variants of
    // those after it.
    QRandomGenerator random(20261216);
    int files = 0, refused = 0;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name.toStdString());
        const QByteArray good = readFile(home.file(s.name));
        ASSERT_FALSE(good.isEmpty());
        // The sound file reads whole.
        {
            QString error;
            auto r = OpenImportReader(s.format, home.file(s.name), {}, &error);
            ASSERT_TRUE(r) << error.toStdString();
            readAll(*r);
            EXPECT_FALSE(r->HasError()) << r->ErrorString().toStdString();
        }
        QList<QByteArray> variants;
        // The step gives about 40 cuts, starting with an empty file: 5,000 bytes are cut every
        // 125. Below 80 bytes the division gives 1 or 0, and qMax keeps the step at 1 so that the
        // loop moves on.
        for (int cut = 0; cut < good.size(); cut += qMax<qsizetype>(1, good.size() / 40))
            variants << good.left(cut);
        for (int i = 0; i < 40; ++i) {
            QByteArray b = good;
            // The bound is drawn again before each pass. The first pass runs whatever is drawn,
            // and no more than 8 can follow one another, so a copy gets between 1 and 8 writes,
            // some perhaps to the same place.
            for (int k = 0; k < 1 + int(random.bounded(8)); ++k)
                b[int(random.bounded(int(b.size())))] = char(random.bounded(256));
            variants << b;
        }
        for (int i = 0; i < 5; ++i) {
            QByteArray b(int(random.bounded(1, 4096)), Qt::Uninitialized);
            for (char& c : b)
                c = char(random.bounded(256));
            variants << b;
        }
        const QString damaged = home.file("damaged." + s.name.section('.', -1));
        for (const QByteArray& v : variants) {
            writeFile(damaged, v);
            // A dBASE table may look for its memo file under the same base name. Removing it
            // ensures that damaged.dbf is opened without one.
            QFile::remove(home.file("damaged.dbt"));
            ++files;
            QString error;
            auto r = OpenImportReader(s.format, damaged, {}, &error);
            // Damage may miss anything that matters, so a file that still opens is fine. What is
            // required is that a refusal comes with a message.
            if (!r) {
                ++refused;
                EXPECT_FALSE(error.isEmpty());
                continue;
            }
            int n = 0;
            QVariantList row;
            // The cap turns a reader that hands out rows without end into a failed check instead
            // of a test that doesn't finish.
            while (r->Next(row) && n < 100000)
                ++n;
            EXPECT_LT(n, 100000);
            if (r->HasError()) {
                EXPECT_FALSE(r->ErrorString().isEmpty());
            }
        }
    }
    // These two guard the test itself. Eight sources with 40 flipped and 5 random copies plus the
    // cuts give well over 400 files, and at least one of them must have been refused.
    EXPECT_GT(files, 400);
    EXPECT_GT(refused, 0);
}

// Tables whose header gives a key: pxlib decrypts every block before it walks it, so the
// checks walk the blocks as decrypted. Two damaged ones, whose blocks look sound as stored,
// are refused at once in the words of what disagrees, not at the open's time limit.
TEST(ExchangeImport, AParadoxTableWithAKeyIsCheckedAsItsBlocksDecrypt)
{
    TestHome home;
    for (const char* name : {"PXKEYA.DB", "PXKEYB.DB"}) {
        SCOPED_TRACE(name);
        const QString path = home.file(name);
        ASSERT_TRUE(QFile::copy(QDir(TestDataFolder()).filePath(QString("hostile/") + name), path));
        // The companion file goes along under the same base name when there is one, so that the
        // table in the temporary folder has the same neighbour as in the test data.
        const QString blob = QDir(TestDataFolder()).filePath(QString("hostile/") + QString(name).replace(".DB", ".MB"));
        if (QFileInfo::exists(blob)) {
            ASSERT_TRUE(QFile::copy(blob, home.file(QString(name).replace(".DB", ".MB"))));
        }
        ForkedChild child([&](ForkedChild& me) {
            QString error;
            auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
            // The message must begin with the table's own path and give a reason in brackets.
            // Excluding "seconds" separates a refusal by the checks from one by the time limit,
            // which would otherwise pass as well.
            me.send(!r && error.startsWith("The Paradox table " + path + " is damaged (") && !error.contains("seconds") ? 'R'
                                                                                                                      : 'X');
        });
        EXPECT_EQ(child.receive(), 'R');
    }
}

// A table far longer than the pieces the reader takes of the file: every row comes back as the
// file has it, whatever falls on a piece's edge (a character of several bytes, an entity, a
// tag, a comment or script holding table markup), in UTF-8, UTF-16 with its mark and
// Windows-1252; the header's names and the row count are known at Open.
TEST(ExchangeImport, ALongHtmlTableIsReadRowByRowAsTheFileHasIt)
{
    TestHome home;
    // The script holds a complete table inside a string and stands before the real one, so a
    // reader that doesn't skip scripts would take "no" as its first table.
    QString html = "<html><head><script>var t = '<table><tr><td>no</td></tr></table>';</script></head><body>"
                   "<table><tr><th>Asset ID</th><th>Description</th><th>Cost</th></tr>\n";
    QList<QStringList> expected;
    const int n = 80000;
    for (int i = 0; i < n; ++i) {
        const QString id = QString("H-%1").arg(i);
        // Zero to six extra letters vary the row length, so the edges of the pieces fall on
        // different spots within the rows.
        const QString descr = QString::fromUtf8("Caf\xc3\xa9 %1 & more").arg(i) + QString(i % 7, QLatin1Char('x'));
        // The replacement works on a copy because QString::replace changes its object, and the
        // expected text needs the plain ampersand. The cost is formatted by the same call on both
        // sides, so rounding to six significant digits can't cause a difference.
        html += "<tr><td>" + id + "</td><td>" + QString(descr).replace("&", "&amp;") + "</td><td>" +
                QString::number(i * 1.5) + "</td></tr>";
        if (i % 997 == 0)
            html += "<!-- <tr><td>hidden</td></tr> -->\n<style>td { color: red }</style>";
        expected << QStringList{id, descr, QString::number(i * 1.5)};
    }
    html += "</table></body></html>";
    struct Encoding
    {
        const char* name;
        QByteArray bytes;
    };
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const Encoding encodings[] = {
        {"utf8", html.toUtf8()},
        {"utf16", QByteArray("\xFF\xFE") + QByteArray(utf16.encode(html))},
        {"cp1252", Encode(html, CodePage::Windows1252)},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        ASSERT_GT(e.bytes.size(), 4 << 20) << "many pieces long";
        const QString path = home.file(QString("long-%1.html").arg(e.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(e.bytes);
        f.close();
        HtmlTableReader r;
        ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
        EXPECT_EQ(r.ColumnNames(), (QStringList{"Asset ID", "Description", "Cost"}));
        EXPECT_EQ(r.RowCount(), n);
        QVariantList row;
        int i = 0;
        bool same = true;
        while (r.Next(row)) {
            const QStringList got{row.value(0).toString(), row.value(1).toString(), row.value(2).toString()};
            // The index is checked before expected is read, so surplus rows are reported instead
            // of reaching past the list. Stopping at the first difference avoids up to 80,000
            // messages for one cause.
            if (i >= expected.size() || got != expected[i]) {
                ADD_FAILURE() << "row " << i << ": " << got.join('|').toStdString();
                same = false;
                break;
            }
            // Rows of the table are counted from 1 and the headings are row 1, so the first data
            // row, i = 0, is 2. The hidden rows inside comments must not raise the number.
            EXPECT_EQ(r.SourceRow(), i + 2);
            ++i;
        }
        EXPECT_TRUE(same);
        EXPECT_EQ(i, n);
        EXPECT_FALSE(r.HasError()) << r.ErrorString().toStdString();
    }
}

// A Word table far longer than what the reader takes of its part at a time: every row comes
// back, counted at Open.
TEST(ExchangeImport, ALongWordTableIsReadRowByRow)
{
    TestHome home;
    const QString path = home.file("long.docx");
    const int n = 60000;
    QByteArray body = "<w:tbl><w:tr>" + cellXml("Asset ID") + cellXml("Cost") + "</w:tr>";
    for (int i = 0; i < n; ++i)
        body += "<w:tr>" + cellXml(QString("W-%1").arg(i)) + cellXml(QString("%1.5").arg(i)) + "</w:tr>";
    body += "</w:tbl>";
    writeDocx(path, body);
    DocxTableReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
    // The count leaves out the heading row, so the 60,001 rows written give 60,000.
    EXPECT_EQ(r.RowCount(), n);
    QVariantList row;
    int i = 0;
    while (r.Next(row)) {
        if (row.value(0).toString() != QString("W-%1").arg(i) || row.value(1).toString() != QString("%1.5").arg(i)) {
            ADD_FAILURE() << "row " << i;
            break;
        }
        ++i;
    }
    // Rows that end too early make no difference inside the loop, so this comparison is what
    // catches a table cut short.
    EXPECT_EQ(i, n);
    EXPECT_FALSE(r.HasError()) << r.ErrorString().toStdString();
}
