#pragma once
// SQL as a dataset.
//
//   tdb::Query q(&db, "select * from tblDisposals where asset_id = :asset_id order by Disp_date, AID");
//   q.SetMasterSource(&dsAssets);      // :asset_id comes from the master's ASSET_ID field
//   q.Open();
//
// Parameters: named (":name") and set with SetParam, or taken from the master data
// source's field of the same name when not set. Several ";"-separated statements
// run in order; the last one gives the rows. ExecSQL runs statements without rows.
// "select * from <one table> ..." reads only row ids at open and fetches rows by id
// (large tables stay out of memory); so does a read-only select of one table whose
// list holds plain columns and literals ("select a.*, ASSET_ID as task, '' as x from
// tblAssets a"), its list computed as each row is fetched, and a read-only select of one
// table left-joined to a grouped subquery on "<table>.<column> = <subquery>.<column>" (the
// subquery's rows are kept in a small indexed temporary table, read again at each refresh;
// where a row meets two joined rows the whole result is kept instead). Without any clause
// after the table, rows come in row-id order, as SQLite reads such a select. Any other select is run
// once at open into a private temporary table (compact, in memory) whose rows are
// fetched the same way.
// With RequestLive, a query over one base table posts edits back to it by rowid;
// otherwise (and for columns that are expressions) it is read-only.
#include "DataSet.h"
#include "Database.h"
#include "SqlRows.h"

#include <string>
#include <unordered_map>

namespace tdb {

class Query : public DataSet
{
public:
    explicit Query(Database* db = nullptr, const QString& sql = {});
    ~Query() override;

    Database* GetDatabase() const override { return m_db; }
    void DatabaseDestroyed() override { m_db = nullptr; }
    void SetDatabase(Database* db);

    const QString& SQL() const { return m_sql; }
    void SetSQL(const QString& sql);   // closes the query when open
    void SetParam(const QString& name, const QVariant& value);
    QVariant Param(const QString& name) const;
    void ClearParams() { m_params = Params(); }
    QStringList ParamNames() const;    // the named parameters of the SQL, in order

    bool RequestLive = false;
    // Types of result columns the select gives no declared type (sums, expressions), by
    // column name, lower case. A column named here is not judged by its stored values, so
    // the open need not step through the rows to find one that is not null.
    std::unordered_map<std::string, FieldType> ColumnTypes;
    bool IsLive() const { return m_live; }   // after open: edits post to BaseTable()
    const QString& BaseTable() const { return m_base; }

    // The keys of a select that gives every row of its one table once (a table left-joined
    // to a subquery without rows), while the table's row ids stand as they were read, the
    // subquery still gives no rows and no filter leaves rows out: the table's row ids,
    // ascending. False otherwise.
    bool KeysOfWholeTable(std::vector<qint64>& keys);

    // Runs every statement; returns the rows changed by the last one.
    int ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

protected:
    void internalOpen(std::vector<ColumnInfo>& columns) override;
    void internalClose() override;
    std::vector<qint64> readKeys() override;
    void fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out) override;
    qint64 internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalDelete(qint64 key) override;
    void lockRow(qint64 key) override;
    void unlockRow(qint64 key) override;
    bool reloadRow(qint64 key, RowBuffer& out) override;
    bool canModify() const override;
    bool keyOrdered() const override { return false; }
    bool hasSelection() const override { return DataSet::hasSelection() || MasterSource(); }
public:
    void masterChanged() override;
private:
    QVariantList masterParamValues() const;
    QVariantList m_lastMasterParams;

private:
    void bindStatement(sqlite3_stmt* st) const;
    // Runs all statements but the last; returns the last one's text.
    QString runLeading();
    void materialize(const QString& sql, std::vector<ColumnInfo>* columns);
    // The computed form (m_computed): false when the select does not fit it.
    bool openComputed(const QString& sql, const QString& selectList, const QString& table, const QString& alias,
                      const QStringList& wordsAfterFrom, std::vector<ColumnInfo>& columns, const QString& fromClause = {});
    // The computed form of a table left-joined to one other table or subquery (m_joined).
    bool openJoined(const QString& sql, std::vector<ColumnInfo>& columns);
    void refillJoinTemp();
    bool joinedToNothing();       // joined, and the joined subquery gave no rows
    bool m_keysWholeTable = false; // the last keys read were every row id of the table
    quint64 m_keysKeeping = 0;     // ... kept by the connection under this number
    void dropJoinTemp();
    std::vector<qint64> readMaterializedKeys();
    void closeComputed();
    qint64 rowidOf(qint64 key) const;
    bool readBase(qint64 rowid, RowBuffer& into);

    Database* m_db = nullptr;
    QString m_sql;
    Params m_params;
    int m_rowsAffected = 0;
    bool m_fresh = false;
    bool m_keyed = false;
    bool m_rowidOrder = false; // keys are put in row-id order (a select of one table, no clause)
    bool m_joined = false;     // computed, over a left join (m_joinTemp holds its subquery's rows)
    QString m_joinTemp, m_joinSelect, m_joinedSql, m_joinBase;
    bool m_computed = false;  // keyed by the base table's row ids, the select list computed per fetch
    sqlite3_stmt* m_computedBlock = nullptr;
    sqlite3_stmt* m_computedOne = nullptr;   // prepared from m_computedOneSql at its first use
    QString m_computedOneSql;
    int m_computedColumns = 0;
    bool m_live = false;
    QString m_base;          // base table of a live or keyed query
    QString m_keysSql;       // keyed: "select <alias>.rowid from ..."
    SqlRows m_rows;          // keyed mode row access
    // A detail query runs again at every move of its master: its one statement's text and its
    // row-id statement are kept (reset after each read, so they hold nothing between reads).
    QString m_singleFor, m_singleText;
    std::unique_ptr<Statement> m_keysStmt;
    // materialized mode: the result is kept in a private temporary table (SQLite's compact
    // records in the connection's memory temp store) and fetched by its rowid like a table.
    SqlRows m_temp;
    QString m_tempName;
    std::unordered_map<qint64, qint64> m_rowids;  // live: temp rowid -> base rowid
    QStringList m_origin;    // base column of each result column, empty when none
    int m_firstCol = 0;      // 1 when the injected rowid column leads
};

} // namespace tdb
