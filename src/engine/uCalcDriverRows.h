#pragma once
// The engine's views of the data module's rows and rate tables: the row behind the
// cached field references (an asset, or a partial-disposal or adjustment row), the
// company row, the rate tables' in-memory copy, and the message routine.
#include "engine/uCalcCore.h"
#include "platform/data/DataSet.h"
#include "store/uAssetFields.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

class TZelqData;
namespace tdb {
class Table;
}
namespace tdb {
class DataSet;
class Field;
class LockFile;
class Table;
}

// A small direct-mapped memo from a column name's text address to its field. The
// engine asks for the same names (mostly literals) hundreds of times per asset, and
// a hit is confirmed by comparing the name, so a reused address never misleads it.
class TColumnMemo
{
public:
    tdb::Field* Find(const QString& column) const
    {
        const Slot& s = m_slots[index(column)];
        return s.data == column.constData() && s.field && s.name == column ? s.field : nullptr;
    }
    void Put(const QString& column, tdb::Field* f) const
    {
        Slot& s = m_slots[index(column)];
        s.data = column.constData();
        s.name = column;
        s.field = f;
    }
    void Clear() const
    {
        for (Slot& s : m_slots)
            s = Slot();
    }

private:
    struct Slot { const QChar* data = nullptr; QString name; tdb::Field* field = nullptr; };
    static size_t index(const QString& column)
    {
        return (reinterpret_cast<quintptr>(column.constData()) >> 4) % Size;
    }
    static constexpr size_t Size = 512;
    mutable Slot m_slots[Size];
};

// The row of the field references (AssignFields). Per-book and row-level columns
// come from the row the references point at, asset-level ones from tblAssets;
// other columns are looked up on that row, then on the asset.
class TFieldRefsRow : public ICalcRow
{
public:
    explicit TFieldRefsRow(TZelqData& data);
    TFieldRefsRow(const TFieldRefsRow&) = delete;   // its kept reads point into itself
    TFieldRefsRow& operator=(const TFieldRefsRow&) = delete;
    QVariant Get(const QString& column) const override;
    void Set(const QString& column, const QVariant& value) override;
    void Edit() override;
    double GetNumber(const QString& column) const override;
    QString GetText(const QString& column) const override;
    double GetDateValue(const QString& column) const override;
    double GetNumberAt(int column) const override;
    QString GetTextAt(int column) const override;
    double GetDateValueAt(int column) const override;
    void SetNumberAt(int column, double value) override;
    tdb::Field* FieldOf(const QString& column) const;
    // The field of a numbered column (CalcColumnOf), found once per set of references.
    tdb::Field* FieldAt(int column) const { return knownFieldAt(column); }
    // GetNumberAt, GetTextAt and GetDateValueAt for a caller that knows it has this row: without
    // the virtual call.
    double NumberAt(int column) const
    {
        const Cached* k = kept(column, 1);
        return k ? k->number : numberRead(column);
    }
    QString TextAt(int column) const
    {
        const Cached* k = kept(column, 2);
        return k ? k->text : textRead(column);
    }
    double DateValueAt(int column) const
    {
        const Cached* k = kept(column, 4);
        return k ? k->date : dateRead(column);
    }
    // NumberAt and TextAt for a column most likely not read yet for this row: straight to the
    // field's slot, without first looking for a kept value there.
    double FirstNumberAt(int column) const { return numberRead(column); }
    QString FirstTextAt(int column) const { return textRead(column); }
    // FirstNumberAt of n columns at once (a book's figures).
    void NumbersAt(const int* columns, int n, double* out) const;

private:
    // The names of one set of references (the asset's, or a partial-disposal row's): an asset
    // with such rows switches between two sets, so two are kept.
    struct View
    {
        const void* key1 = nullptr;
        const void* key2 = nullptr;
        QHash<QString, tdb::Field*> fields;
        TColumnMemo memo;
        // The fields of the numbered columns, as FieldOf finds them (null: not looked up yet).
        std::array<tdb::Field*, CalcColumnCount> byColumn{};
    };
    void rebuild(View& v) const;
    tdb::Field* fieldAt(int column) const;
    // fieldAt's answer straight from the current set when it fits and knows the column.
    tdb::Field* knownFieldAt(int column) const
    {
        if (column >= 0 && column < CalcColumnCount) {
            const View& v = m_views[m_current];
            if (v.key1 == m_refs.ASSET_ID && v.key2 == m_refs.COST_[0])
                if (tdb::Field* f = v.byColumn[size_t(column)])
                    return f;
        }
        return fieldAt(column);
    }
    // A dataset seen by the cache: its change count when last looked at, and the epoch the values
    // read since then carry (epochs are never reused, so a slot of one dataset never fits another).
    struct Seen
    {
        const tdb::DataSet* set = nullptr;
        quint64 count = 0;
        quint64 epoch = 0;
    };
    // The typed reads of the numbered columns, kept while their dataset shows the same values: a
    // book reads its columns several times, and every book reads the same asset-level ones. A
    // dataset's values stand while its change count stands (every move, re-read and write moves
    // it on); a number this row writes itself is kept as written, so the row's own writes do not
    // send the next book back to the fields for all the rest.
    struct Cached
    {
        const tdb::Field* field = nullptr;
        quint64 epoch = 0;   // the epoch of the field's dataset when read (0: never read)
        Seen* seen = nullptr;   // where that dataset was last found
        quint8 have = 0;     // 1 number, 2 text, 4 date
        double number = 0, date = 0;
        QString text;
    };
    // The slot of a numbered column whose values are current for field f, emptied when stale.
    // `also` is a dataset entry the caller found for another column (null: none).
    Cached& cached(int column, const tdb::Field& f, Seen* also = nullptr) const
    {
        Cached& c = m_cached[size_t(column)];
        const tdb::DataSet& ds = *f.GetDataSet();
        const auto stands = [&ds](const Seen* e) { return e && e->set == &ds && e->count == ds.ChangeCount(); };
        // An entry already found, while it still stands for that dataset at its count.
        Seen* s = stands(also) ? also : stands(c.seen) ? c.seen : &seen(ds, c.seen);
        c.seen = s;
        if (c.field != &f || c.epoch != s->epoch) {
            c.field = &f;
            c.epoch = s->epoch;
            c.have = 0;
        }
        return c;
    }
    // The slot of numbered column `column` for the field the current set of references gives it,
    // its values current (emptied when they are not), and that field when it can be read; null
    // when the column's reads are not kept (a calculated field), or there is no field to read.
    // A hit and a first read take the same few checks.
    Cached* slotOf(int column, const tdb::Field*& field) const;
    // The reads of a column that kept() did not answer.
    double numberRead(int column) const;
    QString textRead(int column) const;
    double dateRead(int column) const;
    // The slot of a numbered column when it still holds the reads `have` asks for, for the field
    // the current set of references gives that column, its dataset showing the same values as
    // when they were read; null otherwise (the reads then take the long way).
    const Cached* kept(int column, quint8 have) const
    {
        if (column < 0 || column >= CalcColumnCount)
            return nullptr;
        const Cached& c = m_cached[size_t(column)];
        if (!(c.have & have) || !c.seen)
            return nullptr;
        const View& v = m_views[m_current];
        // A set holds a column's field only once it has names (so it is one view() keeps).
        if (v.key1 != m_refs.ASSET_ID || v.key2 != m_refs.COST_[0] || v.byColumn[size_t(column)] != c.field)
            return nullptr;
        const tdb::DataSet* ds = c.field->GetDataSet();
        return ds && ds->Active() && c.seen->set == ds && c.seen->count == ds->ChangeCount() &&
                       c.seen->epoch == c.epoch
                   ? &c
                   : nullptr;
    }
    Seen& seen(const tdb::DataSet& ds, Seen* hint = nullptr) const;
    mutable std::array<Cached, CalcColumnCount> m_cached;
    mutable Seen m_seen[4];
    mutable int m_seenNext = 0;
    mutable quint64 m_epochs = 0;
    View& view() const;
    TZelqData& m_data;
    const TAssetFieldRefs& m_refs;
    mutable View m_views[2];
    mutable int m_current = 0;
};

// The row over the field references while a TEngineRowsGuard has made it CalcAssetRow (null otherwise).
extern const TFieldRefsRow* CalcFieldRefsRow;

// The company row (tblClient).
class TClientRow : public ICalcRow
{
public:
    explicit TClientRow(tdb::Table& client);
    QVariant Get(const QString& column) const override;
    void Set(const QString& column, const QVariant& value) override;
    void Edit() override;
    // The typed reads of Get's values, kept while the company row shows the same values:
    // the engine reads the same few company dates and flags for every book of every asset.
    double GetNumber(const QString& column) const override;
    double GetDateValue(const QString& column) const override;
    bool GetFlag(const QString& column) const override;
    double GetNumberAt(int column) const override;
    double GetDateValueAt(int column) const override;
    bool GetFlagAt(int column) const override;
    quint64 ValuesStamp() const override;

private:
    tdb::Field* fieldOf(const QString& column) const;
    const quint64 m_instance;   // tells this row's stamps from other rows' ones
    struct Typed
    {
        const QChar* data = nullptr;
        QString name;
        quint64 count = ~quint64(0);
        quint8 have = 0;   // 1 number, 2 date, 4 flag
        double number = 0, date = 0;
        bool flag = false;
    };
    Typed& typed(const QString& column) const;
    // The numbered company columns' typed reads, kept the same way (null: not a company column).
    Typed* typedAt(int column) const;
    static constexpr size_t TypedSlots = 256;
    mutable Typed m_typed[TypedSlots];
    mutable Typed m_byColumn[int(TClientCol::Count)];
    tdb::Table& m_client;
    mutable QHash<QString, tdb::Field*> m_fields;
    TColumnMemo m_memo;
    // The values read, while the company row shows the same values (its change count).
    mutable QHash<const tdb::Field*, QVariant> m_values;
    mutable quint64 m_valuesCount = ~quint64(0);
};

// Rates from the data module's in-memory copy of the tax tables.
class TTablesRateLookup : public IRateLookup
{
public:
    explicit TTablesRateLookup(TZelqData& data) : m_data(data) {}
    bool FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const override;
    // The same with a life that need not be whole (27.5, 31.5, 9.5 ...).
    bool FindRate(int TableNo, double Recovery, int NYear, double& RatePercent) const;

private:
    TZelqData& m_data;
};

// A date field's value (invalid when empty), read straight from its stored ISO text:
// the engine reads dates many times per book.
QDate FieldDate(const tdb::Field& f);

// A named field of a row (the company row, mostly) read as the engine's runs read it: a
// missing column reads as empty, 0 or false.
QDate RowDate(const tdb::DataSet& row, const char* name);
int RowYear(const tdb::DataSet& row, const char* name); // 0 when the date is empty
bool RowFlag(const tdb::DataSet& row, const char* name);
int RowInt(const tdb::DataSet& row, const char* name);

// A text or memo field's text, the same as AsString: short stored codes (methods,
// conventions, classes) come from a small table instead of being decoded each time.
QString FieldText(const tdb::Field& f);

// A field's value as the engine reads it: dates as QDate (invalid when empty),
// numbers as double, flags as bool, texts as QString.
QVariant EngineValue(const tdb::Field& f);

// Points the engine's row and company accessors at the data module for
// the guard's lifetime and restores what was there before.
class TEngineRowsGuard
{
public:
    explicit TEngineRowsGuard(TZelqData& data);
    ~TEngineRowsGuard();
    TEngineRowsGuard(const TEngineRowsGuard&) = delete;
    TEngineRowsGuard& operator=(const TEngineRowsGuard&) = delete;

private:
    TFieldRefsRow m_asset;
    TClientRow m_client;
    ICalcRow* m_prevAsset;
    ICalcRow* m_prevClient;
    const TFieldRefsRow* m_prevRefsRow;
};

// Any dataset's current row, read-only, as the engine reads it (values as EngineValue gives them);
// an inactive or empty dataset reads as empty. With `cacheReads` each column is read once: for a row
// that stands still while the calendar routines ask for the same dates again and again.
class TDataSetRow : public ICalcRow
{
public:
    explicit TDataSetRow(tdb::DataSet* ds, bool cacheReads = false) : m_ds(ds), m_cacheReads(cacheReads) {}
    QVariant Get(const QString& column) const override;
    void Set(const QString&, const QVariant&) override {}

private:
    tdb::DataSet* m_ds;
    bool m_cacheReads;
    mutable QHash<QString, QVariant> m_cache;
};

// Points the engine's asset and company rows at two datasets' current rows, read-only, for the
// guard's lifetime; a null dataset leaves that row as it was.
class TDataSetRowsGuard
{
public:
    TDataSetRowsGuard(tdb::DataSet* asset, tdb::DataSet* client, bool cacheClientReads = false);
    ~TDataSetRowsGuard();
    TDataSetRowsGuard(const TDataSetRowsGuard&) = delete;
    TDataSetRowsGuard& operator=(const TDataSetRowsGuard&) = delete;

private:
    TDataSetRow m_asset, m_client;
    ICalcRow* m_prevAsset;
    ICalcRow* m_prevClient;
};

// A calculation run that failed and was rolled back: the file is as it was before.
class ECalcRunError : public std::runtime_error
{
public:
    explicit ECalcRunError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// The text of any error that can leave a calculation.
QString CalcErrorText(const std::exception_ptr& error);

// What of an asset another user holds: the asset itself, one of its partial disposals, one
// of its adjustments.
enum class THeldRows { Asset, Disposal, Adjustment };

// A calculation leaves out an asset another user is saving (the save waits for the run's
// end): the run's warnings name it.
void SkipAssetSavedByOther(const QString& assetID, bool reportColumnsOnly = false,
                           THeldRows held = THeldRows::Asset);

// While a run writes, a row lock another user holds is never asked about: the company row
// is waited for (as long as a write waits for the file), then the run ends naming it; an
// asset's lock reaches the walk, which leaves the asset out and names it. The handlers the
// datasets had come back when the guard goes.
//
// The outermost guard of a run also holds the rows of the assets the run writes: every row of
// the assets and their partial-disposal and adjustment rows when no other user holds one as
// the run begins, otherwise each asset with its own rows from the moment the run first comes
// to write it (Admit), to the run's end. An asset the run has begun is so never half
// calculated; one it could not take (another user held the asset or one of its rows) is left
// out of the whole run, every year and pass of it, and named once.
class TCalcRowLocks
{
public:
    explicit TCalcRowLocks(TZelqData& d);
    ~TCalcRowLocks();
    TCalcRowLocks(const TCalcRowLocks&) = delete;
    TCalcRowLocks& operator=(const TCalcRowLocks&) = delete;

    // The guard holding the rows of the run under way; null outside a run that writes.
    static TCalcRowLocks* Run();
    // Takes for the rest of the run the asset the table stands on (a table of tblAssets), with
    // its partial-disposal and adjustment rows. False when the run left it out before, or when
    // another user holds any of them: it is then left out and named (with reportColumnsOnly as
    // the report fields' pass names it).
    bool Admit(tdb::Table& assets, bool reportColumnsOnly = false);
    // True when the run left the asset out, or another user holds its row now (it is then left
    // out and named); false for an asset the run holds or may still take.
    bool LeftOut(tdb::Table& assets);

private:
    void leaveOut(qint64 rowid, const QString& id, bool reportColumnsOnly, THeldRows held);
    void readOwnedRows();

    tdb::Table& m_client;
    tdb::Table& m_assets;
    tdb::Table& m_disposals;
    tdb::Table& m_adjustments;
    tdb::DataSetErrorEvent m_clientError, m_assetError, m_disposalError, m_adjustmentError;
    bool m_holds = false;               // this guard holds the run's rows
    tdb::LockFile* m_locks = nullptr;   // null: nobody else can hold a row of the file
    bool m_all[3] = {false, false, false};  // every row of tblAssets, tblDisposals, tblAdjustments
    QSet<qint64> m_admitted, m_leftOut;     // assets by rowid
    std::vector<std::pair<int, qint64>> m_held;  // single rows held (table, rowid)
    bool m_ownedRead = false;
    QHash<QString, QList<qint64>> m_owned[2];  // rowids of the disposal / adjustment rows by RowOwnerKey
};

// True for the error of a row another user holds.
bool IsRowLockedByOther(const std::exception& e);

// Set by RecordLocked when it changed a lock with posting asked for; the asset
// table's before-edit rule reads and clears it.
extern bool LockChangePosted;
