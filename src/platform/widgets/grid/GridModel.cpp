#include "GridModel.h"

#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "platform/data/uFormatFloat.h"

#include <sqlite3.h>

#include <algorithm>

namespace tgrid {

namespace {

constexpr int kBlockRows = 64;
constexpr size_t kMaxBlocks = 64;   // about 4,000 rows of shown columns kept

void foldFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = FoldCase(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

QString placeholders(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

double asDouble(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

QString FoldCase(const QString& text)
{
    return text.toCaseFolded();
}

void RegisterSqlFunctions(tdb::Database& db)
{
    if (!db.Handle())
        return;
    sqlite3_create_function_v2(db.Handle(), "GRIDFOLD", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunc,
                               nullptr, nullptr, nullptr);
}

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}
GridModel::~GridModel()
{
    dropWork();
}

void GridModel::SetSource(GridSource source)
{
    beginResetModel();
    dropWork();
    m_src = std::move(source);
    const size_t n = m_src.columns.size();
    m_captions.assign(n, QString());
    m_align.assign(n, Qt::AlignLeft);
    m_summaryAlign.assign(n, Qt::AlignRight);
    m_headerAlign.assign(n, Qt::AlignLeft);
    for (size_t i = 0; i < n; ++i)
        if (m_src.columns[i].type == ColumnType::Float || m_src.columns[i].type == ColumnType::Integer)
            m_align[i] = Qt::AlignRight;
    m_slot.assign(n, -1);
    m_fetch.clear();
    m_keys.clear();
    m_posOfKey.clear();
    m_keysAscending = -1;
    m_groups.clear();
    m_top.clear();
    m_leaves.clear();
    m_total.clear();
    m_grouping.clear();
    m_loaded = false;
    clearCache();
    if (m_src.db)
        RegisterSqlFunctions(*m_src.db);
    endResetModel();
}

void GridModel::Clear()
{
    SetSource(GridSource());
    emit reloaded();
}

int GridModel::ColumnIndex(const QString& name) const
{
    for (size_t i = 0; i < m_src.columns.size(); ++i)
        if (m_src.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void GridModel::SetDisplayFormat(int column, const QString& format)
{
    if (column < 0 || column >= ColumnCount() || m_src.columns[column].displayFormat == format)
        return;
    m_src.columns[column].displayFormat = format;
    if (m_loaded && rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

void GridModel::SetCaption(int column, const QString& caption)
{
    if (column < 0 || column >= ColumnCount())
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString GridModel::Caption(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_captions[column] : QString();
}

void GridModel::SetAlignment(int column, Qt::Alignment a)
{
    if (column >= 0 && column < ColumnCount())
        m_align[column] = a;
}
Qt::Alignment GridModel::Alignment(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_align[column] : Qt::AlignLeft;
}
void GridModel::SetSummaryAlignment(int column, Qt::Alignment a)
{
    if (column >= 0 && column < ColumnCount())
        m_summaryAlign[column] = a;
}
Qt::Alignment GridModel::SummaryAlignment(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_summaryAlign[column] : Qt::AlignRight;
}
void GridModel::SetHeaderAlignment(int column, Qt::Alignment a)
{
    if (column < 0 || column >= ColumnCount())
        return;
    m_headerAlign[column] = a;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::SetShownColumns(const std::vector<int>& columns)
{
    std::vector<int> fetch;
    auto add = [&](int c) {
        if (c >= 0 && c < ColumnCount() && std::find(fetch.begin(), fetch.end(), c) == fetch.end())
            fetch.push_back(c);
    };
    for (int c : columns) {
        add(c);
        for (const QString& dep : m_src.columns[c].dependsOn)
            add(ColumnIndex(dep));
    }
    std::sort(fetch.begin(), fetch.end());
    if (fetch == m_fetch)
        return;
    m_fetch = fetch;
    m_slot.assign(m_src.columns.size(), -1);
    for (size_t i = 0; i < m_fetch.size(); ++i)
        m_slot[m_fetch[i]] = int(i);
    clearCache();
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount() - 1));
}

void GridModel::SetGrouping(const QStringList& columns)
{
    m_grouping.clear();
    for (const QString& c : columns)
        if (m_grouping.size() < 2 && ColumnIndex(c) >= 0 && !m_grouping.contains(c, Qt::CaseInsensitive))
            m_grouping << m_src.columns[ColumnIndex(c)].name;
}

// ---- SQL

QString GridModel::colSql(int column) const
{
    return tdb::QuoteIdent(m_src.columns.at(column).name);
}

QString GridModel::orderTerm(int column) const
{
    return m_src.columns.at(column).type == ColumnType::Text ? colSql(column) + QStringLiteral(" COLLATE NOCASE")
                                                             : colSql(column);
}

QString GridModel::conditionSql(const FilterItem& f, tdb::Params& params) const
{
    const int c = ColumnIndex(f.column);
    if (c < 0)
        return QString();
    const QString col = colSql(c);
    const ColumnType type = m_src.columns[c].type;
    switch (f.kind) {
    case FilterItem::Kind::IsEmpty:
        if (type == ColumnType::Date)
            return tdb::SqlDateNotSet(col);
        return type == ColumnType::Text ? QStringLiteral("(%1 is null or %1 = '')").arg(col)
                                        : QStringLiteral("%1 is null").arg(col);
    case FilterItem::Kind::NotTrue:
        return QStringLiteral("coalesce(%1, 0) <> 1").arg(col);
    case FilterItem::Kind::InList: {
        if (f.values.isEmpty())
            return QString();
        for (const QString& v : f.values)
            params.Add(FoldCase(v));
        return QStringLiteral("GRIDFOLD(%1) in (%2)").arg(col, placeholders(int(f.values.size())));
    }
    case FilterItem::Kind::Range:
        if (type == ColumnType::Date) {
            const QDate from = f.from.toDate(), to = f.to.toDate();
            if (!from.isValid() || !to.isValid())
                return QStringLiteral("0");
            params.Add(from.toString(Qt::ISODate));
            params.Add(to.toString(Qt::ISODate));
            return QStringLiteral("substr(%1, 1, 10) >= ? and substr(%1, 1, 10) <= ?").arg(col);
        }
        if (type == ColumnType::Float || type == ColumnType::Integer) {
            params.Add(f.from);
            params.Add(f.to);
            return QStringLiteral("%1 >= ? and %1 <= ?").arg(col);
        }
        params.Add(FoldCase(f.from.toString()));
        params.Add(FoldCase(f.to.toString()));
        return QStringLiteral("GRIDFOLD(%1) >= ? and GRIDFOLD(%1) <= ?").arg(col);
    }
    return QString();
}

QString GridModel::WhereSql(tdb::Params& params) const
{
    if (!m_filterActive)
        return QString();
    QStringList parts;
    for (const FilterItem& f : m_filter) {
        const QString c = conditionSql(f, params);
        if (!c.isEmpty())
            parts << QLatin1Char('(') + c + QLatin1Char(')');
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

QString GridModel::OrderSql() const
{
    QStringList terms;
    for (const QString& g : m_grouping)
        terms << orderTerm(ColumnIndex(g));
    for (const SortItem& s : m_sort) {
        const int c = ColumnIndex(s.column);
        if (c < 0 || m_grouping.contains(s.column, Qt::CaseInsensitive))
            continue;
        terms << orderTerm(c) + (s.descending ? QStringLiteral(" desc") : QString());
    }
    return terms.join(QStringLiteral(", "));
}

void GridModel::Reload()
{
    beginResetModel();
    struct End
    {
        GridModel* m;
        ~End()
        {
            m->endResetModel();
            emit m->reloaded();
        }
    } end{this};
    m_keys.clear();
    m_posOfKey.clear();
    m_keysAscending = -1;
    m_groups.clear();
    m_top.clear();
    m_leaves.clear();
    m_total.clear();
    clearCache();
    m_loaded = false;
    if (!m_src.db || !m_src.db->IsOpen())
        return;
    tdb::Params params;
    const QString where = WhereSql(params);
    const QString key = tdb::QuoteIdent(m_src.keyName);
    const QString from = QStringLiteral(" from (") + m_src.selectSql + QStringLiteral(")");
    auto readKeys = [this](const QString& sql, const tdb::Params& p) {
        tdb::Statement st(*m_src.db, sql);
        st.Bind(p);
        m_keys.reserve(1024);
        while (st.Step())
            m_keys.push_back(st.Int64(0));
        st.Reset();
    };
    if (m_grouping.isEmpty()) {
        // The keys in order. In the keys' own order they are sorted here: without an ORDER BY
        // the engine reads them from the narrowest index instead of walking every page of the
        // source's rows.
        const QString order = OrderSql();
        if (order.isEmpty()) {
            if (!where.isEmpty() || !m_src.allKeys || !m_src.allKeys(m_keys)) {
                m_keys.clear();
                readKeys(QStringLiteral("select ") + key + from + where, params);
            }
            if (!std::is_sorted(m_keys.begin(), m_keys.end()))
                std::sort(m_keys.begin(), m_keys.end());
        } else {
            readKeys(QStringLiteral("select ") + key + from + where + QStringLiteral(" order by ") + order +
                         QStringLiteral(", ") + key,
                     params);
        }
        // The view's totals, by one aggregate over the same rows.
        if (!m_summaries.empty()) {
            QStringList values;
            QString sums = QStringLiteral("count(*)");
            for (int i = 0; i < int(m_summaries.size()); ++i) {
                const int c = ColumnIndex(m_summaries[i].column);
                values << (c < 0 ? QStringLiteral("null") : colSql(c)) + QStringLiteral(" as v%1").arg(i);
                sums += (m_summaries[i].kind == SummaryKind::Count ? QStringLiteral(", count(v%1)")
                                                                    : QStringLiteral(", total(v%1)"))
                            .arg(i);
            }
            const std::vector<QVariant> t =
                readSums(QStringLiteral("select ") + sums + QStringLiteral(" from (select ") + values.join(QStringLiteral(", ")) +
                             from + where + QStringLiteral(")"),
                         params, 0, nullptr);
            m_total = t.empty() ? std::vector<QVariant>() : std::vector<QVariant>(t.begin() + 1, t.end());
        }
        m_loaded = true;
        return;
    }
    // The rows that pass the filter, narrowed to what ordering and summing need, go once
    // into a work table of this connection (a source row can be wide, and reading it is
    // what costs); the ordered keys, the groups and their sums are SQL over that table.
    QStringList sel{key + QStringLiteral(" as k")};
    std::vector<bool> groupText;
    for (int i = 0; i < m_grouping.size(); ++i) {
        const int c = ColumnIndex(m_grouping[i]);
        sel << colSql(c) + QStringLiteral(" as g%1").arg(i);
        groupText.push_back(m_src.columns[c].type == ColumnType::Text);
    }
    QStringList order;
    for (int i = 0; i < m_grouping.size(); ++i)
        order << QStringLiteral("g%1").arg(i) + (groupText[i] ? QStringLiteral(" COLLATE NOCASE") : QString());
    const QStringList groupTerms = order;
    int o = 0;
    for (const SortItem& si : m_sort) {
        const int c = ColumnIndex(si.column);
        if (c < 0 || m_grouping.contains(si.column, Qt::CaseInsensitive))
            continue;
        sel << colSql(c) + QStringLiteral(" as o%1").arg(o);
        order << QStringLiteral("o%1").arg(o) +
                     (m_src.columns[c].type == ColumnType::Text ? QStringLiteral(" COLLATE NOCASE") : QString()) +
                     (si.descending ? QStringLiteral(" desc") : QString());
        ++o;
    }
    QString sums = QStringLiteral("count(*)");
    for (int i = 0; i < int(m_summaries.size()); ++i) {
        const int c = ColumnIndex(m_summaries[i].column);
        sel << (c < 0 ? QStringLiteral("null") : colSql(c)) + QStringLiteral(" as v%1").arg(i);
        sums += (m_summaries[i].kind == SummaryKind::Count ? QStringLiteral(", count(v%1)") : QStringLiteral(", total(v%1)")).arg(i);
    }
    const QString work = QStringLiteral("temp.") + workTable();
    m_src.db->Execute(QStringLiteral("drop table if exists ") + work);
    m_hasWork = true;
    m_src.db->Execute(QStringLiteral("create table ") + work + QStringLiteral(" as select ") + sel.join(QStringLiteral(", ")) +
                          from + where,
                      params);
    order << QStringLiteral("k");
    readKeys(QStringLiteral("select k from ") + work + QStringLiteral(" order by ") + order.join(QStringLiteral(", ")), {});
    loadGroups(work, groupTerms, sums, groupText.empty() ? false : groupText[0]);
    dropWork();
    m_loaded = true;
}

QString GridModel::workTable() const
{
    return QStringLiteral("grid_work_%1").arg(quintptr(this), 0, 16);
}

void GridModel::dropWork()
{
    if (!m_hasWork)
        return;
    m_hasWork = false;
    try {
        if (m_src.db && m_src.db->IsOpen())
            m_src.db->Execute(QStringLiteral("drop table if exists temp.") + workTable());
    } catch (const std::exception&) {
        // A connection that cannot drop it now drops it when it closes.
    }
}

std::vector<QVariant> GridModel::readSums(const QString& sql, const tdb::Params& params, int leading,
                                          std::vector<std::vector<QVariant>>* rows) const
{
    tdb::Statement st(*m_src.db, sql);
    st.Bind(params);
    std::vector<QVariant> last;
    while (st.Step()) {
        std::vector<QVariant> row;
        row.reserve(st.ColumnCount());
        for (int i = 0; i < st.ColumnCount(); ++i)
            row.push_back(st.Value(i));
        if (rows)
            rows->push_back(row);
        last = std::move(row);
    }
    st.Reset();
    (void)leading;
    return last;
}

namespace {

// Equality of two group values as SQL's NOCASE collation sees it (ASCII letters fold).
bool sameGroupValue(const QVariant& a, const QVariant& b, bool text)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (!text)
        return a == b;
    const QString x = a.toString(), y = b.toString();
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i) {
        ushort p = x[i].unicode(), q = y[i].unicode();
        if (p >= 'A' && p <= 'Z')
            p = ushort(p + ('a' - 'A'));
        if (q >= 'A' && q <= 'Z')
            q = ushort(q + ('a' - 'A'));
        if (p != q)
            return false;
    }
    return true;
}

// Adds one row of summaries into another (counts and sums add up).
void addSums(std::vector<QVariant>& into, const std::vector<QVariant>& row)
{
    if (into.size() < row.size())
        into.resize(row.size(), QVariant(0.0));
    for (size_t i = 0; i < row.size(); ++i)
        into[i] = QVariant(into[i].toDouble() + row[i].toDouble());
}

} // namespace

void GridModel::loadGroups(const QString& work, const QStringList& groupTerms, const QString& sums, bool outerText)
{
    if (m_grouping.isEmpty()) {
        std::vector<QVariant> t = readSums(QStringLiteral("select ") + sums + QStringLiteral(" from ") + work, {}, 0, nullptr);
        m_total = t.empty() ? std::vector<QVariant>() : std::vector<QVariant>(t.begin() + 1, t.end());
        return;
    }
    // The innermost level in the keys' order, so that the groups' counts cut the ordered
    // keys into contiguous ranges; the outer level and the whole view add up those rows.
    const int levels = int(m_grouping.size());
    QStringList cols;
    for (int i = 0; i < levels; ++i)
        cols << QStringLiteral("g%1").arg(i);
    std::vector<std::vector<QVariant>> rows;
    readSums(QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(", ") + sums + QStringLiteral(" from ") +
                 work + QStringLiteral(" group by ") + groupTerms.join(QStringLiteral(", ")) + QStringLiteral(" order by ") +
                 groupTerms.join(QStringLiteral(", ")),
             {}, levels, &rows);
    int pos = 0;
    int outer = -1;
    for (const auto& row : rows) {
        const int count = row[levels].toInt();
        const std::vector<QVariant> rowSums(row.begin() + levels + 1, row.end());
        if (levels == 2 && (outer < 0 || !sameGroupValue(m_groups[outer].value, row[0], outerText))) {
            Group g;
            g.level = 0;
            g.value = row[0];
            g.first = pos;
            g.row = int(m_top.size());
            outer = int(m_groups.size());
            m_groups.push_back(std::move(g));
            m_top.push_back(outer);
        }
        Group g;
        g.level = levels - 1;
        g.value = row[levels - 1];
        g.first = pos;
        g.count = count;
        g.sums = rowSums;
        const int gi = int(m_groups.size());
        if (levels == 2) {
            g.parent = outer;
            g.row = int(m_groups[outer].children.size());
            m_groups.push_back(std::move(g));
            m_groups[outer].children.push_back(gi);
            m_groups[outer].count += count;
            addSums(m_groups[outer].sums, rowSums);
        } else {
            g.row = int(m_top.size());
            m_groups.push_back(std::move(g));
            m_top.push_back(gi);
        }
        m_leaves.push_back(gi);
        addSums(m_total, rowSums);
        pos += count;
    }
}

// ---- rows

int GridModel::PositionOfKey(qint64 key) const
{
    // Keys shown in their own order (the usual view) are found by halving, with no index.
    if (m_keysAscending < 0)
        m_keysAscending = std::adjacent_find(m_keys.begin(), m_keys.end(), std::greater_equal<qint64>()) == m_keys.end() ? 1 : 0;
    if (m_keysAscending == 1) {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        return it != m_keys.end() && *it == key ? int(it - m_keys.begin()) : -1;
    }
    if (m_posOfKey.empty() && !m_keys.empty()) {
        m_posOfKey.reserve(m_keys.size());
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_posOfKey.emplace(m_keys[i], int(i));
    }
    const auto it = m_posOfKey.find(key);
    return it == m_posOfKey.end() ? -1 : it->second;
}

void GridModel::clearCache() const
{
    m_cache.clear();
}

const GridModel::Block& GridModel::block(int b) const
{
    if (auto it = m_cache.find(b); it != m_cache.end())
        return it->second;
    if (m_cache.size() >= kMaxBlocks)
        m_cache.clear();
    Block& blk = m_cache[b];
    const int first = b * kBlockRows;
    const int n = std::min(kBlockRows, int(m_keys.size()) - first);
    blk.rows.assign(std::max(0, n), std::vector<QVariant>(m_fetch.size()));
    if (n <= 0 || m_fetch.empty() || !m_src.db || !m_src.db->IsOpen())
        return blk;
    QStringList cols;
    for (int c : m_fetch)
        cols << colSql(c);
    const QString key = tdb::QuoteIdent(m_src.keyName);
    const QString& rows = m_src.rowSql.isEmpty() ? m_src.selectSql : m_src.rowSql;
    tdb::Statement st(*m_src.db, QStringLiteral("select ") + key + QStringLiteral(", ") + cols.join(QStringLiteral(", ")) +
                                     QStringLiteral(" from (") + rows + QStringLiteral(") where ") + key +
                                     QStringLiteral(" in (") + placeholders(kBlockRows) + QLatin1Char(')'),
                      tdb::Statement::Kept);
    std::unordered_map<qint64, int> at;
    for (int i = 0; i < kBlockRows; ++i) {
        if (i < n) {
            st.Bind(i + 1, m_keys[first + i]);
            at.emplace(m_keys[first + i], i);
        } else {
            st.Bind(i + 1, QVariant());
        }
    }
    while (st.Step()) {
        const auto it = at.find(st.Int64(0));
        if (it == at.end())
            continue;
        auto& row = blk.rows[it->second];
        for (size_t s = 0; s < m_fetch.size(); ++s)
            row[s] = st.Value(int(s) + 1);
    }
    st.Reset();
    return blk;
}

QVariant GridModel::Value(int pos, int column) const
{
    if (pos < 0 || pos >= int(m_keys.size()) || column < 0 || column >= ColumnCount() || m_slot[column] < 0)
        return QVariant();
    try {
        const Block& b = block(pos / kBlockRows);
        const int r = pos % kBlockRows;
        return r < int(b.rows.size()) ? b.rows[r][m_slot[column]] : QVariant();
    } catch (const std::exception&) {
        return QVariant();
    }
}

qint64 GridModel::FindKey(const QString& column, const QVariant& value) const
{
    const int c = ColumnIndex(column);
    if (c < 0 || !m_src.db || !m_src.db->IsOpen() || !m_loaded)
        return -1;
    tdb::Params params;
    QString where = WhereSql(params);
    // Keys compare as the grid groups them (NOCASE), which lets an index find the row.
    const QString cond = m_src.columns[c].type == ColumnType::Text ? colSql(c) + QStringLiteral(" = ? COLLATE NOCASE")
                                                                    : colSql(c) + QStringLiteral(" = ?");
    params.Add(value);
    where = where.isEmpty() ? QStringLiteral(" where ") + cond : where + QStringLiteral(" and ") + cond;
    const QVariant key = m_src.db->ScalarValue(QStringLiteral("select ") + tdb::QuoteIdent(m_src.keyName) +
                                                   QStringLiteral(" from (") + m_src.selectSql + QLatin1Char(')') + where +
                                                   QStringLiteral(" limit 1"),
                                               params);
    return key.isNull() ? -1 : key.toLongLong();
}

QStringList GridModel::DistinctValues(const QString& column) const
{
    QStringList out;
    const int c = ColumnIndex(column);
    if (c < 0 || !m_src.db || !m_src.db->IsOpen())
        return out;
    for (const QVariantList& row :
         m_src.db->Rows(QStringLiteral("select distinct ") + colSql(c) + QStringLiteral(" from (") + m_src.selectSql +
                        QStringLiteral(") where ") + colSql(c) + QStringLiteral(" is not null order by 1")))
        out << row.value(0).toString();
    return out;
}

// ---- groups

QVariant GridModel::SummaryValue(int g, int item) const
{
    const std::vector<QVariant>& v = g < 0 ? m_total : m_groups.at(g).sums;
    return item >= 0 && item < int(v.size()) ? v[item] : QVariant();
}

QString GridModel::SummaryText(int g, int item) const
{
    if (item < 0 || item >= int(m_summaries.size()))
        return QString();
    const QVariant v = SummaryValue(g, item);
    if (m_summaries[item].kind == SummaryKind::Count)
        return QString::number(v.toLongLong());
    return FormatFloat(m_summaries[item].format, asDouble(v));
}

int GridModel::LeafGroupOf(int pos) const
{
    if (m_leaves.empty() || pos < 0)
        return -1;
    auto it = std::upper_bound(m_leaves.begin(), m_leaves.end(), pos,
                               [this](int p, int g) { return p < m_groups[g].first; });
    if (it == m_leaves.begin())
        return -1;
    const int g = *(it - 1);
    return pos < m_groups[g].first + m_groups[g].count ? g : -1;
}

int GridModel::GroupOf(int pos, int level) const
{
    int g = LeafGroupOf(pos);
    while (g >= 0 && m_groups[g].level > level)
        g = m_groups[g].parent;
    return g;
}

// ---- indexes

QModelIndex GridModel::IndexOfPosition(int pos, int column) const
{
    if (pos < 0 || pos >= int(m_keys.size()))
        return QModelIndex();
    if (m_grouping.isEmpty())
        return createIndex(pos, column, idOf(RowKind::Data, pos));
    const int g = LeafGroupOf(pos);
    if (g < 0)
        return QModelIndex();
    return createIndex(pos - m_groups[g].first, column, idOf(RowKind::Data, pos));
}

QModelIndex GridModel::IndexOfGroup(int g, int column) const
{
    if (g < 0 || g >= int(m_groups.size()))
        return QModelIndex();
    return createIndex(m_groups[g].row, column, idOf(RowKind::Group, g));
}

QModelIndex GridModel::FooterIndex(int g) const
{
    if (g < 0 || g >= int(m_groups.size()) || !m_groupFooters)
        return QModelIndex();
    const Group& gr = m_groups[g];
    const int row = gr.children.empty() ? gr.count : int(gr.children.size());
    return createIndex(row, 0, idOf(RowKind::Footer, g));
}

RowKind GridModel::KindOf(const QModelIndex& index) const
{
    return index.isValid() ? RowKind(index.internalId() >> 60) : RowKind::Data;
}

int GridModel::GroupOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || KindOf(index) == RowKind::Data)
        return -1;
    return int(index.internalId() & ((quintptr(1) << 60) - 1));
}

int GridModel::PositionOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || KindOf(index) != RowKind::Data)
        return -1;
    return int(index.internalId() & ((quintptr(1) << 60) - 1));
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount())
        return QModelIndex();
    if (!parent.isValid()) {
        if (m_grouping.isEmpty())
            return row < int(m_keys.size()) ? createIndex(row, column, idOf(RowKind::Data, row)) : QModelIndex();
        return row < int(m_top.size()) ? createIndex(row, column, idOf(RowKind::Group, m_top[row])) : QModelIndex();
    }
    if (KindOf(parent) != RowKind::Group)
        return QModelIndex();
    const int g = GroupOfIndex(parent);
    const Group& gr = m_groups[g];
    if (!gr.children.empty()) {
        if (row < int(gr.children.size()))
            return createIndex(row, column, idOf(RowKind::Group, gr.children[row]));
        return row == int(gr.children.size()) && m_groupFooters ? createIndex(row, column, idOf(RowKind::Footer, g))
                                                                 : QModelIndex();
    }
    if (row < gr.count)
        return createIndex(row, column, idOf(RowKind::Data, gr.first + row));
    return row == gr.count && m_groupFooters ? createIndex(row, column, idOf(RowKind::Footer, g)) : QModelIndex();
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || m_grouping.isEmpty())
        return QModelIndex();
    switch (KindOf(child)) {
    case RowKind::Data: return IndexOfGroup(LeafGroupOf(PositionOfIndex(child)));
    case RowKind::Group: return IndexOfGroup(m_groups[GroupOfIndex(child)].parent);
    case RowKind::Footer: return IndexOfGroup(GroupOfIndex(child));
    }
    return QModelIndex();
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_grouping.isEmpty() ? int(m_keys.size()) : int(m_top.size());
    if (parent.column() > 0 || KindOf(parent) != RowKind::Group)
        return 0;
    const Group& gr = m_groups[GroupOfIndex(parent)];
    return (gr.children.empty() ? gr.count : int(gr.children.size())) + (m_groupFooters ? 1 : 0);
}

int GridModel::columnCount(const QModelIndex&) const
{
    return ColumnCount();
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return parent.column() == 0 && KindOf(parent) == RowKind::Group;
}

namespace {

// A stored day as "yyyy-mm-dd" in ASCII digits read straight, as the ISO reading reads it;
// false leaves any other text to that reading. A column of dates is read a cell at a time.
bool storedDay(const QString& text, QDate& day)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
    for (int p = 0; p < 3; ++p)
        for (int i = from[p]; i < to[p]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    if (parts[0] == 0)
        return false;
    day = QDate(parts[0], parts[1], parts[2]);
    return true;
}

// The day as "M/d/yyyy" shows it, written directly for four-digit years.
QString shownDay(const QDate& day)
{
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    if (y < 1000 || y > 9999)
        return day.toString(QStringLiteral("M/d/yyyy"));
    char buf[10];
    int n = 0;
    if (m >= 10)
        buf[n++] = char('0' + m / 10);
    buf[n++] = char('0' + m % 10);
    buf[n++] = '/';
    if (d >= 10)
        buf[n++] = char('0' + d / 10);
    buf[n++] = char('0' + d % 10);
    buf[n++] = '/';
    buf[n++] = char('0' + y / 1000);
    buf[n++] = char('0' + y / 100 % 10);
    buf[n++] = char('0' + y / 10 % 10);
    buf[n++] = char('0' + y % 10);
    return QString::fromLatin1(buf, n);
}

} // namespace

QString GridModel::DefaultText(int column, const QVariant& value) const
{
    if (value.isNull() || column < 0 || column >= ColumnCount())
        return QString();
    const ColumnDef& c = m_src.columns[column];
    switch (c.type) {
    case ColumnType::Float:
        return FormatFloat(c.displayFormat, value.toDouble());
    case ColumnType::Date: {
        const QString t = value.toString();
        QDate d;
        if (!storedDay(t, d))
            d = QDate::fromString(t.left(10), Qt::ISODate);
        // 1 January 1650 stands for a date never set.
        static const QDate never(1650, 1, 1);
        if (d == never)
            return QString();
        return d.isValid() ? shownDay(d) : t;
    }
    case ColumnType::Boolean:
        return value.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString GridModel::CellText(int pos, int column) const
{
    const QVariant v = Value(pos, column);
    QString text;
    if (OnGetText) {
        try {
            if (OnGetText(*this, pos, column, v, text))
                return text;
        } catch (const std::exception&) {
            // A display rule that fails leaves the normal text.
        }
    }
    return DefaultText(column, v);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const RowKind kind = KindOf(index);
    switch (role) {
    case RowKindRole: return int(kind);
    case GroupLevelRole:
        return kind == RowKind::Data ? QVariant() : QVariant(m_groups[GroupOfIndex(index)].level);
    default: break;
    }
    if (kind != RowKind::Data) {
        const int g = GroupOfIndex(index);
        if (role == Qt::DisplayRole && kind == RowKind::Group) {
            const int c = ColumnIndex(m_grouping.value(m_groups[g].level));
            return DefaultText(c, m_groups[g].value);
        }
        return QVariant();
    }
    const int pos = PositionOfIndex(index);
    switch (role) {
    case Qt::DisplayRole: return CellText(pos, index.column());
    case ValueRole: return Value(pos, index.column());
    case KeyRole: return m_keys[pos];
    case PositionRole: return pos;
    case Qt::TextAlignmentRole: return QVariant(int(m_align[index.column()] | Qt::AlignVCenter));
    default: return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_captions[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(m_headerAlign[section] | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace tgrid
