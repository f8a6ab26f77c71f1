/*
 * Runs the report engine from data to finished output: a pipeline feeds rows to bands of
 * components, Render lays them out as a document of pages with draw items, and ExportDocument
 * writes that document through a device chosen by name. The checks read page texts, draw items or
 * page images, or open the written files again. SampleReport is the shared grouped report, with
 * costs whose totals can be worked out by hand, and tests that need another layout build their
 * own. Pipelines are handed over by pointer, so each has to outlive the rendering that reads it.
 */
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder for output that stays after the run. The environment variable decides where it is,
// with a folder under the system's temporary path as the default.
QString outputDir()
{
    QString d = qEnvironmentVariable("TESVARIN_TEST_OUTPUT");
    // An unset variable reads as an empty string, so unset and set to nothing both take the
    // default.
    if (d.isEmpty())
        d = QDir::tempPath() + QStringLiteral("/tesvarin-test-output");
    // mkpath makes missing parent folders too and accepts a folder that is already there, so
    // callers can append a file name straight away.
    QDir().mkpath(d);
    return d;
}

// Gets the text by running the pdftotext tool, which has to be on the path. The -layout option
// keeps texts that stand side by side on one line, and the final dash sends the result to standard
// output. If the tool can't be started the result is empty, and a caller that looks for a text
// fails there.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Assets with a group key and a cost.
void fillAssets(rep::TablePipeline& p, int n)
{
    // The order of the fields is the order of the values given to AppendRow below.
    p.AddField(QStringLiteral("Asset_ID"));
    p.AddField(QStringLiteral("AGroup"));
    p.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
    p.AddField(QStringLiteral("Serv_Date"), rep::ValueKind::Date);
    // The rows come out sorted by group, which the group breaks rely on. The division is whole, so
    // an odd count gives the extra row to Plant: with n = 5, A001 and A002 are Office and A003 to
    // A005 are Plant. The half in each cost makes a total show how many rows went into it.
    for (int i = 1; i <= n; ++i)
        p.AppendRow({QStringLiteral("A%1").arg(i, 3, 10, QChar(u'0')), i <= n / 2 ? QStringLiteral("Office") : QStringLiteral("Plant"),
                     1000.0 * i + 0.5, QDate(2024, 1 + i % 12, 15)});
}

// A two-group report with page header, group header and footer, detail and summary. The report
// points at the pipeline inside the same object, so an instance has to stay where it was built
// while it is used. Positions and sizes are in millimetres.
struct SampleReport
{
    // Declared before the report so that it is destroyed after it; the report holds a plain
    // pointer to it.
    rep::TablePipeline data;
    rep::Report report;
    // Refers to the group inside the report, for tests that change the group before rendering. It
    // must not be deleted here.
    rep::Group* group = nullptr;

    // Only builds the layout; nothing is rendered until a test calls Render, so a test can still
    // alter or add components after construction.
    explicit SampleReport(int rows)
    {
        fillAssets(data, rows);
        report.Name = QStringLiteral("ppSample");
        // Permits a second pass but does not force one: the page number variable below gets its
        // page count without it, and only a handler that asks for the count brings it about.
        report.TwoPass = true;
        report.DataPipeline = &data;
        auto& head = report.Band(rep::BandType::PageHeader);
        head.Height = 16;
        auto& title = head.Add<rep::Label>(QStringLiteral("ppTitle"));
        title.Caption = QStringLiteral("Net Book Value");
        title.Left = 60; title.Width = 80; title.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        title.Font.setBold(true); title.Font.setPointSizeF(14);
        auto& pg = head.Add<rep::SystemVariable>(QStringLiteral("ppPage"));
        // Prints the number together with the count, as in "Page 1 of 3".
        pg.VarType = rep::SystemVarType::PageNoDesc; pg.Left = 160; pg.Width = 40; pg.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        auto& line = head.Add<rep::Line>(QStringLiteral("ppLine"));
        // A line has no text, so it adds nothing to the page texts and no row to a spreadsheet.
        line.Top = 14; line.Width = 200; line.Position = rep::LinePosition::Top;

        group = &report.AddGroup(QStringLiteral("ppGroup1"));
        // A group ends where this field's value changes from one row to the next, so unsorted rows
        // would give several groups with the same name.
        group->SetBreakField(QStringLiteral("AGroup"));
        group->Header().Height = 6;
        auto& gh = group->Header().Add<rep::DBText>(QStringLiteral("ppGroupName"));
        gh.DataField = QStringLiteral("AGroup"); gh.Font.setBold(true);
        group->Footer().Height = 6;
        auto& gl = group->Footer().Add<rep::DBText>(QStringLiteral("ppGroupTotalLabel"));
        gl.DataField = QStringLiteral("AGroup"); gl.Width = 60;
        // The handler receives the text already read from the field and adds to it, so "Office"
        // prints as "Office Total:".
        gl.OnGetText = [](rep::Component&, QString& t) { t += QStringLiteral(" Total:"); };
        // Standing in a group footer, this sums the rows of the finished group only. The same kind
        // of component in the summary band sums the whole report.
        auto& gs = group->Footer().Add<rep::DBCalc>(QStringLiteral("ppGroupSum"));
        gs.DataField = QStringLiteral("Cost"); gs.DisplayFormat = QStringLiteral("#,#.00");
        gs.Left = 120; gs.Width = 40; gs.Alignment = Qt::AlignRight | Qt::AlignVCenter;

        auto& det = report.Band(rep::BandType::Detail);
        det.Height = 5;
        auto& id = det.Add<rep::DBText>(QStringLiteral("ppAssetID"));
        id.DataField = QStringLiteral("Asset_ID"); id.Width = 25;
        auto& sd = det.Add<rep::DBText>(QStringLiteral("ppServDate"));
        sd.DataField = QStringLiteral("Serv_Date"); sd.DisplayFormat = QStringLiteral("mm/dd/yyyy"); sd.Left = 40; sd.Width = 30;
        auto& cost = det.Add<rep::DBText>(QStringLiteral("ppCost"));
        cost.DataField = QStringLiteral("Cost"); cost.DisplayFormat = QStringLiteral("#,#.00");
        cost.Left = 120; cost.Width = 40; cost.Alignment = Qt::AlignRight | Qt::AlignVCenter;

        // Printed once after the last group's footer, so the grand total comes at the very end.
        auto& sum = report.Band(rep::BandType::Summary);
        sum.Height = 7;
        auto& gt = sum.Add<rep::Label>(QStringLiteral("ppGrandLabel"));
        gt.Caption = QStringLiteral("Grand Total:");
        auto& gts = sum.Add<rep::DBCalc>(QStringLiteral("ppGrandSum"));
        gts.DataField = QStringLiteral("Cost"); gts.DisplayFormat = QStringLiteral("#,#.00");
        gts.Left = 120; gts.Width = 40; gts.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

} // namespace

// Goes through a real PDF and back to text, so the group totals, the page count and the date
// picture are checked as they stand in the file.
TEST(ReportEngine, GroupsTotalsAndPageCountInPdf)
{
    SampleReport s(120);
    auto doc = s.report.Render();
    ASSERT_GE(doc->PageCount(), 3);
    const QString pdf = outputDir() + QStringLiteral("/report_engine_sample.pdf");
    rep::ExportDocument(*doc, QStringLiteral("PDF"), pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(doc->PageCount()))) << text.left(400).toStdString();
    // sums: rows 1..60 in Office, 61..120 in Plant; cost 1000 i + 0.5
    EXPECT_TRUE(text.contains(QStringLiteral("Office Total:")));   // no ligature in the text layer
    // The numbers 1 to 60 add up to 60 * 61 / 2 = 1830, and sixty halves add 30.
    EXPECT_TRUE(text.contains(QStringLiteral("1,830,030.00")));   // 1000*1830 + 30
    // The numbers 1 to 120 add up to 7260; less the 1830 of the first group this leaves 5430.
    EXPECT_TRUE(text.contains(QStringLiteral("5,430,030.00")));   // 1000*5430 + 30
    // The summary's total has to equal the two group totals together: 1,830,030 + 5,430,030.
    EXPECT_TRUE(text.contains(QStringLiteral("7,260,060.00")));
    // The date of row 1: its month is 1 + 1 % 12 = 2, on the 15th.
    EXPECT_TRUE(text.contains(QStringLiteral("02/15/2024")));
    // Kept for viewing only; no check depends on it.
    doc->Pages[0].ToImage(100).save(outputDir() + QStringLiteral("/report_engine_sample_p1.png"));
}

#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"
#include "support/TestHome.h"
#include "support/RenderCheck.h"
#include "support/XlsxReadBack.h"

#include <QBuffer>
#include <QPainter>
#include <unzip.h>

// Checks that a printed line becomes one sheet row, and that dates and amounts arrive as numbers
// and not as their printed text.
TEST(ReportEngine, SpreadsheetRowsPerPrintedLineWithNumbers)
{
    SampleReport s(8);
    s.report.TwoPass = false;
    auto doc = s.report.Render();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.xlsx"));
    rep::ExportDocument(*doc, QStringLiteral("XLSReport"), file);
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(outputDir() + QStringLiteral("/report_engine_sample.xlsx"));
    QFile::copy(file, outputDir() + QStringLiteral("/report_engine_sample.xlsx"));   // to look at
    const XlsxCells cells = ReadXlsxCells(file);
    // header line, (line has no text), group header, 4 rows, footer, group header, 4 rows, footer, summary
    std::vector<QStringList> rows;
    // Used as a flag, not as a column number: it stays -1 until some cell reads A001 and is then
    // -2.
    int costCol = -1;
    for (const auto& [r, cols] : cells) {
        for (const auto& [c, v] : cols)
            if (v.toString() == QLatin1String("A001"))
                costCol = -2;   // found the detail rows
        (void)r;
    }
    // Stops here if no detail row reached the sheet, since the checks below would then say little
    // about the cause.
    ASSERT_EQ(costCol, -2);
    // the detail row of A003: id text, date as a date number, cost as a number
    bool found = false;
    double grand = 0;
    // Only cells with content are entries, so the empty columns between the texts don't count. A
    // detail row therefore has three entries in the order id, date, cost.
    for (const auto& [r, cols] : cells) {
        if (!cols.empty() && cols.begin()->second.toString() == QLatin1String("A003")) {
            found = true;
            ASSERT_EQ(cols.size(), 3u);
            auto it = cols.begin();
            ++it;
            EXPECT_EQ(it->second.typeId(), QMetaType::Double);   // the date as a serial number
            ++it;
            EXPECT_EQ(it->second.typeId(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(it->second.toDouble(), 3000.5);
        }
        // The summary row starts with its label and ends with the amount, so the last entry is the
        // total.
        if (!cols.empty() && cols.begin()->second.toString() == QLatin1String("Grand Total:"))
            grand = cols.rbegin()->second.toDouble();
    }
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(grand, 36004.0);   // 1000 * 36 + 8 * 0.5
    // one sheet row per printed line: as many rows as the page's printed lines
    EXPECT_EQ(int(cells.size()), int(rep::PrintedLines(doc->Pages[0]).size()));
    // the cost keeps its picture
    const auto fmts = ReadXlsxNumberFormats(file);
    // One cell with the format is enough. The cost picture "#,#.00" is written to the sheet as
    // "#,##0.00".
    bool hasPicture = false;
    for (const auto& [rc, f] : fmts)
        hasPicture |= f == QLatin1String("#,##0.00");
    EXPECT_TRUE(hasPicture);
}

// Each picture gets a workbook of its own with a single amount in it, so the one number format
// found there must come from that picture.
TEST(ReportEngine, ExcelNumberFormatsOfPictures)
{
    struct Case { const char* picture; const char* excel; };
    // The spreadsheet cell keeps the printed picture's shape.
    const Case cases[] = {{"#,#.00", "#,##0.00"}, {"#,##0.00", "#,##0.00"}, {"##0.0000%", "0.0000%"},
                          {"$#.00", "$0.00"}, {"#,##0.00;(#,##0.00)", "#,##0.00;(#,##0.00)"}, {"#.0", "0.0"}};
    // The cases cover the grouping comma, which gives the #,##0 form, an optional digit before the
    // point, which becomes a fixed 0 as in "$#.00" to "$0.00", and a picture with a second section
    // for negatives, which keeps both sections.
    for (const Case& c : cases) {
        rep::TablePipeline p;
        p.AddField(QStringLiteral("V"), rep::ValueKind::Number);
        p.AppendRow({12.5});
        rep::Report r;
        r.DataPipeline = &p;
        auto& t = r.Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("t"));
        t.DataField = QStringLiteral("V");
        t.DisplayFormat = QString::fromLatin1(c.picture);
        auto doc = r.Render();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.xlsx"));
        rep::ExportDocument(*doc, QStringLiteral("XlsxReport"), file);
        const auto fmts = ReadXlsxNumberFormats(file);
        // Has to stop the test on failure, because the next line reads the first entry and an
        // empty result has none.
        ASSERT_EQ(fmts.size(), 1u) << c.picture;
        EXPECT_EQ(fmts.begin()->second.toStdString(), std::string(c.excel)) << c.picture;
    }
}

// Checks the printing order when a sub-report sits inside the summary of another sub-report, and
// that the outer summary still waits for both.
TEST(ReportEngine, SubReportsWithMasterDetailAndNestedSummary)
{
    // main section and, in its summary, a second sub-report; a grand total in the main summary
    rep::TablePipeline main, disposed;
    main.AddField(QStringLiteral("Asset_ID"));
    main.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
    main.AppendRow({QStringLiteral("M1"), 10.0});
    main.AppendRow({QStringLiteral("M2"), 20.0});
    disposed.AddField(QStringLiteral("Asset_ID"));
    disposed.AddField(QStringLiteral("Current"), rep::ValueKind::Number);
    disposed.AppendRow({QStringLiteral("D1"), 5.0});

    rep::Report r;
    r.Band(rep::BandType::PageHeader).Add<rep::Label>(QStringLiteral("h")).Caption = QStringLiteral("Header");
    auto& det = r.Band(rep::BandType::Detail);
    // The outer report has no pipeline, so its detail band prints once, and the sub-report in it
    // does the walking over the rows of main.
    auto& sub = det.Add<rep::SubReport>(QStringLiteral("ppSubMain"));
    sub.Report().DataPipeline = &main;
    sub.Report().Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("id")).DataField = QStringLiteral("Asset_ID");
    auto& subSum = sub.Report().Band(rep::BandType::Summary);
    // Placed in the summary of the first sub-report, so it starts only after M2, the last row of
    // main.
    auto& sub2 = subSum.Add<rep::SubReport>(QStringLiteral("ppSubDisposed"));
    sub2.Report().DataPipeline = &disposed;
    sub2.Report().Band(rep::BandType::Title).Add<rep::Label>(QStringLiteral("t2")).Caption = QStringLiteral("Disposed Assets");
    sub2.Report().Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("id2")).DataField = QStringLiteral("Asset_ID");
    // Sums the nested report's own pipeline. It holds the single row D1 with 5, hence "5.00"; the
    // costs 10 and 20 of main play no part.
    auto& tot = sub2.Report().Band(rep::BandType::Summary).Add<rep::DBCalc>(QStringLiteral("tot2"));
    tot.DataField = QStringLiteral("Current");
    tot.DisplayFormat = QStringLiteral("#,#.00");
    auto& grand = r.Band(rep::BandType::Summary).Add<rep::Label>(QStringLiteral("g"));
    grand.Caption = QStringLiteral("Grand Total:");

    auto doc = r.Render();
    ASSERT_EQ(doc->PageCount(), 1);
    const QStringList lines = doc->PageTexts(0);
    // The list is compared whole, so an extra, missing or misplaced text fails as well as a wrong
    // one. The outer summary comes last although two inner reports ended before it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Header"), QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("Disposed Assets"),
                                  QStringLiteral("D1"), QStringLiteral("5.00"), QStringLiteral("Grand Total:")}));
    EXPECT_NE(r.Find<rep::DBCalc>(QStringLiteral("tot2")), nullptr);   // found through the sub-reports
}

// A detail pipeline tied to a master must show, for each master row, just the rows with the same
// key.
TEST(ReportEngine, MasterDetailPipelineWalksOnlyMatchingRows)
{
    rep::TablePipeline master, detail;
    master.AddField(QStringLiteral("Asset_ID"));
    master.AppendRow({QStringLiteral("A")});
    master.AppendRow({QStringLiteral("B")});
    detail.AddField(QStringLiteral("Asset_ID"));
    detail.AddField(QStringLiteral("Line"));
    // The rows of A stand on both sides of the row of B. A walk that stopped at the first row that
    // doesn't match would lose a2.
    detail.AppendRow({QStringLiteral("A"), QStringLiteral("a1")});
    detail.AppendRow({QStringLiteral("B"), QStringLiteral("b1")});
    detail.AppendRow({QStringLiteral("A"), QStringLiteral("a2")});
    // From here on the detail rows depend on where the master stands: with the master on A the
    // walk gives a1 and a2, on B only b1.
    detail.MasterPipeline = &master;
    detail.MasterFields = QStringLiteral("Asset_ID");
    rep::Report r;
    r.DataPipeline = &master;
    auto& det = r.Band(rep::BandType::Detail);
    det.Add<rep::DBText>(QStringLiteral("m")).DataField = QStringLiteral("Asset_ID");
    auto& sub = det.Add<rep::SubReport>(QStringLiteral("s"));
    // Puts the sub-report below the master's own text, so that A and a1 are separate lines and not
    // one.
    sub.Top = 5;
    sub.Report().DataPipeline = &detail;
    auto& l = sub.Report().Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("l"));
    l.DataField = QStringLiteral("Line");
    l.Left = 10;
    auto doc = r.Render();
    EXPECT_EQ(doc->PageTexts(0), (QStringList{QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("B"), QStringLiteral("b1")}));
}

// Covers groups that are switched on between two renderings of the same report, totals at two
// levels, and a font changed by an event for one row.
TEST(ReportEngine, NestedGroupsRunTimeBreaksEventsAndItalics)
{
    tdb::MemTable m;
    m.AddFieldDef(QStringLiteral("AGroup"), tdb::FieldType::String, 20);
    m.AddFieldDef(QStringLiteral("Location"), tdb::FieldType::String, 20);
    m.AddFieldDef(QStringLiteral("Cost"), tdb::FieldType::Float);
    m.AddFieldDef(QStringLiteral("Partial"), tdb::FieldType::Integer);
    m.CreateTable();
    // The costs are powers of two, so a total tells exactly which rows went into it: 7 can only be
    // 1 + 2 + 4.
    const struct { const char* g; const char* l; double c; int p; } rows[] = {
        {"G1", "L1", 1, 0}, {"G1", "L1", 2, 1}, {"G1", "L2", 4, 0}, {"G2", "L1", 8, 0}};
    for (const auto& row : rows) {
        m.Append();
        m.FieldByName(QStringLiteral("AGroup")).SetAsString(QString::fromLatin1(row.g));
        m.FieldByName(QStringLiteral("Location")).SetAsString(QString::fromLatin1(row.l));
        m.FieldByName(QStringLiteral("Cost")).SetAsFloat(row.c);
        m.FieldByName(QStringLiteral("Partial")).SetAsInteger(row.p);
        m.Post();
    }
    rep::DataSetPipeline pipe(&m);
    rep::Report r;
    r.DataPipeline = &pipe;
    // The group added first is the outer one. Neither has a break field yet, which the first
    // rendering below depends on.
    auto& outer = r.AddGroup(QStringLiteral("ppGroup17"));
    auto& inner = r.AddGroup(QStringLiteral("ppGroup18"));
    // Gives both groups the same kind of footer, a label naming the finished group and a sum of
    // the costs beside it.
    auto footer = [&](rep::Group& g, const QString& field) {
        auto& lab = g.Footer().Add<rep::Label>(g.Name + QStringLiteral("Label"));
        lab.Width = 60;
        // The field name is captured by value because the handler runs during Render, long after
        // this helper has returned. The pipeline is captured by reference and is still there then.
        // While a footer prints, it gives the value of the group just finished, so the label reads
        // G1 and not G2.
        lab.OnGetText = [&pipe, field](rep::Component&, QString& t) { t = pipe.Value(field).toString() + QStringLiteral(" Total:"); };
        auto& sum = g.Footer().Add<rep::DBCalc>(g.Name + QStringLiteral("Sum"));
        sum.DataField = QStringLiteral("Cost");
        sum.Left = 100;
        sum.DisplayFormat = QStringLiteral("0.00");
    };
    footer(outer, QStringLiteral("AGroup"));
    footer(inner, QStringLiteral("Location"));
    auto& det = r.Band(rep::BandType::Detail);
    auto& cost = det.Add<rep::DBText>(QStringLiteral("c"));
    cost.DataField = QStringLiteral("Cost");
    cost.DisplayFormat = QStringLiteral("0.00");
    // Runs before each detail row and sets the font both ways. Setting only the italic case would
    // leave the following rows italic too.
    det.BeforePrint = [&](rep::Band&) { cost.Font.setItalic(pipe.Value(QStringLiteral("Partial")).toInt() == 1); };

    // off: only details and nothing else
    auto plain = r.Render();
    // Groups without a break field print no footer, which leaves the four costs.
    EXPECT_EQ(plain->PageTexts(0).size(), 4);
    // set at run time: two levels
    outer.SetBreakField(QStringLiteral("AGroup"));
    // A change of the outer field closes the inner group first, so "L2 Total:" precedes "G1
    // Total:". The inner sum starts again as well: L1 under G2 is 8.00 and does not go on from the
    // 3.00 of L1 under G1.
    inner.SetBreakField(QStringLiteral("Location"));
    auto doc = r.Render();
    EXPECT_EQ(doc->PageTexts(0), (QStringList{QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("L1 Total: 3.00"),
                                              QStringLiteral("4.00"), QStringLiteral("L2 Total: 4.00"), QStringLiteral("G1 Total: 7.00"),
                                              QStringLiteral("8.00"), QStringLiteral("L1 Total: 8.00"), QStringLiteral("G2 Total: 8.00")}));
    int italic = 0;
    // The font is held with each draw item, so the change made for one row can be counted
    // afterwards. Only the row with cost 2 has Partial set to 1.
    for (const rep::DrawItem& it : doc->Pages[0].Items)
        if (it.Component == QLatin1String("c") && it.Font.italic())
            ++italic;
    EXPECT_EQ(italic, 1);
    // the dataset's position is put back and its controls enabled again
    EXPECT_FALSE(m.ControlsDisabled());
}

// Saves a document, loads it again and compares page count, texts and the picture of a page, then
// does the same load on a cut-off file.
TEST(ReportEngine, ArchiveReopensTheSamePages)
{
    SampleReport s(70);
    auto doc = s.report.Render();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.raf"));
    rep::ExportDocument(*doc, QStringLiteral("ArchiveFile"), file);
    auto back = rep::Document::LoadArchive(file);
    ASSERT_EQ(back->PageCount(), doc->PageCount());
    EXPECT_EQ(back->AllText(), doc->AllText());
    // Compares the second page pixel by pixel, so the 70 rows have to fill more than one page.
    EXPECT_EQ(back->Pages[1].ToImage(60), doc->Pages[1].ToImage(60));
    // a damaged file ends in a clear error
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Keeps only the front half of the file. Loading it must throw and not return a document with
    // some of the pages.
    f.resize(f.size() / 2);
    f.close();
    EXPECT_THROW(rep::Document::LoadArchive(file), rep::DeviceError);
}

// The text device turns a position into a column and ends lines with carriage return and line
// feed.
TEST(ReportEngine, TextDevicePlacesTextsAtTheirLeftEdges)
{
    rep::TablePipeline p;
    p.AddField(QStringLiteral("A"));
    p.AddField(QStringLiteral("B"));
    p.AppendRow({QStringLiteral("x1"), QStringLiteral("y1")});
    rep::Report r;
    r.DataPipeline = &p;
    auto& det = r.Band(rep::BandType::Detail);
    det.Add<rep::DBText>(QStringLiteral("a")).DataField = QStringLiteral("A");
    auto& b = det.Add<rep::DBText>(QStringLiteral("b"));
    b.DataField = QStringLiteral("B");
    b.Left = 25.4;   // one inch: column 12 at 12 characters an inch
    // Right alignment is set on purpose: the expected text still has y1 at the left edge of its
    // box.
    b.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    auto doc = r.Render();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.txt"));
    rep::ExportDocument(*doc, QStringLiteral("TextFile"), file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // x1 fills columns 0 and 1, ten spaces follow, and y1 starts at column 12. A single page has
    // no form feed after it.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("x1          y1\r\n"));
}

// With five rows the total is 1000 * 15 + 5 * 0.5 = 15,002.50, and the same amount must be found
// in both kinds of file.
TEST(ReportEngine, RtfAndWordCarryTheTexts)
{
    SampleReport s(5);
    auto doc = s.report.Render();
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("s.rtf"));
    rep::ExportDocument(*doc, QStringLiteral("RTF"), rtf);
    QFile f(rtf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // RTF is plain text, so the printed texts can be looked for directly in its bytes.
    const QByteArray r = f.readAll();
    EXPECT_TRUE(r.startsWith("{\\rtf1"));
    EXPECT_TRUE(r.contains("15,002.50"));
    EXPECT_TRUE(r.contains("Office Total:"));
    const QString docx = dir.filePath(QStringLiteral("s.docx"));
    rep::ExportDocument(*doc, QStringLiteral("Word"), docx);
    // A Word file is a zip archive, with the body text in the entry word/document.xml.
    unzFile z = unzOpen64(QFile::encodeName(docx).constData());
    ASSERT_TRUE(z);
    ASSERT_EQ(unzLocateFile(z, "word/document.xml", 0), UNZ_OK);
    ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
    QByteArray xml;
    char buf[4096];
    int n = 0;
    // The call gives the number of bytes read, 0 at the end and a negative number on an error, so
    // the loop ends in either case.
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
        xml.append(buf, n);
    unzCloseCurrentFile(z);
    unzClose(z);
    // The angle brackets require the amount to be the whole content of one element, so an amount
    // split into pieces would not be found.
    EXPECT_TRUE(xml.contains(">15,002.50<"));
    EXPECT_TRUE(xml.contains(">Grand Total:<"));
}

// Withdrawing a device takes it off the list of offered types but leaves it usable for code that
// names it.
TEST(ReportEngine, DeviceRegistryWithdrawsFromTheOffer)
{
    // One registry serves the whole process, so a change made here is seen by tests that run
    // later.
    auto& reg = rep::DeviceRegistry::Instance();
    // Devices are withdrawn by their class-like names, while the list of offers and Restore use
    // the short type names such as PNG.
    reg.Withdraw({QStringLiteral("TppPNGDevice"), QStringLiteral("TppTextFileDevice"), QStringLiteral("TppPDFA2Device")});
    const QStringList offered = reg.OfferedTypes();
    EXPECT_FALSE(offered.contains(QStringLiteral("PNG")));
    EXPECT_FALSE(offered.contains(QStringLiteral("TextFile")));
    for (const char* kept : {"PDF", "RTF", "Word", "XLSReport", "XlsxReport", "ArchiveFile"})
        EXPECT_TRUE(offered.contains(QString::fromLatin1(kept))) << kept;
    // withdrawn devices still write when named
    SampleReport s(2);
    auto doc = s.report.Render();
    QTemporaryDir dir;
    EXPECT_NO_THROW(rep::ExportDocument(*doc, QStringLiteral("TextFile"), dir.filePath(QStringLiteral("x.txt"))));
    // A name that was never registered is an error, unlike one that was only withdrawn.
    EXPECT_THROW(rep::ExportDocument(*doc, QStringLiteral("NoSuchDevice"), dir.filePath(QStringLiteral("x.bin"))), rep::DeviceError);
    // The extension is changed to the one the device writes, here .xls to .xlsx, and the folder
    // and the spaces in the name stay.
    EXPECT_EQ(rep::FileNameForDevice(QStringLiteral("/x/Net Book Value.xls"), QStringLiteral("XLSReport")), QStringLiteral("/x/Net Book Value.xlsx"));
    // Puts these two types back on the list for the tests that follow in the same process.
    reg.Restore(QStringLiteral("PNG"));
    reg.Restore(QStringLiteral("TextFile"));
}

// While a collector exists, Print hands it the finished document, together with the report's print
// settings.
TEST(ReportEngine, PrintHandsTheDocumentToTheCollector)
{
    SampleReport s(3);
    // The folder need not exist: the path only has to travel with the document.
    s.report.TextFileName = QStringLiteral("/nowhere/x.xlsx");
    std::vector<std::shared_ptr<rep::Document>> docs;
    {
        // Lives only in this block, so later printing is not collected. The documents are taken
        // out before it goes, into a list declared outside.
        rep::DocumentCollector collect;
        s.report.Print();
        docs = collect.Take();
    }
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->Print.TextFileName, QStringLiteral("/nowhere/x.xlsx"));
    EXPECT_EQ(docs[0]->Print.DefaultFileDeviceType, QStringLiteral("XLSReport"));
}

// Compares the first page with its stored reference. The row count and the image scale must stay
// the same as in the test further down that uses the same reference.
TEST(ReportEngine, FirstPageRenderCheck)
{
    SampleReport s(60);
    auto doc = s.report.Render();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages[0].ToImage(72), QStringLiteral("engine_sample_page1")));
}

// Checks number and date pictures directly, without rendering a report.
TEST(ReportEngine, FallbackNumberAndDatePictures)
{
    // The value lies exactly halfway between two cents, so .13 shows that a half is rounded up.
    EXPECT_EQ(rep::FormatNumber(QStringLiteral("#,#.00"), 1234567.125), QStringLiteral("1,234,567.13"));
    // A picture with one section puts a minus sign before a negative number. With a second
    // section, as in the next check, the parentheses take the place of the sign.
    EXPECT_EQ(rep::FormatNumber(QStringLiteral("#,#.00"), -5), QStringLiteral("-5.00"));
    EXPECT_EQ(rep::FormatNumber(QStringLiteral("#,##0.00;(#,##0.00)"), -5), QStringLiteral("(5.00)"));
    // Text between single quotes is printed as it stands, so the letters m, d and y in it are not
    // taken as parts of the date.
    EXPECT_EQ(rep::FormatDate(QStringLiteral("'Report Created:' mm/dd/yyyy"), QDateTime(QDate(2024, 3, 7), QTime(0, 0))),
              QStringLiteral("Report Created: 03/07/2024"));
    // A single m or d prints without a leading zero, where mm and dd print 03 and 07.
    EXPECT_EQ(rep::FormatDate(QStringLiteral("m/d/yyyy"), QDateTime(QDate(2024, 3, 7), QTime(0, 0))), QStringLiteral("3/7/2024"));
}

// Checks the image comparison itself: a page that was visibly changed has to be refused.
TEST(ReportEngine, RenderCheckWritesTheNewAndTheDifferenceImage)
{
    // The page below is spoiled on purpose, so the test stays out of runs that approve reference
    // images.
    if (qEnvironmentVariable("TESVARIN_APPROVE_RENDER") == QLatin1String("1"))
        GTEST_SKIP() << "approving";
    SampleReport s(60);
    auto doc = s.report.Render();
    QImage img = doc->Pages[0].ToImage(72);
    QPainter p(&img);
    p.fillRect(QRect(100, 100, 200, 200), Qt::black);
    // Painting has to be finished before the image is compared.
    p.end();
    const QString out = outputDir() + QStringLiteral("/engine_sample_page1");
    // Removes the difference image of an earlier run, so that finding one below shows that this
    // run wrote it.
    QFile::remove(out + QStringLiteral(".diff.png"));
    // the changed page is refused under the reference's name, and both images are left to look at
    const auto r = MatchesApprovedImage(img, QStringLiteral("engine_sample_page1"));
    EXPECT_FALSE(r);
    EXPECT_TRUE(QFile::exists(out + QStringLiteral(".new.png")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral(".diff.png")));
}

// A page is kept as a recorded picture. Painting the page and playing the picture back at the same
// size must give about the same amount of ink.
TEST(ReportEngine, PagesAreHeldAsPictures)
{
    SampleReport s(10);
    auto doc = s.report.Render();
    const QPicture& pic = doc->Pages[0].Picture();
    ASSERT_FALSE(pic.isNull());
    // the picture plays back the same page
    QImage a(200, 260, QImage::Format_RGB32), b(200, 260, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so both need a white ground before dark pixels are
    // counted.
    a.fill(Qt::white);
    b.fill(Qt::white);
    {
        QPainter p(&a);
        // The page is 215.9 mm wide and the image 200 pixels, so the scale is pixels per
        // millimetre.
        doc->Pages[0].Paint(p, 200 / 215.9);
    }
    {
        QPainter p(&b);
        // The picture is recorded in hundredths of a millimetre, hence the further division by 100
        // compared with the painting above.
        p.scale(200 / 215.9 / 100.0, 200 / 215.9 / 100.0);
        // Qt scales a picture on playback by the ratio of the target's resolution to the picture's
        // own. This factor is the inverse and cancels it, so that only the scale set above
        // remains.
        const double k = double(pic.logicalDpiX()) / b.logicalDpiX();
        p.scale(k, k);
        p.drawPicture(0, 0, pic);
    }
    // Counts the pixels darker than mid grey, which leaves out the faint edges of smoothed text.
    auto ink = [](const QImage& img) {
        qint64 n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    // Without a minimum, two blank images would agree and the next check would pass.
    EXPECT_GT(ink(a), 50);
    // The two ways of drawing may round and smooth differently, so a fifth of difference is
    // allowed and the images aren't compared pixel by pixel.
    EXPECT_NEAR(double(ink(b)), double(ink(a)), ink(a) * 0.2);
}

// The last two arguments of ExportDocument are the first and last page to write, counted from 1
// and both included.
TEST(ReportEngine, PageRangesOfFileDevices)
{
    SampleReport s(120);
    auto doc = s.report.Render();
    ASSERT_EQ(doc->PageCount(), 3);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p2.pdf"));
    rep::ExportDocument(*doc, QStringLiteral("PDF"), pdf, 2, 2);
    const QString text = pdfText(pdf);
    // The page keeps its number and count from the whole document, even though it is the only one
    // in the file.
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 3")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of 3")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 3 of 3")));
    const QString txt = dir.filePath(QStringLiteral("all.txt"));
    rep::ExportDocument(*doc, QStringLiteral("TextFile"), txt);
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\f'), 2);   // pages apart by form feeds
}

// A text printed by a label carries a number beside it when it reads as an amount. Among these
// cases the amounts all have a decimal point; "2024" has none and stays a text, as do ids and
// dates.
TEST(ReportEngine, AmountsPrintedByLabelsAreSpreadsheetNumbers)
{
    // An invalid value marks a text that must not be taken for a number.
    struct Case { const char* text; QVariant value; };
    const Case cases[] = {{"1,234.56", 1234.56}, {"(5.00)", -5.0}, {"-7.5", -7.5}, {".00", 0.0}, {"$12.00", 12.0},
                          {"A1001", QVariant()}, {"2024", QVariant()}, {"12/31/2024", QVariant()}, {"Total:", QVariant()}};
    for (const Case& c : cases) {
        rep::Report r;
        auto& l = r.Band(rep::BandType::Detail).Add<rep::Label>(QStringLiteral("l"));
        // The case is captured by reference, which holds because the report is rendered within the
        // same turn of the loop.
        l.OnGetText = [&c](rep::Component&, QString& t) { t = QString::fromLatin1(c.text); };
        auto doc = r.Render();
        // Without a pipeline the detail band prints once, so the label is the page's only item.
        ASSERT_EQ(doc->Pages[0].Items.size(), 1u);
        const QVariant v = doc->Pages[0].Items[0].Value;
        if (c.value.isValid()) {
            EXPECT_EQ(v.typeId(), QMetaType::Double) << c.text;
            EXPECT_DOUBLE_EQ(v.toDouble(), c.value.toDouble()) << c.text;
        } else {
            EXPECT_FALSE(v.isValid()) << c.text;
        }
    }
}

// Rows of uneven height must neither overlap nor run into the page footer, and the footer must
// stand at the same height on each page.
TEST(ReportEngine, WrappedMemosStretchTheirBandAndFootersCloseEveryPage)
{
    rep::TablePipeline p;
    p.AddField(QStringLiteral("Notes"));
    const QString longNote = QStringLiteral("A long note that does not fit on one line of a narrow box and so wraps over several lines.");
    // Rows with an odd index get the long note, so stretched bands and bands of the designed
    // height take turns.
    for (int i = 0; i < 40; ++i)
        p.AppendRow({i % 2 ? longNote : QStringLiteral("short")});
    rep::Report r;
    r.DataPipeline = &p;
    auto& det = r.Band(rep::BandType::Detail);
    // The designed height is the least a row takes; a wrapped note makes its band taller.
    det.Height = 5;
    auto& memo = det.Add<rep::DBText>(QStringLiteral("ppDBMemo1"));
    memo.DataField = QStringLiteral("Notes");
    memo.Width = 40;
    memo.WordWrap = true;
    auto& box = det.Add<rep::Shape>(QStringLiteral("ppShape1"));
    box.Left = 60;
    box.Width = 10;
    box.Height = 4;
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(Qt::red);
    det.Add<rep::Image>(QStringLiteral("ppImage1")).Picture = dot;
    auto& foot = r.Band(rep::BandType::PageFooter);
    foot.Height = 6;
    auto& pg = foot.Add<rep::SystemVariable>(QStringLiteral("ppPageNo"));
    pg.VarType = rep::SystemVarType::PageNo;
    pg.Prefix = QStringLiteral("Page: ");
    auto doc = r.Render();
    ASSERT_GE(doc->PageCount(), 2);
    for (int i = 0; i < doc->PageCount(); ++i) {
        const rep::Page& page = doc->Pages[i];
        // Starts again for each page, because positions are measured from the top of the page.
        double lastBottom = 0;
        const rep::DrawItem* footer = nullptr;
        for (const rep::DrawItem& it : page.Items) {
            if (it.Component == QLatin1String("ppDBMemo1")) {
                EXPECT_GE(it.Rect.top(), lastBottom - 1e-6);   // rows never overlap
                lastBottom = it.Rect.bottom();
                if (it.Text == longNote) {
                    EXPECT_GT(it.Rect.height(), 9.0);   // three lines or more
                }
            }
            if (it.Component == QLatin1String("ppPageNo"))
                footer = &it;
        }
        // Each page must have its footer, and the lines below read through this pointer.
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->Text, QStringLiteral("Page: %1").arg(i + 1));
        EXPECT_LE(lastBottom, footer->Rect.top() + 1e-6);   // the body stops above the footer
        // Page height less bottom margin and band height is the top of the footer band. The number
        // stands at the top of that band, so its own height is added to reach its bottom edge.
        EXPECT_NEAR(footer->Rect.bottom(), page.Size.height() - r.Page.MarginBottom - foot.Height + pg.Height, 1e-6);
    }
    int shapes = 0, images = 0;
    for (const rep::DrawItem& it : doc->Pages[0].Items) {
        // A comparison adds 1 or 0, so these lines count items by kind.
        shapes += it.Kind == rep::ItemKind::Rectangle;
        images += it.Kind == rep::ItemKind::Image;
    }
    EXPECT_GT(shapes, 0);
    // Each detail band holds one shape and one image, so a row that lost either of them would make
    // the counts differ.
    EXPECT_EQ(shapes, images);
}

// Drives a report from a live query on a database file, including typed dates and amounts read
// from the table.
TEST(ReportEngine, QueryPipelineOverACompanyFile)
{
    TestHome home;
    tdb::Database db;
    db.Open(home.file("company.ozra"), tdb::OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10), SERV_DATE DATE, COST_TAX FLOAT, AGROUP VARCHAR(10))");
    const char* rows[][4] = {{"A1", "2020-01-15", "100", "Office"}, {"B2", "2021-06-30", "20.5", "Office"}, {"C3", "2019-03-01", "30000", "Fleet"}};
    for (auto& r : rows)
        db.Execute("INSERT INTO tblAssets (ASSET_ID, SERV_DATE, COST_TAX, AGROUP) VALUES (?,?,?,?)",
                   tdb::Params::Positional({r[0], r[1], QString(r[2]).toDouble(), r[3]}));
    // The sorting by AGROUP keeps each group's rows together and puts Fleet before Office, unlike
    // the order in which the rows were inserted.
    tdb::Query q(&db, QStringLiteral("select * from tblAssets order by AGROUP, ASSET_ID"));
    q.Open();
    // Leaves the query on its third row, so that the last check can tell a restored position from
    // one left at the start.
    q.Last();
    rep::DataSetPipeline pipe(&q);
    rep::Report r;
    r.DataPipeline = &pipe;
    auto& g = r.AddGroup(QStringLiteral("g"));
    g.SetBreakField(QStringLiteral("AGROUP"));
    auto& sum = g.Footer().Add<rep::DBCalc>(QStringLiteral("sum"));
    sum.DataField = QStringLiteral("COST_TAX");
    sum.DisplayFormat = QStringLiteral("#,#.00");
    auto& det = r.Band(rep::BandType::Detail);
    det.Add<rep::DBText>(QStringLiteral("id")).DataField = QStringLiteral("ASSET_ID");
    auto& d = det.Add<rep::DBText>(QStringLiteral("d"));
    d.DataField = QStringLiteral("SERV_DATE");
    d.DisplayFormat = QStringLiteral("mm/dd/yyyy");
    d.Left = 30;
    auto doc = r.Render();
    // The id and date of a row share a printed line and are joined by a space. The Office total is
    // 100 + 20.5 = 120.50.
    EXPECT_EQ(doc->PageTexts(0), (QStringList{QStringLiteral("C3 03/01/2019"), QStringLiteral("30,000.00"), QStringLiteral("A1 01/15/2020"),
                                              QStringLiteral("B2 06/30/2021"), QStringLiteral("120.50")}));
    EXPECT_EQ(q.RecNo(), 3);   // the query's position is put back
}

// An image file holds one page, so a range of pages becomes several files with numbered names.
TEST(ReportEngine, ImageDevicesWriteOneFilePerPage)
{
    SampleReport s(120);
    auto doc = s.report.Render();
    QTemporaryDir dir;
    // Writes pages 2 and 3. The first file keeps the given name and the next gets a 2, so the
    // names count the files written and not the pages.
    rep::ExportDocument(*doc, QStringLiteral("PNG"), dir.filePath(QStringLiteral("page.png")), 2, 3);
    const QImage first(dir.filePath(QStringLiteral("page.png")));
    const QImage second(dir.filePath(QStringLiteral("page2.png")));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("page3.png"))));
    EXPECT_EQ(first, doc->Pages[1].ToImage(150));
}

// A variable with a handler counts the rows of each group, while the group's header is printed
// again where the group runs over to a new page.
TEST(ReportEngine, VariablesCalculatePerRowAndGroupHeadersRepeatOnNewPages)
{
    SampleReport s(120);
    s.group->ReprintHeaderOnNewPage = true;
    auto& count = s.group->Footer().Add<rep::Variable>(QStringLiteral("ppRowCount"));
    count.Left = 170;
    count.DisplayFormat = QStringLiteral("0");
    count.ResetGroup = s.group;
    // Called once per row with the value so far. After a reset the value converts to 0, so the
    // count starts at 1 for the group's first row and reaches 60 for its last.
    count.OnCalc = [](rep::Variable&, QVariant& v) { v = v.toInt() + 1; };
    auto doc = s.report.Render();
    ASSERT_EQ(doc->PageCount(), 3);
    // page 2 starts inside the "Office" group (rows 1..60): its header repeats there
    const QStringList p2 = doc->PageTexts(1);
    // The first entry is the page header's line, so the second is the first text of the body.
    ASSERT_GE(p2.size(), 2);
    EXPECT_EQ(p2[1], QStringLiteral("Office"));
    int counts = 0;
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component == QLatin1String("ppRowCount")) {
                EXPECT_EQ(it.Text, QStringLiteral("60"));
                ++counts;
            }
    // One footer for each of the two groups. Reprinted headers bring no extra footers.
    EXPECT_EQ(counts, 2);
}

TEST(ReportEngine, TwoPassReportsRenderASecondTimeOnlyForHandlersThatAskThePageCount)
{
    // A handler that prints the page count in a text of its own needs the second pass; a
    // report whose only page count is its page-number variable is done in one.
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks);
        SampleReport s(120);
        int passes = 0;
        // Runs at the start of each pass, which makes it a counter of passes.
        s.report.BeforePrint = [&passes](rep::Report&) { ++passes; };
        auto& grand = *s.report.Find<rep::Label>(QStringLiteral("ppGrandLabel"));
        if (asks) {
            rep::Report* r = &s.report;
            // The total isn't known while the pages are first being laid out, so the text is right
            // only if the report is laid out again.
            grand.OnGetText = [r](rep::Component&, QString& t) { t = QStringLiteral("Grand Total of %1 pages:").arg(r->PageCount()); };
        }
        auto doc = s.report.Render();
        ASSERT_GE(doc->PageCount(), 3);
        EXPECT_EQ(passes, asks ? 2 : 1);
        // The page number variable has to show the right count in both cases, also when there was
        // only one pass.
        for (int p = 0; p < doc->PageCount(); ++p)
            EXPECT_TRUE(doc->PageTexts(p).join(u'\n').contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(doc->PageCount())));
        // The summary closes the report, so its label is looked for on the last page.
        const QString last = doc->PageTexts(doc->PageCount() - 1).join(u'\n');
        EXPECT_TRUE(last.contains(asks ? QStringLiteral("Grand Total of %1 pages:").arg(doc->PageCount()) : QStringLiteral("Grand Total:")))
            << last.toStdString();
    }
}

TEST(ReportEngine, AHandlerThatChangesAFontOrALineForSomeRowsIsFollowedRowByRow)
{
    // The renderer keeps each component's face and line style from the row before: a
    // handler that changes them for some rows must still be followed on each row.
    SampleReport s(40);
    auto& det = s.report.Band(rep::BandType::Detail);
    auto& under = det.Add<rep::Line>(QStringLiteral("ppUnder"));
    under.Top = 4.5; under.Width = 160; under.Position = rep::LinePosition::Top;
    auto& id = *s.report.Find<rep::DBText>(QStringLiteral("ppAssetID"));
    // A copy, not a reference: the handler replaces the component's font, and each row has to
    // start from the untouched one.
    const QFont plain = id.Font;
    rep::TablePipeline* data = &s.data;
    id.OnPrint = [data, plain](rep::Component& c) {
        const bool odd = data->RecordNo() % 2 == 1;
        QFont f = plain;
        f.setBold(odd);
        c.Font = f;   // a font made anew for each row
    };
    under.OnPrint = [data](rep::Component& c) {
        // The cast holds because this handler is set only on the line component created above.
        static_cast<rep::Line&>(c).Weight = data->RecordNo() % 2 == 1 ? 2.0 : 0.5;
        c.Color = data->RecordNo() % 2 == 1 ? QColor(Qt::red) : QColor(Qt::black);
    };
    auto doc = s.report.Render();
    int ids = 0, lines = 0;
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items) {
            if (it.Component == QLatin1String("ppAssetID")) {
                // The row number is read back from the id itself, so "A007" gives 7 and is
                // expected in bold.
                const bool odd = it.Text.mid(1).toInt() % 2 == 1;
                EXPECT_EQ(it.Font.bold(), odd) << it.Text.toStdString();
                ++ids;
            } else if (it.Component == QLatin1String("ppUnder")) {
                ASSERT_TRUE(it.Style);
                // Counts from 0 while rows count from 1, so an even count belongs to an odd row.
                // This relies on the items standing in the order of the rows.
                const bool odd = lines % 2 == 0;
                EXPECT_DOUBLE_EQ(it.Shape().PenWidth, odd ? 2.0 : 0.5);
                EXPECT_EQ(it.Shape().PenColor, odd ? QColor(Qt::red) : QColor(Qt::black));
                ++lines;
            } else if (it.Kind == rep::ItemKind::Text) {
                EXPECT_FALSE(it.Style) << "a text carries no line style";
            }
        }
    EXPECT_EQ(ids, 40);
    EXPECT_EQ(lines, 40);
}

TEST(ReportEngine, ATablePipelineKeepsRowsOfAnyLengthAndFieldsAddedLater)
{
    // Rows shorter than the fields end in nulls; a row longer than the fields keeps its
    // values for a field added afterwards; over a thousand rows span several blocks.
    rep::TablePipeline p;
    p.AddField(QStringLiteral("ID"));
    p.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
    // Three kinds of row take turns: too short, exact and too long for the two fields that exist
    // at this point.
    for (int i = 0; i < 1200; ++i) {
        if (i % 3 == 0)
            p.AppendRow({QStringLiteral("S%1").arg(i)});                              // short
        else if (i % 3 == 1)
            p.AppendRow({QStringLiteral("F%1").arg(i), double(i)});                  // full
        else
            p.AppendRow({QStringLiteral("L%1").arg(i), double(i), QStringLiteral("x%1").arg(i)});   // long
    }
    // Added after the rows. The third values of the long rows, held without a field until now,
    // become readable under this name.
    p.AddField(QStringLiteral("Note"));
    ASSERT_EQ(p.RowCount(), 1200);
    p.First();
    int n = 0;
    for (; !p.Eof(); p.Next(), ++n) {
        SCOPED_TRACE(n);
        const QString id = p.Value(QStringLiteral("ID")).toString();
        ASSERT_EQ(id.mid(1).toInt(), n);
        // Short rows have no cost, and reading it gives an invalid value and not a zero.
        EXPECT_EQ(p.Value(QStringLiteral("Cost")).isValid(), n % 3 != 0);
        if (n % 3 != 0)
            EXPECT_EQ(p.Value(QStringLiteral("Cost")).toDouble(), double(n));
        // Rows without a third value read as an empty text.
        EXPECT_EQ(p.Value(QStringLiteral("Note")).toString(), n % 3 == 2 ? QStringLiteral("x%1").arg(n) : QString());
        // Set to a different kind first, so that Number afterwards shows the call filled it in.
        rep::ValueKind kind = rep::ValueKind::Text;
        const QVariant* held = p.HeldValue(QStringLiteral("Cost"), &kind);
        // Even a short row gives a pointer for a known field; null is kept for a field name the
        // pipeline doesn't have.
        ASSERT_TRUE(held);
        EXPECT_EQ(kind, rep::ValueKind::Number);
        EXPECT_EQ(p.HeldValue(QStringLiteral("Nothing")), nullptr);
    }
    EXPECT_EQ(n, 1200);
    p.Clear();
    EXPECT_EQ(p.RowCount(), 0);
    // On an emptied pipeline, going to the first row leaves it at the end at once, so a walk makes
    // no turn.
    p.First();
    EXPECT_TRUE(p.Eof());
}

// A band's texts are laid out against each other as it prints: a template beyond the sizes
// a designed report comes near is refused when it is read, not after minutes of rendering.
TEST(ReportTemplate, ATemplateBeyondTheComponentLimitsIsRefusedWhenRead)
{
    // Writes n label elements with consecutive numbers from first, so that calls with separate
    // ranges never repeat a name. The left positions start over after 179.
    auto labels = [](int first, int n) {
        QByteArray b;
        for (int i = first; i < first + n; ++i)
            b += "<label name=\"L" + QByteArray::number(i) + "\" left=\"" + QByteArray::number(i % 180) + "\"><caption>x"
                 + QByteArray::number(i) + "</caption></label>";
        return b;
    };
    auto doc = [](const QByteArray& layout) {
        return "<report format=\"tesvarin-report\" version=\"1\"><layout>" + layout + "</layout></report>";
    };
    const struct
    {
        const char* name;
        QByteArray xml;
        const char* says;
    } refused[] = {
        {"100,000 labels in a band", doc("<band type=\"Title\">" + labels(0, 100000) + "</band>"),
         "more than 500 components in one band"},
        {"25,000 labels in 50 bands", [&] {
             // Builds 25 groups with a header and a footer of 500 labels each. Every band is just
             // at its own limit, so only the limit on the whole report can refuse the template.
             QByteArray l;
             // The groups are written before the bands, which refer to them by their index from 0
             // to 24.
             for (int g = 0; g < 25; ++g)
                 l += "<group name=\"G" + QByteArray::number(g) + "\"/>";
             // Each group takes a block of a thousand label numbers, the first half for its header
             // and the second for its footer.
             for (int g = 0; g < 25; ++g)
                 l += "<band type=\"GroupHeader\" group=\"" + QByteArray::number(g) + "\">" + labels(g * 1000, 500) + "</band>"
                      + "<band type=\"GroupFooter\" group=\"" + QByteArray::number(g) + "\">" + labels(g * 1000 + 500, 500)
                      + "</band>";
             return doc(l);
         }(),
         "more than 20000 components"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        rep::Report r;
        try {
            rep::LoadTemplate(c.xml, r);
            // Reached only if the template was accepted, which is the failure here.
            ADD_FAILURE() << "loaded";
        } catch (const rep::TemplateError& e) {
            // The message has to name the limit that was passed, so a refusal for some other
            // reason doesn't count.
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
        }
    }
    // A band at the limit is read and prints.
    rep::Report r;
    // Exactly 500 labels are accepted; the limit refuses what goes beyond it.
    rep::LoadTemplate(doc("<band type=\"Title\">" + labels(0, 500) + "</band>"), r);
    EXPECT_EQ(r.Band(rep::BandType::Title).Components().size(), 500u);
    const std::shared_ptr<rep::Document> d = r.Render();
    ASSERT_TRUE(d);
    EXPECT_GE(d->PageCount(), 1);
}

// A group's footer (and, after the last group, the summary) never begins a page alone: the
// group's last row goes over with it. Every length of the report is tried, so some end a
// group on a page's last line.
TEST(ReportEngine, AGroupsFooterStaysWithItsLastRow)
{
    int tried = 0;
    for (int rows = 40; rows <= 130; rows += 2) {
        SampleReport s(rows);
        auto doc = s.report.Render();
        // Starts with the second page, since only a page after the first can begin with something
        // carried over.
        for (int p = 1; p < doc->PageCount(); ++p) {
            const QStringList lines = doc->PageTexts(p);
            // The first line is the page header and the second the start of the body, so both must
            // be there before the next check looks at the second.
            ASSERT_GE(lines.size(), 2) << rows << " rows, page " << p + 1;
            // The group footers and the grand total all contain this word, so one check covers
            // both kinds of band.
            EXPECT_FALSE(lines[1].contains(QStringLiteral("Total:")))
                << rows << " rows: page " << p + 1 << " begins with a footer: " << lines.join(u'|').left(200).toStdString();
            ++tried;
        }
    }
    // Makes sure the loop had pages to look at: if the reports shrank to one page each, the checks
    // above would never run.
    EXPECT_GT(tried, 40);
}

// A section's heading keeps its first row under it: a heading that would end a page begins
// the next one with its rows.
TEST(ReportEngine, ASectionsHeadingKeepsARowUnderIt)
{
    // Trying each length in turn moves the heading down the page one row at a time, until it would
    // fall on the last line and has to go over.
    for (int rows = 40; rows <= 70; ++rows) {
        rep::TablePipeline main, disposed;
        main.AddField(QStringLiteral("Asset_ID"));
        for (int i = 1; i <= rows; ++i)
            main.AppendRow({QStringLiteral("M%1").arg(i)});
        disposed.AddField(QStringLiteral("Asset_ID"));
        disposed.AppendRow({QStringLiteral("D1")});
        disposed.AppendRow({QStringLiteral("D2")});
        rep::Report r;
        r.Band(rep::BandType::PageHeader).Add<rep::Label>(QStringLiteral("h")).Caption = QStringLiteral("Header");
        r.DataPipeline = &main;
        auto& det = r.Band(rep::BandType::Detail);
        det.Height = 5;
        det.Add<rep::DBText>(QStringLiteral("id")).DataField = QStringLiteral("Asset_ID");
        // The second section hangs in the summary, so its heading follows directly after the last
        // row of the first section, wherever that ends.
        auto& sub = r.Band(rep::BandType::Summary).Add<rep::SubReport>(QStringLiteral("ppSubDisposed"));
        sub.Report().DataPipeline = &disposed;
        auto& title = sub.Report().Band(rep::BandType::Title);
        title.Height = 8;
        title.Add<rep::Label>(QStringLiteral("t2")).Caption = QStringLiteral("Disposed Assets");
        sub.Report().Band(rep::BandType::Detail).Height = 5;
        sub.Report().Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("id2")).DataField = QStringLiteral("Asset_ID");
        auto doc = r.Render();
        for (int p = 0; p < doc->PageCount(); ++p) {
            const QStringList lines = doc->PageTexts(p);
            // If the heading were the last text of a page, its rows D1 and D2 would begin the next
            // page without it.
            EXPECT_NE(lines.back(), QStringLiteral("Disposed Assets"))
                << rows << " rows: the heading ends page " << p + 1 << " without a row";
        }
    }
}
