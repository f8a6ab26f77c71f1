// Pages that print the same everywhere: the program's own faces, texts kept inside their
// columns, and Word/RTF files a word processor lays out as the page shows them.
#include "platform/report/Devices.h"
#include "platform/report/Faces.h"
#include "platform/report/Report.h"
#include "support/XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <minizip/unzip.h>

namespace {

// Waits for the program to end and returns its standard output, read as UTF-8. Standard error is
// not returned, so a failure shows only through the exit code or through output that lacks what
// the caller looks for.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The limit is 120000 ms, two minutes. The second wait lets the killed process really end
    // before the QProcess object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    // A process that was killed or crashed has no exit code of its own, so it is given -1, which
    // callers can tell from the 0 of success.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF's text page by page, each line's words joined by one blank.
QStringList pdfPages(const QString& pdf)
{
    // The dash sends the text to standard output, and -layout keeps texts that stand side by side
    // on one line. pdftotext ends each page with a form feed, so two pages split into three
    // pieces, the last one empty. That piece is dropped next; with no output at all the list ends
    // up empty.
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    // Blank lines go and runs of blanks shrink to one, so two PDFs compare equal when their lines
    // hold the same words in the same order, even if the gaps between columns differ by a few
    // characters.
    for (QString& page : pages) {
        QStringList lines;
        for (const QString& l : page.split(u'\n'))
            if (!l.simplified().isEmpty())
                lines << l.simplified();
        page = lines.join(u'\n');
    }
    return pages;
}

// Assets whose descriptions run past their column, over two or more pages, under a heading
// that wraps onto two lines.
struct WideReport
{
    // Declared before the report because the report is given this object's address: members are
    // destroyed in reverse order, so the data outlives the report that points to it.
    rep::TablePipeline data;
    rep::Report report;

    // Builds the data first, then the page header and detail bands. The face goes to each text in
    // both bands, so one argument changes the whole report.
    explicit WideReport(int rows, const QString& face = QStringLiteral("Arial"))
    {
        data.AddField(QStringLiteral("Asset_ID"));
        data.AddField(QStringLiteral("Descript"));
        data.AddField(QStringLiteral("Serv_Date"), rep::ValueKind::Date);
        data.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
        // Odd rows get the long description and even rows "Desk". Row 1 is "00001", dated
        // 02/01/2020, at 850001; row 12 wraps round to January, since 1 + 12 % 12 is 1, so the
        // month stays within 1 to 12.
        for (int i = 1; i <= rows; ++i)
            data.AppendRow({QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')),
                            i % 2 ? QStringLiteral("Office building and its parking garage, north wing %1").arg(i) : QStringLiteral("Desk"),
                            QDate(2020, 1 + i % 12, 1), 850000.0 + i});
        report.Name = QStringLiteral("ppWide");
        report.TwoPass = true;
        report.DataPipeline = &data;
        auto& head = report.Band(rep::BandType::PageHeader);
        head.Height = 22;
        // Returns a reference to the label inside the band, so the calls below can still change
        // what they need, as the title does with its size and the cost heading with its wrapping.
        auto label = [&](const char* name, const QString& text, double left, double top, double width, Qt::Alignment a) -> rep::Label& {
            auto& l = head.Add<rep::Label>(QString::fromLatin1(name));
            l.Caption = text;
            l.Left = left; l.Top = top; l.Width = width; l.Height = 4.5;
            l.Alignment = a | Qt::AlignVCenter;
            l.Font.setFamily(face);
            l.Font.setPointSizeF(8);
            return l;
        };
        auto& title = label("ppTitle", QStringLiteral("Annual Depreciation Report"), 50, 0, 100, Qt::AlignHCenter);
        title.Font.setBold(true);
        title.Font.setPointSizeF(12);
        title.Height = 6;
        auto& pg = head.Add<rep::SystemVariable>(QStringLiteral("ppPage"));
        pg.VarType = rep::SystemVarType::PageNoDesc; pg.Left = 160; pg.Width = 40; pg.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        pg.Font.setFamily(face);
        label("ppHID", QStringLiteral("Asset ID"), 0, 12, 15, Qt::AlignLeft);
        label("ppHDesc", QStringLiteral("Description"), 16, 12, 40, Qt::AlignLeft);
        label("ppHDate", QStringLiteral("Service Date"), 58, 12, 20, Qt::AlignLeft);
        // Too narrow for its caption on one line. At top 10 and height 8 its middle is at 14,
        // close to that of the other headings (12 plus half of 4.5), so the two wrapped lines
        // stand around the single line of the others.
        auto& rate = label("ppHCost", QStringLiteral("Annual Depreciation"), 160, 10, 20, Qt::AlignRight);
        rate.WordWrap = true;
        rate.Height = 8;

        auto& det = report.Band(rep::BandType::Detail);
        det.Height = 4.5;
        auto text = [&](const char* name, const char* field, double left, double width, Qt::Alignment a) -> rep::DBText& {
            auto& t = det.Add<rep::DBText>(QString::fromLatin1(name));
            t.DataField = QString::fromLatin1(field);
            t.Left = left; t.Width = width; t.Height = 4.5;
            t.Alignment = a | Qt::AlignVCenter;
            t.Font.setFamily(face);
            t.Font.setPointSizeF(8);
            return t;
        };
        text("ppID", "Asset_ID", 0, 15, Qt::AlignLeft);
        // Ends at 16 + 40 = 56, just short of the date column at 58. The long description needs
        // far more than 40, so it would print over the date if it were not cut.
        text("ppDesc", "Descript", 16, 40, Qt::AlignLeft);
        text("ppDate", "Serv_Date", 58, 20, Qt::AlignLeft).DisplayFormat = QStringLiteral("mm/dd/yyyy");
        // Right edge at 150 + 30 = 180, the same as that of its heading, 160 + 20.
        text("ppCost", "Cost", 150, 30, Qt::AlignRight).DisplayFormat = QStringLiteral("#,#.00");
    }
};

QString libreOffice()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

// Converts a document to PDF with the word processor; the PDF's path, empty on failure.
QString convertToPdf(const QString& file, const QString& outDir)
{
    // A profile of its own keeps this run apart from a LibreOffice that is already open, which
    // could otherwise take over the request. It must live until run() returns, as it does here,
    // because the folder is deleted with the object.
    QTemporaryDir profile;
    int code = 0;
    run(libreOffice(), {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                        QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, file},
        &code);
    // The converter names its result after the input with the last suffix replaced, so
    // wide-Word.docx would become wide-Word.pdf. Exit code and file are both checked, so a run
    // that reports success but writes nothing still counts as a failure.
    const QString pdf = outDir + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
    return code == 0 && QFileInfo::exists(pdf) ? pdf : QString();
}

} // namespace

// Whatever face a layout names, the page is measured and drawn with the program's files.
TEST(ReportFaces, EveryNamedFaceIsOneOfTheProgramsOwn)
{
    ASSERT_TRUE(rep::LoadReportFaces()) << "the face files are missing from " << rep::ReportFacesFolder().toStdString();
    // canonicalPath() is empty for a folder that does not exist, which is what the last check of
    // this test relies on.
    const QString folder = QDir(rep::ReportFacesFolder()).canonicalPath();
    struct Case { const char* named; rep::FaceKind kind; const char* family; };
    // Besides the common names, the table covers a face that is already one of the program's own
    // and must map to itself, and an unknown name, which must fall back to the sans face.
    const Case cases[] = {
        {"Arial", rep::FaceKind::Sans, "Liberation Sans"},
        {"MS Sans Serif", rep::FaceKind::Sans, "Liberation Sans"},
        {"Tahoma", rep::FaceKind::Sans, "Liberation Sans"},
        {"Liberation Sans", rep::FaceKind::Sans, "Liberation Sans"},
        {"No Such Face", rep::FaceKind::Sans, "Liberation Sans"},
        {"Times New Roman", rep::FaceKind::Serif, "Liberation Serif"},
        {"Courier New", rep::FaceKind::Mono, "Liberation Mono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(rep::FaceKindOf(QString::fromLatin1(c.named)), c.kind);
        QFont f(QString::fromLatin1(c.named));
        f.setPointSizeF(9);
        f.setBold(true);
        // Only the family may change: the bold weight and the 9 points set above have to come
        // through.
        const QFont r = rep::ReportFont(f);
        EXPECT_EQ(r.family(), QString::fromLatin1(c.family));
        EXPECT_TRUE(r.bold());
        EXPECT_DOUBLE_EQ(r.pointSizeF(), 9);
        // family() merely repeats the name asked for. QFontInfo tells which family Qt matched and
        // QRawFont which font is really loaded, so a silent substitution by the system shows up
        // here.
        EXPECT_EQ(QFontInfo(r).family(), QString::fromLatin1(c.family));
        EXPECT_EQ(QRawFont::fromFont(r).familyName(), QString::fromLatin1(c.family));
    }
    EXPECT_EQ(rep::ReportFamilies(), (QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono")}));
    EXPECT_FALSE(folder.isEmpty());
}

// The PDF embeds only the program's faces, even for faces this machine maps elsewhere.
TEST(ReportFaces, PdfEmbedsTheProgramsFaces)
{
    rep::Report r;
    auto& det = r.Band(rep::BandType::Detail);
    double top = 0;
    for (const char* face : {"Tahoma", "MS Sans Serif", "Verdana", "Times New Roman", "Courier New"}) {
        auto& l = det.Add<rep::Label>();
        l.Caption = QStringLiteral("Printed in %1").arg(QString::fromLatin1(face));
        l.Font.setFamily(QString::fromLatin1(face));
        l.Top = top;
        l.Width = 100;
        top += 6;
    }
    // Five labels 6 apart need a band 30 high, which is what top has reached after the loop.
    det.Height = top;
    auto doc = r.Render();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("faces.pdf"));
    rep::ExportDocument(*doc, QStringLiteral("PDF"), pdf);
    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    QStringList names;
    // pdffonts prints two heading lines first, hence mid(2). The name is the first word of a row,
    // and a subset font carries a tag, as in ABCDEF+LiberationSans, so only the part after the
    // last plus sign is kept.
    for (const QString& line : fonts.split(u'\n').mid(2))
        if (!line.trimmed().isEmpty())
            names << line.section(u' ', 0, 0).section(u'+', -1);
    // Five named faces come down to three files, and the order in which the PDF lists them does
    // not matter.
    names.removeDuplicates();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("LiberationMono"), QStringLiteral("LiberationSans"), QStringLiteral("LiberationSerif")}))
        << fonts.toStdString();
    for (const QString& line : fonts.split(u'\n').mid(2)) {
        // The font type may be one word or two, so the column is counted from the end: embedded,
        // subset, unicode, then the two numbers of the object ID. In "LiberationSans CID TrueType
        // Identity-H yes yes yes 8 0" there are nine words, and index 4 is the embedded column.
        const QStringList f = line.simplified().split(u' ');
        if (f.size() >= 5)
            EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << "embedded: " << line.toStdString();
    }
}

// A long description stops where the service date's column begins, on the page, in the PDF
// and in Word; the spreadsheet keeps it whole. A text with room beside it is not cut.
TEST(ReportLayout, ATextNeverRunsIntoTheNextColumn)
{
    // Two rows are enough: row 1 has the description to be cut, row 2 the short one that must stay
    // as it is.
    WideReport w(2);
    auto doc = w.report.Render();
    const rep::DrawItem* desc = nullptr;
    const rep::DrawItem* date = nullptr;
    const rep::DrawItem* shortDesc = nullptr;
    const rep::DrawItem* title = nullptr;
    // The pointers refer to items inside the document, so doc must stay alive and unchanged while
    // they are used. The first date found is kept, as it belongs to the row with the long
    // description.
    for (const rep::DrawItem& it : doc->Pages[0].Items) {
        if (it.Component == QLatin1String("ppDesc") && it.Text.startsWith(QLatin1String("Office")))
            desc = &it;
        else if (it.Component == QLatin1String("ppDesc"))
            shortDesc = &it;
        else if (it.Component == QLatin1String("ppDate") && !date)
            date = &it;
        else if (it.Component == QLatin1String("ppTitle"))
            title = &it;
    }
    ASSERT_TRUE(desc && date && shortDesc && title);
    QFont m = rep::ReportFont(desc->Font);
    // Measures at 100 pixels to the millimetre: 8 points are 8 × 25.4 / 72 = 2.82 mm, so 282
    // pixels. Dividing the advance by 100 gives millimetres again, the unit of Rect, and the large
    // size keeps rounding small.
    m.setPixelSize(int(std::lround(8 * 25.4 / 72.0 * 100)));
    const double inkRight = desc->Rect.left() + QFontMetricsF(m).horizontalAdvance(desc->Text) / 100.0;
    EXPECT_LE(inkRight, date->Rect.left() - 0.9) << desc->Text.toStdString();
    // Guards against cutting too much: an empty or very short text would also pass the check on
    // the right edge. The next check demands an unchanged beginning of the description, with
    // nothing such as dots added.
    EXPECT_GT(desc->Text.size(), 20);
    EXPECT_TRUE(QStringLiteral("Office building and its parking garage, north wing 1").startsWith(desc->Text));
    EXPECT_EQ(shortDesc->Text, QStringLiteral("Desk"));
    EXPECT_EQ(title->Text, QStringLiteral("Annual Depreciation Report"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    rep::ExportDocument(*doc, QStringLiteral("PDF"), pdf);
    // value(0) gives an empty string when the PDF yielded no pages, so the checks below fail with
    // a message instead of reading past the list.
    const QString page = pdfPages(pdf).value(0);
    EXPECT_TRUE(page.contains(desc->Text + QStringLiteral(" 02/01/2020"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("north wing 1"))) << page.toStdString();

    const QString xlsx = dir.filePath(QStringLiteral("wide.xlsx"));
    rep::ExportDocument(*doc, QStringLiteral("XLSReport"), xlsx);
    bool whole = false;
    // Searches each cell, so the test does not depend on which row and column the exporter picks
    // for the description.
    for (const auto& [row, cols] : ReadXlsxCells(xlsx))
        for (const auto& [col, v] : cols)
            whole = whole || v.toString() == QLatin1String("Office building and its parking garage, north wing 1");
    EXPECT_TRUE(whole);
}

// Word and RTF: each page one table with fixed column widths, each printed line one row whose
// cells hold the line's texts in order, the page header's lines as repeated header rows.
TEST(ReportExports, WordWritesEachLineAsATableRow)
{
    // 70 detail lines of 4.5 mm take 315 mm, more than the 297 mm height of an A4 page, so the
    // header has to be printed again.
    WideReport w(70);
    auto doc = w.report.Render();
    ASSERT_GE(doc->PageCount(), 2);
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("wide.docx"));
    rep::ExportDocument(*doc, QStringLiteral("Word"), docx);
    // name() gives the element name without its prefix, so w:tbl is compared as "tbl", while
    // attributes are looked up by their full name, such as "w:type".
    QXmlStreamReader x(ZipEntry(docx, "word/document.xml"));
    int tables = 0, headerRows = 0;
    bool fixed = false;
    QStringList row;
    std::vector<QStringList> rows;
    bool inHeaderRow = false;
    QSet<QString> fonts;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("tbl"))
                ++tables;
            else if (x.name() == QLatin1String("tblLayout"))
                fixed = x.attributes().value(QStringLiteral("w:type")) == QLatin1String("fixed");
            else if (x.name() == QLatin1String("tr")) {
                // Texts and the header mark are gathered between a row's start and its end, so
                // both are reset here and stored when the closing tag is reached.
                row.clear();
                inHeaderRow = false;
            }
            else if (x.name() == QLatin1String("tblHeader"))
                inHeaderRow = true;
            else if (x.name() == QLatin1String("rFonts"))
                fonts.insert(x.attributes().value(QStringLiteral("w:ascii")).toString());
            else if (x.name() == QLatin1String("t"))
                row << x.readElementText();
        } else if (x.isEndElement() && x.name() == QLatin1String("tr")) {
            rows.push_back(row);
            headerRows += inHeaderRow;
        }
    }
    EXPECT_EQ(tables, doc->PageCount());
    EXPECT_TRUE(fixed);
    EXPECT_EQ(fonts, QSet<QString>{QStringLiteral("Liberation Sans")});
    // the rows are the printed lines, page after page
    std::vector<QStringList> expected;
    // Counts only the unbroken run of lines at the top of each page whose items all come from the
    // page header. The first other line ends the run for that page, just as Word repeats header
    // rows only from the top of a table.
    int headerLines = 0;
    for (int p = 0; p < doc->PageCount(); ++p) {
        bool inHeader = true;
        for (const rep::PrintedLine& l : rep::PrintedLines(doc->Pages[p])) {
            QStringList texts;
            bool header = true;
            for (const rep::DrawItem* it : l.Items) {
                texts << it->Text;
                header = header && it->Band == rep::BandType::PageHeader;
            }
            inHeader = inHeader && header;
            headerLines += inHeader;
            expected.push_back(texts);
        }
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(headerRows, headerLines);
    // Keeps the comparison above from passing with zero on both sides: the title and the headings
    // make at least two header lines a page.
    EXPECT_GE(headerLines, 2 * doc->PageCount());
}

// A word processor lays the Word and RTF files out as the PDF shows the pages: the same page
// count and, line by line, the same texts in the same order.
TEST(ReportExports, WordAndRtfOpenAsThePdfShowsThePages)
{
    if (libreOffice().isEmpty())
        GTEST_SKIP() << "no word processor to lay the files out";
    WideReport w(70);
    auto doc = w.report.Render();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ours.pdf"));
    rep::ExportDocument(*doc, QStringLiteral("PDF"), pdf);
    const QStringList ours = pdfPages(pdf);
    // The PDF is the yardstick for both other formats, so its own page count is checked against
    // the document first.
    ASSERT_EQ(ours.size(), doc->PageCount());
    for (const char* device : {"Word", "RTF"}) {
        SCOPED_TRACE(device);
        // The device is part of the name, so the two conversions do not overwrite each other in
        // the shared output folder.
        const QString file = rep::FileNameForDevice(dir.filePath(QStringLiteral("wide-%1").arg(QString::fromLatin1(device))), QString::fromLatin1(device));
        rep::ExportDocument(*doc, QString::fromLatin1(device), file);
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        const QString converted = convertToPdf(file, dir.filePath(QStringLiteral("out")));
        ASSERT_FALSE(converted.isEmpty());
        // Keeps a copy to look at after the temporary folder is gone, in the folder the
        // environment variable names or else the system's temporary one. The test's outcome does
        // not depend on it.
        QFile::copy(converted, QDir(qEnvironmentVariable("TESVARIN_TEST_OUTPUT", QDir::tempPath())).filePath(QFileInfo(file).fileName() + QStringLiteral(".pdf")));
        const QStringList theirs = pdfPages(converted);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // page number.
        ASSERT_EQ(theirs.size(), ours.size());
        for (int p = 0; p < ours.size(); ++p)
            EXPECT_EQ(theirs[p].toStdString(), ours[p].toStdString()) << "page " << p + 1;
        // Equal texts alone would not show that the word processor used the face named in the file
        // instead of a replacement.
        EXPECT_TRUE(run(QStringLiteral("pdffonts"), {converted}).contains(QStringLiteral("LiberationSans")));
    }
}

// The spreadsheet: a rate printed as text is a number with a percent format, and the sheet
// prints as the report does: its orientation, one page wide, the page header's rows as titles.
TEST(ReportExports, SpreadsheetRatesAreNumbersAndTheSheetPrintsAsTheReport)
{
    WideReport w(3);
    w.report.Page.PaperOrientation = rep::Orientation::Landscape;
    auto& rate = w.report.Band(rep::BandType::Detail).Add<rep::Label>(QStringLiteral("ppRate"));
    rate.Left = 90;
    rate.Width = 20;
    rate.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The label has no caption; its text is supplied while rendering, once for each detail row, so
    // three rows give the three rates counted below.
    rate.OnGetText = [](rep::Component&, QString& t) { t = QStringLiteral("2.5834%"); };
    auto& book = w.report.Band(rep::BandType::PageHeader).Add<rep::Label>(QStringLiteral("ppBook"));
    book.Caption = QStringLiteral("Tax Book, Sort by Asset ID");
    // Lies between the title, which ends at 6, and the headings, which start at 10, and so becomes
    // a header line of its own.
    book.Top = 7;
    book.Width = 60;
    auto doc = w.report.Render();
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("rates.xlsx"));
    rep::ExportDocument(*doc, QStringLiteral("XLSReport"), xlsx);
    const XlsxCells cells = ReadXlsxCells(xlsx);
    const auto formats = ReadXlsxNumberFormats(xlsx);
    int rates = 0;
    for (const auto& [row, cols] : cells)
        for (const auto& [col, v] : cols)
            if (v.typeId() == QMetaType::Double && std::abs(v.toDouble() - 0.025834) < 1e-12) {
                ++rates;
                // Both maps are keyed by row and column. "2.5834%" is stored as 0.025834, and its
                // four decimals have to come back in the format 0.0000%.
                auto f = formats.find({row, col});
                ASSERT_NE(f, formats.end());
                EXPECT_EQ(f->second, QStringLiteral("0.0000%"));
            }
    EXPECT_EQ(rates, 3);
    const QString sheet = QString::fromUtf8(ZipEntry(xlsx, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>"))) << sheet.left(600).toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("orientation=\"landscape\""))) << sheet.toStdString();
    // Zero means as many pages in height as the rows need, so only the width is forced onto one
    // page. Excel heeds it only with fitToPage switched on, which is checked above.
    EXPECT_TRUE(sheet.contains(QStringLiteral("fitToHeight=\"0\"")));
    const QString workbook = QString::fromUtf8(ZipEntry(xlsx, "xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains(QStringLiteral("_xlnm.Print_Titles"))) << workbook.toStdString();
    EXPECT_TRUE(workbook.contains(QStringLiteral("!$1:$3"))) << workbook.toStdString();   // title, book line, headings
    // the book line runs on over the empty cells beside it instead of widening the ID column
    static const QRegularExpression first(QStringLiteral("<col min=\"1\" max=\"1\" width=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = first.match(sheet);
    ASSERT_TRUE(m.hasMatch()) << sheet.toStdString();
    // Widths count characters. The book line has 26, while the heading "Asset ID" has 8 and the
    // IDs 5, so a column fitted to its own contents stays below 12.
    EXPECT_LT(m.captured(1).toDouble(), 12.0);
}
