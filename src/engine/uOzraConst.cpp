#include "engine/uOzraConst.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <iterator>

const std::array<const char*, MethodCount> MethodCodes = {
    "",      "200DB", "150DB", "GDSSL", "RRP",   "NRP",   "RGB",   "ADSDB", "ADSSL", "30SDA",  // 0-9
    "30S15", "30SSL", "30SFW", "30LIP", "30LZ",  "30LZS", "30LZN", "30LZR", "30ASD", "30ALZ",  // 10-19
    "LZLIP", "40SDA", "40S15", "40SSL", "40SFW", "40LIP", "40ASD", "50SDA", "100SD", "50S15",  // 20-29
    "50SSL", "50SFW", "50LIP", "50LZ",  "50LZS", "50LZN", "50LZR", "50ASD", "50ALZ", "GOLIP",  // 30-39
    "50GO",  "50GOS", "50GON", "50GOR", "80SDA", "80S15", "80SSL", "60SDA", "60S15", "60SSL",  // 40-49
    "",      "PRE",   "ASL",   "15R",   "18RB",  "18R",   "19R",   "",      "15A35", "15A45",  // 50-59
    "18A18", "18B18", "18A35", "18B35", "18A45", "18B45", "19A19", "19A35", "19A45", "",       // 60-69
    "15LI",  "15LIL", "15L35", "15L45", "19L35", "",      "LP",    "LP40",  "",      "SL",     // 70-79
    "DB125", "DB150", "DB175", "DDB",   "SYD",   "AMORT", "NONE",                              // 80-86
    // 87 is the number of "no calculation" and stays empty; the 20% special allowance follows.
    "",      "20SDA", "20S15", "20SSL"};                                                        // 87-90

const std::array<const char*, TaxClassCount> TaxClassCodes = {
    "",    "03M", "05M", "07M", "10M", "15M", "20M", "25M", "RR",  "NR",  "RGB", "ADP", "ADR",
    "LM",  "",    "03A", "05A", "10A", "15A", "LIH", "18A", "19A", "LA",  "",    "P81", "AM"};

const std::array<const char*, BookCount> BookNames = {"Tax", "Amt", "Financial", "Ace", "State", "Other"};
const std::array<const char*, BookCount> BookSuffixes = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
const std::array<const char*, 6> ConventionCodes = {"HY", "MQ", "MM", "FHY", "FMQ", "FMM"};

QString CurrentAssetID;
QString LastMethodCategory = QStringLiteral("MACRS");
int CurrentBook = 1;
bool FiscalMonthShift = false;
bool AskManualDeduction = false;
bool FinalCalcYear = false;
double ManualDeduction = 0.0;
std::uint8_t ManualDedMonth = 0;
bool RecalculatingTotals = false;
bool ProjectionMode = false;

namespace {
bool SameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}
} // namespace

namespace {
int MethodSlotOf(const QHash<QString, int>& byCode, const QString& Code);
} // namespace

int MethodSlot(const QString& Code)
{
    // The codes are ASCII: an ASCII text is looked up upper-cased in a table built once (the
    // first slot of a code wins, as a scan from slot 0 finds it); any other text is scanned.
    static const QHash<QString, int> byCode = [] {
        QHash<QString, int> h;
        for (int i = 0; i < MethodCount; ++i) {
            const QString k = QString::fromLatin1(MethodCodes[i]).toUpper();
            if (!h.contains(k))
                h.insert(k, i);
        }
        return h;
    }();
    // The books ask for the same codes over and over, mostly as the very same texts (the rows hand
    // out one text per stored code): an answer is kept by the text's characters' address. A kept
    // copy holds those characters, so while it is kept no other text can come to live there.
    struct Known { QString code; int slot = -1; };
    thread_local Known known[64];
    Known& k = known[(reinterpret_cast<quintptr>(Code.constData()) >> 3) % 64];
    if (k.slot >= 0 && k.code.constData() == Code.constData() && k.code.size() == Code.size() && !Code.isNull())
        return k.slot;
    const int slot = MethodSlotOf(byCode, Code);
    k = {Code, slot};
    return slot;
}

namespace {
int MethodSlotOf(const QHash<QString, int>& byCode, const QString& Code)
{
    bool ascii = true, upper = true;
    for (const QChar ch : Code) {
        const char16_t u = ch.unicode();
        ascii = ascii && u < 128;
        upper = upper && !(u >= 'a' && u <= 'z');
    }
    if (ascii) {
        const auto it = upper ? byCode.constFind(Code) : byCode.constFind(Code.toUpper());
        return it == byCode.constEnd() ? NoCalculation : it.value();
    }
    for (int i = 0; i < MethodCount; ++i)
        if (SameText(Code, MethodCodes[i]))
            return i;
    return NoCalculation;
}
} // namespace

int MethodNumber(const QString& Code)
{
    // Books mostly ask for the method the book before asked for.
    thread_local QString lastCode;
    thread_local int lastSlot = -1;
    const bool same =
        lastSlot >= 0 && lastCode.size() == Code.size() && (lastCode.constData() == Code.constData() || lastCode == Code);
    if (!same) {
        // A code with nothing to trim at its ends is looked up as it is (the same text trimmed).
        const qsizetype n = Code.size();
        const bool tidyEnds = n == 0 || (!Code.front().isSpace() && !Code.back().isSpace());
        lastSlot = MethodSlot(tidyEnds ? Code : Code.trimmed());
        lastCode = Code;
    }
    return lastSlot;
}

int MethodCodeIndex(const QString& Text)
{
    QString word = Text;
    const int blank = word.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        word = word.left(blank);
    word = word.trimmed();
    // Slot 0 is not probed: an empty word meets the first empty slot after it (50).
    for (int i = 1; i < MethodCount; ++i)
        if (SameText(word, MethodCodes[i]))
            return i;
    return 0;
}

int TaxClassIndex(const QString& Code)
{
    const QString c = Code.trimmed();
    for (int i = 1; i < TaxClassCount; ++i)
        if (SameText(c, TaxClassCodes[i]))
            return i;
    return 0;
}

static bool ClassInRange(const QString& Code, int first, int last)
{
    const QString c = Code.trimmed();
    // The codes are short ASCII: an ASCII text is upper-cased once and compared as bytes
    // (the same answer as the case-insensitive scan); any other text is scanned.
    char upper[8];
    const qsizetype n = c.size();
    bool ascii = n < qsizetype(sizeof upper);
    for (qsizetype i = 0; ascii && i < n; ++i) {
        const char16_t u = c[i].unicode();
        ascii = u != 0 && u < 128;
        upper[i] = char(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u);
    }
    if (ascii) {
        upper[n] = 0;
        for (int i = first; i <= last; ++i)
            if (std::strcmp(upper, TaxClassCodes[i]) == 0)
                return true;
        return false;
    }
    for (int i = first; i <= last; ++i)
        if (SameText(c, TaxClassCodes[i]))
            return true;
    return false;
}

bool IsMacrsClass(const QString& Code) { return ClassInRange(Code, 1, 13); }
bool IsAcrsClass(const QString& Code) { return ClassInRange(Code, 15, 22); }

int FiscalMonthOf(int FyEndMonth, int Month)
{
    int m = Month + 12 - FyEndMonth;
    if (FiscalMonthShift)
        ++m;
    if (m > 12)
        m -= 12;
    return m;
}

static bool IsGregorianLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsLeapYear4000(int Year)
{
    return Year % 4 == 0 && Year % 4000 != 0 && (Year % 100 != 0 || Year % 400 == 0);
}

static int DaysIn(int Month, int Year, bool leap)
{
    if (Year < 1800 || Year > 3000 || Month <= 0 || Month > 12)
        return 0;
    switch (Month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leap ? 29 : 28;
    default: return 31;
    }
}

int DaysInMonth(int Month, int Year) { return DaysIn(Month, Year, IsGregorianLeap(Year)); }
int DaysInMonth4000(int Month, int Year) { return DaysIn(Month, Year, IsLeapYear4000(Year)); }

Currency RoundMoney(double Amount) { return RoundToCents(Amount); }

QString BookSuffix(int Book)
{
    if (Book < 1 || Book > BookCount)
        return {};
    // Asked for in every book of every asset: the texts are made once.
    static const std::array<QString, BookCount> suffixes = [] {
        std::array<QString, BookCount> a;
        for (int i = 0; i < BookCount; ++i)
            a[i] = QString::fromLatin1(BookSuffixes[i]);
        return a;
    }();
    return suffixes[Book - 1];
}

long double SuvSection179Limit(int Year)
{
    // 2018-2023 as published each year; 2024: Rev. Proc. 2023-34, 2025: Rev. Proc. 2024-40,
    // 2026: Rev. Proc. 2025-32.
    static const long double SuvSection179Limits[] = {25000, 25500, 25900, 26200, 27000, 28900, 30500, 31300, 32000};
    constexpr int last = 2018 + int(std::size(SuvSection179Limits)) - 1;
    if (Year >= 2018 && Year <= last)
        return SuvSection179Limits[Year - 2018];
    if (Year > last)
        return SuvSection179Limits[last - 2018];  // later years keep the last published figure
    return 28900;
}
