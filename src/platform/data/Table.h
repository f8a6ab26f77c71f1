#pragma once
// A table of a database as a dataset.
//
//   tdb::Table t(&db, "tblAssets");
//   t.SetIndexName("ASSET_ID");            // or SetIndexFieldNames("AGROUP;ASSET_ID")
//   t.Open();
//   if (t.Locate("ASSET_ID", id, {.caseInsensitive = true})) { t.Edit(); ...; t.Post(); }
//
// Row ids are read at open in the current index order; rows are fetched by id on
// demand. Edit and Delete take the row lock of the lock file (another connection
// gets code::RowLocked); Exclusive opens take the table lock (others get
// code::TableLocked). Index names are per table here; in the file they are stored
// as "<table>_<name>" because SQLite's index names are global.
#include "DataSet.h"
#include "Database.h"
#include "SqlRows.h"

namespace tdb {

struct IndexOptions
{
    bool unique = false;
    bool caseInsensitive = false;
    bool descending = false;
};

struct IndexDef
{
    QString name;        // as the program names it (table prefix removed)
    QString sqlName;     // as stored in the file
    QStringList fields;
    bool unique = false;
    bool caseInsensitive = false;
    bool descending = false;
    bool primary = false;
};

class Table : public DataSet
{
public:
    explicit Table(Database* db = nullptr, const QString& tableName = {});
    ~Table() override;

    Database* GetDatabase() const override { return m_db; }
    void DatabaseDestroyed() override { m_db = nullptr; }
    void SetDatabase(Database* db);
    QString TableName;     // may be "MEMORY.<name>" for a table of the shared memory database
    bool Exclusive = false;

    bool Exists() const;
    void EmptyTable();     // deletes every row

    // Index definitions read from the file (fresh each call).
    std::vector<IndexDef> IndexDefs() const;
    // Creates an index; fields "A;B". Throws when it cannot.
    void AddIndex(const QString& name, const QString& fields, IndexOptions options = {});
    void DeleteIndex(const QString& name);
    // The current index orders the rows; empty: natural (rowid) order. Keeps the current row.
    const QString& IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return m_indexFields; }
    void SetIndexFieldNames(const QString& fields);
    QStringList IndexFieldList() const;  // fields of the current order

    // Range over the leading fields of the current order (inclusive). Re-reads the rows.
    void SetRange(const QVariantList& start, const QVariantList& end);
    void CancelRange();
    bool HasRange() const { return m_hasRange; }

    // SQL condition applied while Filtered (written by code from fixed column names;
    // values never go into it - use OnFilterRecord or a Query with parameters for those).
    QString Filter;

    // For a run that edits the table's rows one after another inside its own write
    // transaction: every row locked at once instead of one lock per Edit (see
    // LockFile::LockAllRows). False when another user holds a row; each Edit then takes
    // its own lock as usual. Every successful call is paired with UnlockAllRows.
    bool LockAllRows();
    void UnlockAllRows();
    // True when another connection holds the current row's lock (it is in another user's edit).
    bool CurrentRowLockedByOther();
    // While on, Edit takes no row lock: for a pass that reads a row another user holds into
    // the edit buffer and cancels it, never posting it.
    void SetEditWithoutRowLock(bool on) { m_editWithoutRowLock = on; }

protected:
    void internalOpen(std::vector<ColumnInfo>& columns) override;
    void internalClose() override;
    std::vector<qint64> readKeys() override;
    void fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out) override;
    void fetchSomeColumns(const qint64* keys, int count, const std::vector<int>& columns,
                          std::vector<std::pair<qint64, RowBuffer>>& out) override;
    qint64 internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalDelete(qint64 key) override;
    void lockRow(qint64 key) override;
    void unlockRow(qint64 key) override;
    bool storeStamp(StoreStamp& out) override;
    bool canModify() const override;
    std::vector<OrderKey> currentOrder() const override;
    bool hasSelection() const override;
    int storeSelects(qint64 key) override;
    QStringList detailFieldList() const override;
    int findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o) override;

private:
    bool m_editWithoutRowLock = false;
    struct OrderCol { QString name; bool noCase = false; bool desc = false; };
    std::vector<OrderCol> resolveOrder() const;
    QString orderBy(const std::vector<OrderCol>& order) const;
    QString whereClause(Params& params) const;
    void reorder();
    const QString& quotedTable() const;  // QuoteIdent(TableName)
    const QString& bareTable() const;    // TableName without its database's name

    Database* m_db = nullptr;
    SqlRows m_rows;
    QString m_indexName;
    QString m_indexFields;
    std::vector<OrderCol> m_order;
    QString m_orderSql;                  // orderBy(m_order), made whenever the order is set
    mutable QString m_quotedTable, m_quotedFor;  // quotedTable()'s answer, and the name it is of
    mutable QString m_bareTable, m_bareFor;      // bareTable()'s answer, and the name it is of
    bool m_hasRange = false;
    QVariantList m_rangeStart, m_rangeEnd;
    bool m_tableLocked = false;
    bool m_lockedExclusive = false;
    mutable std::vector<OrderKey> m_orderKeys;  // currentOrder's answer while m_orderKeysReady
    mutable bool m_orderKeysReady = false;
    std::unique_ptr<Statement> m_keysStmt;  // readKeys' statement, with its text
    QString m_keysSql;
    std::unique_ptr<Statement> m_selectsStmt;  // storeSelects' statement, with its text
    QString m_selectsSql;
    std::unique_ptr<Statement> m_findStmt;  // findPosition's statement, with its text
    QString m_findSql;
};

} // namespace tdb
