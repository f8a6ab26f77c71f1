#pragma once
// The dataset: an ordered set of rows with a current row, a state and events.
// Table, Query and MemTable derive from it.
//
// States: Inactive, Browse, Edit, Insert. Navigation: First/Last/Next/Prior/MoveBy/
// SetRecNo/Locate/GotoBookmark (a pending edit is posted first, as a move does).
// Rows are identified by keys (rowids, or slots of a memory table) read at open;
// row values are fetched on demand in small blocks and cached, never all at once.
//
// Events are public std::function members: assign, read, detach (= nullptr) and
// re-attach them freely. Order of the events of each operation:
//   Open:    BeforeOpen, AfterOpen, AfterScroll
//   Close:   BeforeClose, AfterClose
//   Insert/Append: BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit:    BeforeEdit, [OnEditError ...], AfterEdit
//   Post:    BeforePost, [OnPostError ...], AfterPost
//   Cancel:  BeforeCancel, AfterCancel
//   Delete:  BeforeDelete, BeforeScroll, [OnDeleteError ...], AfterDelete, AfterScroll
//   moves:   BeforeScroll, AfterScroll          Refresh: BeforeRefresh, AfterRefresh
// A Before... handler cancels the operation silently by calling tdb::Abort().
// The error events get the error and set the action: Fail (the default: the
// error goes on to the caller), Abort (silent cancel) or Retry (try again).
#include "DataTypes.h"
#include "Field.h"
#include "RowBuffer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tdb {

class DataSource;
class Database;

using DataSetEvent = std::function<void(DataSet&)>;
using DataSetErrorEvent = std::function<void(DataSet&, const std::exception& error, DataAction& action)>;
using FilterRecordEvent = std::function<void(DataSet&, bool& accept)>;

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;   // text fields: the value is a prefix
};

// A remembered row; stays valid across Refresh as long as the row exists.
struct Bookmark
{
    qint64 key = 0;
    bool valid = false;
    explicit operator bool() const { return valid; }
    bool operator==(const Bookmark&) const = default;
};

// Column description a dataset reads at open.
struct ColumnInfo
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    QVariant defaultValue;  // literal default applied to new rows
    bool readOnly = false;
    Affinity affinity = AffinityUnknown;  // known for a table's own columns
    // What a new row stores in this column, when that is known without reading the row back:
    // Written: what the insert writes, by the column's affinity (NULL when it writes nothing);
    // RowId: the row id (the column is its alias). Unknown: a default the store works out, or
    // a table whose rules may store something else.
    enum class NewValue : char { Unknown, Written, RowId };
    NewValue newValue = NewValue::Unknown;
};

// What may have changed a store's rows since a dataset read them: commits of other
// connections, this connection's changes to the dataset's table and the changes nothing
// counted, and its rollbacks. Equal stamps: no change.
struct StoreStamp
{
    qint64 dataVersion = -1;
    quint64 changes = 0;
    qint64 uncounted = 0;
    quint64 rollbacks = 0;
    bool operator==(const StoreStamp&) const = default;
};

// One key of an ordering: column, descending, case-insensitive.
struct OrderKey
{
    int col = -1;
    bool descending = false;
    bool noCase = false;
};

class DataSet
{
public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // ---- life
    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    DataSetState State() const { return m_state; }
    void Refresh();

    // ---- navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const;           // 1-based; 0 when empty or inserting at the end
    void SetRecNo(int recNo);
    int RecordCount() const { return int(m_keys.size()); }
    bool IsEmpty() const { return m_keys.empty() && m_state != DataSetState::Insert; }

    bool Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = {});
    bool Locate(const QString& fieldName, const QVariant& value, LocateOptions options = {}) { return Locate(fieldName, QVariantList{value}, options); }
    // Value(s) of resultFields of the first row matching, without moving; null when none.
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields, LocateOptions options = {});

    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark& bm);   // throws RecordNotFound when the row is gone
    bool BookmarkValid(const Bookmark& bm) const;

    // ---- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    // While in Edit: when the store changed since the row was read (another user's run
    // committed meanwhile), the row is read again under the edits made so far, which keep
    // their values. True when the stored row had changed. Called while the connection holds
    // the file's write lock, so nothing changes the row between this read and the post.
    bool RereadEditedRow();
    // Counts what may have changed the values seen through this dataset: opens, closes, moves,
    // field writes, posts, cancels, deletes and every re-read of its rows. Equal counts: the
    // same current row with the same values, for memos of values.
    quint64 ChangeCount() const { return m_changeCount; }
    bool CanModify() const;
    void CheckBrowseMode();  // posts a pending edit (cancels an untouched insert)

    // ---- fields
    int FieldCount() const { return int(m_fields.size()); }
    Field& FieldAt(int i) const { return *m_fields.at(i); }
    const std::vector<Field*>& Fields() const { return m_fields; }
    Field* FindField(const QString& name) const;   // case-insensitive; null when none
    Field* FindField(QLatin1String name) const;
    Field& FieldByName(const QString& name) const; // throws FieldNotFound
    Field& FieldByName(QLatin1String name) const;
    QStringList FieldNames() const;
    QVariant FieldValues(const QString& names) const;  // one value, or a list for "A;B"
    // Creates a field owned by the dataset that stays across close/open. A data field binds
    // to the column of that name at open (and sets its type); a calculated field is filled
    // by OnCalcFields. Only while the dataset is closed.
    Field& CreateField(const QString& fieldName, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    // Attaches a field created elsewhere (ownership passes to the dataset).
    Field& AttachField(std::unique_ptr<Field> field);
    const std::vector<ColumnInfo>& Columns() const { return m_columns; }

    // Value of a field in another row (0-based), without moving (for grids).
    QVariant RowValue(int row, const Field& field);
    // The values of several fields of one row (null where a field is missing).
    void RowValues(int row, const std::vector<Field*>& fields, std::vector<QVariant>& out);
    QString RowDisplayText(int row, const Field& field);

    // ---- controls and sources
    void DisableControls() { ++m_disableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    // While set, Post leaves out the values that would store what the row holds already,
    // and a post that changes nothing writes nothing (counted, for nesting). Within narrow
    // reads as well (a walk that writes the same columns row after row), a row that changes
    // is written with every column the walk has written so far, those unchanged with the
    // values they hold: one statement serves the whole walk.
    void BeginChangedValuesOnly() { ++m_changedOnly; }
    void EndChangedValuesOnly() { if (m_changedOnly > 0) --m_changedOnly; }
    // While set, rows walked are read with only the columns fields have read or written so far
    // (and those that order the rows); a column not read yet is read from the store the first
    // time a field asks for it. For a long walk over a wide table that looks at a few of its
    // columns. Counted, for nesting; the last End completes the rows it left (and the current one).
    void BeginNarrowReads();
    void EndNarrowReads();
    int DisableCount() const { return m_disableCount; }

    DataSource* MasterSource() const { return m_masterSource; }
    void SetMasterSource(DataSource* src);
    QString MasterFields;   // "Asset_ID": master fields, matched in order with DetailFields
    QString DetailFields;   // empty: the current index's fields (tables) or the same names

    // Filtering by handler (every dataset) when Filtered is set.
    FilterRecordEvent OnFilterRecord;
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);

    // ---- properties
    QString Name;   // component name (messages name it)
    int Tag = 0;
    int BlockReadSize = 0;  // accepted; rows are always fetched in small blocks
    bool ReadOnly = false;

    // ---- events
    DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    DataSetEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    DataSetEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    DataSetEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    DataSetEvent BeforeRefresh, AfterRefresh;
    DataSetEvent OnNewRecord, OnCalcFields;
    DataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

    // Used by fields and data sources.
    void notify(DataEvent e, Field* f = nullptr);
    void addSource(DataSource* s);
    void removeSource(DataSource* s);
    virtual void masterChanged();

    virtual Database* GetDatabase() const { return nullptr; }
    // Called by a Database being destroyed while this dataset still points at it.
    virtual void DatabaseDestroyed() {}

protected:
    // The key of the current row; 0 when there is none.
    qint64 currentKey() const { return m_pos >= 0 && m_pos < int(m_keys.size()) ? m_keys[size_t(m_pos)] : 0; }
    // ---- implemented by Table, Query, MemTable
    virtual void internalOpen(std::vector<ColumnInfo>& columns) = 0;
    virtual void internalClose() {}
    virtual std::vector<qint64> readKeys() = 0;
    // Fetches the rows of keys into out (missing rows are left out).
    virtual void fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out) = 0;
    // The same rows with only the given columns read (ascending); the others Absent. Stores
    // that cannot read some columns read them all.
    virtual void fetchSomeColumns(const qint64* keys, int count, const std::vector<int>& columns,
                                  std::vector<std::pair<qint64, RowBuffer>>& out)
    {
        (void)columns;
        fetchRows(keys, count, out);
    }
    virtual qint64 internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values) = 0;
    virtual void internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values) = 0;
    virtual void internalDelete(qint64 key) = 0;
    // Row lock for Edit/Delete (throws RowLocked); released by unlockRow.
    virtual void lockRow(qint64 key) {}
    virtual void unlockRow(qint64 key) {}
    // Reads the row straight from the store (bypassing the cache); false when it is gone.
    virtual bool reloadRow(qint64 key, RowBuffer& out);
    // The store's change stamp (StoreStamp), for stores that have one. While it stays what it
    // was when the cached rows were read, they are what the store holds: Edit need not read
    // the row again, and Post can take the row it wrote as the store will give it back.
    virtual bool storeStamp(StoreStamp& out) { (void)out; return false; }
    virtual bool canModify() const { return !ReadOnly; }
    // The order the keys are in; empty with keyOrdered: ascending keys; empty otherwise: as read.
    virtual std::vector<OrderKey> currentOrder() const { return {}; }
    virtual bool keyOrdered() const { return true; }
    // True when a range, filter or master link selects rows (then keys are re-read after a post).
    virtual bool hasSelection() const { return m_filtered && OnFilterRecord; }
    // Fields of this dataset that a master link fills, matched in order with MasterFields.
    virtual QStringList detailFieldList() const;
    // Whether the row of key, just written, belongs to the range, filter condition or master
    // link the store selects by: 1 yes, 0 no, -1 not known (the keys are then read again).
    // The handler filter (OnFilterRecord) is judged by the dataset itself.
    virtual int storeSelects(qint64 key) { (void)key; return -1; }
    // First position (>= 0) of a row matching, or -1. Default: a scan of the rows.
    virtual int findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o);

    // Helpers for subclasses.
    bool rowMatches(const RowBuffer& row, const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o) const;
    std::vector<Field*> fieldList(const QString& names) const;
    int positionOfKey(qint64 key) const;
    void invalidateCache() { dropCache(); clearPositions(); ++m_changeCount; }
    void dropCache();
    void trimCache(int pos);
    void eraseCached(qint64 key);
    void resync(qint64 preferKey, int fallbackPos);
    void rereadKeys();
    const RowBuffer* rowAt(int pos);
    std::vector<QVariant> masterValues() const;
    std::vector<qint64>& keys() { return m_keys; }
    const RowBuffer& currentRow() const { return m_cur; }
    void fire(DataSetEvent& e) { if (e) e(*this); }

private:
    friend class Field;
    void bindFields();
    void loadCurrent();
    void calcCurrent();
    void setState(DataSetState s);
    void beginInsert(bool append);
    void doMove(int newPos);
    void runOperation(const std::function<void()>& op, DataSetErrorEvent& handler);
    void readValue(const Field& f, const RowBuffer*& rb, int& col, const QVariant*& var);
    // The stored cell of the current row a data field reads when reading it needs nothing
    // more than looking at it: no edited value, no other row, no column to note for narrow
    // reads. Null otherwise (readValue then does the rest); the cell may still be Absent.
    const Cell* plainCell(const Field& f) const;
    // Reads from the store the cells row (the row of key) lacks.
    void completeRow(RowBuffer& row, qint64 key);
    void noteNarrowColumn(int col)
    {
        if (col >= 0 && col < int(m_narrowWant.size()) && !m_narrowWant[col]) {
            m_narrowWant[col] = 1;
            m_narrowDirty = true;
        }
    }
    const std::vector<int>& narrowColumns();
    void writeValue(Field& f, const QVariant& canonical);
    void writeFigure(Field& f, double v);   // writeValue of a double to a float field
    bool writable(const Field& f) const;        // what checkWritable checks, without saying why not
    void checkWritable(const Field& f) const;
    void wroteValue(Field& f);

    DataSetState m_state = DataSetState::Inactive;
    std::vector<ColumnInfo> m_columns;
    std::vector<std::unique_ptr<Field>> m_owned;
    std::vector<Field*> m_fields;
    std::vector<qint64> m_keys;
    // Positions of keys. The entries of the first m_posValid positions are right; later ones
    // may be stale (a row put in or taken out before them) and are made right again when
    // asked for, so a post touches only the entries it moves.
    mutable std::unordered_map<qint64, int> m_posIndex;
    mutable int m_posValid = 0;
    void clearPositions() { m_posIndex.clear(); m_posValid = 0; }
    void insertKeyAt(int at, qint64 key);
    void eraseKeyAt(int at);
    // The store's stamp when the keys of a selection were read (or last kept up to date by a
    // post), and how many rows are shown that the selection does not hold (new rows put in
    // outside it, shown until the keys are read again).
    bool m_keysStampValid = false;
    StoreStamp m_keysStamp;
    int m_outsiders = 0;
    bool filterAccepts(const RowBuffer& row);
    std::unordered_map<qint64, RowBuffer> m_cache;
    int m_pos = -1;
    int m_lastFetchPos = -1;
    bool m_eof = true, m_bof = true;
    RowBuffer m_cur;
    bool m_curValid = false;
    // edit buffer
    void resetEdits();
    std::vector<QVariant> m_edit;
    std::vector<char> m_changed;
    // The fields a post must find filled: listed again when the fields are bound again
    // or any field's Required changes.
    std::vector<Field*> m_required;
    quint64 m_fieldsVersion = 0;
    quint64 m_requiredFor = ~quint64(0);
    quint64 m_requiredChanges = ~quint64(0);
    std::vector<int> m_changedCols;   // the columns set in m_changed, in the order first set
    void markChanged(int col);
    bool m_modified = false;
    int m_changedOnly = 0;
    // Narrow reads: the columns wanted so far (by column number) and the list read.
    int m_narrow = 0;
    std::vector<char> m_narrowWant;
    std::vector<int> m_narrowCols;
    std::vector<int> m_walkWritten;   // the columns posts wrote within narrow reads (ascending)
    bool m_narrowDirty = true;
    int m_insertPos = -1;
    // The new row as Insert starts it, worked out once for the fields bound: the row shown
    // (the columns' defaults as the fields hold them), the defaults a post writes with it, and
    // what the store keeps of a row written with nothing but those (when every column's new
    // value is known: see ColumnInfo::newValue).
    struct NewRow
    {
        quint64 fieldsVersion = ~quint64(0);
        RowBuffer shown;
        std::vector<int> defaultCols;
        std::vector<QVariant> defaultVals;
        RowBuffer stored;
        bool storedKnown = false;
        int rowIdCol = -1;   // the column that is the row id's alias, if any
    };
    NewRow m_newRow;
    void prepareNewRow();
    qint64 m_lockedKey = 0;
    bool m_hasLock = false;
    // calculated values of the current row
    std::vector<QVariant> m_calc;
    int m_calcCount = 0;
    bool m_inCalc = false;
    int m_disableCount = 0;
    bool m_pendingNotify = false;
    bool m_filtered = false;
    std::vector<DataSource*> m_sources;
    DataSource* m_masterSource = nullptr;
    std::vector<QVariant> m_lastMaster;
    const RowBuffer* m_override = nullptr;   // RowValue: read another row
    // The bound fields by name, case-insensitively (open addressing over folded hashes).
    class FieldIndex
    {
    public:
        void clear() { m_slots.clear(); m_count = 0; }
        void insert(Field* f);
        template <class S> Field* find(S name) const;

    private:
        struct Slot { size_t hash = 0; Field* field = nullptr; };
        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };
    FieldIndex m_byName;
    // Freshness of the cached rows: the stamp they were read under, a count of the times the
    // cache started again under a new one, and the count the current row was loaded under.
    bool stampCurrent(StoreStamp& now);
    bool m_stampValid = false;
    StoreStamp m_stamp;
    quint64 m_epoch = 0;
    quint64 m_changeCount = 0;
    quint64 m_curEpoch = ~quint64(0);
};

// Asked for every value read (a calculation reads millions): defined here so the field's
// read takes it in line.
inline void DataSet::readValue(const Field& f, const RowBuffer*& rb, int& col, const QVariant*& var)
{
    if (f.m_calc >= 0) {
        var = &m_calc[f.m_calc];
        return;
    }
    col = f.m_col;
    if (m_override) {
        rb = m_override;
        return;
    }
    if ((m_state == DataSetState::Edit || m_state == DataSetState::Insert) && col < int(m_changed.size()) && m_changed[col]) {
        var = &m_edit[col];
        return;
    }
    rb = &m_cur;
    if (m_narrow > 0) {
        noteNarrowColumn(col);
        if (m_cur.partial && col >= 0 && col < int(m_cur.cells.size()) && m_cur.cells[col].kind == Cell::Absent
            && m_pos >= 0 && m_pos < int(m_keys.size()))
            completeRow(m_cur, m_keys[m_pos]);
    }
}

inline const Cell* DataSet::plainCell(const Field& f) const
{
    const int col = f.m_col;
    if (col < 0 || f.m_calc >= 0 || m_override || size_t(col) >= m_cur.cells.size())
        return nullptr;
    if ((m_state == DataSetState::Edit || m_state == DataSetState::Insert) && size_t(col) < m_changed.size() && m_changed[col])
        return nullptr;
    if (m_narrow > 0 && !(size_t(col) < m_narrowWant.size() && m_narrowWant[col]))
        return nullptr;
    return &m_cur.cells[col];
}

} // namespace tdb
