// The net book value report of a 10,000-asset company: the figures walked and the whole
// document rendered (every page), then also written to PDF, beside the report-side
// calculator's own walk over the same assets for the same figures, and Form 4562 of the same
// assets. Targets: the report within 1.5 times the walk (sort 5: 2 times), Form 4562's
// document within 3 times; peak memory under 300 MiB (counter peak_MiB).
#include "BenchCompany.h"
#include "app/uAppProps.h"
#include "engine/AssetCalc.h"
#include "platform/data/Database.h"
#include "platform/report/Devices.h"
#include "platform/report/Faces.h"
#include "platform/report/Report.h"
#include "reports/modules/u4562Report.h"
#include "reports/modules/uBookReport.h"
#include "store/uAppData.h"
#include "store/uAppState.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

double PeakMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

using Company = BenchCompany;
constexpr int Assets = BenchCompany::Assets;

Company& company() { return BenchCompany::Instance(); }

// The program runs every report inside one transaction of the company file, rolled back
// when the document is made (the report run's step 5): each measured pass does the same.
struct ReportRun
{
    tdb::Transaction tx{company().data->absCompanyDB};
    ~ReportRun() { tx.Rollback(); }
};

TReportMonths Months()
{
    TReportMonths m;
    const char* const names[] = {"January", "February", "March", "April", "May", "June", "July",
                                 "August", "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i) {
        m.Names << QString::fromLatin1(names[i]);
        m.Values << QString::number(i + 1);
    }
    m.Index = 11;
    return m;
}

// The calculator alone: the figures the report prints for every asset, in the report's order.
void calculator_walk(benchmark::State& state)
{
    Company& c = company();
    double sum = 0;
    for (auto _ : state) {
        ReportRun run;
        TAssetCalc calc;
        calc.SetDatabaseName("CompanyDB");
        calc.SetReportYear(2021);
        calc.SetReportMonth(12);
        calc.SetBookType(0);
        for (const QString& id : c.ids) {
            calc.SetAssetID(id);
            sum += calc.Cost().ToDouble() + calc.Beg179().ToDouble() + calc.GetCur179Ex(true).ToDouble() +
                   calc.End179().ToDouble();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["assets"] = Assets;
}

std::shared_ptr<rep::Document> Report(int sort)
{
    TdmBookReport m;
    m.FillBookReport(2021, 12, 0, sort, false, false, false, "Preparer", Months(), "12/31/2021", {}, {});
    return m.BuildLayout().Render();
}

// The module's walk alone (the three tables filled, nothing rendered).
void nbv_walk(benchmark::State& state)
{
    company();
    int rows = 0;
    for (auto _ : state) {
        ReportRun run;
        TdmBookReport m;
        m.FillBookReport(2021, 12, 0, int(state.range(0)), false, false, false, "Preparer", Months(), "12/31/2021", {}, {});
        rows = m.kbmMemTableSUBNBVGrandTotal.RowCount();
    }
    state.counters["rows"] = rows;
}

void nbv_document(benchmark::State& state)
{
    company();
    int pages = 0;
    for (auto _ : state) {
        ReportRun run;
        pages = Report(int(state.range(0)))->PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = PeakMiB();
}

void nbv_pdf(benchmark::State& state)
{
    Company& c = company();
    const QString pdf = c.home.filePath("nbv.pdf");
    for (auto _ : state) {
        std::shared_ptr<rep::Document> doc;
        {
            ReportRun run;
            doc = Report(int(state.range(0)));
        }
        rep::ExportDocument(*doc, "PDF", pdf);
    }
    state.counters["pdf_KiB"] = double(QFileInfo(pdf).size()) / 1024.0;
    state.counters["peak_MiB"] = PeakMiB();
}

// The PDF device alone over a rendered document (counter pages_per_s).
void pdf_export(benchmark::State& state)
{
    Company& c = company();
    const QString pdf = c.home.filePath("export.pdf");
    const auto doc = [] {
        ReportRun run;
        return Report(5);
    }();
    for (auto _ : state)
        rep::ExportDocument(*doc, "PDF", pdf);
    state.counters["pages_per_s"] = benchmark::Counter(double(doc->PageCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Form 4562 of the same assets: the line tables filled, then also the whole document.
void form4562_fill(benchmark::State& state)
{
    company();
    for (auto _ : state) {
        ReportRun run;
        Tdm4562 m;
        m.Fill4562(2021, 12, 0, 0, false, false, false);
    }
}

void form4562_document(benchmark::State& state)
{
    company();
    int pages = 0;
    for (auto _ : state) {
        ReportRun run;
        Tdm4562 m;
        m.Fill4562(2021, 12, 0, 0, false, false, false);
        pages = m.BuildLayout().Render()->PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = PeakMiB();
}

} // namespace

BENCHMARK(calculator_walk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(nbv_walk)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(nbv_document)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(nbv_pdf)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(pdf_export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(form4562_fill)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(form4562_document)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    rep::LoadReportFaces();   // measured and drawn in the faces the program prints in
    benchmark::Initialize(&argc, argv);
    {
        // One report and its PDF before any measurement: the faces' glyph caches and the
        // file's pages are then as warm for the first benchmark as for the last.
        ReportRun run;
        rep::ExportDocument(*Report(5), "PDF", company().home.filePath("warm.pdf"));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
