#pragma once
// Row access to one table of a database by rowid, shared by Table and by queries
// of the form "select * from <table> ...". Statements are prepared once and reset
// after every use, so none stays open between calls.
#include "DataSet.h"

#include <QString>

#include <map>

struct sqlite3_stmt;

namespace tdb {

class Database;

class SqlRows
{
public:
    SqlRows() = default;
    ~SqlRows();
    SqlRows(const SqlRows&) = delete;
    SqlRows& operator=(const SqlRows&) = delete;

    // Reads the table's columns; throws when the table does not exist.
    void Open(Database* db, const QString& table, std::vector<ColumnInfo>& columns);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    void Fetch(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out);
    // The same rows with only the given columns read (ascending column numbers); the
    // other cells are Absent.
    void FetchColumns(const qint64* keys, int count, const std::vector<int>& columns,
                      std::vector<std::pair<qint64, RowBuffer>>& out);
    qint64 Insert(const std::vector<int>& cols, const std::vector<QVariant>& values);
    void Update(qint64 rowid, const std::vector<int>& cols, const std::vector<QVariant>& values);
    void Delete(qint64 rowid);

    // The stamp of the rows: false for a table outside the main file (its data version
    // would not see other connections' commits).
    bool Stamp(StoreStamp& out);

    const QString& TableName() const { return m_table; }
    QString QuotedTable() const { return m_quoted; }
    const QStringList& ColumnNames() const { return m_names; }
    bool IsMemory() const { return m_memory; }
    bool IsMain() const { return m_main; }   // a table of the main file

private:
    sqlite3_stmt* prepare(const QString& sql);
    Database* m_db = nullptr;
    QString m_table;
    QString m_quoted;
    QStringList m_names;
    bool m_memory = false;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_dataVersion = nullptr;
    bool m_main = false;
    const quint64* m_changes = nullptr;
    std::map<std::vector<int>, sqlite3_stmt*> m_updates;  // by the set of columns written
    std::map<std::vector<int>, sqlite3_stmt*> m_inserts;  // the same for new rows
    std::map<std::vector<int>, sqlite3_stmt*>::iterator m_lastInsert = m_inserts.end();
    // The statement of a column set from one of the caches above, prepared on first use.
    sqlite3_stmt*& cached(std::map<std::vector<int>, sqlite3_stmt*>& cache,
                          std::map<std::vector<int>, sqlite3_stmt*>::iterator& last, const std::vector<int>& cols);
    // The last update's entry: a run posts the same columns row after row.
    std::map<std::vector<int>, sqlite3_stmt*>::iterator m_lastUpdate = m_updates.end();
    // The reads of rows by id: a block of ids, one id, and a run of consecutive ids (rows
    // written in their order) as a range.
    // Each read is prepared when first needed: a wide read's statement holds tens of
    // kilobytes, and a dataset mostly needs one or two of the three.
    struct Reads
    {
        sqlite3_stmt* block = nullptr;
        sqlite3_stmt* one = nullptr;
        sqlite3_stmt* run = nullptr;
        QString list;   // ", col, col..." after the rowid
        bool set = false;
    };
    static Reads prepareReads(const QString& selectList);
    sqlite3_stmt* readStatement(Reads& reads, sqlite3_stmt* Reads::*which);
    static void finalizeReads(Reads& reads);
    Reads m_all;    // every column
    Reads m_some;   // the columns of the last set asked for
    std::vector<int> m_someColumns;
    void fetchWith(Reads& reads, const qint64* keys, int count, const std::vector<int>* columns,
                   std::vector<std::pair<qint64, RowBuffer>>& out);
};

// SQL default literal (as PRAGMA table_info gives it) to a value; invalid when not a plain literal.
QVariant ParseDefaultLiteral(const QString& sqlDefault);

} // namespace tdb
