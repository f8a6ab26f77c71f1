/*
 * Turns a designed report's data settings into rows and its layout into a rendered document. The
 * dictionary supplies the names from which BuildDictionarySql() composes a query, while a typed
 * query is used as the template holds it. OpenData() puts either text through CheckSingleSelect(),
 * runs it as a tdb::Query and hangs that under one lasting pipeline; in host mode the rows stay
 * with the host's pipelines. SortFields() derives the row order from the group break fields for
 * all three modes. BindPipelines() turns the layout's pipeline names into pointers, and Render()
 * expects OpenData() to have succeeded before it.
 */
#include "DesignerData.h"

#include "platform/data/DataSet.h"

#include <QRegularExpression>

#include <sqlite3.h>

// ---- data dictionary

void TDataDictionary::Clear()
{
    m_tables.clear();
    m_fields.clear();
    m_joins.clear();
}

// Replaces whatever was loaded before. With an open company database, tables it lacks are left
// out, so no query is built on them; without one, every named table stays. Joins are taken as
// stored, even when one of their tables was left out.
void TDataDictionary::Load(tdb::Database& catalogue, tdb::Database* company)
{
    Clear();
    for (const QVariantList& row : catalogue.Rows(QStringLiteral("select tablename, tablealias from rbtable order by tablealias"))) {
        const QString name = row.value(0).toString().trimmed();
        if (name.isEmpty() || (company && company->IsOpen() && !company->TableExists(name)))
            continue;
        QString alias = row.value(1).toString().trimmed();
        // A table without an alias gets its name as alias, because the alias is what error
        // messages show and what prefixes repeated column names.
        m_tables.push_back({name, alias.isEmpty() ? name : alias});
    }
    for (const Table& t : m_tables) {
        const auto rows = catalogue.Rows(
            QStringLiteral("select fieldname, fieldalias, datatype from rbfield where tablename = :t collate nocase order by fieldname"),
            {{QStringLiteral("t"), t.Name}});
        // The catalogue's own field rows take precedence. Only a table with no such rows gets its
        // columns from the company file, and those carry neither alias nor data type.
        if (!rows.empty()) {
            for (const QVariantList& r : rows) {
                const QString f = r.value(0).toString().trimmed();
                if (!f.isEmpty())
                    m_fields.push_back({t.Name, f, r.value(1).toString().trimmed(), r.value(2).toString()});
            }
        } else if (company && company->IsOpen()) {
            for (const QString& c : company->ColumnNames(t.Name))
                m_fields.push_back({t.Name, c, QString(), QString()});
        }
    }
    for (const QVariantList& r : catalogue.Rows(QStringLiteral(
             "select tablename1, tablename2, jointype, fieldnames1, operators, fieldnames2 from rbjoin"))) {
        m_joins.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                           r.value(4).toString(), r.value(5).toString()});
    }
}

// Compares the table's name only, not its alias, so a caller holding an alias resolves it through
// FindTable() first. An unknown table gives an empty list.
std::vector<TDataDictionary::Field> TDataDictionary::FieldsOf(const QString& table) const
{
    std::vector<Field> out;
    for (const Field& f : m_fields)
        if (f.Table.compare(table, Qt::CaseInsensitive) == 0)
            out.push_back(f);
    return out;
}

// The result points into m_tables and holds only until the next Load() or Clear(). A name and an
// alias of the same table give the same pointer, which BuildDictionarySql() uses to notice a table
// chosen twice.
const TDataDictionary::Table* TDataDictionary::FindTable(const QString& name) const
{
    for (const Table& t : m_tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0 || t.Alias.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Matches a join in either direction but returns it as stored, so Table1 may be b rather than a;
// the caller has to look before pairing Fields1 and Fields2 with its tables.
std::vector<TDataDictionary::Join> TDataDictionary::JoinsBetween(const QString& a, const QString& b) const
{
    std::vector<Join> out;
    for (const Join& j : m_joins) {
        const bool ab = j.Table1.compare(a, Qt::CaseInsensitive) == 0 && j.Table2.compare(b, Qt::CaseInsensitive) == 0;
        const bool ba = j.Table1.compare(b, Qt::CaseInsensitive) == 0 && j.Table2.compare(a, Qt::CaseInsensitive) == 0;
        if (ab || ba)
            out.push_back(j);
    }
    return out;
}

// ---- the read-only check

namespace {

// Skips blanks, comments and opening brackets; returns the first word (upper case).
QString firstWord(const QString& sql)
{
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // A comment that is never closed swallows the rest of the text, which leaves an empty
            // word.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_')))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// Makes an SQL identifier of any name by doubling the quotes inside it: a"b becomes "a""b", so the
// name cannot end the identifier early.
QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// What a report's own SQL may do while it is prepared: read, and nothing else. The engine
// runs some statements (the codec's pragmas among them) while it prepares them, so the
// judging happens here, before anything runs: no PRAGMA, ATTACH, DETACH, transaction or
// change of any kind, and no function that reaches files or the codec.
int readOnlyAuthorizer(void* denied, int action, const char*, const char* arg2, const char*, const char*)
{
    const int verdict = [&] {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION: {
        static const char* const refused[] = {"load_extension", "sqlcipher_export", "fts3_tokenizer", "writefile",
                                              "readfile", "edit"};
        for (const char* name : refused)
            if (arg2 && sqlite3_stricmp(arg2, name) == 0)   // the function's name
                return SQLITE_DENY;
        return SQLITE_OK;
    }
    // Actions are allowed by name and the rest refused, so an action code not listed above is
    // turned down as well.
    default:
        return SQLITE_DENY;
    }
    }();
    // Recorded besides the return value, so CheckSingleSelect() learns of a refusal whatever code
    // the prepare call ends with.
    if (verdict != SQLITE_OK)
        *static_cast<bool*>(denied) = true;
    return verdict;
}

// The authorizer for the span of the judging, taken off again on every way out.
struct ReadOnlyAuthorizer
{
    // SQLite keeps the address of denied for its callbacks, so the object must stay where it is
    // while registered.
    explicit ReadOnlyAuthorizer(sqlite3* db) : m_db(db) { sqlite3_set_authorizer(m_db, readOnlyAuthorizer, &denied); }
    bool denied = false;
    ~ReadOnlyAuthorizer() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    // A copy would take the authorizer off the connection when it dies, while the first object
    // still counts on it.
    ReadOnlyAuthorizer(const ReadOnlyAuthorizer&) = delete;
    ReadOnlyAuthorizer& operator=(const ReadOnlyAuthorizer&) = delete;
    sqlite3* m_db;
};

} // namespace

// Returns an empty string when the query may run, otherwise the message for the user. Statements
// are only prepared here, never stepped, so no rows are read; OpenData() prepares the text anew
// through tdb::Query.
QString CheckSingleSelect(tdb::Database& db, const QString& sql)
{
    if (!db.IsOpen())
        return QStringLiteral("No company file is open.");
    if (sql.trimmed().isEmpty())
        return QStringLiteral("The report has no query.");
    // A report's SQL is only ever prepared on a read-only connection.
    if (!db.IsReadOnly())
        return QStringLiteral("The report's query needs a read-only connection.");
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    sqlite3_stmt* stmt = nullptr;
    ReadOnlyAuthorizer guard(db.Handle());
    int rc = sqlite3_prepare_v2(db.Handle(), tail, int(utf8.size()), &stmt, &tail);
    // The low byte is the primary result code, so extended codes of SQLITE_AUTH match too.
    // Finalizing is harmless when no statement came back.
    if ((rc & 0xFF) == SQLITE_AUTH || guard.denied) {
        sqlite3_finalize(stmt);
        return QStringLiteral("Only a SELECT statement can be run for a report.");
    }
    if (rc != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db.Handle()));
    // SQLite reports success with no statement when the text holds only blanks or comments, which
    // the trimmed() test above does not catch.
    if (!stmt)
        return QStringLiteral("The report has no query.");
    const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    const int columns = sqlite3_column_count(stmt);
    sqlite3_finalize(stmt);
    const QString word = firstWord(sql);
    // The first word is needed besides the other two tests: "values (1)" is read-only and has a
    // column, yet it is refused because it starts with neither SELECT nor WITH.
    if (!readOnly || columns == 0 || (word != QLatin1String("SELECT") && word != QLatin1String("WITH")))
        return QStringLiteral("Only a SELECT statement can be run for a report.");
    // Whatever follows may only be blanks, comments and semicolons.
    const char* end = utf8.constData() + utf8.size();
    // After "select 1; -- note" the tail is the comment, which prepares to no statement and
    // passes; after "select 1; select 2" a second statement comes back and is refused. The guard
    // is still in place, so a forbidden second statement fails to prepare and ends in the same
    // message.
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* nextTail = nullptr;
        rc = sqlite3_prepare_v2(db.Handle(), tail, int(end - tail), &next, &nextTail);
        if (next) {
            sqlite3_finalize(next);
            return QStringLiteral("Only one statement can be run for a report.");
        }
        if (rc != SQLITE_OK)
            return QStringLiteral("Only one statement can be run for a report.");
        // Without progress the loop would prepare the same text forever.
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    return {};
}

// Returns an empty string on failure, with the reason in error when one is given. Table and field
// names reach the SQL in the dictionary's spelling, looked up and quoted, never as the template
// wrote them. orderBy holds result column names, as the report's groups use them.
QString BuildDictionarySql(const rep::TemplateData& data, const TDataDictionary& dict, QString* error,
                           const QStringList& orderBy)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (data.Tables.empty())
        return fail(QStringLiteral("Choose a table."));
    // Each table once, under a short SQL alias; names only as the dictionary has them.
    struct Chosen { const TDataDictionary::Table* t; QString sqlAlias; };
    // The pointers lead into dict, which must not be reloaded during the call. aliasOf() in turn
    // hands out pointers into this vector, so it must not grow after the loop below.
    std::vector<Chosen> chosen;
    for (const auto& t : data.Tables) {
        const TDataDictionary::Table* d = dict.FindTable(t.Name);
        if (!d)
            return fail(QStringLiteral("The table \"%1\" is not in the data dictionary.").arg(t.Name));
        for (const Chosen& c : chosen)
            if (c.t == d)
                return fail(QStringLiteral("The table \"%1\" is chosen twice.").arg(d->Alias));
        chosen.push_back({d, QStringLiteral("t%1").arg(chosen.size() + 1)});
    }
    auto aliasOf = [&](const QString& table) -> const Chosen* {
        for (const Chosen& c : chosen)
            if (c.t->Name.compare(table, Qt::CaseInsensitive) == 0 || c.t->Alias.compare(table, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    };
    // Gives the dictionary's spelling of a field, or an empty string when the table has no such
    // field; callers treat empty as an error.
    auto fieldOf = [&](const Chosen& c, const QString& field) -> QString {
        for (const auto& f : dict.FieldsOf(c.t->Name))
            if (f.Name.compare(field.trimmed(), Qt::CaseInsensitive) == 0)
                return f.Name;
        return {};
    };

    QStringList list;
    QStringList seen;
    std::vector<std::pair<QString, QString>> results;   // the result's column name, its expression
    auto addColumn = [&](const Chosen& c, const QString& name) {
        const QString expr = c.sqlAlias + QLatin1Char('.') + quoted(name);
        QString col = expr;
        QString resultName = name;
        // A name a second table repeats gets its table's alias in front.
        if (seen.contains(name, Qt::CaseInsensitive)) {
            resultName = c.t->Alias + QLatin1Char('_') + name;
            col += QLatin1String(" as ") + quoted(resultName);
        }
        seen << name;
        list << col;
        results.emplace_back(resultName, expr);
    };
    // No chosen fields means all fields of all chosen tables, in the order the tables were chosen.
    if (data.Fields.empty()) {
        for (const Chosen& c : chosen)
            for (const auto& f : dict.FieldsOf(c.t->Name))
                addColumn(c, f.Name);
    } else {
        for (const auto& f : data.Fields) {
            const Chosen* c = aliasOf(f.Table);
            if (!c)
                return fail(QStringLiteral("The field \"%1\" belongs to a table that is not chosen.").arg(f.Name));
            const QString name = fieldOf(*c, f.Name);
            if (name.isEmpty())
                return fail(QStringLiteral("The field \"%1\" is not in the data dictionary.").arg(f.Name));
            addColumn(*c, name);
        }
    }
    if (list.isEmpty())
        return fail(QStringLiteral("The chosen tables have no fields."));

    QString sql = QStringLiteral("select ") + list.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                  + quoted(chosen[0].t->Name) + QLatin1Char(' ') + chosen[0].sqlAlias;
    static const QStringList operators = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                          QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    static const QRegularExpression sep(QStringLiteral("[;,]"));
    // Each further table is attached to one chosen before it, since an ON clause can only name
    // tables already in the FROM list. The first join in data.Joins that links it to an earlier
    // table is used, and later ones are passed over.
    for (size_t i = 1; i < chosen.size(); ++i) {
        const Chosen& c = chosen[i];
        const rep::TemplateData::Join* join = nullptr;
        const Chosen* other = nullptr;
        bool reversed = false;
        for (const auto& j : data.Joins) {
            for (size_t k = 0; k < i && !join; ++k) {
                const Chosen& o = chosen[k];
                // Identity of the Chosen entries is compared, so a join may name its tables by
                // name or alias. reversed records that the new table is the join's Table1, which
                // decides below whose fields Fields1 lists.
                if (aliasOf(j.Table1) == &c && aliasOf(j.Table2) == &o) {
                    join = &j; other = &o; reversed = true;
                } else if (aliasOf(j.Table1) == &o && aliasOf(j.Table2) == &c) {
                    join = &j; other = &o;
                }
            }
        }
        // A table that no join links to an earlier one is still included, with every combination
        // of rows.
        if (!join) {
            sql += QStringLiteral(" cross join ") + quoted(c.t->Name) + QLatin1Char(' ') + c.sqlAlias;
            continue;
        }
        const QStringList f1 = join->Fields1.split(sep, Qt::SkipEmptyParts);
        const QStringList f2 = join->Fields2.split(sep, Qt::SkipEmptyParts);
        const QStringList ops = join->Operators.split(sep, Qt::SkipEmptyParts);
        if (f1.isEmpty() || f1.size() != f2.size())
            return fail(QStringLiteral("The join of \"%1\" and \"%2\" has no matching fields.").arg(join->Table1, join->Table2));
        const Chosen& left = reversed ? c : *other;    // the join's Table1
        const Chosen& right = reversed ? *other : c;   // its Table2
        QStringList on;
        // Fields pair up by position and a missing operator counts as "=". Fields1 "ID;Site",
        // Fields2 "AssetID;Site" and Operators "=" give t1."ID" = t2."AssetID" and t1."Site" =
        // t2."Site" when Table1 was chosen first.
        for (int k = 0; k < f1.size(); ++k) {
            const QString a = fieldOf(left, f1[k]);
            const QString b = fieldOf(right, f2[k]);
            const QString op = k < ops.size() ? ops[k].trimmed() : QStringLiteral("=");
            if (a.isEmpty() || b.isEmpty() || !operators.contains(op))
                return fail(QStringLiteral("The join of \"%1\" and \"%2\" names a field or operator that is not known.")
                                .arg(join->Table1, join->Table2));
            on << left.sqlAlias + QLatin1Char('.') + quoted(a) + QLatin1Char(' ') + op + QLatin1Char(' ') + right.sqlAlias
                      + QLatin1Char('.') + quoted(b);
        }
        // A left join keeps rows of the earlier tables that have no match in the new one. The side
        // kept follows the order in which tables were chosen, not which of them is the join's
        // Table1.
        const bool outer = join->Type.contains(QLatin1String("left"), Qt::CaseInsensitive)
                           || join->Type.contains(QLatin1String("outer"), Qt::CaseInsensitive);
        sql += (outer ? QStringLiteral(" left join ") : QStringLiteral(" inner join ")) + quoted(c.t->Name) + QLatin1Char(' ')
               + c.sqlAlias + QStringLiteral(" on ") + on.join(QStringLiteral(" and "));
    }
    // Translates result names back to expressions, so Vendors_Name sorts by t2."Name". Names that
    // are not among the result's columns are skipped without an error, and the others keep their
    // order, outermost group first.
    QStringList order;
    for (const QString& f : orderBy)
        for (const auto& [resultName, expr] : results)
            if (resultName.compare(f.trimmed(), Qt::CaseInsensitive) == 0) {
                order << expr + QStringLiteral(" collate nocase");
                break;
            }
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    return sql;
}

// ---- designed report

// The report's own query, walked in the order of the report's groups: a stable sort on their
// break fields, so the query's own ORDER BY holds within each group.
class TDesignedReport::OrderedPipeline : public rep::DataSetPipeline
{
public:
    // Sorts the open query's rows on those fields (ascending; nulls first, texts without case).
    void OrderBy(const QStringList& fields)
    {
        // An empty m_order means the query's own order, and the raw methods below then pass
        // straight to the base class. It stays empty when no field is known or no rows exist.
        m_order.clear();
        m_k = 0;
        QStringList keys;
        for (const QString& f : fields)
            if (HasField(f))
                keys << f;
        if (keys.isEmpty() || !DataSet() || !DataSet()->Active())
            return;
        const int n = DataSet()->RecordCount();
        std::vector<QVariantList> values(size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i) {
            // The base class's rawGoto() is named outright because positions here are rows of the
            // query, not steps of the walk. All keys are read up front, so sorting does not move
            // the data set.
            DataSetPipeline::rawGoto(i);
            for (const QString& f : keys)
                values[size_t(i)] << Value(f);
        }
        std::vector<int> order(size_t(std::max(0, n)));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        auto less = [](const QVariant& a, const QVariant& b) {
            // A null sorts before any value and two nulls count as equal, which the sort needs for
            // a consistent ordering.
            if (!a.isValid() || !b.isValid())
                return !a.isValid() && b.isValid();
            if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
            return QVariant::compare(a, b) == QPartialOrdering::Less;
        };
        // Sorts row numbers rather than rows. Keys B, A, B in rows 0, 1, 2 give the order 1, 0, 2:
        // the two B rows keep their sequence because the sort is stable.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const QVariantList& a = values[size_t(x)];
            const QVariantList& b = values[size_t(y)];
            for (int k = 0; k < a.size(); ++k) {
                if (less(a[k], b[k]))
                    return true;
                if (less(b[k], a[k]))
                    return false;
            }
            return false;
        });
        m_order = std::move(order);
        DataSetPipeline::rawGoto(0);
    }
    void ClearOrder() { m_order.clear(); }

protected:
    void rawFirst() override
    {
        if (m_order.empty())
            return DataSetPipeline::rawFirst();
        rawGoto(0);
    }
    void rawNext() override
    {
        if (m_order.empty())
            return DataSetPipeline::rawNext();
        // Stepping beyond the last row only moves m_k to m_order.size(), which makes rawEof()
        // true; the data set stays on the last row it showed.
        rawGoto(m_k + 1);
    }
    bool rawEof() const override { return m_order.empty() ? DataSetPipeline::rawEof() : m_k >= int(m_order.size()); }
    // Reports the step in the walk, the same numbering rawGoto() takes, so a saved position can be
    // returned to. The query's row number would lead elsewhere once sorted.
    int rawPos() const override { return m_order.empty() ? DataSetPipeline::rawPos() : m_k; }
    void rawGoto(int pos) override
    {
        if (m_order.empty())
            return DataSetPipeline::rawGoto(pos);
        m_k = pos;
        if (pos >= 0 && pos < int(m_order.size()))
            DataSetPipeline::rawGoto(m_order[size_t(pos)]);
    }

private:
    std::vector<int> m_order;   // the walk's rows as positions in the query
    int m_k = 0;
};

TDesignedReport::TDesignedReport()
    : m_report(std::make_unique<rep::Report>()), m_queryPipeline(std::make_unique<OrderedPipeline>())
{
    m_queryPipeline->Name = QueryPipelineName();
}

TDesignedReport::~TDesignedReport()
{
    // The layout points at the query's pipeline: let go of it first.
    m_report.reset();
    // The pipeline holds a bare pointer to the query as its data set, so it goes before the query
    // does.
    m_queryPipeline.reset();
    m_query.reset();
}

QString TDesignedReport::QueryPipelineName() { return QStringLiteral("ReportQuery"); }

rep::Pipeline* TDesignedReport::QueryPipeline() const { return m_queryPipeline.get(); }

// The pipeline is kept as a bare pointer and not deleted here, so the host must keep it alive as
// long as this report uses it. It may be null, which leaves a name and fields to design with but
// no rows. The first one added is the main data until another comes with main set.
void TDesignedReport::AddHostPipeline(const QString& name, rep::Pipeline* pipeline, const QStringList& fields, bool main)
{
    if (pipeline)
        pipeline->Name = name;
    m_host.push_back({name, pipeline, fields});
    if (main || m_mainHost.isEmpty())
        m_mainHost = name;
}

rep::Pipeline* TDesignedReport::FindPipeline(const QString& name) const
{
    // The query's name is tested first, so a host pipeline of the same name would never be found.
    // The pipeline is returned even when no query is open.
    if (name.compare(QueryPipelineName(), Qt::CaseInsensitive) == 0)
        return m_queryPipeline.get();
    for (const HostPipeline& h : m_host)
        if (h.Name.compare(name, Qt::CaseInsensitive) == 0)
            return h.Pipeline;
    return nullptr;
}

QStringList TDesignedReport::FieldsOf(const QString& pipelineName) const
{
    if (pipelineName.compare(QueryPipelineName(), Qt::CaseInsensitive) == 0)
        return QueryFields();
    for (const HostPipeline& h : m_host) {
        if (h.Name.compare(pipelineName, Qt::CaseInsensitive) != 0)
            continue;
        // The list given by the host takes precedence; only without one are the names asked from
        // the data set itself.
        if (!h.Fields.isEmpty())
            return h.Fields;
        if (auto* ds = dynamic_cast<rep::DataSetPipeline*>(h.Pipeline); ds && ds->DataSet())
            return ds->DataSet()->FieldNames();
    }
    return {};
}

// Empty until OpenData() has opened a query, and again once that query is closed.
QStringList TDesignedReport::QueryFields() const
{
    return m_query && m_query->Active() ? m_query->FieldNames() : QStringList();
}

void TDesignedReport::NewReport()
{
    rep::ClearLayout(*m_report);
    m_data = rep::TemplateData();
    rep::Report& r = *m_report;
    r.Name = QStringLiteral("Report");
    r.Page = rep::PageSetup();
    r.TwoPass = true;   // "Page 1 of 3" right from the first page
    r.Band(rep::BandType::Title).Height = 12;
    r.Band(rep::BandType::PageHeader).Height = 10;
    r.Band(rep::BandType::Detail).Height = 5;
    r.Band(rep::BandType::Summary).Height = 8;
    r.Band(rep::BandType::PageFooter).Height = 8;
    r.DataPipelineName = m_mainHost;
    BindPipelines();
}

QByteArray TDesignedReport::SaveTemplate() const { return rep::SaveTemplate(*m_report, m_data); }

void TDesignedReport::LoadTemplate(const QByteArray& xml)
{
    rep::TemplateData data;
    rep::LoadTemplate(xml, *m_report, &data, [this](const QString& n) { return FindPipeline(n); });
    // Taken over only after the load has returned, so if it throws, the earlier data settings
    // stay. The query is not run here; that is left to OpenData().
    m_data = data;
    BindPipelines();
}

// Has to run whenever the data mode or the components may have changed, since the layout reads
// through these pointers and not through the names.
void TDesignedReport::BindPipelines()
{
    rep::Report& r = *m_report;
    // The data mode decides the main pipeline, overriding whatever name the template carried.
    r.DataPipelineName = m_data.DataMode == rep::TemplateData::Mode::Host ? m_mainHost : QueryPipelineName();
    r.DataPipeline = FindPipeline(r.DataPipelineName);
    for (rep::Component* c : r.AllComponents()) {
        // An empty name leaves the pointer null, which stands for the report's main data. A name
        // that is not found gives null as well.
        if (auto* t = dynamic_cast<rep::DBText*>(c))
            t->DataPipeline = t->DataPipelineName.isEmpty() ? nullptr : FindPipeline(t->DataPipelineName);
        else if (auto* k = dynamic_cast<rep::DBCalc*>(c))
            k->DataPipeline = k->DataPipelineName.isEmpty() ? nullptr : FindPipeline(k->DataPipelineName);
        else if (auto* s = dynamic_cast<rep::SubReport*>(c))
            s->Report().DataPipeline = FindPipeline(s->Report().DataPipelineName);
    }
}

// An empty result is no error in host mode, where error stays untouched; in dictionary mode error
// says why.
QString TDesignedReport::DataSql(QString* error) const
{
    switch (m_data.DataMode) {
    case rep::TemplateData::Mode::Host: return {};
    case rep::TemplateData::Mode::Sql: return m_data.Sql;
    case rep::TemplateData::Mode::Dictionary:
        if (!m_dict) {
            if (error)
                *error = QStringLiteral("There is no data dictionary.");
            return {};
        }
        return BuildDictionarySql(m_data, *m_dict, error, SortFields());
    }
    return {};
}

// Closes the previous query first, so a failure leaves no old rows open under new settings.
// Returns false with the reason in error when one is given.
bool TDesignedReport::OpenData(QString* error)
{
    if (m_query)
        m_query->Close();
    if (m_data.DataMode == rep::TemplateData::Mode::Host) {
        // Host rows are sorted by the host itself, which gets the wanted fields here; without a
        // handler they come in whatever order it has. An exception from it becomes a failed open.
        if (OnHostSort) {
            try {
                OnHostSort(SortFields());
            } catch (const std::exception& e) {
                if (error)
                    *error = QString::fromLocal8Bit(e.what());
                return false;
            }
        }
        BindPipelines();
        return true;
    }
    QString why;
    const QString sql = DataSql(&why);
    if (sql.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("The report has no query.") : why;
        return false;
    }
    if (!m_db || !m_db->IsOpen()) {
        if (error)
            *error = QStringLiteral("No company file is open.");
        return false;
    }
    // Only a read-only connection runs a report's own SQL, and only one SELECT on it.
    if (!m_db->IsReadOnly()) {
        if (error)
            *error = QStringLiteral("The report's query needs a read-only connection.");
        return false;
    }
    const QString refused = CheckSingleSelect(*m_db, sql);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // The next assignment destroys the old query, so the pipeline must let go of it, and of row
    // numbers that belong to it, beforehand. If the new query then fails to open, the pipeline is
    // left with no data set.
    m_queryPipeline->ClearOrder();
    m_queryPipeline->SetDataSet(nullptr);
    m_query = std::make_unique<tdb::Query>(m_db, sql);
    try {
        m_query->Open();
    } catch (const tdb::EngineError& e) {
        if (error)
            *error = e.ErrorMessage();
        m_query.reset();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        m_query.reset();
        return false;
    }
    // Must come before OrderBy(), which reads the rows through this data set.
    m_queryPipeline->SetDataSet(m_query.get());
    // A typed query prints in the order of the report's groups, its own order within them
    // (the dictionary's query is ordered by its SQL).
    if (m_data.DataMode == rep::TemplateData::Mode::Sql)
        m_queryPipeline->OrderBy(SortFields());
    BindPipelines();
    return true;
}

// Outermost group first, each field once regardless of case. In host mode a single group on
// Location gives Location, Serv_Date, Asset_ID; a group on Asset_ID gets nothing appended.
QStringList TDesignedReport::SortFields() const
{
    QStringList fields;
    for (const auto& g : m_report->Groups()) {
        const QString f = g->BreakField().trimmed();
        if (!f.isEmpty() && !fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    }
    // Rows of one group follow the service date, then the asset ID, as the asset list does.
    if (m_data.DataMode == rep::TemplateData::Mode::Host && !fields.contains(QStringLiteral("Asset_ID"), Qt::CaseInsensitive)) {
        if (!fields.contains(QStringLiteral("Serv_Date"), Qt::CaseInsensitive))
            fields << QStringLiteral("Serv_Date");
        fields << QStringLiteral("Asset_ID");
    }
    return fields;
}

// Prints the data as it stands and does not run the query, so OpenData() comes first. The file
// settings are written into the layout and stay there, while the document name is put back.
std::shared_ptr<rep::Document> TDesignedReport::Render()
{
    rep::Report& r = *m_report;
    // The document takes the report's name when the layout gives none; the layout keeps its own.
    const QString keptName = r.DocumentName;
    if (r.DocumentName.isEmpty())
        r.DocumentName = r.Name;
    r.DefaultFileDeviceType = DefaultFileDeviceType;
    r.TextFileName = DefaultFileName;
    r.OpenFile = OpenExportedFile;
    r.AllowPrintToFile = true;
    BindPipelines();
    // The host's other pipelines are not walked: their fields print their first row.
    struct SideData
    {
        // A pipeline is listed only once its Open() has returned, and the destructor closes the
        // listed ones, also when a later Open() or the rendering throws.
        std::vector<rep::Pipeline*> open;
        ~SideData()
        {
            for (rep::Pipeline* p : open)
                p->Close();
        }
    } side;
    for (const HostPipeline& h : m_host)
        if (h.Pipeline && h.Pipeline != r.DataPipeline) {
            h.Pipeline->Open();
            side.open.push_back(h.Pipeline);
            h.Pipeline->First();
        }
    std::shared_ptr<rep::Document> doc;
    try {
        doc = r.Render();
    } catch (...) {
        r.DocumentName = keptName;
        throw;
    }
    r.DocumentName = keptName;
    // A spreadsheet of a designed report carries its page header once, at the top, with a title
    // band or without one (the other devices do not look at this).
    bool header = false;
    // Looks for drawn items of the page header on the first page only, so a header band that drew
    // nothing there does not count, and neither does a document without pages.
    if (!doc->Pages.empty())
        for (const rep::DrawItem& it : doc->Pages.front().Items)
            header |= it.Band == rep::BandType::PageHeader;
    doc->HeaderOnce = header;
    if (PreviewMaximized)
        doc->Extra.insert(QStringLiteral("PreviewMaximized"), true);
    return doc;
}
