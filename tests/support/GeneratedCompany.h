#pragma once
// A generated company for the calculation's benchmarks and its reference test: any
// number of assets with all six books kept, a mix of tax classes (3, 5, 7 and 15
// years, residential and nonresidential real property, amortization), methods,
// conventions, special allowances, Section 179, disposals and partial disposals.
// Also the digests of a company file's calculated rows, to compare two runs.
#include "engine/uOzraConst.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCryptographicHash>
#include <QDate>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace generated {

struct BookSet { const char* method; const char* conv; double life; };
// A tax class, the six books, a whole disposal in the year, and the share of the cost taken as
// Section 179 (0: none). A method "BONUS" takes the special allowance of the service year.
struct Mix { const char* taxClass; BookSet books[6]; bool disposed; double sec179Share; };

// Tax, Amt, Fin, Ace, St, Ot.
inline const Mix kMix[] = {
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"DDB", "HY", 5}}, false, 0},
    {"07M", {{"200DB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"150DB", "HY", 7}, {"SYD", "HY", 7}, {"DB150", "HY", 7}}, false, 0},
    {"05M", {{"200DB", "MQ", 5}, {"150DB", "MQ", 5}, {"SL", "MQ", 5}, {"150DB", "MQ", 5}, {"SL", "MQ", 5}, {"DDB", "MQ", 5}}, false, 0},
    {"07M", {{"200DB", "MQ", 7}, {"150DB", "HY", 7}, {"DDB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"SYD", "HY", 7}}, false, 0},
    {"RR", {{"RRP", "MM", 27.5}, {"RRP", "MM", 27.5}, {"SL", "MM", 27.5}, {"RRP", "MM", 27.5}, {"SL", "MM", 27.5}, {"SL", "MM", 27.5}}, false, 0},
    {"NR", {{"NRP", "MM", 39}, {"NRP", "MM", 39}, {"SL", "MM", 39}, {"NRP", "MM", 39}, {"SL", "MM", 39}, {"SL", "MM", 39}}, false, 0},
    {"15M", {{"150DB", "HY", 15}, {"150DB", "HY", 15}, {"DB150", "HY", 15}, {"150DB", "HY", 15}, {"SL", "HY", 15}, {"SYD", "HY", 15}}, false, 0},
    {"AM", {{"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}}, false, 0},
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"DDB", "HY", 5}}, true, 0},
    {"03M", {{"200DB", "HY", 3}, {"150DB", "HY", 3}, {"SL", "HY", 3}, {"150DB", "HY", 3}, {"SL", "HY", 3}, {"SYD", "HY", 3}}, false, 0},
    // Special allowances, Section 179, and both together.
    {"05M", {{"BONUS", "HY", 5}, {"BONUS", "HY", 5}, {"SL", "HY", 5}, {"BONUS", "HY", 5}, {"200DB", "HY", 5}, {"SL", "HY", 5}}, false, 0},
    {"07M", {{"BONUS", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"BONUS", "HY", 7}, {"200DB", "HY", 7}, {"DDB", "HY", 7}}, false, 0},
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"SL", "HY", 5}}, false, 0.4},
    {"07M", {{"200DB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"150DB", "HY", 7}, {"DDB", "HY", 7}, {"SL", "HY", 7}}, false, 0.25},
    {"07M", {{"BONUS", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"SYD", "HY", 7}}, false, 0.3},
    {"03M", {{"BONUS", "HY", 3}, {"BONUS", "HY", 3}, {"SL", "HY", 3}, {"BONUS", "HY", 3}, {"SL", "HY", 3}, {"SL", "HY", 3}}, true, 0},
};
inline constexpr int kMixes = int(sizeof(kMix) / sizeof(kMix[0]));

// The special allowance of the year placed in service: 100% to 2022, 80% in 2023, 60% in 2024.
inline const char* BonusMethod(int servYear)
{
    if (servYear <= 2022)
        return "100SD";
    return servYear == 2023 ? "80SDA" : "60SDA";
}

inline void GenerateCompany(const QString& path, int assets)
{
    tdb::Database db;
    db.Open(path);
    tdb::Transaction tx(db);
    // Section 179 comes off the basis of the Fin and St books too; the Fin book spreads it over
    // five years.
    db.Execute("update tblClient set CO_NAME = 'Bench', FYR_START = '2024-01-01', FYR_END = '2024-12-31', "
               "YEAR_USED = '2024-01-01', NEW_1ST_YR = 0, OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, "
               "OPT_BK_ACE = 1, OPT_BK_ST = 1, OPT_BK_OT = 1, SEC_FN_CHB = 1, APP_FN_CHB = 1, SEC_ST_CHB = 1");
    QString cols = "ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, TAX_CLASS, LIST_PROP, TABLES, NEW_USED, DISP_DATE, SALE_PRICE";
    QString marks = ":id, :d, :serv, :fy, :cls, 'N', 1, 1, :disp, 0";
    for (int b = 0; b < 6; ++b) {
        const QString x = QString::fromLatin1(BookSuffixes[b]).toUpper();
        for (const char* stem : {"COST_", "BASIS_", "METHOD_", "CONVID_", "LIFE_", "BUS_", "ACCUM_", "PRIOR_", "DED1_", "DED2_"}) {
            cols += ", " + QLatin1String(stem) + x;
            marks += ", :" + QLatin1String(stem) + x;
        }
        cols += ", SEC179" + x;
        marks += ", :SEC179" + x;
    }
    const QString insert = "insert into tblAssets (" + cols + ") values (" + marks + ")";
    for (int i = 0; i < assets; ++i) {
        const Mix& m = kMix[i % kMixes];
        const QDate serv(2020 + (i / 10) % 5, 1 + (i * 7) % 12, 1 + (i * 3) % 28);
        const double cost = 1000 + (i % 97) * 250;
        const double sec179 = std::round(cost * m.sec179Share * 100) / 100;
        tdb::Params p;
        p.Set(QStringLiteral("id"), QString("B%1").arg(i, 7, 10, QChar('0')));
        p.Set(QStringLiteral("d"), QStringLiteral("Generated asset"));
        p.Set(QStringLiteral("serv"), serv);
        p.Set(QStringLiteral("fy"), serv.year());
        p.Set(QStringLiteral("cls"), QString::fromLatin1(m.taxClass));
        p.Set(QStringLiteral("disp"), m.disposed ? QVariant(QDate(2024, 6, 15)) : QVariant());
        for (int b = 0; b < 6; ++b) {
            const QString x = QString::fromLatin1(BookSuffixes[b]).toUpper();
            const char* method = m.books[b].method;
            if (std::strcmp(method, "BONUS") == 0)
                method = BonusMethod(serv.year());
            // Tax, Amt, Ace, and the Fin and St books of the company, take Section 179 off the basis.
            const double s = b == 5 ? 0.0 : sec179;
            p.Set("COST_" + x, cost);
            p.Set("BASIS_" + x, cost - s);
            p.Set("SEC179" + x, s);
            p.Set("METHOD_" + x, QString::fromLatin1(method));
            p.Set("CONVID_" + x, QString::fromLatin1(m.books[b].conv));
            p.Set("LIFE_" + x, m.books[b].life);
            p.Set("BUS_" + x, 100.0);
            for (const char* stem : {"ACCUM_", "PRIOR_", "DED1_", "DED2_"})
                p.Set(QLatin1String(stem) + x, 0.0);
        }
        db.Execute(insert, p);
        if (i % 20 == 7 && !m.disposed)
            db.Execute("insert into tblDisposals (Asset_ID, Disp_Date, Cost_Tax, Basis_Tax, Cost_Fin, Basis_Fin) "
                       "values (:id, '2025-03-01', :c, :c, :c, :c)",
                       {{"id", QString("B%1").arg(i, 7, 10, QChar('0'))}, {"c", cost / 4}});
    }
    tx.Commit();
}

// One line per row of the company, the asset rows and the partial-disposal rows: its key
// and a digest of every column's stored value (numbers to the last bit).
inline QStringList RowDigests(tdb::Database& db)
{
    QStringList out;
    auto digest = [&](const QString& label, const QString& sql) {
        tdb::Statement st(db, sql);
        const int n = st.ColumnCount();
        while (st.Step()) {
            QByteArray row;
            for (int i = 1; i < n; ++i) {
                const QVariant v = st.Value(i);
                row += st.ColumnName(i).toUtf8() + '=';
                if (v.typeId() == QMetaType::Double)
                    row += QByteArray::number(v.toDouble(), 'g', 17);
                else if (v.isValid() && !v.isNull())
                    row += v.toString().toUtf8();
                row += '|';
            }
            const QByteArray h = QCryptographicHash::hash(row, QCryptographicHash::Sha1).toHex().left(16);
            out << label + QLatin1Char(' ') + st.Value(0).toString() + QLatin1Char(' ') + QString::fromLatin1(h);
        }
    };
    digest(QStringLiteral("client"), QStringLiteral("select rowid, * from tblClient order by rowid"));
    digest(QStringLiteral("asset"), QStringLiteral("select ASSET_ID, * from tblAssets order by ASSET_ID"));
    digest(QStringLiteral("disposal"), QStringLiteral("select Asset_ID || '/' || rowid, * from tblDisposals order by rowid"));
    return out;
}

// Calculates the company file at path year after year as the Calculate command runs it (the
// asset record rules detached), through data, and gives the row digests after each year.
inline QStringList CalculateYears(TZelqData& data, const QString& path, std::initializer_list<int> years)
{
    QStringList out;
    if (!data.OpenCompanyDB(path, false, false))
        return {QStringLiteral("the company file did not open")};
    data.absTblClient.Open();
    data.absTblAssets.Open();
    data.absTblDisposals.Open();
    data.absTblAdjustments.Open();
    ResetMessageRoutine();
    AskManualDeduction = false;
    for (const int year : years) {
        data.DisableCons(false);
        data.Cy = std::uint16_t(year);
        data.CalcLong(false, false, false, -1, false);
        data.EnableCons(false);
        for (const QString& line : RowDigests(data.absCompanyDB))
            out << QString::number(year) + QLatin1Char(' ') + line;
    }
    data.CloseCompanyDB();
    return out;
}

} // namespace generated
