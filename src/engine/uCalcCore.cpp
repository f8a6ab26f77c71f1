/*
 * Fills the shared calculation context for one asset, book and year from the current asset and
 * company rows, and supplies the date, fiscal-calendar, rounding and column-name helpers those
 * steps rest on. The steps pass their results through globals: they read the rows behind
 * CalcAssetRow and CalcClientRow for the book in CurrentBook and change CalcContext in place.
 * Their order matters, as FillCalcContext shows: reset, stored values, identity, dates, limit and
 * prior depreciation come before the first-year, disposal and no-calculation decisions. CalcBook
 * runs the same steps with short-year and ACE work in between. Several helpers keep their last
 * answer and check a row stamp or the text itself before using it again.
 */
#include "engine/uCalcCore.h"
#include "engine/uTaxYear.h"
#include "engine/uCalcDriverRows.h"

#include <cmath>
#include <cstring>

// Working state of the one book being calculated. The steps overwrite it in place, so starting
// another book before the first is written back loses the first one's figures.
TCalcContext CalcContext;
TCalcRunFlags CalcRunFlags;
// May be null for the readers below, which then answer as for an empty column; SetBookNumber needs
// it set.
ICalcRow* CalcAssetRow = nullptr;
ICalcRow* CalcClientRow = nullptr;

namespace {
// Julian day of 30 December 1899, day 0 of the stored dates (a constant, so tables
// of dates built during static initialisation never see an unbuilt object).
constexpr qint64 DayZeroJulian = 2415019;

// Without a row the result is an invalid QVariant, which the text reader turns into an empty
// string.
QVariant Read(const ICalcRow* row, const QString& column)
{
    return row ? row->Get(column) : QVariant();
}

// Brings the forms a date column can have to one day number, with 0 for no date. Text is tried as
// Qt converts it and then by its first ten characters as an ISO date, so a time written after the
// day does no harm.
TDateValue AsDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime ||
        v.metaType().id() == QMetaType::QString) {
        QDate d = v.toDate();
        if (!d.isValid() && v.metaType().id() == QMetaType::QString)
            d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        // The stored "never set" date counts as no date at all.
        if (!d.isValid() || d.year() <= 1650)
            return 0;
        return DateToValue(d);
    }
    // A number is taken as the day count itself, fraction included. The year limit above is not
    // applied to it, which is why CoreTaxCalendar tests the year again.
    return v.toDouble();
}

// Makes days of the year comparable as plain integers: 30 June is 630 and 1 July is 701, so 701 >
// 630 means after a June year end, with no leap-year handling needed.
int MonthDay(int month, int day) { return month * 100 + day; }

// Days from 1 January 1970 of a proleptic Gregorian date and back (with a year 0, which
// QDate does not have: the callers keep to years from 1 on and leave the rest to QDate).
constexpr qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // January and February are counted with the year before, so a leap day is the last day of its
    // counted year and the month lengths before it stay fixed.
    y -= m <= 2;
    // Whole 400-year cycles, rounded down also for negative years: integer division cuts toward
    // zero, so 399 is taken off first and year -1 lands in cycle -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Day within a year that begins on 1 March, with March as month 0. The term (153 * month + 2)
    // / 5 gives the days before the month: 0, 31, 61, 92 and so on.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A cycle has 146097 days; 719468 moves day 0 from 1 March of year 0 to 1 January 1970.
    return era * 146097 + doe - 719468;
}
// Day 0 of the stored dates from 1 January 1970.
constexpr qint64 DayZeroFrom1970 = -25569;
// Ties the constant to the arithmetic. For 30 December 1899 the cycle is 4, the year in it 299 and
// the day 304, so doe is 109511 and 584388 + 109511 - 719468 = -25569.
static_assert(DaysFromCivil(1899, 12, 30) == DayZeroFrom1970);

// The reverse of DaysFromCivil, through the same 400-year cycles and years beginning in March.
void CivilFromDays(qint64 z, qint64& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. Day 1460 is the 29 February that closes the
    // fourth year: (1460 - 1) / 365 gives year 3, where 1460 / 365 would already give year 4.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: day 304 gives 1522 / 153 = 9, which is December, and the next line
    // gets 304 - 275 + 1 = 30 as its day.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the civil year they were taken from at the start.
    y = yoe + era * 400 + (m <= 2);
}

// Year, month and day at once (each of QDate's own accessors works the calendar out again).
void SplitDate(const QDate& d, std::uint16_t& y, std::uint16_t& m, std::uint16_t& day)
{
    // An invalid QDate leaves all three parts at 0.
    int yy = 0, mm = 0, dd = 0;
    d.getDate(&yy, &mm, &dd);
    y = static_cast<std::uint16_t>(yy);
    m = static_cast<std::uint16_t>(mm);
    day = static_cast<std::uint16_t>(dd);
}

// Year, month and day of a day number at once.
void SplitDate(TDateValue v, std::uint16_t& y, std::uint16_t& m, std::uint16_t& day)
{
    int yy = 0, mm = 0, dd = 0;
    SplitDateValue(v, yy, mm, dd);
    y = static_cast<std::uint16_t>(yy);
    m = static_cast<std::uint16_t>(mm);
    day = static_cast<std::uint16_t>(dd);
}
} // namespace

// Drops the time of day and splits the day number. A value of 0 is an ordinary day here and comes
// back as 30 December 1899, not as zeros, so a caller for whom 0 means no date has to test it
// first.
void SplitDateValue(TDateValue v, int& y, int& m, int& d)
{
    // The same service and fiscal-year-end dates come back for every book of an asset.
    struct Known { qint64 day = 0; int y = 0, m = 0, d = 0; };
    thread_local Known known[8];
    const qint64 day = static_cast<qint64>(std::floor(v));
    // The unsigned cast keeps the index within 0 to 7 for days before day 0 as well.
    Known& k = known[quint64(day) % 8];
    // Year 0 marks an unused slot. That is unambiguous because years outside 1 to 9999 leave below
    // through QDate and are not kept.
    if (k.y == 0 || k.day != day) {
        qint64 yy = 0;
        int mm = 0, dd = 0;
        CivilFromDays(DayZeroFrom1970 + day, yy, mm, dd);
        if (yy < 1 || yy > 9999) {
            ValueToDate(v).getDate(&y, &m, &d);
            return;
        }
        k = {day, int(yy), mm, dd};
    }
    y = k.y;
    m = k.m;
    d = k.d;
}

// Expects a real calendar day. From year 1 on the arithmetic does not check it and runs on past
// the month's end: 30 February of an ordinary year gives the number of 2 March. Callers shorten
// the day first where it may not exist.
TDateValue DateValueOf(int y, int m, int d)
{
    if (y < 1)
        return DateToValue(QDate(y, m, d));
    return static_cast<TDateValue>(DaysFromCivil(y, m, d) - DayZeroFrom1970);
}

// An invalid date becomes 0, the value the engine reads as no date; 30 December 1899 has the same
// number and cannot be told from it.
TDateValue DateToValue(const QDate& d)
{
    return d.isValid() ? static_cast<TDateValue>(d.toJulianDay() - DayZeroJulian) : 0;
}

// Rounds down, so a value with a time of day, or one of the quarter bounds ending in .5, gives the
// day it lies in.
QDate ValueToDate(TDateValue v)
{
    return QDate::fromJulianDay(DayZeroJulian + static_cast<qint64>(std::floor(v)));
}

double ICalcRow::GetDateValue(const QString& column) const { return AsDate(Get(column)); }

QString AssetText(const QString& column) { return CalcAssetRow ? CalcAssetRow->GetText(column) : QString(); }
double AssetNumber(const QString& column) { return CalcAssetRow ? CalcAssetRow->GetNumber(column) : 0.0; }
TDateValue AssetDate(const QString& column) { return CalcAssetRow ? CalcAssetRow->GetDateValue(column) : 0.0; }
QString ClientText(const QString& column) { return Read(CalcClientRow, column).toString(); }
double ClientNumber(const QString& column) { return CalcClientRow ? CalcClientRow->GetNumber(column) : 0.0; }
TDateValue ClientDate(const QString& column) { return CalcClientRow ? CalcClientRow->GetDateValue(column) : 0.0; }
bool ClientFlag(const QString& column) { return CalcClientRow && CalcClientRow->GetFlag(column); }

const QString& CalcColumnName(int column)
{
    static const std::array<QString, CalcColumnCount> names = [] {
        // Position is the only link between these lists and their enums. The assertion below
        // compares the lengths, so two names swapped within a list would still compile and read
        // each other's columns.
        static const char* const asset[] = {"ASSET_ID", "SERV_DATE", "DISP_DATE", "TAX_CLASS", "LIST_PROP", "AMT_TYPE",
                                            "ACE_TYPE", "FISCALYR", "TABLES", "LOCKRECORD", "SALV_VAL"};
        static const char* const book[] = {"BASIS_", "LIFE_",  "ACCUM_",  "BUS_",    "INV_",   "METHOD_", "SEC179",
                                           "CONVID_", "PRIOR_", "DED1_",   "DED2_",   "RATE1_", "RATE2_",  "SYDED_",
                                           "SYDED2_", "SYRATE_", "SYRAT2_", "EXTLIFE", "SYEAR_", "SYBASIS"};
        static const char* const client[] = {"FYR_END",    "FYR_START", "RANGE",     "RANGE2",   "SHORTYR",
                                             "SHORTYR2",   "SHORTYRST", "SHORTYRST2", "SHORTYREN", "SHORTYREN2",
                                             "CALCYR1",    "CALCYR2",   "SHORTYEAR", "SHORTYEAR2"};
        static_assert(std::size(asset) == size_t(TAssetCol::Count) && std::size(book) == size_t(TBookCol::Count) &&
                      std::size(client) == size_t(TClientCol::Count));
        std::array<QString, CalcColumnCount> n;
        // Asset names go in at the plain enum value, so CalcColumnOf must give that same value for
        // an asset column.
        for (int i = 0; i < int(TAssetCol::Count); ++i)
            n[i] = QString::fromLatin1(asset[i]);
        // One name for each prefix and book. Prefix and suffix are upper-cased together as in
        // BookColumn, so reading by index and reading by name reach the same column.
        for (int p = 0; p < int(TBookCol::Count); ++p)
            for (int b = 1; b <= BookCount; ++b)
                n[CalcColumnOf(TBookCol(p), b)] = (QString::fromLatin1(book[p]) + BookSuffix(b)).toUpper();
        for (int i = 0; i < int(TClientCol::Count); ++i)
            n[CalcColumnOf(TClientCol(i))] = QString::fromLatin1(client[i]);
        return n;
    }();
    // An index out of range gets an empty string with static lifetime, so the returned reference
    // stays valid.
    static const QString none;
    return column >= 0 && column < CalcColumnCount ? names[column] : none;
}

namespace {
// A book column's prefix as its name form takes it ("BASIS_"), for a book outside 1..6.
QString BookPrefixName(TBookCol prefix)
{
    // Depends on book 1 having a suffix of three characters: LIFE_TAX gives LIFE_.
    const QString& name = CalcColumnName(CalcColumnOf(prefix, 1));
    return name.left(name.size() - 3);  // the Tax book's suffix
}
} // namespace

namespace {
// The data module's row over the field references, when it is the asset row: its kept reads
// are answered without a virtual call.
const TFieldRefsRow* RefsRow()
{
    // Comparing the two pointers on each call means that pointing CalcAssetRow at another row
    // switches the readers back to virtual calls with nothing else to reset.
    return CalcFieldRefsRow && CalcAssetRow == CalcFieldRefsRow ? CalcFieldRefsRow : nullptr;
}
} // namespace

QString AssetText(TAssetCol column)
{
    if (const TFieldRefsRow* r = RefsRow())
        return r->TextAt(CalcColumnOf(column));
    return CalcAssetRow ? CalcAssetRow->GetTextAt(CalcColumnOf(column)) : QString();
}
double AssetNumber(TAssetCol column)
{
    if (const TFieldRefsRow* r = RefsRow())
        return r->NumberAt(CalcColumnOf(column));
    return CalcAssetRow ? CalcAssetRow->GetNumberAt(CalcColumnOf(column)) : 0.0;
}
TDateValue AssetDate(TAssetCol column)
{
    if (const TFieldRefsRow* r = RefsRow())
        return r->DateValueAt(CalcColumnOf(column));
    return CalcAssetRow ? CalcAssetRow->GetDateValueAt(CalcColumnOf(column)) : 0.0;
}

double BookNumber(TBookCol prefix)
{
    // CurrentBook is looked at on each call, so the same prefix means another column once it
    // changes. A negative index stands for a book without indexed columns; its column name is then
    // built from prefix and suffix.
    const int column = CalcColumnOf(prefix, CurrentBook);
    if (column < 0)
        return AssetNumber(BookColumn(BookPrefixName(prefix)));
    if (const TFieldRefsRow* r = RefsRow())
        return r->NumberAt(column);
    return CalcAssetRow ? CalcAssetRow->GetNumberAt(column) : 0.0;
}

QString BookText(TBookCol prefix)
{
    const int column = CalcColumnOf(prefix, CurrentBook);
    if (column < 0)
        return AssetText(BookColumn(BookPrefixName(prefix)));
    if (const TFieldRefsRow* r = RefsRow())
        return r->TextAt(column);
    return CalcAssetRow ? CalcAssetRow->GetTextAt(column) : QString();
}

double ClientNumber(TClientCol column)
{
    return CalcClientRow ? CalcClientRow->GetNumberAt(CalcColumnOf(column)) : 0.0;
}
bool ClientFlag(TClientCol column) { return CalcClientRow && CalcClientRow->GetFlagAt(CalcColumnOf(column)); }
TDateValue ClientDate(TClientCol column)
{
    return CalcClientRow ? CalcClientRow->GetDateValueAt(CalcColumnOf(column)) : 0.0;
}

// Writes to the current book's column. Unlike the readers it has no answer for a missing row, so
// CalcAssetRow must be set; CalcBook also calls Edit on the row before its first write.
void SetBookNumber(TBookCol prefix, double value)
{
    const int column = CalcColumnOf(prefix, CurrentBook);
    if (column < 0)
        CalcAssetRow->Set(BookColumn(BookPrefixName(prefix)), value);
    else
        CalcAssetRow->SetNumberAt(column, value);
}

bool ICalcRow::GetFlag(const QString& column) const
{
    const QVariant v = Get(column);
    // Text is judged here because QVariant takes nearly any non-empty string as true, \"N\"
    // included. Only 1, true and T count, the last two in either case.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return SameCode(s, "1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    }
    return v.toBool();
}

namespace {
// The column names of the current book, built once per prefix and book. The engine asks for
// them many times per book, mostly with literals whose text stays at one address; handing
// back the same string each time also lets the rows' memos recognise it by its address.
struct BookColumnSlot
{
    // Address of the prefix text the slot was filled for; null while the slot is unused.
    const void* key = nullptr;
    QString prefix;
    QString names[BookCount + 1];
};
constexpr size_t BookColumnSlots = 128;
BookColumnSlot g_bookColumns[BookColumnSlots];

template <class Same, class Text>
const QString& bookColumnOf(const void* key, Same same, Text text)
{
    // Prefixes whose addresses share a slot replace each other, which costs a rebuild but cannot
    // give a wrong name, as address and text are both checked below.
    BookColumnSlot& s = g_bookColumns[(reinterpret_cast<quintptr>(key) >> 3) % BookColumnSlots];
    // The address alone is not enough: the buffer of a temporary QString can be freed and used
    // again for another prefix, so the text is compared too.
    if (s.key != key || !same(s.prefix)) {
        s.key = key;
        s.prefix = text();
        for (QString& n : s.names)
            n = QString();
    }
    const int book = CurrentBook >= 0 && CurrentBook <= BookCount ? CurrentBook : -1;
    if (book < 0) {
        // Shared by all books out of range and overwritten by the next such call. Both BookColumn
        // functions return a copy, so the reference does not outlive its content.
        static QString scratch;
        scratch = (s.prefix + BookSuffix(CurrentBook)).toUpper();
        return scratch;
    }
    QString& n = s.names[book];
    // A null name means not yet built for this book; changing the slot's prefix sets the names
    // back to null.
    if (n.isNull())
        n = (s.prefix + BookSuffix(CurrentBook)).toUpper();
    return n;
}
} // namespace

QString BookColumn(const QString& prefix)
{
    return bookColumnOf(
        prefix.constData(), [&](const QString& p) { return p == prefix; }, [&] { return prefix; });
}

QString BookColumn(const char* prefix)
{
    return bookColumnOf(
        prefix, [&](const QString& p) { return p == QLatin1String(prefix); },
        [&] { return QString::fromLatin1(prefix); });
}

// Looks for a whole code, case-sensitively. The list must begin and end with a comma, or its first
// and last codes cannot match: in \",30LIP,RRP,\" the code RRP is found, while 30L is not, since
// \",30L,\" does not occur.
bool InCommaList(const char* list, const QString& code)
{
    // ",code," searched for at once; a code that cannot be written so (a character beyond
    // Latin-1 or a zero, or too long for the buffer) is compared position by position.
    const qsizetype n = code.size();
    char pattern[40];
    // Two commas and the closing zero take three of the 40 bytes, so codes of up to 37 characters
    // go the short way.
    bool plain = n + 3 <= qsizetype(sizeof pattern);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t ch = code[i].unicode();
        plain = ch != 0 && ch <= 0xFF;
        pattern[i + 1] = char(ch);
    }
    if (plain) {
        pattern[0] = ',';
        pattern[n + 1] = ',';
        pattern[n + 2] = 0;
        return std::strstr(list, pattern) != nullptr;
    }
    for (const char* p = list; *p; ++p) {
        if (*p != ',')
            continue;
        const char* q = p + 1;
        qsizetype i = 0;
        // Testing q[i] stops the comparison at the end of the list. The bytes are read as Latin-1,
        // so a character beyond it matches nothing.
        while (i < n && q[i] && QChar(uchar(q[i])) == code[i])
            ++i;
        if (i == n && q[i] == ',')
            return true;
    }
    return false;
}

// Rounds to six decimals with ties away from zero: 2/3 becomes 666666.67 + 0.5, cut to 666667,
// hence 0.666667. The sign test makes -2/3 come out as -0.666667.
long double RoundRate6(long double x)
{
    return Trunc(x * 1000000.0L + (x < 0 ? -0.5L : 0.5L)) / 1000000.0L;
}

// 2.5 gives 2 and 3.5 gives 4. The result follows the thread's floating-point rounding mode, so
// code that changes that mode has to restore it.
long double RoundHalfEven(long double x)
{
    return std::nearbyint(x);  // default rounding mode: ties to even
}

// The company's tax calendar as the core's company row holds it.
static TTaxCalendar CoreTaxCalendar()
{
    TTaxCalendar t;
    // An unset date must become an invalid QDate here; converted directly, 0 would turn into 30
    // December 1899 and look like a real date.
    auto date = [](TClientCol col) {
        const TDateValue v = ClientDate(col);
        const QDate d = v ? ValueToDate(v) : QDate();
        return d.isValid() && d.year() > 1650 ? d : QDate();
    };
    t.fyEnd = date(TClientCol::FYR_END);
    // One row per short year, in the order flag, range, start, end, year; the loop below picks the
    // columns by these positions.
    const TClientCol cols[2][5] = {
        {TClientCol::SHORTYR, TClientCol::RANGE, TClientCol::SHORTYRST, TClientCol::SHORTYREN, TClientCol::SHORTYEAR},
        {TClientCol::SHORTYR2, TClientCol::RANGE2, TClientCol::SHORTYRST2, TClientCol::SHORTYREN2, TClientCol::SHORTYEAR2}};
    for (int g = 0; g < 2; ++g) {
        TTaxCalendar::Short& s = t.sy[g];
        s.start = date(cols[g][2]);
        s.end = date(cols[g][3]);
        // A flagged short year counts only with two valid dates in the right order; otherwise it
        // is treated as switched off.
        s.on = ClientFlag(cols[g][0]) && s.start.isValid() && s.end.isValid() && s.start <= s.end;
        s.range = static_cast<int>(ClientNumber(cols[g][1]));
        // The short year's number is stored as a date of which just the year matters; 0 stands for
        // none.
        const QDate y = date(cols[g][4]);
        s.year = y.isValid() ? y.year() : 0;
    }
    return t;
}

int TaxYearShiftOfYear(int Year)
{
    // A short year's run takes the short year's own dates.
    if (CalcRunFlags._ShortYr)
        return 0;
    struct Known
    {
        const ICalcRow* client = nullptr;
        quint64 stamp = 0;
        int year = 0;
        int shift = 0;
    };
    thread_local Known known;
    const quint64 stamp = CalcClientRow ? CalcClientRow->ValuesStamp() : 0;
    // A stamp of 0, which is also what a missing row gives, forces a new calculation. The row's
    // address is compared as well, so an equal stamp on another company row is not mistaken for
    // this one.
    if (stamp != 0 && known.stamp == stamp && known.client == CalcClientRow && known.year == Year)
        return known.shift;
    const int shift = CoreTaxCalendar().ShiftOfYear(Year);
    known = {CalcClientRow, stamp, Year, shift};
    return shift;
}

bool ShortYearFollowsFullYear(int Year)
{
    if (!CalcRunFlags._ShortYr)
        return false;
    // Asks the calendar directly, because TaxYearShiftOfYear answers 0 throughout a short-year run
    // and the test below would then fail each time.
    const TTaxCalendar t = CoreTaxCalendar();
    if (t.ShiftOfYear(Year) == 0)
        return false;
    // The short year begins the day after the fiscal year in force before it ended.
    const TTaxCalendar::Short& s = t.sy[CalcContext._ShortYrGroup == 1 ? 1 : 0];
    if (!s.start.isValid())
        return false;
    // Takes the twelve months that begin one year before Year, on the short year's start day. With
    // Year 2020 and a short year from 1 July 2020 they run from 1 July 2019 to 30 June 2020,
    // before the short year, so the answer is true. With a start of 1 July 2019 they end after it,
    // so it is false.
    const int y = Year - 1, month = s.start.month();
    const QDate start(y, month, std::min(s.start.day(), QDate(y, month, 1).daysInMonth()));
    return start.addMonths(12).addDays(-1) < s.start;
}

static QDate FyStartOfYear(int Year)
{
    // The shift turns a year numbered by its end into the calendar year it starts in: with a shift
    // of 1 and a 1 July start, 2021 begins on 1 July 2020. Without a stored start the year begins
    // on 1 January.
    Year -= TaxYearShiftOfYear(Year);
    const QDate fs = ValueToDate(ClientDate(TClientCol::FYR_START));
    const int month = ClientDate(TClientCol::FYR_START) ? fs.month() : 1;
    int day = ClientDate(TClientCol::FYR_START) ? fs.day() : 1;
    // A start on 29 February moves to the 28th in an ordinary year; QDate would be invalid
    // otherwise.
    day = std::min(day, QDate(Year, month, 1).daysInMonth());
    return QDate(Year, month, day);
}

void FiscalYearDates(int Year, TDateValue& Start, TDateValue& End)
{
    // The walk asks for the same year's dates for every asset: they are worked out again only
    // when the year or the company row's values are not those of the last time.
    struct Known
    {
        const ICalcRow* client = nullptr;
        quint64 stamp = 0;
        int year = 0;
        TDateValue start = 0, end = 0;
        bool shortRun = false;
    };
    thread_local Known known;
    const quint64 stamp = CalcClientRow ? CalcClientRow->ValuesStamp() : 0;
    // The short-run flag belongs to the key because the year shift, and with it both dates,
    // differs between a short-year run and a normal one for the same year and row.
    if (stamp != 0 && known.stamp == stamp && known.client == CalcClientRow && known.year == Year &&
        known.shortRun == CalcRunFlags._ShortYr) {
        Start = known.start;
        End = known.end;
        return;
    }
    const QDate s = FyStartOfYear(Year);
    Start = DateToValue(s);
    // The end is the last day inside the year, so callers compare with <=: a start of 1 July 2020
    // gives 30 June 2021.
    End = DateToValue(s.addMonths(12).addDays(-1));
    known = {CalcClientRow, stamp, Year, Start, End, CalcRunFlags._ShortYr};
}

// A missing date is 0 and therefore passes this test; callers that care must rule it out first.
bool OnOrBeforeFiscalYearEnd(int Year, TDateValue Date)
{
    TDateValue s, e;
    FiscalYearDates(Year, s, e);
    return Date <= e;
}

bool InFiscalYear(int Year, TDateValue Date)
{
    TDateValue s, e;
    FiscalYearDates(Year, s, e);
    return s <= Date && Date <= e;
}

int FiscalMonthToMonth(int N)
{
    if (N < 1 || N > 12)
        return N;
    // The year 2000 is a mere carrier, since the start month is the same in each year. With a July
    // start, fiscal month 1 gives 7 and fiscal month 7 gives (6 + 6) % 12 + 1 = 1. Numbers outside
    // 1 to 12 come back unchanged.
    const int startMonth = FyStartOfYear(2000).month();
    return (startMonth - 1 + N - 1) % 12 + 1;
}

bool InFiscalMonthOrYear(int Year, int N, TDateValue Date)
{
    // A date of 0 would pass the <= test at the end, so it is refused here.
    if (Date == 0)
        return false;
    TDateValue s, e;
    FiscalYearDates(Year, s, e);
    const QDate start = ValueToDate(s);
    const int month = FiscalMonthToMonth(N);
    QDate limit(start.year(), month, 1);
    limit = QDate(start.year(), month, std::min(start.day(), limit.daysInMonth()));
    // Either condition is enough, so N makes no difference for a date that lies in calendar year
    // Year.
    return Date <= DateToValue(limit) || ValueToDate(Date).year() == Year;
}

long double FirstYearConvention()
{
    const TCalcContext& c = CalcContext;
    const QString& conv = c.ConvCode;
    const int fm = FiscalMonthOf(c.FyEndMonth, c.ServMonth);
    const bool isMQ = SameCode(conv, "MQ") || SameCode(conv, "FMQ");
    const bool isHY = SameCode(conv, "HY") || SameCode(conv, "FHY");

    // The books ask again and again about the same few methods.
    thread_local QString lastCode;
    thread_local bool lastListed = false, lastKnown = false;
    // Size and buffer address are compared before the text, so the usual repeat of one code costs
    // next to nothing. TidyCode helps by handing tidy codes back with their buffer unchanged.
    if (!lastKnown || lastCode.size() != c.MethodCode.size() ||
        (lastCode.constData() != c.MethodCode.constData() && lastCode != c.MethodCode)) {
        lastListed = InCommaList(",30LIP,RRP,30LZN,30LZR,NRP,50LIP,50LZN,50LZR,", c.MethodCode);
        lastCode = c.MethodCode;
        lastKnown = true;
    }
    // The methods in the list skip the short-year windows and take the full-year figures at the
    // end.
    if (!lastListed) {
        const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
        const bool w1 = !ProjectionMode && ClientFlag(TClientCol::SHORTYR) && c._ShortYrSt <= serv &&
                        serv <= c._ShortYrEn;
        const bool w2 = ClientFlag(TClientCol::SHORTYR2) && c._ShortYrSt2 <= serv && serv <= c._ShortYrEn2;
        if (w1 || w2) {
            // The first short year's bounds are read from slots 1 to 3, the second's from 4 to 6.
            const int base = w1 ? 1 : 4;
            const TDateValue q1 = c.SYQuarterBounds[base], q2 = c.SYQuarterBounds[base + 1],
                             q3 = c.SYQuarterBounds[base + 2];
            const int range = static_cast<int>(ClientNumber(w1 ? QStringLiteral("RANGE") : QStringLiteral("RANGE2")));
            const int len = w1 ? c._SyLen : c._SYLen2;
            const TDateValue start = w1 ? c._ShortYrSt : c._ShortYrSt2;
            if (isMQ) {
                // Half a quarter, measured between the second and third bounds and added to the
                // start of the service quarter to find its midpoint. The bounds end in .5, so they
                // are rounded down for the comparison, and an asset placed in service on the
                // bound's own day belongs to the later quarter.
                const long double h = (q3 - q2) / 2.0L;
                long double mid;
                int t;
                if (serv < std::floor(q1)) { mid = start + h; t = 2; }
                else if (serv < std::floor(q2)) { mid = q1 + h; t = 3; }
                else if (serv < std::floor(q3)) { mid = q2 + h; t = 4; }
                else { mid = q3 + h; t = 5; }
                // Share left after the quarter's midpoint, in months of 30 days. With u = 360 and
                // a midpoint on or after the 15th of fiscal month 2 it is (360 - 60 + 15) / 360 =
                // 0.875, the same as the fixed first-quarter figure further down.
                const long double u = (range == 1 || range == 2 || range == 3) ? len : 360;
                const QDate md = ValueToDate(static_cast<double>(mid));
                const int v = FiscalMonthOf(c.FyEndMonth, md.month());
                if (md.day() < 15)
                    return t + (u - 30.0L * v + 30) / 360.0L;
                return t + (u - 30.0L * v + 15) / 360.0L;
            }
            if (isHY)
                return 1 + c._SyLen / 720.0L;
            const long double g = RoundRate6((c._SyLen - (30.0L * fm - (360 - c._SyLen)) + 15) / c._SyLen);
            return 6 + c._SyLen * g / 720.0L;
        }
    }
    // From the middle of each quarter 10.5, 7.5, 4.5 or 1.5 of the 12 months remain, which gives
    // the four fractions.
    if (isMQ) {
        if (fm <= 3) return 2.875L;
        if (fm <= 6) return 3.625L;
        if (fm <= 9) return 4.375L;
        return 5.125L;
    }
    if (isHY)
        return 1.5L;
    // The month of service counts half: fiscal month 7 leaves 5.5 of 12 months, so the result is
    // 6.458333.
    return 6 + RoundRate6((12 - fm + 0.5L) / 12.0L);
}

// Does more than return a value: it sets the quarter bounds in slots 1 to 3 and _SYRate in the
// context. The result is the share of a 360-day year up to the middle of the quarter holding the
// disposal date. Group 1 selects the second short year.
long double ShortYearQuarters(int Group)
{
    TCalcContext& c = CalcContext;
    const bool second = Group == 1;
    const QDate S = ValueToDate(ClientDate(second ? QStringLiteral("SHORTYRST2") : QStringLiteral("SHORTYRST")));
    const QDate E = ValueToDate(ClientDate(second ? QStringLiteral("SHORTYREN2") : QStringLiteral("SHORTYREN")));
    const int R = static_cast<int>(ClientNumber(second ? QStringLiteral("RANGE2") : QStringLiteral("RANGE")));

    const bool startEdge = S.day() == 1;
    const bool endEdge = E.day() == DaysInMonth4000(E.month(), E.year());
    // Number of calendar months the short year touches, also across a year's end: July to December
    // gives 12 - 7 + 1 = 6.
    const int months = 12 - FiscalMonthOf(E.month(), S.month()) + 1;
    const long double days = S.daysTo(E) + 1;
    long double N;
    // Whole months at both ends count 30 days each, and broken ones at both ends count actual
    // days. With one broken end the convention decides: half-year codes use months, the others
    // days.
    if (startEdge && endEdge)
        N = 30.0L * months;
    else if (!startEdge && !endEdge)
        N = days;
    else if (SameCode(c.ConvCode, "HY") || SameCode(c.ConvCode, "FHY"))
        N = 30.0L * months;
    else
        N = days;
    // A short year of exactly one calendar month counts 31 days, whichever month it is.
    if (startEdge && endEdge && S.year() == E.year() && S.month() == E.month())
        N = 31;

    const TDateValue s = DateToValue(S);
    // Ends of the first three quarters. From 1 July with N = 180 they lie 45, 90 and 135 days on;
    // the first falls on 15 August. The added half day disappears when the comparisons round down.
    for (int i = 1; i <= 3; ++i)
        c.SYQuarterBounds[i] = s + 0.5 + Trunc(static_cast<double>(N / 4.0L * i));
    const TDateValue q1 = c.SYQuarterBounds[1], q2 = c.SYQuarterBounds[2], q3 = c.SYQuarterBounds[3];

    const TDateValue disp = AssetDate(TAssetCol::DISP_DATE);
    const long double h = (q3 - q2) / 2.0L;
    long double mid;
    if (disp < std::floor(q1)) mid = s + h;
    else if (disp < std::floor(q2)) mid = q1 + h;
    else if (disp < std::floor(q3)) mid = q2 + h;
    else mid = q3 + h;
    const QDate md = ValueToDate(static_cast<double>(mid));
    int m = md.month();
    const int d0 = S.day() < 15 ? 0 : 15;
    // For these ranges the month becomes a distance from the short year's first month, at least 1.
    // In a short year from 1 July, a first-quarter midpoint of 23 July gives m = 1 and a result of
    // 15 / 360.
    if (R == 0 || R == 3) {
        m = FiscalMonthOf(c.FyEndMonth, m) - FiscalMonthOf(c.FyEndMonth, S.month());
        if (m == 0)
            m = 1;
    }
    c._SYRate = 1;
    if (md.day() < 15)
        return (30.0L * m + d0 - 30) / 360.0L;
    return (30.0L * m - 30 + 15 + d0) / 360.0L;
}

// Business and investment use together as a fraction, held at 1: 60 and 50 percent give 1, not
// 1.1. A book outside 1 to 6 has no use columns and gets 0.
long double UseRatio()
{
    if (CurrentBook < 1 || CurrentBook > 6)
        return 0;
    const long double r = (BookNumber(TBookCol::BUS_) + BookNumber(TBookCol::INV_)) / 100.0L;
    return std::min(r, 1.0L);
}

// Cuts a full year's Amount, in place, to the months that count. The service month counts if the
// asset came in by the 15th, or for AMORT on the 1st.
void ServiceMonths(long double& Amount, int Month, bool SecondShortYear)
{
    TCalcContext& c = CalcContext;
    const int startDay = SameCode(c.MethodCode, "AMORT") ? 1 : 15;
    const int endMonth =
        ValueToDate(ClientDate(SecondShortYear ? QStringLiteral("SHORTYREN2") : QStringLiteral("SHORTYREN"))).month();
    int count;
    // In the first year the months run from service to the short year's end: with a December year
    // end, a short year ending in September and service on 10 March, 9 + 1 - 3 = 7 twelfths;
    // service on 20 March gives 6. Otherwise the months up to Month are counted, so March gives 3
    // - 1 = 2 in the first case.
    if (c.FirstYear)
        count = FiscalMonthOf(c.FyEndMonth, endMonth) + (c.ServDay <= startDay ? 1 : 0) -
                FiscalMonthOf(c.FyEndMonth, Month);
    else
        count = FiscalMonthOf(c.FyEndMonth, Month) - (c.ServDay <= startDay ? 1 : 0);
    Amount = Amount * count / 12.0L;
    c._SYRate = 1;
}

// Tells which short year holds the date, with both end days included: 1, 2, or 0 for neither. The
// first wins if both match, and a projection has no short years.
int ShortYearWindow(TDateValue date)
{
    const TCalcContext& c = CalcContext;
    if (!ProjectionMode && ClientFlag(TClientCol::SHORTYR) && c._ShortYrSt <= date && date <= c._ShortYrEn)
        return 1;
    if (!ProjectionMode && ClientFlag(TClientCol::SHORTYR2) && c._ShortYrSt2 <= date && date <= c._ShortYrEn2)
        return 2;
    return 0;
}

// Clears what later steps set only in some cases. DecideFirstYear leaves RecoveryYear alone in a
// first year, so it needs the 1 from here, and DisposalMethod returns early without a disposal
// date, so the last asset's disposal fields would remain. TRate and the short-year fields are left
// alone because the caller has set them already.
void ResetBookContext(bool AProjectionReport)
{
    TCalcContext& c = CalcContext;
    c.FirstYear = false;
    c.DisposedThisYear = false;
    c.Sec179FiveYear = false;
    c.RecoveryYear = 1;
    c.DispYear = c.DispMonth = c.DispDay = 0;
    c.DispFyEndMonth = 0;
    ProjectionMode = AProjectionReport;
}

QString TidyCode(const QString& text)
{
    const QChar* t = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = t[i].unicode();
        // Passes printable ASCII without blanks or lower-case letters. Such text is returned
        // sharing its buffer, which lets address comparisons such as the one in
        // FirstYearConvention succeed.
        if (!(u > ' ' && u < 127 && !(u >= 'a' && u <= 'z')))
            return text.trimmed().toUpper();
    }
    return text;
}

// Empty text counts as blank.
bool IsBlank(const QString& text)
{
    for (const QChar ch : text)
        if (!ch.isSpace())
            return false;
    return true;
}

void ReadBookValues()
{
    TCalcContext& c = CalcContext;
    // Both ways of reading must fill the same eight fields; a field added to one and not the other
    // would keep the previous book's value.
    if (const TFieldRefsRow* r = RefsRow(); r && CurrentBook >= 1 && CurrentBook <= BookCount) {
        // The book's figures in one call to the row.
        const int columns[] = {CalcColumnOf(TBookCol::BASIS_, CurrentBook), CalcColumnOf(TBookCol::LIFE_, CurrentBook),
                               CalcColumnOf(TBookCol::ACCUM_, CurrentBook), CalcColumnOf(TBookCol::BUS_, CurrentBook),
                               CalcColumnOf(TBookCol::SEC179, CurrentBook), CalcColumnOf(TBookCol::PRIOR_, CurrentBook)};
        // Values are matched by position, so a column put into the middle of the list moves the
        // index of those after it.
        double v[std::size(columns)];
        r->NumbersAt(columns, int(std::size(columns)), v);
        c.Basis = v[0];
        c.Life = v[1];
        c.Accum = v[2];
        c.BusUse = v[3];
        c.MethodCode = TidyCode(r->TextAt(CalcColumnOf(TBookCol::METHOD_, CurrentBook)));
        c.Sec179 = v[4];
        c.ConvCode = TidyCode(r->TextAt(CalcColumnOf(TBookCol::CONVID_, CurrentBook)));
        c.Prior = v[5];
        return;
    }
    // Taken for another kind of row and for a book outside 1 to 6, which has no column index.
    c.Basis = BookNumber(TBookCol::BASIS_);
    c.Life = BookNumber(TBookCol::LIFE_);
    c.Accum = BookNumber(TBookCol::ACCUM_);
    c.BusUse = BookNumber(TBookCol::BUS_);
    c.MethodCode = TidyCode(BookText(TBookCol::METHOD_));
    c.Sec179 = BookNumber(TBookCol::SEC179);
    c.ConvCode = TidyCode(BookText(TBookCol::CONVID_));
    c.Prior = BookNumber(TBookCol::PRIOR_);
}

void ReadAssetIdentity(int Year)
{
    TCalcContext& c = CalcContext;
    // The class comes back for every book of an asset, mostly as the very same text.
    const QString taxClass = AssetText(TAssetCol::TAX_CLASS);
    thread_local QString lastClass;
    thread_local bool lastMacrs = false, lastKnown = false;
    // lastKnown matters when the first class is empty: it would equal the fresh lastClass and be
    // answered without IsMacrsClass having been asked.
    if (!lastKnown || lastClass.size() != taxClass.size() ||
        (lastClass.constData() != taxClass.constData() && lastClass != taxClass)) {
        lastMacrs = IsMacrsClass(taxClass);
        lastClass = taxClass;
        lastKnown = true;
    }
    c.IsMacrs = lastMacrs;
    CurrentAssetID = AssetText(TAssetCol::ASSET_ID);
    c.CalcYear = static_cast<std::uint16_t>(Year);
}

namespace {
void FiscalEndOf(int Year, TDateValue servValue);
} // namespace

void ReadServiceAndFiscalEnd(int Year)
{
    TCalcContext& c = CalcContext;
    const TDateValue servValue = AssetDate(TAssetCol::SERV_DATE);
    // Set before the kept answer is tried, because the service date's parts are not part of it and
    // are needed in either case.
    SplitDate(servValue, c.ServYear, c.ServMonth, c.ServDay);
    // Every book of an asset comes to the same fiscal-year end: it is worked out again only when
    // the service date, the year or the company row's values are not those of the last time.
    struct Known
    {
        const ICalcRow* client = nullptr;
        quint64 stamp = 0;
        TDateValue serv = 0;
        int year = 0;
        std::uint16_t y = 0, m = 0, d = 0;
    };
    thread_local Known known;
    const quint64 stamp = CalcClientRow ? CalcClientRow->ValuesStamp() : 0;
    // The service date is in the key because FiscalEndOf may choose the old or the present year
    // end by it.
    if (stamp != 0 && known.stamp == stamp && known.client == CalcClientRow && known.serv == servValue &&
        known.year == Year) {
        c.FyEndYear = known.y;
        c.FyEndMonth = known.m;
        c.FyEndDay = known.d;
        return;
    }
    FiscalEndOf(Year, servValue);
    known = {CalcClientRow, stamp, servValue, Year, c.FyEndYear, c.FyEndMonth, c.FyEndDay};
}

namespace {
// Chooses the year end that the asset's recovery years are counted by. An asset already in service
// when a short year of range 2 or 3 ended keeps the former one, the day before that short year
// began: a short year from 1 July gives 30 June. Others take the company's stored year end, or 31
// December if there is none.
void FiscalEndOf(int Year, TDateValue servValue)
{
    TCalcContext& c = CalcContext;
    const int range = static_cast<int>(ClientNumber(TClientCol::RANGE));
    const int range2 = static_cast<int>(ClientNumber(TClientCol::RANGE2));
    const TDateValue syEn = ClientDate(TClientCol::SHORTYREN);
    const TDateValue syEn2 = ClientDate(TClientCol::SHORTYREN2);
    // The first short year is tested first, and the second applies only to service after the first
    // one's end, so an asset older than both keeps the earliest year end.
    if (ClientFlag(TClientCol::SHORTYR) && (range == 2 || range == 3) && servValue <= syEn)
        SplitDate(ClientDate(TClientCol::SHORTYRST) - 1, c.FyEndYear, c.FyEndMonth, c.FyEndDay);
    else if (ClientFlag(TClientCol::SHORTYR2) && (range2 == 2 || range2 == 3) && syEn < servValue &&
             servValue <= syEn2)
        SplitDate(ClientDate(TClientCol::SHORTYRST2) - 1, c.FyEndYear, c.FyEndMonth, c.FyEndDay);
    else if (const TDateValue fyEnd = ClientDate(TClientCol::FYR_END))
        SplitDate(fyEnd, c.FyEndYear, c.FyEndMonth, c.FyEndDay);
    else if (Year >= 1)
        SplitDate(DateValueOf(Year, 12, 31), c.FyEndYear, c.FyEndMonth, c.FyEndDay);
    else
        SplitDate(QDate(Year, 12, 31), c.FyEndYear, c.FyEndMonth, c.FyEndDay);
}
} // namespace

// The code is tidied again because CalcBook may have replaced it through ApplyAceRule since it was
// read. The limit starts as the whole basis.
void OpenDepreciableLimit()
{
    TCalcContext& c = CalcContext;
    c.MethodCode = TidyCode(c.MethodCode);
    c.DepreciableLimit = c.Basis;
}

void AddPriorDepreciation()
{
    TCalcContext& c = CalcContext;
    // CalcBook stores a locked record's accumulated amount with the prior depreciation still in
    // it, so adding it here would count it twice.
    if (AssetNumber(TAssetCol::LOCKRECORD) == 0)
        c.Accum = Cents(c.Accum + c.Prior);
    // CalcBook fills this only for a five-year spread; a value left from another book would
    // otherwise stay in the context.
    c.Sec179Earlier = 0;
}

// Exact equality is meant: an accumulated amount beyond the limit is not finished here, and
// CalcBook then turns a deduction against the basis into 0. The result depends on Accum being
// final, so the limit and the prior depreciation must be in place before the call.
bool BookFinished()
{
    const TCalcContext& c = CalcContext;
    return c.Accum == c.DepreciableLimit || c.Life <= 0;
}

namespace {
// Year is the calendar year the fiscal year starts in. With a 30 June end, 2020 covers 1 July 2020
// (701 > 630) to 30 June 2021 (630 <= 630).
bool InFiscalYearOfContext(int Year, int y, int mo, int d)
{
    const int fyEndMD = MonthDay(CalcContext.FyEndMonth, CalcContext.FyEndDay);
    return (y == Year && MonthDay(mo, d) > fyEndMD) || (y == Year + 1 && MonthDay(mo, d) <= fyEndMD);
}
} // namespace

// Sets either FirstYear or RecoveryYear. It relies on the service date and year end already in the
// context and, in a short-year run, on ShortYearSlot.
void DecideFirstYear(int Year)
{
    TCalcContext& c = CalcContext;
    c.FirstYear = false;
    const TDateValue servValue = AssetDate(TAssetCol::SERV_DATE);
    const int fyEndMD = MonthDay(c.FyEndMonth, c.FyEndDay);
    // A fiscal year numbered by the calendar year it ends in begins in the year before.
    const int startYear = c.FyEndMonth == 12 ? Year : Year - TaxYearShiftOfYear(Year);
    // Recovery year counted from service. For calendar years, service in 2018 makes 2020 year 3.
    // With a June year end and a start year of 2020, service in August 2018 also gives 3, but
    // March 2018 belongs to the year begun in 2017 and gives 2020 - 2018 + 2 = 4.
    const auto laterYear = [&]() {
        if (c.FyEndMonth == 12)
            return Year - c.ServYear + 1;
        return MonthDay(c.ServMonth, c.ServDay) > fyEndMD ? startYear - c.ServYear + 1 : startYear - c.ServYear + 2;
    };
    bool first = false;
    if (c.FyEndMonth == 12) {
        const bool inW1 = c._ShortYrSt <= servValue && servValue <= c._ShortYrEn;
        const bool inW2 = c._ShortYrSt2 <= servValue && servValue <= c._ShortYrEn2;
        if (CalcRunFlags._ShortYr) {
            // A short-year run is the first year only for assets placed in service within that
            // very short year.
            first = c.ShortYearSlot == 2 ? inW2 : inW1;
        } else if ((ClientFlag(TClientCol::SHORTYR) && inW1) || (ClientFlag(TClientCol::SHORTYR2) && inW2)) {
            // The asset's first year was the short year itself, so a normal run does not give it a
            // second one, even in the calendar year of service.
            first = false;
        } else {
            first = c.ServYear == Year;
        }
    } else {
        first = InFiscalYearOfContext(startYear, c.ServYear, c.ServMonth, c.ServDay);
    }
    // ApplyAceRule sets ServYear to 1990 for old property, which would make 1990 look like a first
    // year. This keeps it a later one, with RecoveryYear 1990 - 1990 + 1 = 1.
    if (first && CurrentBook == 4) {
        const double fiscalYr = AssetNumber(TAssetCol::FISCALYR);
        if (!(fiscalYr > 1989 || Year <= 1989))
            first = false;
    }
    // The floor of 1 covers years before service, where a negative count would wrap around in the
    // unsigned field.
    if (first)
        c.FirstYear = true;
    else
        c.RecoveryYear = static_cast<std::uint16_t>(std::max(1, laterYear()));
}

// Records the disposal in the context and returns the method to use: unchanged up to and including
// the year of disposal, where DisposedThisYear is set, and NoCalculation after it.
int DisposalMethod(int Year, int M)
{
    TCalcContext& c = CalcContext;
    const TDateValue dispValue = AssetDate(TAssetCol::DISP_DATE);
    if (dispValue == 0)
        return M;
    SplitDate(dispValue, c.DispYear, c.DispMonth, c.DispDay);
    // An asset placed in service before the company changed its fiscal year keeps the old
    // year's end for its recovery years; a disposal after the change falls in the company's
    // fiscal year as it is now.
    std::uint16_t fyEndMonth = c.FyEndMonth, fyEndDay = c.FyEndDay;
    {
        const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
        const int range = static_cast<int>(ClientNumber(TClientCol::RANGE));
        const int range2 = static_cast<int>(ClientNumber(TClientCol::RANGE2));
        const TDateValue syEn = ClientDate(TClientCol::SHORTYREN);
        const TDateValue syEn2 = ClientDate(TClientCol::SHORTYREN2);
        // End of the short year that changed the fiscal year, for an asset older than the change;
        // 0 when there was none. The conditions mirror those in FiscalEndOf, so both must be
        // altered together.
        TDateValue changed = 0;
        if (ClientFlag(TClientCol::SHORTYR) && (range == 2 || range == 3) && serv <= syEn)
            changed = syEn;
        else if (ClientFlag(TClientCol::SHORTYR2) && (range2 == 2 || range2 == 3) && syEn < serv && serv <= syEn2)
            changed = syEn2;
        const TDateValue fyEnd = ClientDate(TClientCol::FYR_END);
        if (changed != 0 && dispValue > changed && fyEnd != 0) {
            std::uint16_t y = 0;
            SplitDate(fyEnd, y, fyEndMonth, fyEndDay);
            // Filled only when the disposal falls under a different closing month; otherwise it
            // keeps the 0 from ResetBookContext.
            if (fyEndMonth != c.FyEndMonth)
                c.DispFyEndMonth = fyEndMonth;
        }
    }
    const int fyEndMD = MonthDay(fyEndMonth, fyEndDay);
    if (fyEndMonth != 12)
        Year -= TaxYearShiftOfYear(Year);
    // Same test as InFiscalYearOfContext, but against the year end chosen above for the disposal,
    // which can differ from the one in the context.
    const auto inFiscalYear = [&](int y, int mo, int d) {
        return (y == Year && MonthDay(mo, d) > fyEndMD) || (y == Year + 1 && MonthDay(mo, d) <= fyEndMD);
    };
    if (fyEndMonth == 12) {
        c.DisposedThisYear = c.DispYear == Year;
        // Nothing is depreciated after the year of disposal.
        if (c.DispYear < Year)
            M = NoCalculation;
    } else if (inFiscalYear(c.DispYear, c.DispMonth, c.DispDay)) {
        c.DisposedThisYear = true;
    } else if ((c.DispYear == Year && MonthDay(c.DispMonth, c.DispDay) <= fyEndMD) || c.DispYear < Year) {
        // The disposal lies before this fiscal year began: with a June end and start year 2020, on
        // or before 30 June 2020. A disposal after the year leaves M as it is.
        M = NoCalculation;
    }
    return M;
}

// Runs after DisposalMethod and overrides whatever number it returned. An empty method code ends
// here too, so MethodNumber's answer for it does not matter.
int NoCalculationMethod(int M, bool Finished)
{
    const TCalcContext& c = CalcContext;
    if (c.Basis == 0 || c.MethodCode.isEmpty() || c.DepreciableLimit == c.Accum || Finished)
        return NoCalculation;
    return M;
}

// Prepares the context and returns the method number without running a calculator or writing to
// the row. Accum is the stored amount plus prior depreciation; the year's own deduction, which
// CalcBook takes out first, is still in it, and neither the ACE rule nor the five-year spread is
// applied.
int FillCalcContext(int Year, bool AProjectionReport)
{
    ResetBookContext(AProjectionReport);
    ReadBookValues();
    ReadAssetIdentity(Year);
    ReadServiceAndFiscalEnd(Year);
    OpenDepreciableLimit();
    AddPriorDepreciation();
    const bool finished = BookFinished();
    DecideFirstYear(Year);
    int M = MethodNumber(CalcContext.MethodCode);
    M = DisposalMethod(Year, M);
    return NoCalculationMethod(M, finished);
}
