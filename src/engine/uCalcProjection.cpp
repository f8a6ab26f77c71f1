// Projections: one asset calculated year by year into the future without storing anything
// (the projection and lifetime reports), and every asset of a projection copy of the
// company calculated over a range of years.
#include "engine/AssetCalc.h"
#include "engine/MthOk2.h"
#include "engine/uCalcBonus.h"
#include "engine/uCalcCore.h"
#include "engine/uTaxYear.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcDriverRun.h"

#include "app/uConstants.h"
#include "store/uAssetFields.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QLatin1String>
#include <algorithm>
#include <cmath>

using tdb::Field;
using tdb::Table;

namespace {
bool editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}
QDate rowDate(tdb::DataSet& t, const QString& name)
{
    const Field* f = t.FindField(name);
    return f ? FieldDate(*f) : QDate();
}
bool oneOf(const QString& s, std::initializer_list<const char*> list)
{
    for (const char* x : list)
        if (s == QLatin1String(x))
            return true;
    return false;
}
QString sx(int book) { return QString::fromLatin1(BookSuffixes[book]).toUpper(); }

// The company-row fields a projection changes in its edit buffer.
const char* const ProjectionClientFields[5] = {"CALCYR1", "CALCYR2", "CALCYRLAST", "SEC_ST_CHB", "SEC_OT_CHB"};

// An error that ends a projection without a message.
struct ENotFound : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The six allowance families, each with its Tax method codes.
using TBonusFn = double (*)(bool, bool, const QString&, const QString&, std::uint8_t, TDateValue, TDateValue, int,
                            double, const QString&, double);
struct TFamily
{
    TBonusFn fn;
    std::initializer_list<const char*> methods;
};
const TFamily Families[7] = {
    {Bonus40, {"40SDA", "40S15", "40SSL", "40LIP", "40SFW", "40ASD"}},
    {Bonus30, {"30SDA", "30S15", "30SSL", "30LZS", "30LIP", "30SFW", "30LZ", "30LZN", "30LZR", "30ASD", "30ALZ"}},
    {Bonus50, {"50SDA", "100SD", "50S15", "50SSL", "50LZS", "50LIP", "50SFW", "50LZ", "50LZN", "50LZR", "50ASD", "50ALZ"}},
    {Bonus80, {"80SDA", "80S15", "80SSL"}},
    {Bonus60, {"60SDA", "60S15", "60SSL"}},
    {BonusGOZone, {"50GOS", "GOLIP", "50GO", "50GON", "50GOR", "50AGO"}},
    {Bonus20, {"20SDA", "20S15", "20SSL"}},
};
// A short year of type 2 or 3 that the asset was placed in service before: the fiscal
// years up to it end the day before it began, the years after it are the company's.
struct TYearChange
{
    bool on = false;
    int group = 0;
    QDate start, end;      // the short year
    QString lenField;      // its length in days on the company row
};
enum class TYearKind { Current, Old, Short };

} // namespace

bool TZelqData::CalcProjection(const QString& Id, int BookType, bool SecYear, bool ShortYr1, bool ShortYr2)
{
    Table& a = absTblAssets;
    Table& c = absTblClient;
    const TAssetFieldRefs& r = AssetFields();
    bool result = true;
    const bool savedCollect = CollectWarnings;
    const bool lifetime = BookType >= 0 && BookType <= 5;
    try {
        // Preparation 1, 2.
        if (!absReports.IsOpen())
            OpenReportsDB();
        if (!a.Locate(QStringLiteral("ASSET_ID"), Id, {.caseInsensitive = true}))
            throw ENotFound((QStringLiteral("ERROR: ASSET_ID=\"") + Id + QStringLiteral("\". Asset Id not found!")).toStdString());
        a.Edit();
        c.Edit();
        auto num = [&](const QString& name) { return a.FieldByName(name).AsFloat(); };
        auto set = [&](const QString& name, double v) { a.FieldByName(name).SetAsFloat(v); };

        // 3. Zero Tax basis.
        if (num(QStringLiteral("BASIS_TAX")) == 0 && BookFlags.Tax) {
            if (num(QStringLiteral("SEC179TAX")) <= 0)
                throw EEngineError(QStringLiteral("The basis for this asset is $0"));
            if (lifetime)
                CollectWarnings = false;
            const bool ask = !CollectWarnings;
            if (ask && ShowMessageDlg(QStringLiteral("The basis for this asset is $0 due to a Section 179 deduction.\r\r"
                                                     "Would you like to see a projection without Section 179?"),
                                      TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
                for (const char* b : {"TAX", "AMT", "FIN"})
                    set(QStringLiteral("BASIS_") + QLatin1String(b),
                        num(QStringLiteral("BASIS_") + QLatin1String(b)) + num(QStringLiteral("SEC179") + QLatin1String(b)));
                set(QStringLiteral("BASIS_ST"), num(QStringLiteral("BASIS_TAX")));
                for (const char* b : {"TAX", "AMT", "FIN", "ST"})
                    set(QStringLiteral("SEC179") + QLatin1String(b), 0);
            }
            CollectWarnings = savedCollect;
        }

        // 4.
        if (BookType == -1) {
            absTblTemp.Close();
            absTblTemp.EmptyTable();
            absTblTemp.Open();
        }

        // 5. The first year and the fiscal-year end (the short-year substitution as the driver has it).
        const int F = int(std::trunc(num(QStringLiteral("FISCALYR"))));
        const QDate serv = r.SERV_DATE ? FieldDate(*r.SERV_DATE) : QDate();
        int fym = rowDate(c, QStringLiteral("FYR_END")).isValid() ? rowDate(c, QStringLiteral("FYR_END")).month() : 12;
        const QDate st1 = rowDate(c, QStringLiteral("SHORTYRST")), en1 = rowDate(c, QStringLiteral("SHORTYREN"));
        const QDate st2 = rowDate(c, QStringLiteral("SHORTYRST2")), en2 = rowDate(c, QStringLiteral("SHORTYREN2"));
        const int range1 = c.FieldByName(QStringLiteral("RANGE")).AsInteger();
        const int range2 = c.FieldByName(QStringLiteral("RANGE2")).AsInteger();
        const bool sy1 = c.FieldByName(QStringLiteral("SHORTYR")).AsBoolean();
        const bool sy2 = c.FieldByName(QStringLiteral("SHORTYR2")).AsBoolean();
        // An asset placed in service before a short year that changed the fiscal year keeps the
        // fiscal year that ended the day before the short year began, until the short year; the
        // short year is a year of its own, and the company's fiscal year follows it.
        TYearChange change;
        if (serv.isValid()) {
            if (sy1 && (range1 == 2 || range1 == 3) && serv < en1 && st1.isValid() && en1.isValid())
                change = {true, 0, st1, en1, QStringLiteral("SYLEN")};
            if (sy2 && (range2 == 2 || range2 == 3) && serv > en1 && serv < en2 && st2.isValid() && en2.isValid())
                change = {true, 1, st2, en2, QStringLiteral("SYLEN2")};
            if (change.on)
                fym = change.start.addDays(-1).month();
        }
        const int currentFym = rowDate(c, QStringLiteral("FYR_END")).isValid() ? rowDate(c, QStringLiteral("FYR_END")).month() : 12;
        const QDate calcYr1 = rowDate(c, QStringLiteral("CALCYR1"));
        const int A1 = calcYr1.isValid() ? calcYr1.year() : 0;
        const int A2 = rowDate(c, QStringLiteral("CALCYR2")).isValid() ? rowDate(c, QStringLiteral("CALCYR2")).year() : 0;
        const int cm = calcYr1.isValid() ? calcYr1.month() : 1, cd = calcYr1.isValid() ? calcYr1.day() : 1;
        auto calcDay = [&](int y) { return QDate(y, cm, std::min(cd, QDate(y, cm, 1).daysInMonth())); };
        CalcDate = QString::number(F);
        Cy = std::uint16_t(F);
        for (const char* n : {"CALCYR1", "CALCYR2", "CALCYRLAST"})
            c.FieldByName(QLatin1String(n)).SetAsDate(calcDay(F));
        c.FieldByName(QStringLiteral("SEC_ST_CHB")).SetAsBoolean(true);
        c.FieldByName(QStringLiteral("SEC_OT_CHB")).SetAsBoolean(true);
        _SYRate = 1;
        const char* const qtr[6] = {"SYQTR2", "SYQTR3", "SYQTR4", "SYQTR22", "SYQTR32", "SYQTR42"};
        for (int i = 0; i < 6; ++i) {
            const QDate d = rowDate(c, QLatin1String(qtr[i]));
            CalcContext.SYQuarterBounds[i + 1] = DateIsSet(d) ? DateToValue(d) : 0;
        }
        Set_SyLen(int(std::trunc(c.FieldByName(QStringLiteral("SYLEN")).AsFloat())));
        Set_SYLen2(std::uint16_t(std::trunc(c.FieldByName(QStringLiteral("SYLEN2")).AsFloat())));

        // 6. The State book as the Tax book's alternative.
        const QString cls = a.FieldByName(QStringLiteral("TAX_CLASS")).AsString();
        const QString taxMethod = a.FieldByName(QStringLiteral("METHOD_TAX")).AsString().trimmed().toUpper();
        QString stMethod = IsMacrsClass(cls) ? QStringLiteral("GDSSL") : IsAcrsClass(cls) ? QStringLiteral("ASL") : QStringLiteral("SL");
        if (oneOf(taxMethod, {"40SDA", "40S15", "40SSL", "40ASD"}))
            stMethod = QStringLiteral("40ASD");
        else if (oneOf(taxMethod, {"40SFW", "40LIP"}))
            stMethod = taxMethod;
        else if (oneOf(taxMethod, {"30SDA", "30S15", "30SSL", "30LZ", "30ASD", "30ALZ"}))
            stMethod = QStringLiteral("30ASD");
        else if (oneOf(taxMethod, {"30SFW", "30LIP", "30LZS", "30LZN", "30LZR"}))
            stMethod = taxMethod;
        else if (oneOf(taxMethod, {"50SDA", "100SD", "50S15", "50SSL", "50LZ", "50ASD", "50ALZ"}))
            stMethod = QStringLiteral("50ASD");
        else if (oneOf(taxMethod, {"50SFW", "50LIP", "50LZS", "50LZN", "50LZR"}))
            stMethod = taxMethod;
        else if (oneOf(taxMethod, {"80SDA", "80S15", "80SSL"}))
            stMethod = QStringLiteral("80SDA");
        else if (oneOf(taxMethod, {"60SDA", "60S15", "60SSL"}))
            stMethod = QStringLiteral("60SDA");
        else if (oneOf(taxMethod, {"20SDA", "20S15", "20SSL"}))
            stMethod = QStringLiteral("20SDA");
        a.FieldByName(QStringLiteral("METHOD_ST")).SetAsString(stMethod);
        set(QStringLiteral("LIFE_ST"), num(QStringLiteral("LIFE_TAX")));

        // 7. First-year allowances of the Tax method, per family.
        double taxBonus[7] = {0, 0, 0, 0, 0, 0, 0}, finBonus[7] = {0, 0, 0, 0, 0, 0, 0};
        bool hasAllowance = false;
        const QString finMethod = a.FieldByName(QStringLiteral("METHOD_FIN")).AsString().trimmed().toUpper();
        const TDateValue dispValue = r.DISP_DATE && DateIsSet(FieldDate(*r.DISP_DATE)) ? DateToValue(FieldDate(*r.DISP_DATE)) : 0;
        const TDateValue servValue = serv.isValid() ? DateToValue(serv) : 0;
        // The allowance routines read the asset and company rows the calculation core reads:
        // the asset being projected is bound to it while they are figured.
        {
            const TDataSetRowsGuard bound(&a, &c);
            for (int i = 0; i < 7; ++i) {
                const TFamily& fam = Families[i];
                bool inFamily = false;
                for (const char* m : fam.methods)
                    inFamily = inFamily || taxMethod == QLatin1String(m);
                if (!inFamily)
                    continue;
                hasAllowance = true;
                // The allowance as the calculation takes it (the 30% and Gulf zone families by their own rule).
                const std::uint8_t mode = fam.fn == Bonus30 || fam.fn == BonusGOZone ? 0 : 1;
                taxBonus[i] = fam.fn(true, false, taxMethod, QStringLiteral("TAX"), mode, dispValue, servValue, F,
                                     num(QStringLiteral("SEC179TAX")), a.FieldByName(QStringLiteral("LIST_PROP")).AsString(),
                                     num(QStringLiteral("BASIS_TAX")));
                for (const char* m : fam.methods)
                    if (finMethod == QLatin1String(m))
                        finBonus[i] = taxBonus[i];
            }
        }

        // The figures of the calculated years: the accumulated depreciation the book carries
        // into the first calculation year, as every annual report shows it. The years before
        // it end there, whatever the brought-over depreciation was made of, so the schedule
        // meets the calculated years. (The State book is projected by the Tax book's
        // alternative method, so its stored figures do not apply.)
        // With two calculation years the earlier one opens them, its figure in the second column.
        const bool twoYears = A2 > 1650 && A2 < A1;
        const int firstCalculated = twoYears ? A2 : A1;
        double opening[6] = {0, 0, 0, 0, 0, 0};
        bool hasOpening[6] = {false, false, false, false, false, false};
        if (firstCalculated > 1650 && F < firstCalculated &&
            !(r.DISP_DATE && DateIsSet(FieldDate(*r.DISP_DATE)) && FieldDate(*r.DISP_DATE).year() < firstCalculated))
            for (int b : {0, 1, 2}) {
                const double accum = num(QStringLiteral("ACCUM_") + sx(b)), ded1 = num(QStringLiteral("DED1_") + sx(b));
                const double ded2 = twoYears ? num(QStringLiteral("DED2_") + sx(b)) : 0;
                if (accum != 0 || ded1 != 0 || ded2 != 0) {
                    opening[b] = Cents(accum - ded1 - ded2);
                    hasOpening[b] = true;
                }
            }

        // 8. A fresh asset.
        a.FieldByName(QStringLiteral("LOCKRECORD")).SetAsBoolean(true);
        for (int b : {0, 1, 2, 4}) {
            for (const char* p : {"ACCUM_", "DED1_", "RATE1_"})
                set(QLatin1String(p) + sx(b), 0);
            if (BookType == -1)
                set(QStringLiteral("PRIOR_") + sx(b), 0);
        }
        if (BookType == -1 && r.DISP_DATE)
            r.DISP_DATE->Clear();
        for (int b = 0; b < 6; ++b) {
            set(QStringLiteral("SYBASIS") + sx(b), 0);
            Field& ext = a.FieldByName(QStringLiteral("EXTLIFE") + sx(b));
            const double whole = std::trunc(ext.AsFloat());
            ext.SetAsFloat(whole);
            if (whole == 99)
                set(QStringLiteral("SYEAR_") + sx(b), 0);
        }
        set(QStringLiteral("BASIS_ST"), num(QStringLiteral("BASIS_TAX")));
        set(QStringLiteral("BUS_ST"), num(QStringLiteral("BUS_TAX")));
        a.FieldByName(QStringLiteral("CONVID_ST")).SetValue(a.FieldByName(QStringLiteral("CONVID_TAX")).Value());
        a.FieldByName(QStringLiteral("AGROUP")).SetAsString(QStringLiteral("proJection"));
        if (taxMethod == QLatin1String("AMORT"))
            set(QStringLiteral("LIFE_ST"), 0);

        // 9.
        if (lifetime) {
            tblLifeTime = std::make_unique<Table>(&absReports, QStringLiteral("LifeTime"));
            tblLifeTime->Open();
        }

        // The years.
        const int book = lifetime ? BookType : 0;
        const QDate fyStart = rowDate(c, QStringLiteral("FYR_START"));
        const int fsMonth = fyStart.isValid() ? fyStart.month() : 1, fsDay = fyStart.isValid() ? fyStart.day() : 1;
        // The fiscal years before a change of fiscal year: the one ending the day before the
        // short year began is the last of them.
        const QDate oldEnd = change.on ? change.start.addDays(-1) : QDate();
        const int lastOldCy = change.on ? oldEnd.year() - (oldEnd.month() != 12 ? 1 : 0) : 0;
        auto kindOf = [&](int y) {
            if (!change.on || y > lastOldCy + 1)
                return TYearKind::Current;
            return y <= lastOldCy ? TYearKind::Old : TYearKind::Short;
        };
        double ltAccum = 0, extras = 0;
        bool secYear = SecYear;
        int projected = 0;
        // A book whose rate never reaches 0 and whose amount never reaches its basis still ends.
        const int yearLimit = 200;
        for (;;) {
            const TYearKind kind = kindOf(Cy);
            // 1. The short year by the engine's short-year rule: the part of a full year its
            // months make, for an asset in service before it began.
            CurrentBook = BookType + 1;
            const bool keptShortYr = _ShortYr;
            const int keptGroup = _ShortYrGroup;
            auto endShortYear = [&]() {
                _ShortYr = keptShortYr;
                _ShortYrGroup = keptGroup;
                _SYRate = 1;
            };
            if (kind == TYearKind::Short) {
                _ShortYr = true;
                _ShortYrGroup = change.group;
                // The short year's part of a full year is its months by the calendar (a month
                // begun counts): 1 July to 31 December is six months, not its 184 days over 30.
                const int shortMonths = (change.end.year() - change.start.year()) * 12 + change.end.month() -
                                        change.start.month() + 1;
                _SYRate = serv < change.start ? std::clamp(shortMonths, 1, 12) / 12.0L : 1;
            }
            // The years before the calculated years are worked out from the service date like
            // a fresh asset's: the depreciation brought over for them steers none of them (it
            // would make a straight-line first year a full one). A manual book is its prior.
            double hiddenPrior[6] = {0, 0, 0, 0, 0, 0};
            const bool beforeCalculated = firstCalculated > 1650 && Cy < firstCalculated;
            if (beforeCalculated)
                for (int b = 0; b < 6; ++b)
                    if ((!lifetime || b == BookType) &&
                        a.FieldByName(QStringLiteral("METHOD_") + sx(b)).AsString().trimmed().toUpper() != QLatin1String("NONE")) {
                        hiddenPrior[b] = num(QStringLiteral("PRIOR_") + sx(b));
                        if (hiddenPrior[b] != 0)
                            set(QStringLiteral("PRIOR_") + sx(b), 0);
                    }
            auto showPrior = [&]() {
                for (int b = 0; b < 6; ++b)
                    if (hiddenPrior[b] != 0)
                        set(QStringLiteral("PRIOR_") + sx(b), hiddenPrior[b]);
            };
            try {
                CalcFull(true, true, false, BookType);
            } catch (...) {
                endShortYear();
                showPrior();
                throw;
            }
            showPrior();
            if (kind == TYearKind::Short) {
                endShortYear();
                // The short year's figures stand where the year's do for what follows.
                const char* const sy = change.group == 0 ? "SYDED_" : "SYDED2_";
                for (int b = 0; b < 6; ++b)
                    if (!lifetime || b == BookType)
                        set(QStringLiteral("DED1_") + sx(b), num(QLatin1String(sy) + sx(b)));
            }
            // The year's end month and year, as the projection labels it.
            // A fiscal year numbered by the calendar year it ends in ends in the year of its number.
            int endMonth = currentFym,
                endYear = Cy + (currentFym != 12 ? 1 - TTaxCalendar::Of(absTblClient).ShiftOfYear(Cy) : 0);
            if (kind == TYearKind::Old) {
                endMonth = fym;
                endYear = Cy + (fym != 12 ? 1 : 0);
            } else if (kind == TYearKind::Short) {
                endMonth = change.end.month();
                endYear = change.end.year();
            }
            CalcDate = QString::number(endYear);

            // The last year before the calculated years ends at their opening accumulated amount.
            const bool opens = Cy + 1 == firstCalculated;
            if (opens)
                for (int b : {0, 1, 2})
                    if (hasOpening[b] && (!lifetime || b == BookType)) {
                        const double shift = Cents(opening[b] - num(QStringLiteral("ACCUM_") + sx(b)));
                        set(QStringLiteral("DED1_") + sx(b), Cents(num(QStringLiteral("DED1_") + sx(b)) + shift));
                        set(QStringLiteral("ACCUM_") + sx(b), opening[b]);
                    }

            // 2, 3.
            double T = 0, N = 0;
            bool writeRow = true;
            const int M = MethodCodeIndex(a.FieldByName(QStringLiteral("METHOD_") + sx(book)).AsString());
            if (M >= 80 && M <= 83) {
                bool allZero = true;
                for (int b : {0, 1, 2, 4})
                    allZero = allZero && num(QStringLiteral("RATE1_") + sx(b)) == 0;
                if (allZero) {
                    for (int b : {0, 1, 2, 4})
                        set(QStringLiteral("ACCUM_") + sx(b), num(QStringLiteral("BASIS_") + sx(b)));
                    writeRow = false;
                }
            } else {
                if (projected == 0 && hasAllowance)
                    for (int i = 0; i < 7; ++i) {
                        T += taxBonus[i];
                        N += finBonus[i];
                    }
                if (BookType >= 1 && BookType <= 5 &&
                    a.FieldByName(QStringLiteral("METHOD_") + sx(BookType)).AsString().trimmed().toUpper() == QLatin1String("SL"))
                    T = N = 0;
            }

            // 4.
            if (writeRow && BookType == -1) {
                absTblTemp.Append();
                absTblTemp.FieldByName(QStringLiteral("Column1")).SetAsString(QString::number(endMonth) + QLatin1Char('/') + CalcDate);
                absTblTemp.FieldByName(QStringLiteral("Column2")).SetAsFloat(Cents(num(QStringLiteral("DED1_TAX")) + T));
                absTblTemp.FieldByName(QStringLiteral("Column3")).SetAsFloat(Cents(num(QStringLiteral("DED1_AMT")) + T));
                absTblTemp.FieldByName(QStringLiteral("Column4")).SetAsFloat(Cents(num(QStringLiteral("DED1_FIN")) + N));
                absTblTemp.FieldByName(QStringLiteral("Column5")).SetAsFloat(Cents(num(QStringLiteral("DED1_ST")) + T));
                absTblTemp.Post();
            } else if (writeRow) {
                const double allowance = BookType == 2 ? N : T;
                const double cost = num(QStringLiteral("COST_") + sx(BookType));
                const double prior = num(QStringLiteral("PRIOR_") + sx(BookType));
                const bool manual = a.FieldByName(QStringLiteral("METHOD_") + sx(BookType)).AsString().trimmed().toUpper() ==
                                    QLatin1String("NONE");
                const int Y = Cy;
                const std::vector<QVariantList> adj = absCompanyDB.Rows(
                    QStringLiteral("select Adj_Calc_Month, Adj_Monthly, Adj_YTD, Adj_ACCUM from tblAdjustmentsCalc "
                                   "where Asset_ID = :id collate nocase and Adj_Calc_Year = :year and Book = :book "
                                   "order by adj_calc_date"),
                    {{QStringLiteral("id"), r.ASSET_ID->AsString()}, {QStringLiteral("year"), Y}, {QStringLiteral("book"), BookType}});
                const double sec179 = num(QStringLiteral("SEC179") + sx(BookType));
                const QDate disp = r.DISP_DATE ? FieldDate(*r.DISP_DATE) : QDate();
                // The months of the year: twelve from the fiscal year's first month, the short
                // year's own months, the years before the change from the month after the old
                // year's end.
                int firstMonth = fsMonth, firstDay = fsDay, months = 12, yearFym = currentFym;
                QDate oldStart, oldFyEnd;
                if (kind == TYearKind::Old) {
                    firstMonth = change.start.month();
                    firstDay = change.start.day();
                    yearFym = fym;
                    oldStart = QDate(Y, firstMonth, 1);
                    oldStart = QDate(Y, firstMonth, std::min(firstDay, oldStart.daysInMonth()));
                    oldFyEnd = oldStart.addYears(1).addDays(-1);
                } else if (kind == TYearKind::Short) {
                    firstMonth = change.start.month();
                    firstDay = change.start.day();
                    months = (change.end.year() - change.start.year()) * 12 + change.end.month() - change.start.month() + 1;
                    yearFym = fym;
                }
                const int fyEndMonth = yearFym;
                bool inYear;
                if (ShortYr1)
                    inYear = serv.isValid() && st1 <= serv && serv <= en1;
                else if (ShortYr2)
                    inYear = serv.isValid() && st2 <= serv && serv <= en2;
                else
                    inYear = int(std::trunc(num(QStringLiteral("FISCALYR")))) == Y;
                // The short year's months share its figure evenly from the month the asset is in
                // service; the last of them carries the rounding rest.
                const double shortYear = kind == TYearKind::Short ? num(QStringLiteral("DED1_") + sx(BookType)) : 0;
                int shortFrom = 1;
                if (kind == TYearKind::Short && serv.isValid() && serv >= change.start)
                    shortFrom = (serv.year() - change.start.year()) * 12 + serv.month() - change.start.month() + 1;
                const int shortMonths = std::max(1, months - shortFrom + 1);
                const int serviceK = kind == TYearKind::Short
                                         ? shortFrom
                                         : (serv.isValid() ? FiscalMonthOf(fyEndMonth, serv.month()) : 0);
                double ytd = 0;
                // The year's rows, written once the year is complete: a rounding rest the last
                // month carries belongs to the last month that has depreciation of its own.
                struct TLifeRow
                {
                    QDate month;
                    double monthly, ytd, accum;
                    bool fromAdjustments;
                };
                std::vector<TLifeRow> yearRows;
                double yearRest = 0;
                for (int k = 1; k <= months; ++k) {
                    const int monthIndex = firstMonth - 1 + (k - 1);
                    const int y = (kind == TYearKind::Short ? change.start.year() : Y) + monthIndex / 12, m = monthIndex % 12 + 1;
                    // 1.
                    if (manual) {
                        secYear = y == A2 && A2 != A1;
                        IsLastCalculatedYear = y == A1 && A1 != A2;
                    }
                    // 2.
                    tdb::Currency yr, mo;
                    if (kind == TYearKind::Short) {
                        const double share = Cents(shortYear / shortMonths);
                        double mv = 0;
                        if (k >= shortFrom)
                            mv = k == months ? Cents(shortYear - Cents(share * (shortMonths - 1))) : share;
                        yr = tdb::Currency::FromDouble(shortYear);
                        mo = tdb::Currency::FromDouble(mv);
                    } else {
                        // A disposal year is recalculated through CalcOne, which moves the year and
                        // lets go of the company row's edit; the projection's own state comes back.
                        // A year before the change splits by the fiscal year it had then.
                        const std::uint16_t keptCy = Cy;
                        const QString keptDate = CalcDate;
                        QVariantList keptClient;
                        for (const char* n : ProjectionClientFields)
                            keptClient << c.FieldByName(QLatin1String(n)).Value();
                        const QVariant keptStart = c.FieldByName(QStringLiteral("FYR_START")).Value();
                        const QVariant keptEnd = c.FieldByName(QStringLiteral("FYR_END")).Value();
                        if (kind == TYearKind::Old) {
                            c.FieldByName(QStringLiteral("FYR_START")).SetAsDate(oldStart);
                            c.FieldByName(QStringLiteral("FYR_END")).SetAsDate(oldFyEnd);
                        }
                        MonthOk(a, c, BookType, Y, k, yr, mo, secYear, ShortYr1, ShortYr2, nullptr, 12);
                        Cy = keptCy;
                        CalcDate = keptDate;
                        if (!editing(c)) {
                            c.Edit();
                            for (int i = 0; i < keptClient.size(); ++i)
                                c.FieldByName(QLatin1String(ProjectionClientFields[i])).SetValue(keptClient[i]);
                        }
                        if (kind == TYearKind::Old) {
                            c.FieldByName(QStringLiteral("FYR_START")).SetValue(keptStart);
                            c.FieldByName(QStringLiteral("FYR_END")).SetValue(keptEnd);
                        }
                    }
                    double Mv = mo.ToDouble();
                    const double Yr = yr.ToDouble();
                    // 3.
                    if (inYear && serv.isValid() && k == serviceK && (sec179 != 0 || allowance != 0)) {
                        Mv = Cents(Mv + sec179 + allowance);
                        extras = Cents(extras + sec179 + allowance);
                    }
                    // 4.
                    if (manual) {
                        if (y > A1)
                            Mv = 0;
                        if (DateIsSet(disp) && disp.year() == y && disp.month() < m)
                            ytd = 0;
                        const int E = serv.isValid()
                                          ? 1 + int(std::trunc(std::fabs(double(serv.daysTo(QDate(A2 - 1, 12, 31)))) / 30.4375))
                                          : 1;
                        if (y < A2) {
                            if (serv.isValid() && y == serv.year() && m < serv.month())
                                Mv = 0;
                            else
                                Mv = Cents(prior / E);
                        }
                    }
                    // 5.
                    ytd = Cents(ytd + Mv);
                    ltAccum = Cents(ltAccum + Mv);
                    // 6.
                    if (k == months) {
                        if (manual && y < A2 && prior != 0) {
                            const double D = Cents(prior - ltAccum);
                            if (std::fabs(D) > 0 && std::fabs(D) < 1) {
                                Mv = Cents(Mv + D);
                                ytd = Cents(ytd + D);
                                ltAccum = Cents(ltAccum + D);
                            }
                        }
                        const double D = Cents(Yr - ytd);
                        if (std::fabs(D) > 0 && std::fabs(D) < 1) {
                            if (Mv == 0)
                                yearRest = D;
                            Mv = Cents(Mv + D);
                            ytd = Cents(ytd + D);
                            ltAccum = Cents(ltAccum + D);
                        }
                        // The year before the calculated years ends where they begin.
                        if (opens && hasOpening[BookType] && !manual) {
                            const double D2 = Cents(opening[BookType] + extras - ltAccum);
                            if (D2 != 0) {
                                Mv = Cents(Mv + D2);
                                ytd = Cents(ytd + D2);
                                ltAccum = Cents(ltAccum + D2);
                            }
                        }
                    }
                    // 7.
                    if (std::fabs(cost) < std::fabs(ltAccum + 1)) {
                        const double D = Cents(cost - ltAccum);
                        Mv = Cents(Mv + D);
                        ytd = Cents(ytd + D);
                        ltAccum = cost;
                    }
                    // 8, 9.
                    double rowM = Mv, rowYtd = ytd, rowAccum = ltAccum;
                    bool fromAdjustments = false;
                    if (fsMonth == 1 && kind == TYearKind::Current)
                        for (const QVariantList& row : adj)
                            if (row.value(0).toInt() == k) {
                                rowM = row.value(1).toDouble();
                                rowYtd = row.value(2).toDouble();
                                rowAccum = row.value(3).toDouble();
                                fromAdjustments = true;
                                break;
                            }
                    yearRows.push_back({QDate(y, m, std::min(firstDay, QDate(y, m, 1).daysInMonth())), rowM, rowYtd,
                                        rowAccum, fromAdjustments});
                }
                if (yearRest != 0 && !yearRows.empty() && !yearRows.back().fromAdjustments &&
                    yearRows.back().monthly == yearRest) {
                    size_t last = yearRows.size() - 1, j = last;
                    while (j > 0 && (yearRows[j - 1].monthly == 0 || yearRows[j - 1].fromAdjustments))
                        --j;
                    if (j > 0 && !yearRows[j - 1].fromAdjustments) {
                        yearRows[j - 1].monthly = Cents(yearRows[j - 1].monthly + yearRest);
                        for (size_t i = j - 1; i < last; ++i) {
                            yearRows[i].ytd = Cents(yearRows[i].ytd + yearRest);
                            yearRows[i].accum = Cents(yearRows[i].accum + yearRest);
                        }
                        yearRows[last].monthly = 0;
                    }
                }
                Table& lt = *tblLifeTime;
                for (const TLifeRow& row : yearRows) {
                    lt.Append();
                    lt.FieldByName(QStringLiteral("RptYear")).SetAsInteger(Y);
                    lt.FieldByName(QStringLiteral("RptMonth")).SetAsDate(row.month);
                    lt.FieldByName(QStringLiteral("Monthly")).SetAsFloat(row.monthly);
                    lt.FieldByName(QStringLiteral("YTD")).SetAsFloat(row.ytd);
                    lt.FieldByName(QStringLiteral("Accum")).SetAsFloat(row.accum);
                    lt.Post();
                }
            }

            // 5.
            Cy = std::uint16_t(Cy + 1);
            c.FieldByName(QStringLiteral("CALCYR1")).SetAsDate(calcDay(Cy - 1));
            c.FieldByName(QStringLiteral("CALCYRLAST")).SetAsDate(calcDay(Cy));
            CalcDate = QString::number(Cy);
            ++projected;

            // 6. The stop rule.
            auto finished = [&](int b) {
                const double life = num(QStringLiteral("LIFE_") + sx(b));
                const double allowance = b == 2 ? N : T;
                return life <= 0 || a.FieldByName(QStringLiteral("METHOD_") + sx(b)).AsString().trimmed().isEmpty() ||
                       num(QStringLiteral("ACCUM_") + sx(b)) + allowance >= std::fabs(num(QStringLiteral("BASIS_") + sx(b))) ||
                       (projected > int(std::trunc(life + 2)) && num(QStringLiteral("RATE1_") + sx(b)) == 0);
            };
            if (BookType == -1) {
                if ((finished(0) && finished(1) && finished(2) && finished(4)) || projected >= yearLimit)
                    break;
            } else {
                const double life = num(QStringLiteral("LIFE_") + sx(BookType));
                // A short year within the asset's life is a year more in its span.
                const int span = (life < 0.08 ? 10000 : int(std::ceil(life))) + (change.on && F <= lastOldCy + 1 ? 1 : 0);
                if (finished(BookType) || F + span < Cy)
                    break;
            }
        }
    } catch (const ENotFound&) {
        // Said by the caller's result alone.
        result = false;
    } catch (...) {
        result = false;
        CollectWarnings = savedCollect;
        const QString text = CalcErrorText(std::current_exception());
        try {
            ShowAppMessage(text, MB_ICONWARNING, true);
        } catch (...) {
        }
    }
    // The asset and company rows are left as they were; the report tables are let go.
    try {
        if (a.Active() && editing(a))
            a.Cancel();
        if (c.Active() && editing(c))
            c.Cancel();
        if (absTblTemp.Active())
            absTblTemp.Close();
        if (tblLifeTime) {
            tblLifeTime->Close();
            tblLifeTime.reset();
        }
        CloseReportsDB();
    } catch (...) {
    }
    IsLastCalculatedYear = true;
    return result;
}

void TZelqData::CalcProjectionsDatabase(std::uint16_t ProjYearStart, std::uint16_t ProjYearEnd)
{
    // 1, 2. The totals pass detaches and attaches the controls itself, so it runs first.
    AskedConvertToMQ = false;
    ManualDeduction = 0;
    {
        const bool kept = CollectWarnings;
        CollectWarnings = true;
        struct Back {
            bool k;
            ~Back() { CollectWarnings = k; }
        } back{kept};
        RecalcTotals();
    }
    DisableCons(false);
    struct Attach {
        TZelqData& d;
        ~Attach()
        {
            try {
                d.EnableCons(false);
            } catch (...) {
            }
            if (Host().Exists()) {
                Host().SetProgressVisible(false);
                Host().DisplayStatus(QString());
            }
        }
    } attach{*this};
    AskManualDeduction = true;
    Table& c = absTblClient;
    if (c.Active())
        c.CheckBrowseMode();

    // 3. Year by year.
    for (int y = ProjYearStart; y <= ProjYearEnd; ++y) {
        Host().DisplayStatus(QStringLiteral("Calculating year ") + QString::number(y));
        Cy = std::uint16_t(y);
        if (_ShortYr) {
            if (_ShortYrGroup == 0)
                Cy = std::uint16_t(rowDate(c, QStringLiteral("SHORTYEAR")).year());
            else if (_ShortYrGroup == 1)
                Cy = std::uint16_t(rowDate(c, QStringLiteral("SHORTYEAR2")).year());
        }
        try {
            CalcLong(false, false, y == ProjYearEnd, -1, false);
        } catch (...) {
            throw ECalcRunError(QStringLiteral("Error calculating year: ") + QString::number(y) + QStringLiteral("\r\n\r\n") +
                                CalcErrorText(std::current_exception()));
        }
        try {
            if (editing(c))
                c.Post();
        } catch (...) {
            throw ECalcRunError(QStringLiteral("Error posting client data for year : ") + QString::number(y) +
                                QStringLiteral("\r\n\r\n") + CalcErrorText(std::current_exception()));
        }
    }

    // 4. The report columns of every asset and partial disposal.
    TAssetCalc calc;
    calc.SetDatabaseName(QStringLiteral("CompanyDB"));
    calc.SetReportYear(ProjYearEnd);
    calc.SetReportMonth(12);
    calc.SetShortYr1(c.FieldByName(QStringLiteral("SHORTYR")).AsBoolean());
    calc.SetShortYr2(c.FieldByName(QStringLiteral("SHORTYR2")).AsBoolean());
    calc.SetSecYear(false);
    calc.SetSortOption(0);
    if (Host().Exists())
        Host().SetProgressVisible(true);
    UpdateAllRptFlds(calc);

    // 5.
    MessageService().ProcessMessages();
    SaveCompanyCalcWarnings(*this);
}
