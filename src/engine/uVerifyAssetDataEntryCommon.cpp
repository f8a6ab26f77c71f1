#include "engine/uVerifyAssetDataEntry.h"
#include "engine/uTaxYear.h"

#include "store/uMiscUtils.h"

#include <algorithm>
#include <cmath>

namespace entry {

QString Sfx(int Book)
{
    static const char* const s[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    return Book >= 1 && Book <= 6 ? QString::fromLatin1(s[Book - 1]) : QString();
}

bool Editing(const TZelqData& d)
{
    const tdb::DataSetState s = d.absTblAssets.State();
    return s == tdb::DataSetState::Edit || s == tdb::DataSetState::Insert;
}

bool Inserting(const TZelqData& d) { return d.absTblAssets.State() == tdb::DataSetState::Insert; }

tdb::Field& A(TZelqData& d, const QString& column) { return d.absTblAssets.FieldByName(column); }
QString AText(TZelqData& d, const QString& column) { return A(d, column).AsString(); }
double ANum(TZelqData& d, const QString& column) { return A(d, column).AsFloat(); }

static QDate DateOf(const tdb::Field& f)
{
    if (f.IsNull())
        return {};
    const QDate v = f.AsDate();
    if (!v.isValid() || v.year() <= 1650)
        return {};
    return v;
}

QDate ADate(TZelqData& d, const QString& column) { return DateOf(A(d, column)); }

tdb::Table& Client(TZelqData& d)
{
    if (!d.absTblClient.Active())
        d.absTblClient.Open();
    return d.absTblClient;
}

double CNum(TZelqData& d, const QString& column) { return Client(d).FieldByName(column).AsFloat(); }
bool CFlag(TZelqData& d, const QString& column) { return Client(d).FieldByName(column).AsBoolean(); }
QDate CDate(TZelqData& d, const QString& column) { return DateOf(Client(d).FieldByName(column)); }

bool Kept(TZelqData& d, int Book) { return Book >= 1 && Book <= 6 && CFlag(d, QStringLiteral("OPT_BK_") + Sfx(Book)); }

bool Same(const QString& a, const char* b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool OneOf(const QString& code, std::initializer_list<const char*> list)
{
    for (const char* c : list)
        if (Same(code, c))
            return true;
    return false;
}

bool IsManualMethod(const QString& method) { return Same(method, "NONE"); }

bool NotDepreciated(const QString& method, double life) { return IsManualMethod(method) && life == 0; }

QString DefaultConvention(const QString& taxClass, const QString& method)
{
    if (method.trimmed().isEmpty() || OneOf(method, {"SL", "DB125", "DB150", "DB175", "DDB", "SYD", "AMORT", "NONE"}))
        return QString();
    const QString hy = QStringLiteral("HY"), mm = QStringLiteral("MM");
    if (Same(method, "LZLIP"))
        return hy;
    if (OneOf(taxClass, {"RR", "NR", "RGB", "ADR", "LM"}) || OneOf(taxClass, {"15A", "LIH", "18A", "19A"}))
        return mm;
    if (OneOf(taxClass, {"03M", "05M", "07M", "10M", "15M", "20M", "25M", "ADP", "03A", "05A", "10A", "LA"}))
        return hy;
    return OneOf(method, {"RRP", "NRP", "RGB", "15R", "18R", "18RB", "19R"}) ? mm : hy;
}

QString DefaultTaxMethod(const QString& taxClass)
{
    if (OneOf(taxClass, {"03M", "05M", "07M", "10M"}))
        return QStringLiteral("200DB");
    if (OneOf(taxClass, {"15M", "20M"}))
        return QStringLiteral("150DB");
    if (Same(taxClass, "25M"))
        return QStringLiteral("GDSSL");
    if (OneOf(taxClass, {"ADP", "ADR"}))
        return QStringLiteral("ADSSL");
    if (OneOf(taxClass, {"03A", "05A", "10A"}))
        return QStringLiteral("PRE");
    return QString();
}

void FiscalEnd(TZelqData& d, const QDate& ServDate, int& FM, int& FD)
{
    const QDate end = CDate(d, QStringLiteral("FYR_END"));
    FM = end.isValid() ? end.month() : 0;
    FD = end.isValid() ? end.day() : 0;
    if (!ServDate.isValid())
        return;
    auto use = [&](const char* flag, const char* range, const char* start) {
        const QDate st = CDate(d, QLatin1String(start));
        if (CFlag(d, QLatin1String(flag)) && st.isValid()) {
            const int r = int(CNum(d, QLatin1String(range)));
            if (r == 2 || r == 3) {
                const QDate before = st.addDays(-1);
                FM = before.month();
                FD = before.day();
                return true;
            }
        }
        return false;
    };
    const QDate en1 = CDate(d, QStringLiteral("SHORTYREN"));
    const QDate en2 = CDate(d, QStringLiteral("SHORTYREN2"));
    if (en1.isValid() && ServDate < en1 && use("SHORTYR", "RANGE", "SHORTYRST"))
        return;
    if (en1.isValid() && en2.isValid() && ServDate > en1 && ServDate < en2)
        use("SHORTYR2", "RANGE2", "SHORTYRST2");
}

bool EarlyInYear(const QDate& date, int FM, int FD)
{
    if (!date.isValid() || FM == 12 || FM == 0)
        return false;
    return date.month() < FM || (date.month() == FM && date.day() <= FD);
}

int FiscalYearOf(const QDate& date, int FM, int FD)
{
    if (!date.isValid())
        return 0;
    return EarlyInYear(date, FM, FD) ? date.year() - 1 : date.year();
}

int Msg(const QString& text, int flags) { return ShowAppMessage(text, flags, true); }

TFiscalYearWalk::TFiscalYearWalk(TZelqData& d, double fiscalYr, bool refresh)
    : m_lk(d.absTblAssetLookup), m_wasOpen(d.absTblAssetLookup.Active()), m_oldIndex(d.absTblAssetLookup.IndexName())
{
    const QDate fyStart = CDate(d, QStringLiteral("FYR_START"));
    const int fy = int(std::lround(fiscalYr));
    // The first day of that tax year: a short year's own, and for a year numbered by the
    // calendar year it ends in, a day of the year before.
    const QDate from = TTaxCalendar::Of(Client(d)).StartOf(fy, fyStart);
    try {
        m_lk.SetIndexName(QStringLiteral("Serv_Date"));
        if (!m_wasOpen)
            m_lk.Open();
        if (refresh)
            m_lk.Refresh();
        for (m_lk.First(); !m_lk.Eof(); m_lk.Next()) {
            const tdb::Field& sd = m_lk.FieldByName(QStringLiteral("SERV_DATE"));
            if (!sd.IsNull() && sd.AsDate() >= from)
                break;
        }
    } catch (...) {
        restore();
        throw;
    }
}

TFiscalYearWalk::~TFiscalYearWalk() { restore(); }

void TFiscalYearWalk::restore() noexcept
{
    try {
        m_lk.SetIndexName(m_oldIndex);
        if (!m_wasOpen)
            m_lk.Close();
    } catch (...) {
    }
}

} // namespace entry
