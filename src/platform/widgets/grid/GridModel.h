#pragma once
// The grid layer's model: a tree over an SQL row source.
//
// The source is any select that yields an integer key column and the grid's columns
// (a one-table select, a select with computed columns, a join). The model never reads
// the whole result into memory: it keeps the ordered keys of the rows that pass the
// filter (one integer each), fetches the values of the shown columns of the rows the
// view paints in small blocks by key, and asks SQL for the group keys, the group
// counts, the sums and the distinct values. Grouping is on up to two columns; a group
// row is followed, inside the group, by its footer row.
#include <QAbstractItemModel>
#include <QDate>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tdb {
class Database;
class Params;
}

namespace tgrid {

enum class ColumnType { Text, Integer, Float, Date, Boolean };

struct ColumnDef
{
    QString name;           // result column of the source (matched case-insensitively)
    ColumnType type = ColumnType::Text;
    QString displayFormat;  // number picture of a float column
    QStringList dependsOn;  // other columns the display text of this one reads
};

// One filter condition; all conditions of a filter are joined with AND. Text compares
// fold case (Unicode); date ranges compare as dates.
struct FilterItem
{
    enum class Kind { Range, InList, IsEmpty, NotTrue };
    Kind kind = Kind::Range;
    QString column;
    QVariant from, to;      // Range: QDate bounds for a date column, text otherwise
    QStringList values;     // InList
    QString display;        // how the condition reads
};

enum class SummaryKind { Sum, Count };
struct SummaryItem
{
    QString column;
    SummaryKind kind = SummaryKind::Sum;
    QString format;         // number picture
};

struct SortItem
{
    QString column;
    bool descending = false;
};

struct GridSource
{
    tdb::Database* db = nullptr;
    QString selectSql;      // "select ... from ..." with the key column and every column
    QString keyName;        // the integer key column of selectSql
    std::vector<ColumnDef> columns;
    // Optional: a select of the same rows and columns that reads a few rows by key without
    // running what selectSql computes for all rows at once (a grouped join, for example
    // correlated by key instead). The blocks of shown rows are read through it.
    QString rowSql;
    // Optional: the keys of every row of selectSql in ascending order when the caller has
    // them at hand (false when not); asked instead of SQL while no filter, sort or grouping
    // applies.
    std::function<bool(std::vector<qint64>& keys)> allKeys;
};

// Roles beyond Qt's.
enum Roles {
    RowKindRole = Qt::UserRole + 1,   // RowKind
    GroupLevelRole,                   // level of a group or footer row
    KeyRole,                          // a data row's key
    PositionRole,                     // a data row's position in the filtered order
    ValueRole,                        // the stored value of a cell
};
enum class RowKind { Data = 0, Group = 1, Footer = 2 };

// Folds text for case-insensitive comparison (the same folding SQL uses).
QString FoldCase(const QString& text);
// Registers the SQL function GRIDFOLD(text) on a connection (idempotent).
void RegisterSqlFunctions(tdb::Database& db);

class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // ---- source and columns
    void SetSource(GridSource source);   // does not load; Reload does
    void Clear();                         // no source, no rows
    bool HasSource() const { return m_src.db != nullptr; }
    const GridSource& Source() const { return m_src; }
    int ColumnIndex(const QString& name) const;   // -1 when none
    const ColumnDef& Column(int i) const { return m_src.columns.at(i); }
    int ColumnCount() const { return int(m_src.columns.size()); }
    // A column's number picture, changed in place: the rows stay loaded.
    void SetDisplayFormat(int column, const QString& format);
    void SetCaption(int column, const QString& caption);
    QString Caption(int column) const;
    void SetAlignment(int column, Qt::Alignment a);
    Qt::Alignment Alignment(int column) const;
    void SetSummaryAlignment(int column, Qt::Alignment a);
    Qt::Alignment SummaryAlignment(int column) const;
    void SetHeaderAlignment(int column, Qt::Alignment a);
    // The columns whose values are fetched (the view's shown columns); others read empty.
    void SetShownColumns(const std::vector<int>& columns);

    // ---- what is shown (applied by Reload)
    void SetFilter(std::vector<FilterItem> filter) { m_filter = std::move(filter); }
    const std::vector<FilterItem>& Filter() const { return m_filter; }
    void SetFilterActive(bool on) { m_filterActive = on; }
    bool FilterActive() const { return m_filterActive; }
    void SetSort(std::vector<SortItem> sort) { m_sort = std::move(sort); }
    const std::vector<SortItem>& Sort() const { return m_sort; }
    void SetGrouping(const QStringList& columns);   // at most two; unknown names are dropped
    const QStringList& Grouping() const { return m_grouping; }
    void SetSummaries(std::vector<SummaryItem> items) { m_summaries = std::move(items); }
    const std::vector<SummaryItem>& Summaries() const { return m_summaries; }
    void SetGroupFooters(bool on) { m_groupFooters = on; }

    // Runs the SQL: keys, groups and sums. Throws the engine's error.
    void Reload();
    bool Loaded() const { return m_loaded; }

    // ---- rows
    int RecordCount() const { return int(m_keys.size()); }
    qint64 KeyAt(int pos) const { return m_keys.at(pos); }
    int PositionOfKey(qint64 key) const;   // -1 when filtered out or unknown
    // Stored value of a column in a row (fetching its block).
    QVariant Value(int pos, int column) const;
    // The key of the first filtered row whose column equals value (text folded), or -1.
    qint64 FindKey(const QString& column, const QVariant& value) const;
    // Distinct non-null values of a column over the whole source, ordered.
    QStringList DistinctValues(const QString& column) const;
    // The WHERE clause of the filter (with its parameters), empty when none.
    QString WhereSql(tdb::Params& params) const;
    // ORDER BY terms of the grouping and sort (without the key).
    QString OrderSql() const;

    // ---- groups
    int GroupCount() const { return int(m_groups.size()); }
    int GroupLevel(int g) const { return m_groups.at(g).level; }
    int GroupParent(int g) const { return m_groups.at(g).parent; }
    QVariant GroupValue(int g) const { return m_groups.at(g).value; }
    int GroupFirst(int g) const { return m_groups.at(g).first; }
    int GroupRecordCount(int g) const { return m_groups.at(g).count; }
    // Summary value of group g (-1: the whole view) for a summary item.
    QVariant SummaryValue(int g, int item) const;
    QString SummaryText(int g, int item) const;
    // The innermost group holding a position, -1 without grouping.
    int LeafGroupOf(int pos) const;
    // The group of a level that holds a position.
    int GroupOf(int pos, int level) const;

    // ---- indexes
    QModelIndex IndexOfPosition(int pos, int column = 0) const;
    QModelIndex IndexOfGroup(int g, int column = 0) const;
    QModelIndex FooterIndex(int g) const;
    RowKind KindOf(const QModelIndex& index) const;
    int GroupOfIndex(const QModelIndex& index) const;     // group or footer rows; -1 else
    int PositionOfIndex(const QModelIndex& index) const;  // data rows; -1 else

    // Display text of a cell; a hook for columns with their own text (it gets the
    // position, the column and the stored value, and returns false to keep the default).
    std::function<bool(const GridModel&, int pos, int column, const QVariant& value, QString& text)> OnGetText;
    QString DefaultText(int column, const QVariant& value) const;
    QString CellText(int pos, int column) const;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void reloaded();

private:
    struct Group
    {
        int level = 0;
        QVariant value;
        int parent = -1;
        int row = 0;          // row within its parent
        int first = 0;        // first position
        int count = 0;
        std::vector<int> children;
        std::vector<QVariant> sums;
    };
    struct Block
    {
        std::vector<std::vector<QVariant>> rows;   // [row][fetch slot]
    };
    QString colSql(int column) const;
    QString orderTerm(int column) const;
    QString conditionSql(const FilterItem& f, tdb::Params& params) const;
    void loadGroups(const QString& work, const QStringList& groupTerms, const QString& sums, bool outerText);
    QString workTable() const;
    void dropWork();
    std::vector<QVariant> readSums(const QString& sql, const tdb::Params& params, int leading,
                                   std::vector<std::vector<QVariant>>* rows) const;
    const Block& block(int b) const;
    void clearCache() const;
    quintptr idOf(RowKind k, int payload) const { return (quintptr(k) << 60) | quintptr(payload); }

    GridSource m_src;
    std::vector<QString> m_captions;
    std::vector<Qt::Alignment> m_align, m_summaryAlign, m_headerAlign;
    std::vector<FilterItem> m_filter;
    bool m_filterActive = true;
    std::vector<SortItem> m_sort;
    QStringList m_grouping;
    std::vector<SummaryItem> m_summaries;
    bool m_groupFooters = true;
    bool m_loaded = false;
    bool m_hasWork = false;

    std::vector<qint64> m_keys;
    mutable std::unordered_map<qint64, int> m_posOfKey;
    mutable int m_keysAscending = -1;   // -1: not yet known since the last load
    std::vector<Group> m_groups;
    std::vector<int> m_top;       // level-0 groups
    std::vector<int> m_leaves;    // innermost groups in position order
    std::vector<QVariant> m_total;

    std::vector<int> m_fetch;     // fetched columns (shown + their dependencies)
    std::vector<int> m_slot;      // column -> fetch slot, -1
    mutable std::unordered_map<int, Block> m_cache;
};

} // namespace tgrid
