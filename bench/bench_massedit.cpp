// A mass edit of the generated 10,000-asset company after its verified backup: every
// asset's Tax life changed (one transaction), and the same run for a service-date change,
// which moves every asset's fiscal year and recomputes the six bases. Beside each, the
// storage cost: a bare UPDATE of the same column(s) of the same rows, one prepared
// statement stepped once a row on the same connection in one transaction. Targets: the
// life change within 2x its bare update, the service date within 3x (processor time).
#include "BenchCompany.h"
#include "BenchMain.h"
#include "mainwindow/shell/uFileCommands.h"
#include "platform/data/Database.h"
#include "tools/massedit/uMassEditRun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

double Cpu() { return ProcessCpuSeconds(); }

// Processor seconds per iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> f;
    return f;
}

// Times the body's processor seconds per iteration under name.
template <typename Body>
void Timed(benchmark::State& state, const char* name, Body body)
{
    double cpu = 0;
    int n = 0;
    for (auto _ : state) {
        const double c0 = Cpu();
        body();
        cpu += Cpu() - c0;
        ++n;
    }
    const double per = n ? cpu / n : 0;
    Figures()[name] = per;
    state.counters["cpu_ms"] = per * 1000;
}

// The row ids of the rows a mass edit over the whole table changes, in its order.
std::vector<qint64> RowIds(BenchCompany& c)
{
    std::vector<qint64> ids;
    for (const tdb::Bookmark& b : MassEditTargets(c.data->absTblAssets, {}))
        ids.push_back(b.key);
    return ids;
}

void Backup(BenchCompany& c)
{
    static bool made = false;
    if (made)
        return;
    // The backup the wizard makes first; not part of the timing.
    CopyOpenDatabaseVerified(c.home.filePath(QStringLiteral("AutoBackup-Bench.ozra")), TCopyTarget::NewNameCounted);
    made = true;
}

void BM_MassEditLife10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    Backup(c);
    int life = 5;
    int changed = 0;
    Timed(state, "life", [&] {
        TMassEditChange change;
        change.Column = QStringLiteral("LIFE_TAX");
        change.Kind = TMassEditChange::TKind::Number;
        change.NewValue = double(life);
        change.All = true;
        const auto targets = MassEditTargets(c.data->absTblAssets, {});
        changed = ApplyMassChange(*c.data, change, targets);
        life = life == 5 ? 7 : 5;
    });
    state.counters["assets"] = changed;
}
BENCHMARK(BM_MassEditLife10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MassEditServiceDate10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    Backup(c);
    QDate date(2020, 7, 1);
    int changed = 0;
    Timed(state, "servdate", [&] {
        TMassEditChange change;
        change.Column = QStringLiteral("SERV_DATE");
        change.Kind = TMassEditChange::TKind::Date;
        change.NewValue = date;
        change.All = true;
        const auto targets = MassEditTargets(c.data->absTblAssets, {});
        changed = ApplyMassChange(*c.data, change, targets);
        date = date.addDays(1);
    });
    state.counters["assets"] = changed;
}
BENCHMARK(BM_MassEditServiceDate10k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The storage cost of the life change: LIFE_TAX of the same rows.
void BM_BareUpdateLife10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    const std::vector<qint64> rows = RowIds(c);
    tdb::Database& db = c.data->absCompanyDB;
    int life = 5;
    Timed(state, "bare_life", [&] {
        tdb::Transaction tx(db);
        tdb::Statement st(db, "update tblAssets set LIFE_TAX = ? where rowid = ?");
        for (qint64 id : rows) {
            st.Reset();
            st.Bind(1, life);
            st.Bind(2, id);
            st.Step();
        }
        st.Reset();
        tx.Commit();
        life = life == 5 ? 7 : 5;
    });
    state.counters["assets"] = double(rows.size());
}
BENCHMARK(BM_BareUpdateLife10k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The storage cost of the service-date change: SERV_DATE and FISCALYR of the same rows.
void BM_BareUpdateServiceDate10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    const std::vector<qint64> rows = RowIds(c);
    tdb::Database& db = c.data->absCompanyDB;
    QDate date(2021, 7, 1);
    Timed(state, "bare_servdate", [&] {
        tdb::Transaction tx(db);
        tdb::Statement st(db, "update tblAssets set SERV_DATE = ?, FISCALYR = ? where rowid = ?");
        const QString text = date.toString(Qt::ISODate);
        for (qint64 id : rows) {
            st.Reset();
            st.Bind(1, text);
            st.Bind(2, date.year());
            st.Bind(3, id);
            st.Step();
        }
        st.Reset();
        tx.Commit();
        date = date.addDays(1);
    });
    state.counters["assets"] = double(rows.size());
}
BENCHMARK(BM_BareUpdateServiceDate10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintRatios()
{
    const auto& f = Figures();
    auto ratio = [&](const char* what, const char* a, const char* b) {
        if (f.count(a) && f.count(b) && f.at(b) > 0)
            std::printf("%-62s %8.2f\n", what, f.at(a) / f.at(b));
    };
    std::printf("\nRatios of processor time:\n");
    ratio("mass edit Tax life / bare update of LIFE_TAX (target 2)", "life", "bare_life");
    ratio("mass edit service date / bare update of SERV_DATE, FISCALYR (target 3)", "servdate", "bare_servdate");
}

} // namespace

// The company file closes while the application still runs.
TESVARIN_BENCHMARK_MAIN_THEN([] {
    PrintRatios();
    BenchCompany::Instance().data.reset();
});
