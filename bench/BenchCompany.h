#pragma once
// The generated 10,000-asset company of the report-side benchmarks: straight-line Tax
// assets placed 2012-2021 over five groups and four locations, 5% of them disposed in
// 2021, calculated to 2021, in a home folder of its own.
#include "app/uAppProps.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uAppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

struct BenchCompany
{
    static constexpr int Assets = 10000;

    QTemporaryDir home;
    std::unique_ptr<TZelqData> data;
    QStringList ids;
    int disposed = 0;

    BenchCompany()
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
            disposed += gone ? 1 : 0;
        }
        tx.Commit();
        data->absTblClient.Open();
        data->absTblAssets.Open();
    }
    ~BenchCompany()
    {
        data.reset();
        FreeAppProps();
    }

    // One company per benchmark program, made on first use.
    static BenchCompany& Instance()
    {
        static BenchCompany c;
        return c;
    }
};
