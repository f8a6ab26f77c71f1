// Workbooks: what our writer puts in an .xlsx reads back with its types, hand-made packages
// with the parts other programs write read as those programs mean them, and damaged
// packages end in a clear error.
#include "platform/exchange/TableIO.h"
#include "platform/exchange/XlsxReader.h"
#include "platform/exchange/XlsxWriter.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include "test_exchange_support.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

using namespace exchange;

namespace {

const QString kAwkward = QStringLiteral("He said \"no\", then\tleft\nfor good & <more>");

QList<QVariantList> readAll(TableReader& r)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (r.Next(row))
        rows << row;
    return rows;
}

// A package from part names and contents, written with minizip.
void writePackage(const QString& path, const QList<std::pair<QString, QByteArray>>& parts)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), 0);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, data.constData(), unsigned(data.size())), ZIP_OK);
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

QByteArray partOf(const QString& path, const char* name)
{
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    EXPECT_NE(z, nullptr);
    QByteArray out;
    if (z && unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[4096];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(z);
    }
    if (z)
        unzClose(z);
    return out;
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

const QByteArray kContentTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const QByteArray kRootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

} // namespace

TEST(ExchangeXlsx, WrittenWorkbookReadsBackWithTypes)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared strings" : "inline strings");
        QTemporaryDir dir;
        const QString path = dir.filePath("grid.xlsx");
        XlsxWriter::Options o;
        o.sheetName = QStringLiteral("Assets: all/some");
        o.sharedStrings = shared;
        XlsxWriter w(o);
        ASSERT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
        ASSERT_TRUE(w.WriteHeader({{"Asset", ValueType::Text, 30},
                                   {"Cost", ValueType::Number, 0, 2, "#,##0.00"},
                                   {"Placed", ValueType::Date},
                                   {"Listed", ValueType::Boolean},
                                   {"Stamp", ValueType::DateTime}}));
        ASSERT_TRUE(w.WriteRow({QStringLiteral("Machines")}, RowKind::Group));
        ASSERT_TRUE(w.WriteRow({kAwkward, 1234.5, QDate(2024, 2, 29), true, QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15))}));
        ASSERT_TRUE(w.WriteRow({QStringLiteral("Zoë"), -0.25, QDate(1650, 1, 1), false, QVariant()}));
        ASSERT_TRUE(w.WriteRow({QStringLiteral("Total"), 1234.25}, RowKind::Footer));
        ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"grid.xlsx"}));

        const QByteArray sheet = partOf(path, "xl/worksheets/sheet1.xml");
        EXPECT_TRUE(sheet.contains("width=\"30.")) << sheet.left(600).constData();
        EXPECT_TRUE(sheet.contains("<pane ySplit=\"1\""));
        EXPECT_TRUE(partOf(path, "xl/workbook.xml").contains("name=\"Assets_ all_some\""));
        const QByteArray styles = partOf(path, "xl/styles.xml");
        EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\""));
        EXPECT_TRUE(styles.contains("formatCode=\"mm/dd/yyyy\""));
        EXPECT_TRUE(styles.contains("<b/>"));

        XlsxReader r;
        ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
        EXPECT_EQ(r.SheetNames(), QStringList({"Assets_ all_some"}));
        EXPECT_EQ(r.ColumnNames(), QStringList({"Asset", "Cost", "Placed", "Listed", "Stamp"}));
        EXPECT_EQ(r.RowCount(), 4);
        const auto rows = readAll(r);
        ASSERT_FALSE(r.HasError()) << r.ErrorString().toStdString();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0][0], QVariant("Machines"));
        EXPECT_EQ(rows[1][0], QVariant(kAwkward));
        EXPECT_EQ(rows[1][1].typeId(), QMetaType::Double);
        EXPECT_EQ(rows[1][1].toDouble(), 1234.5);
        EXPECT_EQ(rows[1][2], QVariant(QDate(2024, 2, 29)));
        EXPECT_EQ(rows[1][3], QVariant(true));
        EXPECT_EQ(rows[1][4], QVariant(QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15))));
        EXPECT_EQ(r.SourceRow(), 5);
        EXPECT_EQ(rows[2][0], QVariant(QStringLiteral("Zoë")));
        EXPECT_EQ(rows[2][2], QVariant("01/01/1650"));   // before the sheets' first day: kept as text
        EXPECT_EQ(rows[2][3], QVariant(false));
        EXPECT_FALSE(rows[2][4].isValid());
        EXPECT_EQ(rows[3][1].toDouble(), 1234.25);
    }
}

TEST(ExchangeXlsx, ReadsPartsOtherProgramsWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("other.xlsx");
    writePackage(path,
                 {{"[Content_Types].xml", kContentTypes},
                  {"_rels/.rels", kRootRels},
                  {"xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr date1904="1"/><sheets><sheet name="First" sheetId="1" r:id="rId1"/><sheet name="Data" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
                  {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)"},
                  {"xl/sharedStrings.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Asset ID</t></si><si><r><rPr><b/></rPr><t>Rich </t></r><r><t xml:space="preserve">text</t></r><rPh><t>skip</t></rPh></si><si><t>When</t></si></sst>)"},
                  {"xl/styles.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="dd\-mmm\-yyyy"/><numFmt numFmtId="165" formatCode="&quot;days &quot;0.0"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/></cellXfs></styleSheet>)"},
                  {"xl/worksheets/sheet1.xml", R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"},
                  {"xl/worksheets/data.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="B2:D5"/><sheetData>
<row r="2"><c r="B2" t="s"><v>0</v></c><c t="s"><v>1</v></c><c r="D2" t="s"><v>2</v></c></row>
<row r="3"><c r="B3"><v>42</v></c><c r="C3" t="inlineStr"><is><t>in_x000D_line_x005F_x0041_</t></is></c><c r="D3" s="1"><v>0</v></c></row>
<row r="4"/>
<row r="5"><c r="B5" t="b"><v>1</v></c><c r="C5" t="str"><f>A1</f><v>formula</v></c><c r="D5" s="3"><v>1.5</v></c><c r="F5" t="e"><v>#N/A</v></c></row>
<row r="6"><c r="B6" s="2"><v>3.25</v></c><c r="C6" t="d"><v>2021-07-04T00:00:00</v></c></row>
</sheetData></worksheet>)"}});

    XlsxReader::Options o;
    o.sheetName = QStringLiteral("data");
    XlsxReader r(o);
    ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
    EXPECT_EQ(r.SheetNames(), QStringList({"First", "Data"}));
    EXPECT_EQ(r.ColumnNames(), QStringList({"Column1", "Asset ID", "Rich text", "When"}));
    const auto rows = readAll(r);
    ASSERT_FALSE(r.HasError()) << r.ErrorString().toStdString();
    ASSERT_EQ(rows.size(), 3);
    // "_xHHHH_" stands for a character; "_x005F_" keeps a literal underscore before such a text.
    EXPECT_EQ(rows[0], QVariantList({QVariant(), 42.0, "in\rline_x0041_", QDate(1904, 1, 1)}));
    EXPECT_EQ(rows[1], QVariantList({QVariant(), true, "formula", QDateTime(QDate(1904, 1, 2), QTime(12, 0)), QVariant(), "#N/A"}));
    EXPECT_EQ(rows[2], QVariantList({QVariant(), 3.25, QDate(2021, 7, 4), QVariant()}));
    EXPECT_EQ(r.SourceRow(), 6);

    XlsxReader first;
    ASSERT_TRUE(first.Open(path));
    EXPECT_TRUE(first.ColumnNames().isEmpty());
    QVariantList row;
    EXPECT_FALSE(first.Next(row));
    EXPECT_FALSE(first.HasError());

    XlsxReader::Options missing;
    missing.sheetName = QStringLiteral("Nope");
    XlsxReader none(missing);
    EXPECT_FALSE(none.Open(path));
    EXPECT_EQ(none.ErrorString(), "The workbook \"other.xlsx\" has no sheet \"Nope\".");
}

TEST(ExchangeXlsx, SerialDatesAndDateFormats)
{
    EXPECT_EQ(SerialToDate(1, false, 1), QVariant(QDate(1900, 1, 1)));
    EXPECT_EQ(SerialToDate(59, false, 1), QVariant(QDate(1900, 2, 28)));
    EXPECT_EQ(SerialToDate(61, false, 1), QVariant(QDate(1900, 3, 1)));
    EXPECT_EQ(SerialToDate(45351, false, 1), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(SerialToDate(0.75, false, 3), QVariant(QTime(18, 0)));
    EXPECT_EQ(SerialToDate(-3, false, 1), QVariant(-3.0));
    const struct { const char* code; bool date; } codes[] = {
        {"mm/dd/yyyy", true}, {"[$-409]d-mmm-yy;@", true}, {"h:mm AM/PM", true}, {"[h]:mm:ss", true},
        {"#,##0.00", false}, {"0.00E+00", false}, {"General", false}, {"\"days\" 0", false}, {"[Red]#,##0;(#,##0)", false},
    };
    for (const auto& c : codes)
        EXPECT_EQ(IsDateFormatCode(c.code), c.date) << c.code;
}

TEST(ExchangeXlsx, DamagedPackagesEndInClearErrors)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.xlsx");
    {
        XlsxWriter w;
        ASSERT_TRUE(w.Open(good));
        ASSERT_TRUE(w.WriteHeader({{"A"}, {"B", ValueType::Number}}));
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(w.WriteRow({QStringLiteral("row %1 with some text to compress").arg(i), double(i)}));
        ASSERT_TRUE(w.Finish());
    }
    const QByteArray bytes = fileBytes(good);

    auto readOut = [](const QString& path) -> QString {
        XlsxReader r;
        if (!r.Open(path))
            return r.ErrorString();
        QVariantList row;
        int n = 0;
        while (r.Next(row))
            ++n;
        return r.HasError() ? r.ErrorString() : QString();
    };

    const QString truncated = dir.filePath("truncated.xlsx");
    writeBytes(truncated, bytes.left(bytes.size() / 2));
    EXPECT_EQ(readOut(truncated), "The file \"truncated.xlsx\" is not an Excel workbook (.xlsx) or it is damaged.");

    // A flipped byte inside the sheet's compressed data: caught by inflate or the CRC.
    QByteArray flipped = bytes;
    const qsizetype at = flipped.indexOf("xl/worksheets/sheet1.xml") + 200;
    flipped[at] = char(flipped[at] ^ 0x5A);
    flipped[at + 1] = char(flipped[at + 1] ^ 0x5A);
    const QString damaged = dir.filePath("damaged.xlsx");
    writeBytes(damaged, flipped);
    EXPECT_TRUE(readOut(damaged).contains("is damaged")) << readOut(damaged).toStdString();

    const QString notZip = dir.filePath("text.xlsx");
    writeBytes(notZip, "Name,Cost\nA,1\n");
    EXPECT_TRUE(readOut(notZip).contains("is not an Excel workbook"));

    const QString noSheet = dir.filePath("nosheet.xlsx");
    writePackage(noSheet, {{"_rels/.rels", kRootRels},
                           {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" id=\"rId1\"/></sheets></workbook>"},
                           {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/></Relationships>"}});
    EXPECT_EQ(readOut(noSheet), "The workbook \"nosheet.xlsx\" is damaged: its sheet \"xl/worksheets/s.xml\" is missing.");

    const QString badIndex = dir.filePath("badindex.xlsx");
    writePackage(badIndex, {{"_rels/.rels", kRootRels},
                            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" id=\"rId1\"/></sheets></workbook>"},
                            {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"s.xml\"/></Relationships>"},
                            {"xl/s.xml", "<worksheet><sheetData><row><c t=\"s\"><v>99999999999</v></c></row></sheetData></worksheet>"}});
    EXPECT_TRUE(readOut(badIndex).contains("shared text 99999999999, which does not exist"));

    const QString cutXml = dir.filePath("cutxml.xlsx");
    writePackage(cutXml, {{"_rels/.rels", kRootRels},
                          {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" id=\"rId1\"/></sheets></workbook>"},
                          {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"s.xml\"/></Relationships>"},
                          {"xl/s.xml", "<worksheet><sheetData><row><c><v>1</v></c></row><row><c><v>2"}});
    EXPECT_EQ(readOut(cutXml), "The workbook \"cutxml.xlsx\" is damaged: its sheet ends too early.");

    // Truncations at many lengths and random bytes: never a crash, always an end.
    for (qsizetype len = 0; len < bytes.size(); len += bytes.size() / 37 + 1) {
        writeBytes(truncated, bytes.left(len));
        readOut(truncated);
    }
    std::srand(11);
    for (int i = 0; i < 30; ++i) {
        QByteArray junk = bytes;
        for (int k = 0; k < 8; ++k)
            junk[std::rand() % junk.size()] = char(std::rand() % 256);
        writeBytes(damaged, junk);
        readOut(damaged);
    }
}

TEST(ExchangeXlsx, WriterRefusesAndKeepsTarget)
{
    QTemporaryDir dir;
    XlsxWriter w;
    EXPECT_FALSE(w.Open(dir.filePath("no/such/folder/x.xlsx")));
    EXPECT_TRUE(w.ErrorString().contains("cannot be created")) << w.ErrorString().toStdString();

    const QString path = dir.filePath("old.xlsx");
    writeBytes(path, "old");
    {
        XlsxWriter abandoned;
        ASSERT_TRUE(abandoned.Open(path));
        ASSERT_TRUE(abandoned.WriteHeader({{"A"}}));
    }   // dropped without Finish
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"old.xlsx"}));
}

TEST(ExchangeXlsx, RowsWiderThanTheTitlesKeepTheirCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.xlsx");
    XlsxWriter::Options o;
    o.writeTitles = false;
    XlsxWriter w(o);
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Name"), QStringLiteral("When")}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.WriteRow({QStringLiteral("x"), QDate(2020, 1, 1 + i), 1.5}, i == 2 ? RowKind::Footer : RowKind::Data));
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();
    XlsxReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.ColumnNames(), QStringList({"Name", "When"}));
    const auto rows = readAll(r);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2], QVariantList({"x", QDate(2020, 1, 3), 1.5}));
    // One date format serves every cell past the titles.
    EXPECT_EQ(partOf(path, "xl/styles.xml").count("formatCode=\"mm/dd/yyyy\""), 1);
}

// The parser keeps a text or a tag whole until it ends: a sheet with one longer than any cell
// can hold is refused at that limit instead of filling the memory with it; a cell of the most
// text a cell holds is read.
TEST(ExchangeXlsx, ATextLongerThanAnyCellHoldsIsRefusedByItsLimit)
{
    QTemporaryDir dir;
    auto workbook = [&](const QString& name, const QByteArray& sheet) {
        const QString path = dir.filePath(name);
        writePackage(path, {{"_rels/.rels", kRootRels},
                            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" id=\"rId1\"/></sheets></workbook>"},
                            {"xl/_rels/workbook.xml.rels",
                             "<Relationships><Relationship Id=\"rId1\" Target=\"s.xml\"/></Relationships>"},
                            {"xl/s.xml", sheet}});
        return path;
    };
    auto inlineCell = [](const QByteArray& text) {
        return "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row></sheetData></worksheet>";
    };
    const struct
    {
        const char* name;
        QByteArray sheet;
    } refused[] = {
        {"a cell of 3 MB", inlineCell(QByteArray(3 << 20, 'x'))},
        {"blanks between rows", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + QByteArray(3 << 20, ' ')
                                    + "</sheetData></worksheet>"},
        {"a tag of 3 MB", "<worksheet><sheetData><row r=\"1\" x=\"" + QByteArray(3 << 20, 'y') + "\"/></sheetData></worksheet>"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        XlsxReader r;
        QVariantList row;
        const bool opened = r.Open(workbook("big.xlsx", c.sheet));
        while (opened && r.Next(row)) {
        }
        EXPECT_TRUE(r.HasError());
        EXPECT_EQ(r.ErrorString(), "The workbook \"big.xlsx\" cannot be read: its sheet holds a text or tag longer than "
                                   "1024 KB, and a cell holds at most 32,767 characters.");
    }
    XlsxReader r;
    ASSERT_TRUE(r.Open(workbook("full.xlsx", inlineCell(QByteArray(32767, 'z'))))) << r.ErrorString().toStdString();
    QVariantList row;
    ASSERT_TRUE(r.Next(row)) << r.ErrorString().toStdString();
    EXPECT_EQ(row.value(0).toString().size(), 32767);
    EXPECT_FALSE(r.Next(row));
    EXPECT_FALSE(r.HasError()) << r.ErrorString().toStdString();
}

namespace {

// Every part of a package, by name.
QList<std::pair<QString, QByteArray>> partsOf(const QString& path)
{
    QList<std::pair<QString, QByteArray>> parts;
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    EXPECT_NE(z, nullptr);
    if (!z)
        return parts;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info64 info{};
        EXPECT_EQ(unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        QByteArray out;
        EXPECT_EQ(unzOpenCurrentFile(z), UNZ_OK);
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            out.append(buf, n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK) << name;   // the part's check sum holds
        parts.append({QString::fromUtf8(name), out});
    }
    unzClose(z);
    return parts;
}

// Each part parses to its end as XML.
void expectWellFormed(const QString& path)
{
    const auto parts = partsOf(path);
    EXPECT_GE(parts.size(), 5);
    for (const auto& [name, bytes] : parts) {
        QXmlStreamReader x(bytes);
        int elements = 0;
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        EXPECT_FALSE(x.hasError()) << name.toStdString() << ": " << x.errorString().toStdString();
        EXPECT_GT(elements, 0) << name.toStdString();
    }
}

// The cell style a sheet gives the cell at ref, and that style's font, fill and border.
QString styleOfCell(const QString& path, const QString& ref)
{
    QXmlStreamReader sheet(partOf(path, "xl/worksheets/sheet1.xml"));
    int style = -1;
    while (!sheet.atEnd())
        if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"c"
            && sheet.attributes().value("r") == ref)
            style = sheet.attributes().value("s").toInt();
    QXmlStreamReader styles(partOf(path, "xl/styles.xml"));
    bool inXfs = false;
    int index = 0;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == u"cellXfs")
            inXfs = true;
        else if (styles.isEndElement() && styles.name() == u"cellXfs")
            inXfs = false;
        else if (inXfs && styles.isStartElement() && styles.name() == u"xf" && index++ == style)
            return QStringLiteral("font %1 fill %2 border %3")
                .arg(styles.attributes().value("fontId"), styles.attributes().value("fillId"),
                     styles.attributes().value("borderId"));
    }
    return QStringLiteral("no style %1").arg(style);
}

} // namespace

// The fast writer against what it was given: every kind of cell read back cell by cell with
// its type, the parts well-formed XML, group and footer rows styled, the target put in place
// only at Finish.
TEST(ExchangeXlsx, FastWriterReadsBackEveryCellKindAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fast.xlsx");
    QString controls;
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    const QString longText(40000, u'w');
    const QString wide = QStringLiteral("a\U0001F600b") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("z");
    struct Case
    {
        const char* what;
        QVariant written;
        QVariant read;   // as the reader gives it back
    };
    const Case cases[] = {
        {"markup", QStringLiteral("<b>&amp; \"q\" 'a' </b>"), QStringLiteral("<b>&amp; \"q\" 'a' </b>")},
        {"control characters", controls, controls},
        {"an escape spelt out", QStringLiteral("_x0041_ and _x005F_ and _x12"), QStringLiteral("_x0041_ and _x005F_ and _x12")},
        {"blanks around", QStringLiteral("  padded\t"), QStringLiteral("  padded\t")},
        {"beyond the basic plane, U+FFFE, a lone half", wide,
         QStringLiteral("a\U0001F600b") + QChar(0xFFFE) + QChar(0xFFFD) + QStringLiteral("z")},
        {"longer than a cell holds", longText, longText.left(XlsxWriter::MaxTextLength)},
        {"accented", QStringLiteral("Zoë Ærø €"), QStringLiteral("Zoë Ærø €")},
        {"empty text", QString(""), QVariant()},
        {"null", QVariant(), QVariant()},
        {"negative", -1234.5, -1234.5},
        {"large", 1e300, 1e300},
        {"tiny", -1.5e-300, -1.5e-300},
        {"smallest", 5e-324, 5e-324},
        {"seventeen digits", 0.1 + 0.2, 0.1 + 0.2},
        {"an integer", 42, 42.0},
        {"a long integer", qlonglong(123456789012345678), double(qlonglong(123456789012345678))},
        {"negative integer", qlonglong(-7), -7.0},
        {"zero", 0.0, 0.0},
        {"not a number", std::nan(""), QVariant()},
        {"infinite", HUGE_VAL, QVariant()},
        {"leap day", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"first day", QDate(1900, 1, 1), QDate(1900, 1, 1)},
        {"before the day that never was", QDate(1900, 2, 28), QDate(1900, 2, 28)},
        {"after it", QDate(1900, 3, 1), QDate(1900, 3, 1)},
        {"last day", QDate(9999, 12, 31), QDate(9999, 12, 31)},
        {"never set", QDate(1650, 1, 1), QStringLiteral("01/01/1650")},
        {"no date", QDate(), QVariant()},
        {"date and time", QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15, 250)), QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15, 250))},
        {"midnight", QDateTime(QDate(2023, 7, 4), QTime(0, 0)), QDate(2023, 7, 4)},
        {"yes", true, true},
        {"no", false, false},
    };
    XlsxFastWriter::Options o;
    o.sheetName = QStringLiteral("Cells <&>");
    XlsxFastWriter w(o);
    ASSERT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
    ASSERT_TRUE(w.WriteHeader({{"What"}, {"Value", ValueType::Number, 0, 2, "#,##0.00;(#,##0.00)"}, {"Placed", ValueType::Date}}));
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Cells")}, RowKind::Group));
    for (const Case& c : cases)
        ASSERT_TRUE(w.WriteRow({QString::fromLatin1(c.what), c.written, QDate(2020, 5, 17)})) << c.what;
    ASSERT_TRUE(w.WriteRow({QStringLiteral("Total"), 99.5}, RowKind::Footer));
    EXPECT_FALSE(QFile::exists(path));   // nothing in place before Finish
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"fast.xlsx"}));

    expectWellFormed(path);
    XlsxReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
    EXPECT_EQ(r.SheetNames(), QStringList({"Cells <&>"}));
    EXPECT_EQ(r.ColumnNames(), QStringList({"What", "Value", "Placed"}));
    const qsizetype count = sizeof cases / sizeof cases[0];
    EXPECT_EQ(r.RowCount(), count + 2);
    const auto rows = readAll(r);
    ASSERT_FALSE(r.HasError()) << r.ErrorString().toStdString();
    ASSERT_EQ(rows.size(), count + 2);
    EXPECT_EQ(rows.front(), QVariantList({"Cells", QVariant(), QVariant()}));
    for (qsizetype i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QVariantList& row = rows[i + 1];
        ASSERT_EQ(row.size(), 3);
        EXPECT_EQ(row[0], QVariant(QString::fromLatin1(c.what)));
        EXPECT_EQ(row[1].typeId(), c.read.typeId());
        EXPECT_EQ(row[1], c.read);
        EXPECT_EQ(row[2], QVariant(QDate(2020, 5, 17)));
    }
    EXPECT_EQ(rows.back(), QVariantList({"Total", 99.5, QVariant()}));

    // Bold titles over a rule, group rows bold on a fill, footers bold under a rule.
    EXPECT_EQ(styleOfCell(path, "A1"), "font 1 fill 0 border 1");
    EXPECT_EQ(styleOfCell(path, "C2"), "font 1 fill 2 border 0");
    EXPECT_EQ(styleOfCell(path, QStringLiteral("B%1").arg(count + 3)), "font 1 fill 0 border 2");
    EXPECT_EQ(styleOfCell(path, "B4"), "font 0 fill 0 border 0");
    const QByteArray styles = partOf(path, "xl/styles.xml");
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00;(#,##0.00)\""));
    EXPECT_TRUE(styles.contains("formatCode=\"mm/dd/yyyy\""));
    EXPECT_TRUE(partOf(path, "xl/worksheets/sheet1.xml").contains("<pane ySplit=\"1\""));
}

// The fast writer and the library's writer give the same table: names, row count, every
// value with its type (numbers that sixteen digits carry exactly, texts without spelt-out
// escapes, which the library's writer does not keep).
TEST(ExchangeXlsx, FastWriterGivesWhatTheLibraryWriterGives)
{
    QTemporaryDir dir;
    const QList<ColumnSpec> columns = {{"Asset", ValueType::Text, 30},
                                       {"Cost", ValueType::Number, 0, 2, "#,##0.00"},
                                       {"Placed", ValueType::Date},
                                       {"Listed", ValueType::Boolean},
                                       {"Stamp", ValueType::DateTime},
                                       {"Units", ValueType::Integer},
                                       {"Rate", ValueType::Number, 0, 3}};
    QList<std::pair<QVariantList, RowKind>> lines = {
        {{QStringLiteral("Machines")}, RowKind::Group},
        {{kAwkward, 1234.5, QDate(2024, 2, 29), true, QDateTime(QDate(2024, 3, 1), QTime(13, 30, 15)), 3, 0.125}, RowKind::Data},
        {{QStringLiteral("Zoë\x01\r"), -0.25, QDate(1650, 1, 1), false, QVariant(), qlonglong(-9), 1e-9}, RowKind::Data},
        {{QString(), QVariant(), QVariant(), QVariant(), QVariant()}, RowKind::Data},
        {{QStringLiteral(" x "), 1e15, QDate(1900, 2, 1), QVariant(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)), 0, -3.5},
         RowKind::Data},
        {{QStringLiteral("Total"), 1234.25, QVariant(), QVariant(), QVariant(), 3}, RowKind::Footer},
        {{QStringLiteral("Past the titles"), 1.5, QDate(2021, 6, 30), true, QVariant(), 1, 2, QDate(2020, 1, 3), 7.25},
         RowKind::Data},
    };
    for (int i = 0; i < 200; ++i)
        lines.append({{QStringLiteral("Row %1").arg(i), i * 10.25, QDate(2000, 1, 1).addDays(i * 37), i % 2 == 0,
                       QDateTime(QDate(2010, 1, 1).addDays(i), QTime(i % 24, i % 60)), i, i / 8.0},
                      RowKind::Data});
    const auto write = [&](TableWriter& w, const QString& path) {
        EXPECT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
        EXPECT_TRUE(w.WriteHeader(columns));
        for (const auto& [values, kind] : lines)
            EXPECT_TRUE(w.WriteRow(values, kind));
        EXPECT_TRUE(w.Finish()) << w.ErrorString().toStdString();
    };
    XlsxWriter library;
    XlsxFastWriter fast;
    write(library, dir.filePath("library.xlsx"));
    write(fast, dir.filePath("fast.xlsx"));
    expectWellFormed(dir.filePath("fast.xlsx"));

    XlsxReader a, b;
    ASSERT_TRUE(a.Open(dir.filePath("library.xlsx"))) << a.ErrorString().toStdString();
    ASSERT_TRUE(b.Open(dir.filePath("fast.xlsx"))) << b.ErrorString().toStdString();
    EXPECT_EQ(b.SheetNames(), a.SheetNames());
    EXPECT_EQ(b.ColumnNames(), a.ColumnNames());
    EXPECT_EQ(b.RowCount(), a.RowCount());
    QVariantList ra, rb;
    int row = 0;
    for (;;) {
        const bool more = a.Next(ra);
        ASSERT_EQ(b.Next(rb), more) << "row " << row;
        if (!more)
            break;
        EXPECT_EQ(b.SourceRow(), a.SourceRow());
        ASSERT_EQ(rb.size(), ra.size()) << "row " << row;
        for (qsizetype c = 0; c < ra.size(); ++c) {
            EXPECT_EQ(rb[c].typeId(), ra[c].typeId()) << "row " << row << " column " << c;
            EXPECT_EQ(rb[c], ra[c]) << "row " << row << " column " << c;
        }
        ++row;
    }
    EXPECT_FALSE(a.HasError() || b.HasError());
    EXPECT_EQ(row, lines.size() - 1);   // the row of nothing is left out by both

    // Dropped before Finish: the old file stays, no temporary is left.
    const QString kept = dir.filePath("library.xlsx");
    const QByteArray before = fileBytes(kept);
    {
        XlsxFastWriter abandoned;
        ASSERT_TRUE(abandoned.Open(kept));
        ASSERT_TRUE(abandoned.WriteHeader({{"A"}}));
        ASSERT_TRUE(abandoned.WriteRow({1.0}));
    }
    EXPECT_EQ(fileBytes(kept), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"fast.xlsx", "library.xlsx"}));
    XlsxFastWriter refused;
    EXPECT_FALSE(refused.Open(dir.filePath("no/such/folder/x.xlsx")));
    EXPECT_TRUE(refused.ErrorString().contains("cannot be created")) << refused.ErrorString().toStdString();
}

// A sheet of many rows (several times what the writer holds in memory before it packs them):
// every part reads back whole, the sheet's XML as the writer gave it when this was approved.
TEST(ExchangeXlsx, FastWriterPacksALargeSheetAsApproved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.xlsx");
    XlsxFastWriter w;
    ASSERT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
    ASSERT_TRUE(w.WriteHeader({{"Asset", ValueType::Text, 12},
                               {"Cost", ValueType::Number, 0, 2, "#,##0.00;(#,##0.00)"},
                               {"Placed", ValueType::Date},
                               {"Listed", ValueType::Boolean},
                               {"Units", ValueType::Integer},
                               {"Rate", ValueType::Number}}));
    const double figures[] = {0.0, -0.0, 1e5, 1e15, 123456789.12, -1234.5, 0.1 + 0.2, 1.0 / 3, 5e-324, 1e300,
                              99999.99, 1e21, 9007199254740992.0, -7, 12.345, 0.05, 1e-7, 2.5e-3};
    const int count = 60000;
    int groups = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 5000 == 0) {
            ASSERT_TRUE(w.WriteRow({QStringLiteral("Group %1 & <more>").arg(++groups)}, RowKind::Group));
        }
        const double cost = (i % 3 == 0 ? -1 : 1) * (i * 12.34 + double(i % 100) / 100);
        ASSERT_TRUE(w.WriteRow({i % 997 == 0 ? kAwkward : QStringLiteral("A%1").arg(i, 6, 10, QChar(u'0')), cost,
                                i % 11 == 0 ? QVariant() : QVariant(QDate(1990, 1, 1).addDays(i % 12000)), i % 2 == 0,
                                qlonglong(i) * 1000, figures[i % (sizeof figures / sizeof figures[0])] * (1 + i % 7)}));
        if (i % 5000 == 4999) {
            ASSERT_TRUE(w.WriteRow({QStringLiteral("Total"), double(i)}, RowKind::Footer));
        }
    }
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();

    expectWellFormed(path);   // every part's check sum holds
    const QByteArray sheet = partOf(path, "xl/worksheets/sheet1.xml");
    EXPECT_GT(sheet.size(), 12 << 20);
    EXPECT_EQ(QCryptographicHash::hash(sheet, QCryptographicHash::Sha256).toHex().toStdString(),
              "1fa4f4780e52fcae319ddd021a41dca10451e3d325f620a2853d68f3c0e0d1f3");
    EXPECT_EQ(QCryptographicHash::hash(partOf(path, "xl/styles.xml"), QCryptographicHash::Sha256).toHex().toStdString(),
              "d4e615cb800ae85881c9478da9d5193a941e0c3cab6481d983266fa041bcbaf5");
    XlsxReader r;
    ASSERT_TRUE(r.Open(path)) << r.ErrorString().toStdString();
    EXPECT_EQ(r.RowCount(), count + 2 * (count / 5000));
}

// The numbers of a sheet in their shortest exact form, as std::to_chars gives it: money
// figures of every size and sign, whole numbers with and without trailing zeros, fractions.
TEST(ExchangeXlsx, FastWriterWritesEveryNumberInItsShortestExactForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.xlsx");
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.05, 0.01, 0.99, 1.0, 9.99, 10.0, 99.5, 100.0, 1000.0,
                                  10000.0, 99999.0, 100000.0, 123000.0, 1e6, 1e7, 12345678.9, 1e9 + 0.01, 1e10 - 0.01,
                                  1e12, 1e13 + 0.25, 1e15, 1e16, 4503599627370496.5, 9007199254740993.0, 1e21, 1e22,
                                  0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e-5, 1e-7, 5e-324, 2.2250738585072014e-308, 1e300,
                                  -1e300, 1.7976931348623157e308, 0.045, 0.145, 1.005, 2.675, 1234.565, 8.325,
                                  -0.05, -0.5, -0.99, -1.01, -99999.99, 99999.99, 9999999999.99, -9999999999.99,
                                  -1e5, -99999.0, 12345.6, -12345.0, 0.07, 1e10, 1e10 + 0.5};
    QRandomGenerator rng(61);
    for (int i = 0; i < 60000; ++i) {
        const qint64 cents = qint64(rng.bounded(1000000000)) * (i % 4 == 0 ? 100000 : i % 4 == 1 ? 1 : 37);
        values.push_back((i % 2 ? -1 : 1) * double(cents) / 100.0);
        values.push_back(double(rng.bounded(100000)) * std::pow(10.0, rng.bounded(12)));
        values.push_back(rng.generateDouble() * std::pow(10.0, int(rng.bounded(30)) - 15));
        values.push_back(double(cents % 1000000) / 1000.0);
    }
    XlsxFastWriter w;
    ASSERT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
    ASSERT_TRUE(w.WriteHeader({{"Value", ValueType::Number}}));
    for (double v : values)
        ASSERT_TRUE(w.WriteRow({v}));
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();

    const QByteArray sheet = partOf(path, "xl/worksheets/sheet1.xml");
    QXmlStreamReader x(sheet);
    size_t i = 0;
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"v") {
            ASSERT_LT(i, values.size());
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, values[i]);
            ASSERT_EQ(x.readElementText().toStdString(), std::string(buf, r.ptr)) << "value " << i;
            ++i;
        }
    EXPECT_FALSE(x.hasError());
    EXPECT_EQ(i, values.size());
}
