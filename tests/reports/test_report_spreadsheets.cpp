// The reports of the shipped sample written to a spreadsheet as the preview's "Print/Export"
// button writes them, read back cell by cell: the page header once at the top (and as the
// sheet's print titles), the data rows after it without repeated headers, figures in numeric
// cells, and a word processor printing each sheet on as many pages as the report has.
#include "support/ReportFixtureII.h"

#include "platform/report/Report.h"
#include "platform/widgets/report/ReportPreview.h"
#include "reports/uPreviewPlugin.h"
#include "support/ScriptedShell.h"
#include "support/XlsxReadBack.h"

#include <QAction>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <minizip/unzip.h>

namespace {

struct PluginScope
{
    PluginScope() { RegisterMyPreview(); }
    ~PluginScope() { UnregisterMyPreview(); }
};

// The sheet as the preview's Print/Export button writes it with the spreadsheet device chosen.
void ExportFromPreview(std::shared_ptr<rep::Document> doc, const QString& file)
{
    TReportPreview w(std::move(doc));
    auto previous = SetPrintDialogRunner([&](const rep::Document&, rep::PrintDialogChoice& c) {
        c.PrintToFile = true;
        c.DeviceType = QStringLiteral("XLSReport");
        c.FileName = file;
        return true;
    });
    QAction* button = w.findChild<QAction*>(QStringLiteral("btnPrintExport"));
    ASSERT_TRUE(button);
    button->trigger();
    SetPrintDialogRunner(previous);
}

// The texts of a sheet row, left to right (numbers as they are).
QStringList RowTexts(const std::map<int, QVariant>& cols)
{
    QStringList t;
    for (const auto& [col, v] : cols)
        if (v.isValid())
            t << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString().trimmed());
    return t;
}

QString LibreOffice()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

// The number of pages a word processor prints the sheet on (0 when it cannot convert it).
int PrintedPages(const QString& xlsx, const QString& outDir)
{
    QTemporaryDir profile;
    QProcess p;
    p.start(LibreOffice(), {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                            QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, xlsx});
    if (!p.waitForFinished(240000) || p.exitCode() != 0)
        return 0;
    const QString pdf = outDir + u'/' + QFileInfo(xlsx).completeBaseName() + QStringLiteral(".pdf");
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(60000);
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(info.readAllStandardOutput()));
    // the first page as a picture beside the test output
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                                   QDir(TestHome::outputDir()).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral("-sheet"))});
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

class ReportSpreadsheets : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        OpenShippedSample();
        if (HasFatalFailure())
            return;
        CalculateSample2024();
    }

    // The lines of page 1 that are all page header, as sheet rows read them back.
    static std::vector<QStringList> HeaderLines(const rep::Document& doc)
    {
        std::vector<QStringList> out;
        for (const rep::PrintedLine& l : rep::PrintedLines(doc.Pages.front())) {
            QStringList texts;
            bool header = true;
            for (const rep::DrawItem* it : l.Items) {
                header = header && it->Band == rep::BandType::PageHeader;
                texts << it->Text.trimmed();
            }
            if (!header)
                break;
            out.push_back(texts);
        }
        return out;
    }
};

// What every report's sheet must show: the page header's lines once, as its first rows and
// its print titles; then the other lines of every page in order, no header line among them;
// printed by a word processor one page wide on no more pages than the report has.
void CheckSheet(const rep::Document& doc, const QString& file, const std::vector<QStringList>& header, const QString& outDir)
{
    ASSERT_FALSE(header.empty());
    const XlsxCells cells = ReadXlsxCells(file);
    ASSERT_FALSE(cells.empty());
    std::vector<QStringList> rows;
    for (const auto& [row, cols] : cells) {
        while (int(rows.size()) < row)
            rows.emplace_back();
        rows.push_back(RowTexts(cols));
    }
    // the header lines of every page (their page numbers differ)
    std::vector<QStringList> headerLines;
    for (const rep::Page& p : doc.Pages)
        for (const rep::PrintedLine& l : rep::PrintedLines(p)) {
            bool inHeader = !l.Items.empty();
            for (const rep::DrawItem* it : l.Items)
                inHeader = inHeader && it->Band == rep::BandType::PageHeader;
            if (!inHeader)
                continue;
            QStringList t;
            for (const rep::DrawItem* it : l.Items)
                t << it->Text.trimmed();
            headerLines.push_back(t);
        }
    ASSERT_GE(rows.size(), header.size());
    // a row as one text: texts of one column on one line share a cell
    auto joined = [](const QStringList& t) { return t.join(u' ').simplified(); };
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(joined(rows[i]), joined(header[i])) << "row " << i + 1;
    int repeated = 0;
    for (size_t i = header.size(); i < rows.size(); ++i)
        for (const QStringList& h : headerLines)
            if (!rows[i].isEmpty() && joined(rows[i]) == joined(h)) {
                ++repeated;
                ADD_FAILURE() << "row " << i + 1 << " repeats the page header: " << h.join(" | ").toStdString();
                break;
            }
    EXPECT_EQ(repeated, 0);
    // every other printed line follows, page after page
    int lines = 0;
    for (const rep::Page& p : doc.Pages)
        lines += int(rep::PrintedLines(p).size());
    EXPECT_EQ(int(rows.size()), lines - int(headerLines.size() - header.size()));
    const QString workbook = QString::fromUtf8(ZipEntry(file, "xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains(QStringLiteral("!$1:$%1<").arg(header.size()))) << workbook.toStdString();
    const QString sheet = QString::fromUtf8(ZipEntry(file, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("fitToWidth=\"1\"")) || !sheet.contains(QStringLiteral("fitToWidth")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("fitToHeight=\"0\"")));
    if (LibreOffice().isEmpty())
        return;   // no word processor here to print the sheet
    const int printed = PrintedPages(file, outDir);
    EXPECT_GE(printed, 1);
    EXPECT_LE(printed, doc.PageCount());
}

struct SheetCase
{
    int number;
    const char* name;
    bool allAssets;
};

TEST_F(ReportSpreadsheets, EachReportCarriesItsPageHeaderOnceAndPrintsAsTheReport)
{
    ScriptedShell shell;
    PluginScope plugin;
    const SheetCase cases[] = {{5, "Net Book Value", false},
                               {14, "Annual Rollforward", false},
                               {11, "12-Month Depreciation Expense", false},
                               {2, "Tax Form 4562", false},
                               {7, "Fixed Asset Card", true}};
    QTemporaryDir out;
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Options(c.number, QString::fromLatin1(c.name));
        if (c.allAssets)
            dlg->rgAsset->SetItemIndex(0);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        if (c.number == 2 || c.number == 7) {
            EXPECT_GE(doc->PageCount(), 2);   // the sample's form and cards run over pages
        }
        const std::vector<QStringList> header = HeaderLines(*doc);
        const QString file = OutFile(QStringLiteral("sample-sheet-%1.xlsx").arg(c.number));
        QFile::remove(file);
        ExportFromPreview(doc, file);
        CheckSheet(*doc, file, header, out.path());
        EXPECT_FALSE(doc->HeaderOnce);   // only for the time of the export
        dlg->done(QDialog::Rejected);
    }
}

// The sample with each asset four times: the book reports run over several pages too.
TEST_F(ReportSpreadsheets, ALongBookReportCarriesItsPageHeaderOnce)
{
    QStringList cols = data->absCompanyDB.ColumnNames(QStringLiteral("tblassets"));
    QStringList from = cols;
    from.replaceInStrings(QRegularExpression(QStringLiteral("^ASSET_ID$"), QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral(":copy || substr(ASSET_ID, 2)"));
    for (int copy = 1; copy <= 3; ++copy)
        data->absCompanyDB.Execute(QStringLiteral("insert into tblassets (%1) select %2 from tblassets where ASSET_ID like '0%'")
                                       .arg(cols.join(u','), from.join(u',')),
                                   {{QStringLiteral("copy"), QString::number(copy)}});
    data->absTblAssets.Refresh();
    messages.AnswerDlg(mrYes);
    int first = 2024, last = 2024;
    ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    messages.Clear();
    ScriptedShell shell;
    PluginScope plugin;
    QTemporaryDir out;
    for (const SheetCase& c : {SheetCase{5, "Net Book Value", false}, SheetCase{14, "Annual Rollforward", false},
                               SheetCase{11, "12-Month Depreciation Expense", false}}) {
        SCOPED_TRACE(c.name);
        auto dlg = Options(c.number, QString::fromLatin1(c.name));
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        EXPECT_GE(doc->PageCount(), 3);
        const QString file = OutFile(QStringLiteral("sample-long-sheet-%1.xlsx").arg(c.number));
        QFile::remove(file);
        ExportFromPreview(doc, file);
        CheckSheet(*doc, file, HeaderLines(*doc), out.path());
        dlg->done(QDialog::Rejected);
    }
}

// Form 4562: a life is a number in its own cell with the form's picture, the convention a
// text beside it, each under its own heading.
TEST_F(ReportSpreadsheets, Form4562LifeIsANumberAndTheConventionATextBesideIt)
{
    ScriptedShell shell;
    PluginScope plugin;
    auto dlg = Options(2, QStringLiteral("Tax Form 4562"));
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString file = OutFile(QStringLiteral("sample-sheet-4562-life.xlsx"));
    QFile::remove(file);
    ExportFromPreview(doc, file);
    const XlsxCells cells = ReadXlsxCells(file);
    const auto formats = ReadXlsxNumberFormats(file);
    int lives = 0, headings = 0;
    for (const auto& [row, cols] : cells) {
        for (const auto& [col, v] : cols) {
            const QString text = v.toString();
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d (MM|HY|MQ|FHY|FMM)$")))) << text.toStdString();
            if (text == QLatin1String("Period")) {
                ++headings;
                auto next = cols.find(col + 1);
                ASSERT_NE(next, cols.end());
                EXPECT_EQ(next->second.toString(), QStringLiteral("Convention"));
            }
            if (text != QLatin1String("MM") && text != QLatin1String("HY") && text != QLatin1String("MQ"))
                continue;
            auto life = cols.find(col - 1);
            if (life == cols.end() || life->second.typeId() != QMetaType::Double)
                continue;
            ++lives;
            auto f = formats.find({row, col - 1});
            ASSERT_NE(f, formats.end());
            EXPECT_EQ(f->second, QStringLiteral("0.0"));
        }
    }
    EXPECT_GE(headings, 5);
    EXPECT_GE(lives, 15);   // the sample's line 17 and line 19 rows
    // the office building: 39.0 years, mid-month
    bool building = false;
    for (const auto& [row, cols] : cells) {
        if (!cols.count(0) || !cols.at(0).toString().startsWith(QLatin1String("00001 ")))
            continue;
        for (const auto& [col, v] : cols)
            if (v.toString() == QLatin1String("MM") && cols.count(col - 1)) {
                building = true;
                EXPECT_DOUBLE_EQ(cols.at(col - 1).toDouble(), 39.0);
            }
    }
    EXPECT_TRUE(building);
    dlg->done(QDialog::Rejected);
}

} // namespace
