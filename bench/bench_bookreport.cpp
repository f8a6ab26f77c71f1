// The net book value report of a 10,000-asset company: the figures walked and the whole
// document rendered (every page), then also written to PDF, beside the report-side
// calculator's own walk over the same assets for the same figures. Targets: the report
// within 1.5 times the walk; peak memory under 300 MiB (counter peak_MiB).
#include "app/uAppProps.h"
#include "engine/AssetCalc.h"
#include "platform/data/Database.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "reports/modules/uBookReport.h"
#include "store/uAppData.h"
#include "store/uAppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr int Assets = 10000;

double PeakMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Company
{
    QTemporaryDir home;
    std::unique_ptr<TZelqData> data;
    QStringList ids;

    Company()
    {
        qputenv("TESVARIN_HOME", home.path().toUtf8());
        const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/../data"));
        CreateAppProps();
        TAppProps& p = *AppProps();
        p.TablesDBPath = shipped.filePath("zelq.dat");
        p.MasterDBPath = shipped.filePath("master.ozram");
        p.PreparerDBPath = home.filePath("Preparers.dat");
        p.ReportsDBPath = home.filePath("reports.dat");
        p.ExportPath = home.path();
        QFile::copy(shipped.filePath("Preparers.dat"), p.PreparerDBPath);
        QFile::copy(shipped.filePath("reports.dat"), p.ReportsDBPath);
        const QString path = home.filePath("Bench.ozra");
        QFile::copy(shipped.filePath("master.ozram"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        data = std::make_unique<TZelqData>();
        AppState = asReady;
        if (!data->OpenCompanyDB(path, false, true))
            throw std::runtime_error("cannot open the company file");
        tdb::Database& db = data->absCompanyDB;
        db.Execute("update tblClient set CO_NAME = 'Benchmark Company', FYR_START = '2021-01-01', FYR_END = '2021-12-31', "
                   "YEAR_USED = '2021-12-01', CALCYRLAST = '2021-01-01', CALCYR1 = '2021-01-01', CALCYR2 = '2020-01-01', "
                   "NEW_1ST_YR = 0");
        const char* const groups[] = {"Trucks", "Office", "Buildings", "Tools", "Computers"};
        const char* const places[] = {"North", "South", "East", "West"};
        tdb::Transaction tx(db);
        tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, "
                              "COST_TAX, BASIS_TAX, DED1_TAX, DED2_TAX, ACCUM_TAX, DISP_DATE, AGROUP, LOCATION) "
                              "values (?, ?, ?, ?, 'SL', 10, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < Assets; ++i) {
            const int year = 2012 + i % 10;
            const double cost = 1200.0 + 12.0 * (i % 500);
            const double ded = cost / 10;
            const bool gone = i % 20 == 7;
            const QString id = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
            st.Reset();
            st.Bind(1, id);
            st.Bind(2, QStringLiteral("Asset %1").arg(i));
            st.Bind(3, QStringLiteral("%1-01-01").arg(year));
            st.Bind(4, year);
            st.Bind(5, cost);
            st.Bind(6, cost);
            st.Bind(7, gone ? ded / 2 : ded);
            st.Bind(8, ded);
            st.Bind(9, ded * (2021 - year) + (gone ? ded / 2 : ded));
            st.Bind(10, gone ? QVariant(QStringLiteral("2021-06-20")) : QVariant());
            st.Bind(11, QString::fromLatin1(groups[i % 5]));
            st.Bind(12, QString::fromLatin1(places[(i / 5) % 4]));
            st.Step();
            ids << id;
        }
        tx.Commit();
        data->absTblClient.Open();
        data->absTblAssets.Open();
    }
    ~Company()
    {
        data.reset();
        FreeAppProps();
    }
};

Company& company()
{
    static Company c;
    return c;
}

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
        TdmBookReport m;
        m.FillBookReport(2021, 12, 0, 0, false, false, false, "Preparer", Months(), "12/31/2021", {}, {});
        rows = m.kbmMemTableSUBNBVGrandTotal.RowCount();
    }
    state.counters["rows"] = rows;
}

void nbv_document(benchmark::State& state)
{
    company();
    int pages = 0;
    for (auto _ : state)
        pages = Report(int(state.range(0)))->PageCount();
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = PeakMiB();
}

void nbv_pdf(benchmark::State& state)
{
    Company& c = company();
    const QString pdf = c.home.filePath("nbv.pdf");
    for (auto _ : state) {
        auto doc = Report(int(state.range(0)));
        rep::ExportDocument(*doc, "PDF", pdf);
    }
    state.counters["pdf_KiB"] = double(QFileInfo(pdf).size()) / 1024.0;
    state.counters["peak_MiB"] = PeakMiB();
}

} // namespace

BENCHMARK(calculator_walk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(nbv_walk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(nbv_document)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(nbv_pdf)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
