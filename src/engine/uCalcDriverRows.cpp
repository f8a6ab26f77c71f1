/*
 * Gives the calculation its view of asset, partial and client rows: column names or numbers go in,
 * converted field values come out, and writes go back to the live datasets. The guards install row
 * objects in the Calc... globals and put the former ones back, so they must be nested like a
 * stack. TFieldRefsRow finds fields through the AssetFields() references in force, which lets the
 * same calculation run on an asset or on one of its partial rows. Decoded values are kept beside a
 * dataset's ChangeCount and read again once that count moves. Writes put the dataset into edit
 * state; posting is left to the caller.
 */
#include "engine/uCalcDriverRows.h"

#include "app/uConstants.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/uAppData.h"
#include "store/uAssetFields.h"
#include "store/uMiscUtils.h"

#include <cstring>

// Raised by RecordLocked when it changed a lock and its caller passed DoPost; that function does
// not lower it again.
bool LockChangePosted = false;

namespace {
// A row already in edit or insert is left as it stands, so that several columns can be set one
// after another within one edit. A null or closed dataset is passed over silently.
void ensureEditing(tdb::DataSet* ds)
{
    if (ds && ds->Active() && ds->State() != tdb::DataSetState::Edit && ds->State() != tdb::DataSetState::Insert)
        ds->Edit();
}
} // namespace

// Reads the ISO form straight from the bytes and leaves every other form to the field's own
// AsDate. A null field gives an invalid date, which callers must test before asking for its year.
QDate FieldDate(const tdb::Field& f)
{
    if (f.IsNull())
        return {};
    // The stored bytes are read in place; only an edited value is copied out.
    const char* t = nullptr;
    qsizetype size = 0;
    QByteArray copied;
    if (!f.StoredBytes(t, size)) {
        copied = f.AsBytes();
        t = copied.constData();
        size = copied.size();
    }
    // Does no length check of its own: the size test in the condition below has to come first, or
    // t[i] could run past the text.
    auto digits = [&](int from, int n, int& out) {
        out = 0;
        for (int i = from; i < from + n; ++i) {
            const char ch = t[i];
            if (ch < '0' || ch > '9')
                return false;
            out = out * 10 + (ch - '0');
        }
        return true;
    };
    int y, m, d;
    // Only the first ten bytes count, so a text with a time behind the date, such as 2024-03-15
    // 10:30, gives 2024-03-15. An impossible date such as 2023-02-30 fails isValid and falls
    // through to AsDate.
    if (size >= 10 && t[4] == '-' && t[7] == '-' && digits(0, 4, y) && digits(5, 2, m) && digits(8, 2, d)) {
        const QDate date(y, m, d);
        if (date.isValid())
            return date;
    }
    return f.AsDate();
}

namespace {
// Short stored texts decoded once: the same few codes (methods, conventions, classes) are read
// for every book of every asset. A short ASCII text is kept in a table that only grows (up to a
// limit) and handed out as a view of the kept characters, so copying it counts no references;
// the table is never freed, as the texts handed out may live on.
constexpr qsizetype ShortText = 6;

// An open-addressing table whose kept texts point into chars, so neither that array nor a
// character once written may move or change. Limit stays below Size so that at least 256 entries
// remain empty: the search in InternedText ends at an empty entry, and a full table would let it
// circle forever.
struct TextPool
{
    static constexpr size_t Size = 1024;    // a power of two
    static constexpr int Limit = 768;       // entries kept at most
    struct Entry { quint64 key = 0; qsizetype size = -1; QString text; };
    Entry entries[Size];
    char16_t chars[Limit * ShortText] = {};
    int used = 0;
};

QString InternedText(const char* t, qsizetype n)
{
    using Pool = TextPool;
    // Each thread has its own pool, so no lock is needed to search or fill it.
    thread_local Pool* pool = new Pool;
    if (n <= 0 || n > ShortText)
        return QString::fromUtf8(t, n);
    quint64 key = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (uchar(t[i]) >= 0x80)
            return QString::fromUtf8(t, n);
        // Packs the bytes into one number, first byte lowest: "AB" becomes 0x4241. Six bytes take
        // 48 bits, so nothing is lost and comparing key and size is the same as comparing the
        // texts. The size is still needed, as a trailing zero byte would not show in the key.
        key |= quint64(uchar(t[i])) << (8 * i);
    }
    // The multiplication spreads the key's bits; the mask keeps ten of them, which works as a
    // remainder only because Size is a power of two.
    size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (Pool::Size - 1);
    for (;;) {
        Pool::Entry& e = pool->entries[h];
        if (e.size == n && e.key == key)
            return e.text;
        if (e.size < 0) {
            // At the limit new texts are decoded afresh at each call, while those already kept are
            // still found above.
            if (pool->used >= Pool::Limit)
                return QString::fromUtf8(t, n);
            char16_t* chars = pool->chars + pool->used * ShortText;
            for (qsizetype i = 0; i < n; ++i)
                chars[i] = char16_t(uchar(t[i]));
            ++pool->used;
            e.key = key;
            e.size = n;
            e.text = QString::fromRawData(reinterpret_cast<const QChar*>(chars), n);
            return e.text;
        }
        // Taken entry with another text: try the next one, wrapping from 1023 to 0.
        h = (h + 1) & (Pool::Size - 1);
    }
}

// The day number of a stored ISO date read in place, as FieldDate and DateToValue give it
// (0 for the "never set" 1650 date and before); false when the value is not such a text.
bool StoredDateValue(const tdb::Field& f, double& value)
{
    const char* t = nullptr;
    qsizetype size = 0;
    // The size test stands before the two index tests so that a short text is never read beyond
    // its end.
    if (!f.StoredBytes(t, size) || size < 10 || t[4] != '-' || t[7] != '-')
        return false;
    int part[3] = {};
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = from[k]; i < from[k] + len[k]; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            part[k] = part[k] * 10 + (t[i] - '0');
        }
    const int y = part[0], m = part[1], d = part[2];
    // February is listed with 29 days; the leap test in the condition below turns the 29th down in
    // other years.
    static constexpr int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 and 2023 are not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] || (m == 2 && d == 29 && !leap))
        return false;   // QDate's own reading decides (year 0 and impossible dates)
    // 1650-12-31 still gives 0, while 1651-01-01 gives its day number. DateFieldValue applies the
    // same limit on its slower road, and the two must stay alike.
    value = y > 1650 ? DateValueOf(y, m, d) : 0.0;
    return true;
}

// Somewhat longer texts (asset IDs) are read once per book: the last few are kept, each in
// a slot of its own, so the books after the first reuse the first one's text.
QString RecentText(const char* t, qsizetype n)
{
    // A slot holds at most 16 bytes and nothing here checks n, so the caller must: FieldText sends
    // only texts of up to 16 bytes.
    struct Slot { char bytes[16] = {}; qsizetype size = -1; QString text; };
    thread_local Slot recent[16];
    size_t h = size_t(n);
    for (qsizetype i = 0; i < n; ++i)
        h = h * 31 + uchar(t[i]);
    // Each text has exactly one possible slot, and a text that hashes to a taken slot replaces its
    // holder. Size and bytes are both compared, so a shared slot costs a new decoding but cannot
    // return the wrong text. The starting size of -1 matches no text.
    Slot& s = recent[h % 16];
    if (s.size != n || std::memcmp(s.bytes, t, size_t(n)) != 0) {
        std::memcpy(s.bytes, t, size_t(n));
        s.size = n;
        s.text = QString::fromUtf8(t, n);
    }
    return s.text;
}

} // namespace

// Chooses by stored length: up to 6 bytes from the pool, 7 to 16 from the recent slots, longer
// ones through AsString. Values without stored bytes to read, and fields that are neither String
// nor Memo, also go to AsString.
QString FieldText(const tdb::Field& f)
{
    const char* t = nullptr;
    qsizetype size = 0;
    if ((f.DataType() == tdb::FieldType::String || f.DataType() == tdb::FieldType::Memo) && f.StoredBytes(t, size)) {
        if (size <= ShortText)
            return InternedText(t, size);
        if (size <= 16)
            return RecentText(t, size);
    }
    return f.AsString();
}

// This and the next three readers look the column up by name at each call and take a missing
// column as blank: an invalid date, year 0, false or 0. A caller cannot tell a missing column from
// an empty one.
QDate RowDate(const tdb::DataSet& row, const char* name)
{
    const tdb::Field* f = row.FindField(QLatin1String(name));
    return f ? FieldDate(*f) : QDate();
}

int RowYear(const tdb::DataSet& row, const char* name)
{
    const QDate d = RowDate(row, name);
    return d.isValid() ? d.year() : 0;
}

bool RowFlag(const tdb::DataSet& row, const char* name)
{
    const tdb::Field* f = row.FindField(QLatin1String(name));
    return f && f->AsBoolean();
}

int RowInt(const tdb::DataSet& row, const char* name)
{
    const tdb::Field* f = row.FindField(QLatin1String(name));
    return f ? f->AsInteger() : 0;
}

// Reduces the field types to four kinds of value: date, boolean, text and double. A DateTime loses
// its time of day, and integer fields come back as double.
QVariant EngineValue(const tdb::Field& f)
{
    switch (f.DataType()) {
    case tdb::FieldType::Date:
    case tdb::FieldType::DateTime:
    {
        const QDate d = FieldDate(f);
        // A blank date becomes an empty variant, not a variant that holds an invalid date.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case tdb::FieldType::Boolean:
        return f.AsBoolean();
    case tdb::FieldType::String:
    case tdb::FieldType::Memo:
        return f.AsString();
    default:
        return f.AsFloat();
    }
}

TFieldRefsRow::TFieldRefsRow(TZelqData& data) : m_data(data), m_refs(AssetFields()) {}

// Keeps the lookups of two sets of references, so that going back and forth between an asset and
// its partial rows, as CalcPartialRows does, rebuilds nothing after the first time. When neither
// view fits, the one not in use is overwritten.
TFieldRefsRow::View& TFieldRefsRow::view() const
{
    const TAssetFieldRefs& r = m_refs;
    // A set is known by its ASSET_ID and COST_[0] pointers alone, so references have to be
    // switched as a whole. The test for empty fields keeps a view that was never built from
    // matching references that are still null.
    auto fits = [&](const View& v) { return v.key1 == r.ASSET_ID && v.key2 == r.COST_[0] && !v.fields.isEmpty(); };
    if (fits(m_views[m_current]))
        return m_views[m_current];
    if (fits(m_views[1 - m_current])) {
        m_current = 1 - m_current;
        return m_views[m_current];
    }
    m_current = 1 - m_current;
    rebuild(m_views[m_current]);
    return m_views[m_current];
}

void TFieldRefsRow::rebuild(View& v) const
{
    const TAssetFieldRefs& r = AssetFields();
    QHash<QString, tdb::Field*>& fields = v.fields;
    // Names, memo and column numbers all hold field pointers of the former set; they must be
    // emptied together, or a lookup would read another row's field.
    fields.clear();
    v.memo.Clear();
    v.byColumn.fill(nullptr);
    v.key1 = r.ASSET_ID;
    v.key2 = r.COST_[0];
    // Null references are left out of the table, so FieldOf goes on to search the datasets for
    // those columns.
    auto put = [&](const char* name, tdb::Field* f) {
        if (f)
            fields.insert(QString::fromLatin1(name), f);
    };
    put("ASSET_ID", r.ASSET_ID);
    put("SERV_DATE", r.SERV_DATE);
    put("NEW_USED", r.NEW_USED);
    put("ITC_OPTION", r.ITC_OPTION);
    put("TAX_CLASS", r.TAX_CLASS);
    put("LIST_PROP", r.LIST_PROP);
    put("FISCALYR", r.FISCALYR);
    put("AMT_TYPE", r.AMT_TYPE);
    put("ACE_TYPE", r.ACE_TYPE);
    put("EXPENSED", r.EXPENSED);
    put("TABLES", r.TABLES);
    put("AGROUP", r.AGROUP);
    put("LOCATION", r.LOCATION);
    put("SALE_PRICE", r.SALE_PRICE);
    put("DISP_DATE", r.DISP_DATE);
    put("LOCKRECORD", r.LOCKRECORD);
    put("ITC_TAKEN", r.ITC_TAKEN);
    put("LAND_VAL", r.LAND_VAL);
    put("SALV_VAL", r.SALV_VAL);
    struct BookRefs { const char* prefix; const TAssetFieldRefs::Books* refs; };
    const BookRefs books[] = {
        {"LIFE_", &r.LIFE_},     {"METHOD_", &r.METHOD_}, {"CONVID_", &r.CONVID_}, {"BUS_", &r.BUS_},
        {"INV_", &r.INV_},       {"SYEAR_", &r.SYEAR_},   {"EXTLIFE", &r.EXTLIFE}, {"COST_", &r.COST_},
        {"DED1_", &r.DED1_},     {"DED2_", &r.DED2_},     {"BASIS_", &r.BASIS_},   {"ACCUM_", &r.ACCUM_},
        {"PRIOR_", &r.PRIOR_},   {"RATE1_", &r.RATE1_},   {"RATE2_", &r.RATE2_},   {"SYRATE_", &r.SYRATE_},
        {"SYRAT2_", &r.SYRAT2_}, {"SYDED_", &r.SYDED_},   {"SYDED2_", &r.SYDED2_}, {"SEC179", &r.SEC179},
        {"SYBASIS", &r.SYBASIS}};
    for (const BookRefs& b : books)
        for (int i = 0; i < BookCount; ++i)
            if (tdb::Field* f = (*b.refs)[i])
                fields.insert((QString::fromLatin1(b.prefix) + QString::fromLatin1(BookSuffixes[i])).toUpper(), f);
}

// Searches from cheapest to dearest: the memo, the name as written, the name in upper case, then
// the datasets themselves. Returns null when none has the column.
tdb::Field* TFieldRefsRow::FieldOf(const QString& column) const
{
    const TAssetFieldRefs& r = AssetFields();
    View& v = view();
    QHash<QString, tdb::Field*>& fields = v.fields;
    const TColumnMemo& memo = v.memo;
    if (tdb::Field* f = memo.Find(column))
        return f;
    auto it = fields.constFind(column);
    if (it != fields.constEnd()) {
        memo.Put(column, it.value());
        return it.value();
    }
    // Reached for names in another letter case and for columns not met before. A hit here is not
    // put in the memo, so such spellings pay for the conversion at each lookup.
    const QString upper = column.toUpper();
    it = fields.constFind(upper);
    if (it != fields.constEnd())
        return it.value();
    // Columns outside the references: the row first, then the asset.
    tdb::Field* f = nullptr;
    if (r.COST_[0] && r.COST_[0]->GetDataSet())
        f = r.COST_[0]->GetDataSet()->FindField(column);
    if (!f && m_data.absTblAssets.Active())
        f = m_data.absTblAssets.FindField(column);
    // Kept under the upper-case name, so the next search stops at the table. A column found
    // nowhere is not noted and is searched for again each time.
    if (f)
        fields.insert(upper, f);
    return f;
}

QVariant TFieldRefsRow::Get(const QString& column) const
{
    const tdb::Field* f = FieldOf(column);
    if (!f || !f->GetDataSet() || !f->GetDataSet()->Active())
        return {};
    return EngineValue(*f);
}

namespace {
// Turns a field without an open dataset into null, which NumberOf reads as 0 and TextOf as an
// empty text.
const tdb::Field* readable(const tdb::Field* f)
{
    return f && f->GetDataSet() && f->GetDataSet()->Active() ? f : nullptr;
}
} // namespace

// The typed reads give what converting EngineValue's QVariant would give, without building it.
namespace {
double OtherNumberOf(const tdb::Field* f)
{
    if (!f)
        return 0;
    switch (f->DataType()) {
    case tdb::FieldType::Date:
    case tdb::FieldType::DateTime:
    case tdb::FieldType::String:
    case tdb::FieldType::Memo:
        // Text that is not a number gives 0, and so does a date, since QVariant does not convert a
        // QDate to double; day numbers come from DateFieldValue.
        return EngineValue(*f).toDouble();
    case tdb::FieldType::Boolean:
        return f->AsBoolean() ? 1.0 : 0.0;
    default:
        return f->AsFloat();
    }
}

// A float field (most of the figures) is read in place; the other types as OtherNumberOf reads them.
inline double NumberOf(const tdb::Field* f)
{
    if (f && f->DataType() == tdb::FieldType::Float)
        return f->AsFloat();
    return OtherNumberOf(f);
}

QString TextOf(const tdb::Field* f)
{
    if (!f)
        return QString();
    if (f->DataType() == tdb::FieldType::String || f->DataType() == tdb::FieldType::Memo)
        return FieldText(*f);
    // A date comes out as ISO text and a boolean as true or false, by QVariant's own conversion.
    return EngineValue(*f).toString();
}

// A date field's day number; false for a field of another type (read through its value then).
bool DateFieldValue(const tdb::Field& f, double& value)
{
    if (f.DataType() != tdb::FieldType::Date && f.DataType() != tdb::FieldType::DateTime)
        return false;
    if (!StoredDateValue(f, value)) {
        // For edited values and texts the direct reading turned down. Null, invalid and up to 1650
        // all give 0, as on the direct road.
        const QDate d = FieldDate(f);
        value = d.isValid() && d.year() > 1650 ? DateToValue(d) : 0.0;
    }
    return true;
}
} // namespace

double TFieldRefsRow::GetNumber(const QString& column) const { return NumberOf(readable(FieldOf(column))); }

QString TFieldRefsRow::GetText(const QString& column) const { return TextOf(readable(FieldOf(column))); }

double TFieldRefsRow::GetDateValue(const QString& column) const
{
    const tdb::Field* f = readable(FieldOf(column));
    if (!f)
        return 0;
    double value = 0;
    return DateFieldValue(*f, value) ? value : ICalcRow::GetDateValue(column);
}

// The view's array answers by number once the name has been resolved. Numbers outside the known
// columns must not index it and go by name every time.
tdb::Field* TFieldRefsRow::fieldAt(int column) const
{
    if (column < 0 || column >= CalcColumnCount)
        return FieldOf(CalcColumnName(column));
    if (tdb::Field* f = view().byColumn[size_t(column)])
        return f;
    tdb::Field* f = FieldOf(CalcColumnName(column));
    // Null in the array means not looked up yet, so a missing column cannot be recorded there.
    if (f)
        view().byColumn[size_t(column)] = f;
    return f;
}

// Gives each dataset an epoch that stamps the values decoded from it. For example, with count 7
// and epoch 3, a change takes the count to 8, the next call hands out epoch 4, and values stamped
// 3 no longer match.
TFieldRefsRow::Seen& TFieldRefsRow::seen(const tdb::DataSet& ds, Seen* hint) const
{
    // The hint is the entry, unless it has gone to another dataset (a dataset has one entry at most).
    Seen* s = hint && hint->set == &ds ? hint : nullptr;
    for (size_t i = 0; !s && i < std::size(m_seen); ++i)
        if (m_seen[i].set == &ds)
            s = &m_seen[i];
    if (!s) {
        // No entry for this dataset: the entries are reused in turn. It gets a new epoch even if
        // its count is what it was earlier, because epochs are never handed out twice and old
        // stamps then cannot match.
        s = &m_seen[m_seenNext];
        m_seenNext = (m_seenNext + 1) % int(std::size(m_seen));
        s->set = &ds;
        s->epoch = ++m_epochs;
        s->count = ds.ChangeCount();
    } else if (s->count != ds.ChangeCount()) {
        s->epoch = ++m_epochs;
        s->count = ds.ChangeCount();
    }
    return *s;
}

namespace {
// Must hold before a column number is used as an index into byColumn or m_cached.
bool numbered(int column) { return column >= 0 && column < CalcColumnCount; }
// Only stored columns are kept: a calculated field's value may be let go without a change count.
bool keepable(const tdb::Field& f) { return !f.Calculated(); }
} // namespace

// Finds the field by number and, when its value may be kept, the slot for it. A null result does
// not mean there is no field: a calculated one is still handed back through field, for the caller
// to read directly. The current view is tried first, without the full check in view().
inline TFieldRefsRow::Cached* TFieldRefsRow::slotOf(int column, const tdb::Field*& field) const
{
    const View& v = m_views[m_current];
    tdb::Field* f = v.key1 == m_refs.ASSET_ID && v.key2 == m_refs.COST_[0] ? v.byColumn[size_t(column)] : nullptr;
    field = readable(f ? f : fieldAt(column));
    if (!field || !keepable(*field))
        return nullptr;
    return &cached(column, *field);
}

double TFieldRefsRow::numberRead(int column) const
{
    if (!numbered(column))
        return NumberOf(readable(fieldAt(column)));
    const tdb::Field* f = nullptr;
    Cached* c = slotOf(column, f);
    if (!c)
        return NumberOf(f);
    // The bits of have tell which forms are already decoded: 1 number, 2 text, 4 date. Each form
    // is decoded when first asked for.
    if (!(c->have & 1)) {
        c->number = NumberOf(f);
        c->have |= 1;
    }
    return c->number;
}

// Writes one number to out for each entry of columns, in the same order, so out needs room for n
// values. It gives what numberRead would give column by column, with fewer checks.
void TFieldRefsRow::NumbersAt(const int* columns, int n, double* out) const
{
    // A book's columns come from one row: the set of references is checked once for them all,
    // and the dataset's entry is taken over from the column before while it still stands.
    const View& v = m_views[m_current];
    // Decided once: if the references have changed, all n columns take the long way in this call.
    // That way brings the view up to date, and later calls can use it.
    const bool fits = v.key1 == m_refs.ASSET_ID && v.key2 == m_refs.COST_[0];
    Seen* s = nullptr;
    for (int i = 0; i < n; ++i) {
        const int column = columns[i];
        const tdb::Field* f = fits && numbered(column) ? v.byColumn[size_t(column)] : nullptr;
        const tdb::DataSet* ds = f ? f->GetDataSet() : nullptr;
        if (!ds || !ds->Active() || !keepable(*f)) {
            out[i] = numberRead(column);   // the long way: the field looked up, or not kept
            continue;
        }
        Cached& c = cached(column, *f, s);
        // Passed as the hint for the next column, so that columns of the same dataset skip the
        // search in seen().
        s = c.seen;
        if (!(c.have & 1)) {
            c.number = NumberOf(f);
            c.have |= 1;
        }
        out[i] = c.number;
    }
}

QString TFieldRefsRow::textRead(int column) const
{
    if (!numbered(column))
        return TextOf(readable(fieldAt(column)));
    const tdb::Field* f = nullptr;
    Cached* c = slotOf(column, f);
    if (!c)
        return TextOf(f);
    if (!(c->have & 2)) {
        c->text = TextOf(f);
        c->have |= 2;
    }
    return c->text;
}

double TFieldRefsRow::dateRead(int column) const
{
    const tdb::Field* f = nullptr;
    Cached* c = nullptr;
    if (numbered(column))
        c = slotOf(column, f);
    else
        f = readable(fieldAt(column));
    if (!f)
        return 0;
    if (c && (c->have & 4))
        return c->date;
    double value = 0;
    // Not a date field: the base class converts it by name, and that result is kept in the slot
    // too.
    if (!DateFieldValue(*f, value))
        value = ICalcRow::GetDateValue(CalcColumnName(column));
    if (c) {
        c->date = value;
        c->have |= 4;
    }
    return value;
}

double TFieldRefsRow::GetNumberAt(int column) const { return NumberAt(column); }
QString TFieldRefsRow::GetTextAt(int column) const { return TextAt(column); }
double TFieldRefsRow::GetDateValueAt(int column) const { return DateValueAt(column); }

// Writes a number without losing the other kept values of the row, by checking that the dataset's
// change count moved by exactly one.
void TFieldRefsRow::SetNumberAt(int column, double value)
{
    tdb::Field* f = knownFieldAt(column);
    if (!f)
        return;   // a column the row does not have
    tdb::DataSet* ds = f->GetDataSet();
    // Comes before the count is noted below: entering edit state may itself move it, and the write
    // would then look like more than one change.
    ensureEditing(ds);
    // Nothing is kept for such a field or column, so a plain write is enough.
    if (!ds || !ds->Active() || !numbered(column) || !keepable(*f)) {
        f->SetAsFloat(value);
        return;
    }
    Seen& s = seen(*ds, m_cached[size_t(column)].seen);
    const quint64 before = s.count;
    f->SetAsFloat(value);
    // With 12 before, 13 means this write alone. At 14 the entry still says 12, so the next read
    // finds a difference and starts a new epoch. The set is compared as well, because a handler's
    // own reads may have given the entry to another dataset.
    if (ds->ChangeCount() != before + 1 || s.set != ds)
        return;   // more than this write happened (a handler wrote too): everything is read again
    // Only this field changed: the other columns' values stand; this one reads as written when
    // the field keeps a number as it is given.
    s.count = before + 1;
    Cached& c = m_cached[size_t(column)];
    // A slot of another field or an older epoch is left alone, as its stamp already makes it
    // stale.
    if (c.field == f && c.epoch == s.epoch) {
        // Drops the text and date forms too, as they were decoded from the former value.
        c.have = 0;
        if (f->DataType() == tdb::FieldType::Float) {
            c.number = value;
            c.have = 1;
        }
    }
}

// Unlike SetNumberAt this does no upkeep of the kept values; they are read again once the
// dataset's change count has moved.
void TFieldRefsRow::Set(const QString& column, const QVariant& value)
{
    tdb::Field* f = FieldOf(column);
    if (!f)
        return;   // a column the row does not have (an adjustment has no disposal date)
    ensureEditing(f->GetDataSet());
    // Setting an invalid date empties a Date field instead of storing a value.
    if (f->DataType() == tdb::FieldType::Date && value.metaType().id() == QMetaType::QDate && !value.toDate().isValid())
        f->Clear();
    else
        f->SetValue(value);
}

// Puts the asset into edit state and also the row the references point to, which is the disposal
// row while CalcPartialRows is at work. For the asset itself the second call finds it already in
// edit.
void TFieldRefsRow::Edit()
{
    ensureEditing(&m_data.absTblAssets);
    const TAssetFieldRefs& r = AssetFields();
    if (r.COST_[0])
        ensureEditing(r.COST_[0]->GetDataSet());
}

namespace {
// Numbers start at 1 and are not reused, so a new row at the address of a destroyed one still has
// a stamp of its own.
quint64 NextRowInstance()
{
    static quint64 instances = 0;
    return ++instances;
}
} // namespace

TClientRow::TClientRow(tdb::Table& client) : m_instance(NextRowInstance()), m_client(client) {}

quint64 TClientRow::ValuesStamp() const
{
    // The instance in the high bits, the change count below (a count never comes near 2^40).
    return (m_instance << 40) ^ (m_client.ChangeCount() + 1);
}

// Fields are kept under the name exactly as written; a column missing from the table, or asked for
// while the table is closed, is not kept and is looked up again.
tdb::Field* TClientRow::fieldOf(const QString& column) const
{
    if (tdb::Field* f = m_memo.Find(column))
        return f;
    auto it = m_fields.constFind(column);
    if (it != m_fields.constEnd()) {
        m_memo.Put(column, it.value());
        return it.value();
    }
    tdb::Field* f = m_client.Active() ? m_client.FindField(column) : nullptr;
    if (f)
        m_fields.insert(column, f);
    return f;
}

QVariant TClientRow::Get(const QString& column) const
{
    const tdb::Field* f = fieldOf(column);
    // Tested before the kept values, so a closed or empty table gives an empty variant even if a
    // value was read earlier.
    if (!f || !m_client.Active() || m_client.IsEmpty())
        return {};
    // One count covers the whole table: any change to it drops all kept values, whichever column
    // it touched.
    if (m_valuesCount != m_client.ChangeCount()) {
        m_values.clear();
        m_valuesCount = m_client.ChangeCount();
    }
    const auto it = m_values.constFind(f);
    if (it != m_values.constEnd())
        return *it;
    const QVariant v = EngineValue(*f);
    m_values.insert(f, v);
    return v;
}

void TClientRow::Set(const QString& column, const QVariant& value)
{
    tdb::Field* f = fieldOf(column);
    if (!f)
        return;
    ensureEditing(&m_client);
    f->SetValue(value);
}

void TClientRow::Edit() { ensureEditing(&m_client); }

TClientRow::Typed& TClientRow::typed(const QString& column) const
{
    // The slot comes from the address of the name's characters, not from their content, so a name
    // passed from the same constant finds its slot without hashing.
    Typed& t = m_typed[(reinterpret_cast<quintptr>(column.constData()) >> 4) % TypedSlots];
    // The address alone is not proof, as a freed buffer can come back with another name in it, so
    // the text is compared as well. A different name in the same slot takes it over.
    if (t.data != column.constData() || t.name != column) {
        t.data = column.constData();
        t.name = column;
        t.have = 0;
    }
    if (t.count != m_client.ChangeCount()) {
        t.count = m_client.ChangeCount();
        t.have = 0;
    }
    return t;
}

double TClientRow::GetNumber(const QString& column) const
{
    Typed& t = typed(column);
    // The bits differ from those of TFieldRefsRow: here 1 is the number, 2 the date and 4 the
    // flag.
    if (!(t.have & 1)) {
        // The base class is named on purpose: an unqualified call would come back to this method
        // without end.
        t.number = ICalcRow::GetNumber(column);
        t.have |= 1;
    }
    return t.number;
}

double TClientRow::GetDateValue(const QString& column) const
{
    Typed& t = typed(column);
    if (!(t.have & 2)) {
        t.date = ICalcRow::GetDateValue(column);
        t.have |= 2;
    }
    return t.date;
}

bool TClientRow::GetFlag(const QString& column) const
{
    Typed& t = typed(column);
    if (!(t.have & 4)) {
        t.flag = ICalcRow::GetFlag(column);
        t.have |= 4;
    }
    return t.flag;
}

// Slots for numbered client columns, with no name to compare. Null means the number lies outside
// the client's range, and the callers then use the base class.
TClientRow::Typed* TClientRow::typedAt(int column) const
{
    if (column < CalcClientColumnsFrom || column >= CalcColumnCount)
        return nullptr;
    // The range is shifted to start at 0: if client columns began at 100, column 103 would use
    // slot 3.
    Typed& t = m_byColumn[column - CalcClientColumnsFrom];
    if (t.count != m_client.ChangeCount()) {
        t.count = m_client.ChangeCount();
        t.have = 0;
    }
    return &t;
}

double TClientRow::GetNumberAt(int column) const
{
    Typed* t = typedAt(column);
    if (!t)
        return ICalcRow::GetNumberAt(column);
    if (!(t->have & 1)) {
        t->number = ICalcRow::GetNumber(CalcColumnName(column));
        t->have |= 1;
    }
    return t->number;
}

double TClientRow::GetDateValueAt(int column) const
{
    Typed* t = typedAt(column);
    if (!t)
        return ICalcRow::GetDateValueAt(column);
    if (!(t->have & 2)) {
        t->date = ICalcRow::GetDateValue(CalcColumnName(column));
        t->have |= 2;
    }
    return t->date;
}

bool TClientRow::GetFlagAt(int column) const
{
    Typed* t = typedAt(column);
    if (!t)
        return ICalcRow::GetFlagAt(column);
    if (!(t->have & 4)) {
        t->flag = ICalcRow::GetFlag(CalcColumnName(column));
        t->have |= 4;
    }
    return t->flag;
}

bool TTablesRateLookup::FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const
{
    // The cast to double selects the other overload; without it this method would call itself.
    return FindRate(TableNo, double(Recovery), NYear, RatePercent);
}

bool TTablesRateLookup::FindRate(int TableNo, double Recovery, int NYear, double& RatePercent) const
{
    return m_data.LookupRate(TableNo, Recovery, NYear, RatePercent);
}

// The asset row under its concrete type, set while a TEngineRowsGuard is alive. TDataSetRowsGuard
// leaves it as it is, so it need not be the row CalcAssetRow points to.
const TFieldRefsRow* CalcFieldRefsRow = nullptr;

// The former rows are saved in the initialiser list, before the body replaces them. The new rows
// are members of the guard, so the globals must not be used through it once it is gone.
TEngineRowsGuard::TEngineRowsGuard(TZelqData& data)
    : m_asset(data), m_client(data.absTblClient), m_prevAsset(CalcAssetRow), m_prevClient(CalcClientRow),
      m_prevRefsRow(CalcFieldRefsRow)
{
    CalcAssetRow = &m_asset;
    CalcClientRow = &m_client;
    CalcFieldRefsRow = &m_asset;
}

TEngineRowsGuard::~TEngineRowsGuard()
{
    // Puts back what stood at construction; guards destroyed out of order would bring back a row
    // that may no longer exist.
    CalcAssetRow = m_prevAsset;
    CalcClientRow = m_prevClient;
    CalcFieldRefsRow = m_prevRefsRow;
}

QVariant TDataSetRow::Get(const QString& column) const
{
    // With caching on, the first answer for a name is repeated without asking whether the dataset
    // has moved or changed since, so it suits a dataset that stays put. Empty answers for missing
    // columns are kept as well.
    if (m_cacheReads) {
        const auto it = m_cache.constFind(column);
        if (it != m_cache.constEnd())
            return *it;
    }
    const tdb::Field* f = m_ds ? m_ds->FindField(column) : nullptr;
    const QVariant v = f && m_ds->Active() && !m_ds->IsEmpty() ? EngineValue(*f) : QVariant();
    if (m_cacheReads)
        m_cache.insert(column, v);
    return v;
}

TDataSetRowsGuard::TDataSetRowsGuard(tdb::DataSet* asset, tdb::DataSet* client, bool cacheClientReads)
    : m_asset(asset), m_client(client, cacheClientReads), m_prevAsset(CalcAssetRow), m_prevClient(CalcClientRow)
{
    // A null dataset leaves the row already in force standing, so the asset or the client can be
    // replaced alone.
    if (asset)
        CalcAssetRow = &m_asset;
    if (client)
        CalcClientRow = &m_client;
}

TDataSetRowsGuard::~TDataSetRowsGuard()
{
    CalcAssetRow = m_prevAsset;
    CalcClientRow = m_prevClient;
}

// Throws the kept exception again so that the catch clauses can sort it by type. They are tried in
// order, so the specific types stand before std::exception. The pointer must hold an exception:
// rethrowing a null one is undefined.
QString CalcErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ECalcRunError& e) {
        return e.Message;
    } catch (const tdb::EngineError& e) {
        return e.ErrorMessage();
    } catch (const EEngineError& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
