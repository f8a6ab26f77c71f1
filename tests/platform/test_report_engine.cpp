#include "platform/report/Devices.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString outputDir()
{
    QString d = qEnvironmentVariable("TESVARIN_TEST_OUTPUT");
    if (d.isEmpty())
        d = QDir::tempPath() + QStringLiteral("/tesvarin-test-output");
    QDir().mkpath(d);
    return d;
}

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
    p.AddField(QStringLiteral("Asset_ID"));
    p.AddField(QStringLiteral("AGroup"));
    p.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
    p.AddField(QStringLiteral("Serv_Date"), rep::ValueKind::Date);
    for (int i = 1; i <= n; ++i)
        p.AppendRow({QStringLiteral("A%1").arg(i, 3, 10, QChar(u'0')), i <= n / 2 ? QStringLiteral("Office") : QStringLiteral("Plant"),
                     1000.0 * i + 0.5, QDate(2024, 1 + i % 12, 15)});
}

struct SampleReport
{
    rep::TablePipeline data;
    rep::Report report;
    rep::Group* group = nullptr;

    explicit SampleReport(int rows)
    {
        fillAssets(data, rows);
        report.Name = QStringLiteral("ppSample");
        report.TwoPass = true;
        report.DataPipeline = &data;
        auto& head = report.Band(rep::BandType::PageHeader);
        head.Height = 16;
        auto& title = head.Add<rep::Label>(QStringLiteral("ppTitle"));
        title.Caption = QStringLiteral("Net Book Value");
        title.Left = 60; title.Width = 80; title.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        title.Font.setBold(true); title.Font.setPointSizeF(14);
        auto& pg = head.Add<rep::SystemVariable>(QStringLiteral("ppPage"));
        pg.VarType = rep::SystemVarType::PageNoDesc; pg.Left = 160; pg.Width = 40; pg.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        auto& line = head.Add<rep::Line>(QStringLiteral("ppLine"));
        line.Top = 14; line.Width = 200; line.Position = rep::LinePosition::Top;

        group = &report.AddGroup(QStringLiteral("ppGroup1"));
        group->SetBreakField(QStringLiteral("AGroup"));
        group->Header().Height = 6;
        auto& gh = group->Header().Add<rep::DBText>(QStringLiteral("ppGroupName"));
        gh.DataField = QStringLiteral("AGroup"); gh.Font.setBold(true);
        group->Footer().Height = 6;
        auto& gl = group->Footer().Add<rep::DBText>(QStringLiteral("ppGroupTotalLabel"));
        gl.DataField = QStringLiteral("AGroup"); gl.Width = 60;
        gl.OnGetText = [](rep::Component&, QString& t) { t += QStringLiteral(" Total:"); };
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
    EXPECT_TRUE(text.contains(QStringLiteral("Plant Total:")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,830,030.00")));   // 1000*1830 + 30
    EXPECT_TRUE(text.contains(QStringLiteral("5,430,030.00")));   // 1000*5430 + 30
    EXPECT_TRUE(text.contains(QStringLiteral("7,260,060.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("02/15/2024")));
    doc->Pages[0].ToImage(100).save(outputDir() + QStringLiteral("/report_engine_sample_p1.png"));
}
