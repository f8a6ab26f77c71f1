/*
 * Runs SQL text as a data set: the statements before the last are executed, and the last one
 * supplies the rows. Opening picks one of three roads: row ids plus the base table's own rows for
 * a one-table star select, row ids plus a prepared select for computed lists and simple left
 * joins, and a copy of the whole result in a temporary table for the rest. readKeys gives the keys
 * and fetchRows turns blocks of them into rows, so both go by the same flags, which internalOpen
 * sets and readKeys may change when a join gives a row twice. Edits of a live query go to the base
 * table first and then, where there is a copy, to the copy. Parameters take the query's own
 * values, then the master's current row.
 */
#include "Query.h"

#include "DataSource.h"
#include "LockFile.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <cstring>

namespace tdb {

namespace {

// The number of id marks in the block select that openComputed prepares; fetchRows binds exactly
// this many, so both must go by the same constant.
constexpr int FetchBlock = 64;

// start and end are offsets into the scanned text, end exclusive, so callers can cut the statement
// at a token's edge.
struct Tok
{
    int start = 0;
    int end = 0;
    QString text;   // identifier unquoted, keyword upper-cased, or the punctuation
    bool word = false;
    // Keeps a name written as "order" apart from the keyword ORDER, which isKw relies on.
    bool quoted = false;
};

// Top-level tokens of one statement (inside parentheses, strings and comments is skipped).
std::vector<Tok> topTokens(const QString& s)
{
    std::vector<Tok> out;
    // Parentheses give no tokens themselves: "select a, (select b from c) from t" yields select,
    // a, the comma, from, t, so the first FROM found is the outer one.
    int depth = 0;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment swallows the rest of the text.
            i = e < 0 ? n : e + 2;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the literal, so the scan goes
                    // on.
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) { i += 2; continue; }
                    break;
                }
                ++i;
            }
            ++i;
            // A literal leaves just this mark, which is no word, so its contents cannot pass for a
            // name or a keyword. The offsets cover its closing quote, not the whole literal.
            if (depth == 0) { Tok t; t.start = i - 1; t.end = i; t.text = QStringLiteral("'"); out.push_back(t); }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int st = i;
            ++i;
            QString id;
            while (i < n) {
                if (s[i] == close) {
                    // Doubling is undone for double quotes: "a""b" gives the name a"b.
                    if (close == QLatin1Char('"') && i + 1 < n && s[i + 1] == close) { id += close; i += 2; continue; }
                    break;
                }
                id += s[i++];
            }
            ++i;
            if (depth == 0) { Tok t; t.start = st; t.end = i; t.text = id; t.word = true; t.quoted = true; out.push_back(t); }
            continue;
        }
        if (c == QLatin1Char('(')) { ++depth; ++i; continue; }
        if (c == QLatin1Char(')')) { --depth; ++i; continue; }
        // Digits count too, so a number is a word, and 1.5 comes out as three tokens: 1, the dot
        // and 5.
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            const int st = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') || s[i] == QLatin1Char('$'))) ++i;
            // The text keeps the case it was written in; whoever compares it must ignore case.
            if (depth == 0) { Tok t; t.start = st; t.end = i; t.text = s.mid(st, i - st); t.word = true; out.push_back(t); }
            continue;
        }
        // Other characters make one token each, so "<=" gives two.
        if (depth == 0) { Tok t; t.start = i; t.end = i + 1; t.text = QString(c); out.push_back(t); }
        ++i;
    }
    return out;
}

bool isKw(const Tok& t, const char* kw) { return t.word && !t.quoted && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0; }

// Words that may stand right after a table name and so are not taken as its alias. Entries are
// upper case; callers convert before looking up.
const QSet<QString>& clauseWords()
{
    static const QSet<QString> s = {QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("LIMIT"),
                                    QStringLiteral("JOIN"), QStringLiteral("LEFT"), QStringLiteral("INNER"), QStringLiteral("CROSS"),
                                    QStringLiteral("NATURAL"), QStringLiteral("UNION"), QStringLiteral("HAVING"), QStringLiteral("ON"),
                                    QStringLiteral("OUTER"), QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("USING")};
    return s;
}

// What analyse learns of a select. fromTok and distinct are filled as soon as a FROM is found;
// table, alias, star and tailTok have meaning only when single is set.
struct FromInfo
{
    bool single = false;   // one base table, no joins / grouping / compound
    QString table;         // may be "MEMORY.x"
    QString alias;         // alias or table name
    // An index into the token list, not an offset into the text.
    int fromTok = -1;
    // Judged by position: FROM must be token 2 after "*", or token 4 after alias, dot and "*". One
    // more column or a DISTINCT moves FROM and leaves this false.
    bool star = false;     // select list is * or <alias>.*
    int selectTok = 0;
    bool distinct = false;
    int tailTok = -1;      // first token after the table and its alias (== size: none)
};

// Reads the table and alias after the first top-level FROM, then looks through the rest for words
// that rule out a one-table select. For "select * from MEMORY.x m where a = 1" the table is
// MEMORY.x, the alias m, star is true and tailTok is 7, the WHERE.
FromInfo analyse(const std::vector<Tok>& t)
{
    FromInfo fi;
    // Other statements, a select that opens with WITH included, come back with single false.
    if (t.empty() || !isKw(t[0], "SELECT"))
        return fi;
    int from = -1;
    for (int i = 1; i < int(t.size()); ++i) {
        if (isKw(t[i], "FROM")) { from = i; break; }
    }
    if (from < 0)
        return fi;
    fi.fromTok = from;
    fi.distinct = t.size() > 1 && (isKw(t[1], "DISTINCT"));
    int i = from + 1;
    if (i >= int(t.size()) || !t[i].word)
        return fi;
    QString table = t[i].text;
    ++i;
    // The schema prefix stays in the table text with its dot; later code cuts it off at the first
    // dot where a bare name is needed.
    if (i + 1 < int(t.size()) && t[i].text == QLatin1String(".") && t[i + 1].word) {
        table += QLatin1Char('.') + t[i + 1].text;
        i += 2;
    }
    // Without an alias the columns are addressed by the bare name, so MEMORY.x starts out with
    // alias x.
    QString alias = table.contains(QLatin1Char('.')) ? table.mid(table.indexOf(QLatin1Char('.')) + 1) : table;
    if (i < int(t.size()) && isKw(t[i], "AS")) ++i;
    if (i < int(t.size()) && t[i].word && !clauseWords().contains(t[i].text.toUpper())) {
        alias = t[i].text;
        ++i;
    }
    for (int j = i; j < int(t.size()); ++j) {
        // A comma right after the table and alias means a second table. Later commas may belong to
        // an ORDER BY list and do no harm.
        if (t[j].text == QLatin1String(",") && j == i)
            return fi;
        const QString u = t[j].text.toUpper();
        if (t[j].word && !t[j].quoted
            && (u == QLatin1String("JOIN") || u == QLatin1String("GROUP") || u == QLatin1String("UNION") || u == QLatin1String("HAVING")
                || u == QLatin1String("EXCEPT") || u == QLatin1String("INTERSECT")))
            return fi;
    }
    if (i < int(t.size()) && t[i].text == QLatin1String(","))
        return fi;
    fi.tailTok = i;
    fi.single = true;
    fi.table = table;
    fi.alias = alias;
    // select list
    if (from == 2 && t[1].text == QLatin1String("*"))
        fi.star = true;
    else if (from == 4 && t[1].word && t[2].text == QLatin1String(".") && t[3].text == QLatin1String("*")
             && t[1].text.compare(alias, Qt::CaseInsensitive) == 0)
        fi.star = true;
    return fi;
}

// The index of the ")" closing the "(" at open, or -1 (texts, quoted names and comments skipped).
int closingParen(const QString& s, int open)
{
    // The scan starts on the opening parenthesis itself, which makes depth 1; the ")" that brings
    // it back to 0 is the match. For "(a (b) c)" with open 0 the answer is 8.
    int depth = 0;
    for (int i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // A doubled quote needs no case of its own: the first ends this literal and the second
            // opens the next one at once.
            for (++i; i < s.size() && s[i] != close; ++i) {
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] == QLatin1Char('-')) {
            while (i < s.size() && s[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            if (e < 0)
                return -1;
            // One short of the end of the comment, because the loop adds one more.
            i = e + 1;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
    }
    return -1;
}

// True when the text holds, outside its literals, a parameter or a statement end.
bool holdsParameter(const QString& s)
{
    // A doubled quote flips this twice and so changes nothing.
    bool inText = false;
    for (const QChar c : s) {
        if (c == QLatin1Char('\''))
            inText = !inText;
        else if (!inText && (c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('@') || c == QLatin1Char('$')
                             || c == QLatin1Char(';')))
            return true;
    }
    // An unclosed literal counts as a hit, which makes the callers turn the statement down.
    return inText;
}

// "select <list> from <table> [as] <alias> left [outer] join <table or (subquery)> [as] <alias> on <condition>"
// and nothing after it: each row of the table gives at least one row, and (when the
// condition matches one row at most, which the caller checks on the keys) exactly one.
struct LeftJoin
{
    // Set last, when every check has passed; the other fields may hold partial results while this
    // is false.
    bool ok = false;
    int subOpen = -1, subClose = -1;   // the joined subquery "( ... )" in the statement, or -1
    // The alias if one is written, otherwise the joined table's name without its schema.
    QString joinAlias;
    // Empty when the condition has another form than that one comparison; the join may still be ok
    // then.
    QString indexColumn;               // the joined side's column an "x.a = y.b" condition compares
    bool joinedLeft = false;           // ... and that side stands left of the "="
};

// Walks the tokens in the order the grammar allows and gives up at the first that does not fit.
// "select a.x, b.y from T a left join U b on a.k = b.k" ends with joinAlias b, indexColumn k and
// joinedLeft false.
LeftJoin analyseLeftJoin(const std::vector<Tok>& t, const QString& s)
{
    LeftJoin lj;
    // DISTINCT folds rows, which would break the rule of one result row for each table row.
    if (t.size() < 2 || !isKw(t[0], "SELECT") || isKw(t[1], "DISTINCT") || isKw(t[1], "ALL"))
        return lj;
    int i = 1;
    while (i < int(t.size()) && !isKw(t[i], "FROM")) ++i;
    if (++i >= int(t.size()) || !t[i].word)
        return lj;
    ++i;
    if (i + 1 < int(t.size()) && t[i].text == QLatin1String(".") && t[i + 1].word) i += 2;
    if (i < int(t.size()) && isKw(t[i], "AS")) ++i;
    if (i < int(t.size()) && t[i].word && !clauseWords().contains(t[i].text.toUpper())) ++i;
    if (i >= int(t.size()) || !isKw(t[i], "LEFT"))
        return lj;
    ++i;
    if (i < int(t.size()) && isKw(t[i], "OUTER")) ++i;
    if (i >= int(t.size()) || !isKw(t[i], "JOIN"))
        return lj;
    const int afterJoin = t[i].end;
    ++i;
    if (i >= int(t.size()))
        return lj;
    // topTokens drops parentheses, so a subquery shows itself only as a "(" in the raw text
    // between JOIN and the next token, which is then its alias or AS.
    const int open = s.indexOf(QLatin1Char('('), afterJoin);
    if (open >= 0 && open < t[i].start) {
        lj.subOpen = open;
        lj.subClose = closingParen(s, open);
        if (lj.subClose < 0 || lj.subClose >= t[i].start)
            return lj;
    } else {
        if (!t[i].word)
            return lj;
        // A plain joined table goes by its own name until an alias or a schema prefix says
        // otherwise.
        lj.joinAlias = t[i].text;
        ++i;
        if (i + 1 < int(t.size()) && t[i].text == QLatin1String(".") && t[i + 1].word) {
            lj.joinAlias = t[i + 1].text;
            i += 2;
        }
    }
    if (i < int(t.size()) && isKw(t[i], "AS")) ++i;
    if (i < int(t.size()) && t[i].word && !clauseWords().contains(t[i].text.toUpper())) {
        lj.joinAlias = t[i].text;
        ++i;
    }
    // A subquery without an alias stops here, as does a join with USING or without a condition.
    if (lj.joinAlias.isEmpty() || i >= int(t.size()) || !isKw(t[i], "ON"))
        return lj;
    const int cond = i + 1;
    // openComputed appends a WHERE to this text, so a ";" cannot stand in it, and fetchRows binds
    // row ids by position from 1, so a named parameter here would take one of their places.
    if (cond >= int(t.size()) || holdsParameter(s.mid(t[i].end)))
        return lj;
    // A WHERE, ORDER, LIMIT or further JOIN after the condition would drop, reorder or multiply
    // rows, so the form is refused.
    for (int j = cond; j < int(t.size()); ++j)
        if (t[j].text == QLatin1String(",") || (t[j].word && !t[j].quoted && clauseWords().contains(t[j].text.toUpper())))
            return lj;
    // Seven tokens are exactly "a.k = b.k": name, dot, column, equals sign, name, dot, column. Any
    // longer condition leaves indexColumn empty.
    if (int(t.size()) - cond == 7 && t[cond + 1].text == QLatin1String(".") && t[cond + 3].text == QLatin1String("=")
        && t[cond + 5].text == QLatin1String(".")) {
        if (t[cond].text.compare(lj.joinAlias, Qt::CaseInsensitive) == 0) {
            lj.indexColumn = t[cond + 2].text;
            lj.joinedLeft = true;
        }
        else if (t[cond + 4].text.compare(lj.joinAlias, Qt::CaseInsensitive) == 0)
            lj.indexColumn = t[cond + 6].text;
    }
    lj.ok = true;
    return lj;
}

// Scalar functions that give the same value for the same arguments every time (no
// aggregate: one of those would fold the rows).
bool plainFunction(const QString& name)
{
    // MIN and MAX are not in the list: with a single argument they are aggregates.
    static const QSet<QString> names = {
        QStringLiteral("COALESCE"), QStringLiteral("IFNULL"), QStringLiteral("NULLIF"), QStringLiteral("ABS"),
        QStringLiteral("ROUND"), QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("TRIM"),
        QStringLiteral("LTRIM"), QStringLiteral("RTRIM"), QStringLiteral("SUBSTR"), QStringLiteral("LENGTH"),
        QStringLiteral("REPLACE"), QStringLiteral("INSTR"), QStringLiteral("CAST"), QStringLiteral("TYPEOF")};
    return names.contains(name.toUpper());
}

} // namespace

Query::Query(Database* db, const QString& sql) : m_sql(sql)
{
    // This alone does not make the query editable: canModify also asks for m_live, which takes
    // RequestLive and a one-table select.
    ReadOnly = false;
    SetDatabase(db);
}

Query::~Query()
{
    // No exception may leave a destructor. Closing here, while this is still a Query, lets the
    // call reach its own internalClose.
    try { Close(); } catch (...) {}
    if (m_db)
        m_db->UnregisterDataSet(this);
}

void Query::SetDatabase(Database* db)
{
    if (m_db == db)
        return;
    // The statements and temporary tables belong to the old database, so they must go while m_db
    // still points to it.
    Close();
    if (m_db)
        m_db->UnregisterDataSet(this);
    // Null is accepted and leaves the query without a database.
    m_db = db;
    if (m_db)
        m_db->RegisterDataSet(this);
}

// Closes the query even when the text is unchanged. Parameter values stay, and runLeading sees by
// comparison that its remembered text no longer fits.
void Query::SetSQL(const QString& sql)
{
    Close();
    m_sql = sql;
}

// Just stores the value: rows already read stay as they are until a statement is bound again.
void Query::SetParam(const QString& name, const QVariant& value) { m_params.Set(name, value); }

QVariant Query::Param(const QString& name) const
{
    const QVariant* v = m_params.Find(name);
    // A name without a value of its own gives an invalid QVariant; the master's field is not
    // consulted here.
    return v ? *v : QVariant();
}

// Lists the ":name" parameters in order of first appearance, each once whatever its case: "a =
// :Code and b = :code" gives Code alone.
QStringList Query::ParamNames() const
{
    QStringList out;
    if (!m_db || !m_db->IsOpen())
        return out;
    // Statements after the first may name tables the first creates: scan the text instead of preparing.
    const QString& s = m_sql;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            const int e = s.indexOf(QLatin1Char('\''), i + 1);
            // Landing on the closing quote lets the loop step past it; an unclosed literal ends
            // the scan.
            i = e < 0 ? s.size() : e;
            continue;
        }
        // The character after the colon must begin a name, so a colon before a digit is passed
        // over.
        if (c == QLatin1Char(':') && i + 1 < s.size() && (s[i + 1].isLetter() || s[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
            const QString name = s.mid(i + 1, j - i - 1);
            bool seen = false;
            for (const QString& o : out)
                seen = seen || o.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                out << name;
            // The last character of the name, since the loop moves on by one.
            i = j - 1;
        }
    }
    return out;
}

// The values the master now supplies, in the order of ParamNames; masterChanged compares two such
// lists to see whether the detail rows must be read again.
QVariantList Query::masterParamValues() const
{
    QVariantList out;
    DataSet* master = MasterSource() ? MasterSource()->GetDataSet() : nullptr;
    if (!master)
        return out;
    for (const QString& n : ParamNames()) {
        // A value set on the query itself wins over the master, as in bindStatement, so a change
        // of that master field does not matter.
        if (m_params.Find(n))
            continue;
        Field* f = master->Active() ? master->FindField(n) : nullptr;
        // A missing field, a closed master or an empty one still adds a null entry, which keeps
        // the positions of the two lists in step.
        out << (f && !master->IsEmpty() ? f->Value() : QVariant());
    }
    return out;
}

void Query::masterChanged()
{
    if (!Active())
        return;
    QVariantList now = masterParamValues();
    // Equal values mean the same detail rows. A query that takes nothing from its master has two
    // empty lists and also stops here.
    if (now == m_lastMasterParams)
        return;
    // Stored before the keys are read, so a nested call with the same values ends at the
    // comparison above.
    m_lastMasterParams = now;
    CheckBrowseMode();
    rereadKeys();
    resync(0, 0);
    fire(BeforeScroll);
    fire(AfterScroll);
    notify(DataEvent::DataSetChanged);
}

// Each parameter is looked up first among the query's own values, then among the master's fields;
// one found in neither place is an error rather than a silent null.
void Query::bindStatement(sqlite3_stmt* st) const
{
    // A name used several times has one index in SQLite, so it is bound once.
    const int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
        // SQLite gives no name for a bare "?" and a name starting with "?" for a numbered one.
        if (!raw || raw[0] == '?')
            throw EngineError(code::General, QStringLiteral("Queries take named parameters only"));
        // Skips the prefix character, which SQLite makes part of the name.
        const QString name = QString::fromUtf8(raw + 1);
        if (const QVariant* v = m_params.Find(name)) {
            BindValue(st, i, *v);
            continue;
        }
        DataSet* master = MasterSource() ? MasterSource()->GetDataSet() : nullptr;
        Field* f = master && master->Active() ? master->FindField(name) : nullptr;
        if (f) {
            // An empty master binds null, so a detail select with "field = :name" finds no rows
            // instead of failing. A closed master has no field here and ends in the error below.
            BindValue(st, i, master->IsEmpty() ? QVariant() : f->Value());
            continue;
        }
        throw EngineError(code::General, QStringLiteral("No value for parameter '%1'").arg(name));
    }
}

// Runs the statements before the last and returns the text of the last without running it. Each is
// prepared only after the one before has run, so "create table x ...; select * from x" finds its
// table. Text of nothing but spaces and ";" gives an empty string.
QString Query::runLeading()
{
    if (!m_db || !m_db->IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    // A lone statement has nothing before it to run, so its text can be handed back again for as
    // long as m_sql is the same.
    if (!m_singleText.isEmpty() && m_sql == m_singleFor)
        return m_singleText;
    bool first = true;
    // SQLite reports the end of a statement as a byte position, so the walk is done on UTF-8 and
    // not on the QString.
    const QByteArray b = m_sql.toUtf8();
    const char* p = b.constData();
    const char* end = p + b.size();
    for (;;) {
        while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ';'))
            ++p;
        if (p >= end)
            return QString();
        if (first && !std::memchr(p, '\0', size_t(end - p))) {
            // Only a ";" ends a statement: text without one, or with ";" only after its last
            // word, is one statement, the last (its ";" included, as the engine takes it), and
            // needs no preparing to be found (a wide select costs as much to prepare as a
            // screen of rows to read). Whoever runs it prepares it, and hears what is wrong.
            const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
            const char* rest = semi ? semi + 1 : end;
            while (rest < end && (std::isspace(static_cast<unsigned char>(*rest)) || *rest == ';'))
                ++rest;
            if (rest >= end) {
                m_singleFor = m_sql;
                m_singleText = QString::fromUtf8(p, int((semi ? semi + 1 : end) - p));
                return m_singleText;
            }
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        // Compiles just the first statement at p and sets tail behind it.
        const int rc = sqlite3_prepare_v2(m_db->Handle(), p, int(end - p), &st, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            m_db->Throw(rc);
        }
        // If nothing but blanks and ";" follows, this statement is the last and is left for the
        // caller to run.
        const char* t = tail;
        while (t < end && (std::isspace(static_cast<unsigned char>(*t)) || *t == ';'))
            ++t;
        if (t >= end) {
            sqlite3_finalize(st);
            const QString last = QString::fromUtf8(p, int(tail - p));
            if (first) {
                // Nothing runs before it: the next open needs no preparing to find it.
                m_singleFor = m_sql;
                m_singleText = last;
            }
            return last;
        }
        first = false;
        // A piece that holds only a comment compiles to no statement at all.
        if (st) {
            Statement s(*m_db, st);
            // Leading statements draw on the same parameters, so each name in them needs a value
            // too.
            bindStatement(st);
            while (s.Step()) {
            }
        }
        p = tail;
    }
}

int Query::ExecSQL()
{
    // Leading statements have already run when this returns, whatever becomes of the last one.
    const QString last = runLeading();
    if (last.trimmed().isEmpty()) {
        m_rowsAffected = 0;
        return 0;
    }
    Statement s(*m_db, last);
    bindStatement(s.Handle());
    while (s.Step()) {
    }
    // Read once the last statement has finished; changes made by the leading ones are not added
    // up.
    m_rowsAffected = m_db->Changes();
    return m_rowsAffected;
}

// Copies the whole result into this query's temporary table. With columns given it also works out
// field names, types and origins; a later reading passes null and keeps the ones it has.
void Query::materialize(const QString& sqlIn, std::vector<ColumnInfo>* columns)
{
    QString sql = sqlIn;
    if (m_live && !m_keyed) {
        // A live select needs each row's base row id to write edits back, so one is put in front
        // of the list: "select Code from T" becomes "select T.rowid AS "tdb$rowid", Code from T".
        const auto toks = topTokens(sql);
        sql = sql.left(toks[0].end) + QStringLiteral(" %1.rowid AS \"tdb$rowid\", ").arg(QuoteIdent(analyse(toks).alias))
            + sql.mid(toks[0].end);
    }
    // How many columns of the copy are hidden from the fields: 1 when the base row id leads,
    // otherwise 0.
    m_firstCol = (m_live && !m_keyed) ? 1 : 0;
    if (columns) {
        // Field types come from the select itself (CREATE TABLE ... AS loses declared types).
        Statement s(*m_db, sql);
        sqlite3_stmt* st = s.Handle();
        const int ncol = sqlite3_column_count(st) - m_firstCol;
        columns->clear();
        m_origin.clear();
        for (int c = 0; c < ncol; ++c) {
            const int i = c + m_firstCol;
            ColumnInfo ci;
            ci.name = QString::fromUtf8(sqlite3_column_name(st, i));
            const char* decl = sqlite3_column_decltype(st, i);
            ci.type = FieldTypeFromDecl(decl ? QString::fromUtf8(decl) : QString(), &ci.size);
            const char* otab = sqlite3_column_table_name(st, i);
            const char* ocol = sqlite3_column_origin_name(st, i);
            QString origin;
            // Only a column read straight from the base table of a live query gets an origin.
            // SQLite reports the table without its schema, so the prefix is cut from m_base for
            // the comparison.
            if (m_live && otab && ocol && QString::fromUtf8(otab).compare(m_base.mid(m_base.indexOf(QLatin1Char('.')) + 1), Qt::CaseInsensitive) == 0)
                origin = QString::fromUtf8(ocol);
            // One entry per field, empty where there is no base column: such a field is read-only
            // and is left out of base table writes.
            m_origin << origin;
            ci.readOnly = origin.isEmpty();
            columns->push_back(ci);
        }
    }
    // Closed first, since the table it reads is dropped below.
    m_temp.Close();
    if (m_tempName.isEmpty()) {
        // Gives each query a table name of its own; the name is kept and used again by later
        // readings.
        static int seq = 0;
        m_tempName = QStringLiteral("temp.tdb_query_%1").arg(++seq);
    }
    m_db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(m_tempName)));
    {
        Statement s(*m_db, QStringLiteral("CREATE TABLE %1 AS ").arg(QuoteIdent(m_tempName)) + sql);
        // The parameter values are taken at this moment; a later change shows only when the copy
        // is made anew.
        bindStatement(s.Handle());
        // A single step is enough, as a CREATE TABLE returns no rows and runs to its end.
        s.Step();
    }
    std::vector<ColumnInfo> stored;
    m_temp.Open(m_db, m_tempName, stored);
    // These ids belong to the rows of the former copy.
    m_rowids.clear();
    if (columns) {
        // Columns whose type the select did not declare take the type of their stored values.
        for (int c = 0; c < int(columns->size()); ++c) {
            ColumnInfo& ci = (*columns)[c];
            if (ci.type != FieldType::Unknown)
                continue;
            // Stands when the first value is text and also when the column holds nothing but
            // nulls.
            ci.type = FieldType::String;
            // The copy's own column name is used because SQLite renames columns that would occur
            // twice in the new table. The offset steps over the hidden row id.
            const QString col = QuoteIdent(stored[c + m_firstCol].name);
            const QString t = m_db->ScalarValue(QStringLiteral("SELECT typeof(%1) FROM %2 WHERE %1 IS NOT NULL LIMIT 1").arg(col, QuoteIdent(m_tempName))).toString();
            if (t == QLatin1String("integer")) ci.type = FieldType::LargeInt;
            else if (t == QLatin1String("real")) ci.type = FieldType::Float;
            else if (t == QLatin1String("blob")) ci.type = FieldType::Blob;
        }
    }
}

// Chooses how the rows are read. "select * from T" is keyed; "select a, upper(b) from T" is
// computed; the same with RequestLive is a copy with row ids; a grouped select is a plain copy.
void Query::internalOpen(std::vector<ColumnInfo>& columns)
{
    const QString last = runLeading();
    if (last.trimmed().isEmpty())
        throw EngineError(code::General, QStringLiteral("Query has no statement that returns rows"));
    const auto toks = topTokens(last);
    const FromInfo fi = analyse(toks);
    m_keyed = fi.single && fi.star && !fi.distinct;
    // Independent of m_keyed: a star select with RequestLive is both, and then needs no copy to be
    // edited.
    m_live = RequestLive && fi.single && !fi.distinct;
    m_base = fi.single ? fi.table : QString();
    m_computed = false;
    m_joined = false;
    // A one-table select keeps the order of its row-id query (what its callers have always
    // been given); only the joined form below walks the table in row-id order.
    m_rowidOrder = false;
    if (!m_keyed && !m_live && fi.single && !fi.distinct) {
        // The words after FROM, among them those of WHERE and ORDER BY, let openComputed spot a
        // name that would change its meaning.
        QStringList after;
        for (int i = fi.fromTok + 1; i < int(toks.size()); ++i)
            if (toks[i].word)
                after << toks[i].text;
        const QString list = last.mid(toks[0].end, toks[fi.fromTok].start - toks[0].end);
        m_computed = openComputed(last, list, fi.table, fi.alias, after, columns);
    }
    // The next choice for a select that is not a plain one-table select; if the join has another
    // form, this gives false and the result is copied.
    if (!m_computed && !RequestLive && !fi.single)
        m_computed = openJoined(last, columns);
    if (m_computed && !m_joined) {
        // The list is replaced by the row id and all from FROM on is kept: "select a+1 as n from T
        // where b = 2 order by c" becomes "SELECT T.rowid from T where b = 2 order by c".
        m_keysSql = QStringLiteral("SELECT %1.rowid ").arg(QuoteIdent(fi.alias)) + last.mid(toks[fi.fromTok].start);
    } else if (m_computed) {
        // m_keysSql was set by openJoined
    } else if (m_keyed) {
        m_keysSql = QStringLiteral("SELECT %1.rowid ").arg(QuoteIdent(fi.alias)) + last.mid(toks[fi.fromTok].start);
        m_rows.Open(m_db, m_base, columns);
        // Without RequestLive the rows still come from the base table itself, so its fields are
        // closed to editing here.
        if (!m_live)
            for (ColumnInfo& c : columns)
                c.readOnly = true;
    } else {
        materialize(last, &columns);
    }
    // Tells the first readKeys that the leading statements, and the copy or joined subquery, have
    // just been run and need not run again.
    m_fresh = true;
    m_lastMasterParams = masterParamValues();
}

// Prepares the select so that rows can be fetched by row id, without copying the result. False
// means the select does not lend itself to this: columns is then untouched, no statement is left
// open, and the caller takes another road.
bool Query::openComputed(const QString& sql, const QString& list, const QString& table, const QString& alias,
                         const QStringList& wordsAfterFrom, std::vector<ColumnInfo>& columns, const QString& fromClause)
{
    // Only plain columns, literals and operators: no call (an aggregate would fold the rows,
    // random() would change between fetches), no subquery, no parameter.
    if (holdsParameter(list) || list.trimmed().isEmpty())
        return false;
    bool inText = false;
    for (int i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == QLatin1Char('\'')) {
            inText = !inText;
        } else if (!inText && c == QLatin1Char('(')) {
            // A call of a plain function is fine; a subquery or anything else is not.
            int e = i;
            while (e > 0 && list[e - 1].isSpace()) --e;
            // Walks back over blanks and then over the name before the "(". In "upper (x)" it
            // finds upper; in "a*(b+c)" there is no name, b equals e, and the select is refused.
            int b = e;
            while (b > 0 && (list[b - 1].isLetterOrNumber() || list[b - 1] == QLatin1Char('_'))) --b;
            if (b == e || !plainFunction(list.mid(b, e - b)))
                return false;
        }
    }
    // ALL must follow SELECT directly, but the list is put behind a row id below, where it would
    // be a syntax error.
    const QString first = list.trimmed().section(QLatin1Char(' '), 0, 0);
    if (first.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
        return false;
    // The select as written, prepared for its column names and types, and stepped only if some
    // type is still unknown.
    Statement s(*m_db, sql);
    sqlite3_stmt* st = s.Handle();
    bindStatement(st);
    const int ncol = sqlite3_column_count(st);
    std::vector<ColumnInfo> cols;
    std::vector<int> unknown;
    for (int i = 0; i < ncol; ++i) {
        ColumnInfo ci;
        ci.name = QString::fromUtf8(sqlite3_column_name(st, i));
        const char* decl = sqlite3_column_decltype(st, i);
        ci.type = FieldTypeFromDecl(decl ? QString::fromUtf8(decl) : QString(), &ci.size);
        ci.readOnly = true;
        // Null for an expression. "select upper(Code) as Code from T order by Code" is refused:
        // the select sorts by the upper-cased value, the row-id query would sort by the stored
        // one.
        const char* ocol = sqlite3_column_origin_name(st, i);
        // A name the select gives a value of its own must not be what its WHERE or ORDER BY
        // means (there it names the value, in the row-id query the table's column).
        if (!ocol || ci.name.compare(QString::fromUtf8(ocol), Qt::CaseInsensitive) != 0)
            for (const QString& w : wordsAfterFrom)
                if (w.compare(ci.name, Qt::CaseInsensitive) == 0)
                    return false;
        // The caller's types are used only where the select declares none; the names in
        // ColumnTypes must be lower case.
        if (ci.type == FieldType::Unknown && !ColumnTypes.empty()) {
            const auto given = ColumnTypes.find(ci.name.toLower().toStdString());
            if (given != ColumnTypes.end())
                ci.type = given->second;
        }
        if (ci.type == FieldType::Unknown)
            unknown.push_back(i);
        cols.push_back(ci);
    }
    // Columns whose type the select did not declare take the type of their first stored value.
    while (!unknown.empty() && s.Step()) {
        // Reading stops once every column has a type. A null tells nothing, so a column that is
        // null throughout makes this read the whole result.
        for (auto it = unknown.begin(); it != unknown.end();) {
            const int t = sqlite3_column_type(st, *it);
            if (t == SQLITE_NULL) {
                ++it;
                continue;
            }
            cols[*it].type = t == SQLITE_INTEGER ? FieldType::LargeInt
                : t == SQLITE_FLOAT              ? FieldType::Float
                : t == SQLITE_BLOB               ? FieldType::Blob
                                                 : FieldType::String;
            it = unknown.erase(it);
        }
    }
    // No row had a value to judge by.
    for (int i : unknown)
        cols[i].type = FieldType::String;
    // Ends the read, which may have stopped in the middle of the result.
    s.Reset();
    // The original WHERE is left out on purpose: the keys were already chosen by it, so the row id
    // is enough to find the row. A join keeps its clause, since the joined columns come from it.
    const QString from = fromClause.isEmpty()
        ? QStringLiteral(" FROM %1 AS %2 WHERE %2.rowid ").arg(QuoteIdent(table), QuoteIdent(alias))
        : QStringLiteral(" FROM ") + fromClause + QStringLiteral(" WHERE %1.rowid ").arg(QuoteIdent(alias));
    // The row id comes first because an IN search returns rows in its own order, and fetchRows
    // must know which row it got.
    const QString head = QStringLiteral("SELECT %1.rowid, ").arg(QuoteIdent(alias)) + list + from;
    QString in;
    for (int i = 0; i < FetchBlock; ++i)
        in += i ? QStringLiteral(",?") : QStringLiteral("?");
    // Gives null on a failure instead of throwing, so that the select can still be read as a copy.
    auto prepare = [this](const QString& text) {
        sqlite3_stmt* p = nullptr;
        const QByteArray b = text.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db->Handle(), b.constData(), b.size() + 1, &p, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(p);
            p = nullptr;
        }
        return p;
    };
    m_computedBlock = prepare(head + QStringLiteral("IN (") + in + QStringLiteral(")"));
    // The read of one row is the same select but for its last words: prepared when first
    // needed (a wide select costs as much to prepare as to read a screen of rows).
    m_computedOneSql = head + QStringLiteral("= ?");
    // One column more than the original, the row id, is expected; another count means the rebuilt
    // text does not say the same as the original.
    if (!m_computedBlock || sqlite3_column_count(m_computedBlock) != ncol + 1) {
        closeComputed();
        return false;
    }
    m_computedColumns = ncol;
    columns = std::move(cols);
    return true;
}

// Reads a simple left join by the row ids of its left table. When it returns false or throws, the
// private table of the subquery has been dropped again.
bool Query::openJoined(const QString& sql, std::vector<ColumnInfo>& columns)
{
    const auto toks = topTokens(sql);
    const LeftJoin lj = analyseLeftJoin(toks, sql);
    // A subquery's rows are kept in a table of their own, which keeps their values but not
    // their collation: only "<table>.<column> = <subquery>.<column>" compares as before
    // (the left column's collation decides).
    if (!lj.ok || (lj.subOpen >= 0 && (lj.indexColumn.isEmpty() || lj.joinedLeft)))
        return false;
    // Needs no bound, since lj.ok already proves that a FROM is there; the table and alias are
    // then read as analyseLeftJoin did.
    int from = 1;
    while (!isKw(toks[from], "FROM")) ++from;
    QString table = toks[from + 1].text;
    int i = from + 2;
    if (i + 1 < int(toks.size()) && toks[i].text == QLatin1String(".") && toks[i + 1].word) {
        table += QLatin1Char('.') + toks[i + 1].text;
        i += 2;
    }
    // Without a dot indexOf gives -1, so mid(0) keeps the whole name.
    QString alias = table.mid(table.indexOf(QLatin1Char('.')) + 1);
    if (isKw(toks[i], "AS")) ++i;
    if (!isKw(toks[i], "LEFT"))
        alias = toks[i].text;
    // The joined subquery is read once per reading of the keys into a private table
    // (with an index on the column the condition compares), so fetching a block of rows
    // does not run it again.
    QString fromClause = sql.mid(toks[from].end);
    if (lj.subOpen >= 0) {
        static int seq = 0;
        m_joinTemp = QStringLiteral("temp.tdb_join_%1").arg(++seq);
        // The text between the parentheses, kept so that refillJoinTemp can run it again.
        m_joinSelect = sql.mid(lj.subOpen + 1, lj.subClose - lj.subOpen - 1);
        m_db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(m_joinTemp)));
        try {
            Statement s(*m_db, QStringLiteral("CREATE TABLE %1 AS SELECT * FROM (%2)").arg(QuoteIdent(m_joinTemp), m_joinSelect));
            bindStatement(s.Handle());
            s.Step();
        } catch (const EngineError&) {
            // Left to the whole select, which reports what is wrong with it.
            dropJoinTemp();
            return false;
        }
        if (!lj.indexColumn.isEmpty()) {
            try {
                // The index name carries the schema and the table name may not, by SQLite's
                // grammar, so mid(5) cuts off "temp.": index temp.tdb_join_1_k goes on table
                // tdb_join_1.
                m_db->Execute(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                  .arg(QuoteIdent(m_joinTemp + QStringLiteral("_k")), QuoteIdent(m_joinTemp.mid(5)),
                                       QuoteIdent(lj.indexColumn)));
            } catch (const EngineError&) {
                // Not a column of the subquery's result: the select is kept whole instead.
                dropJoinTemp();
                return false;
            }
        }
        // The private table takes the place of "( ... )", while the alias and condition stay: "T a
        // left join (select k from U) b on a.k = b.k" becomes "T a left join temp.tdb_join_1 b on
        // a.k = b.k".
        fromClause = sql.mid(toks[from].end, lj.subOpen - toks[from].end) + QuoteIdent(m_joinTemp) + sql.mid(lj.subClose + 1);
    }
    QStringList after;
    for (int j = from + 1; j < int(toks.size()); ++j)
        if (toks[j].word)
            after << toks[j].text;
    const QString list = sql.mid(toks[0].end, toks[from].start - toks[0].end);
    bool ok = false;
    try {
        // The original text serves for names and types, the rewritten clause for the fetches.
        ok = openComputed(sql, list, table, alias, after, columns, fromClause);
    } catch (...) {
        dropJoinTemp();
        throw;
    }
    if (!ok) {
        dropJoinTemp();
        return false;
    }
    m_joined = true;
    m_rowidOrder = true;   // the table is read in row-id order, each row joined as it comes
    // A table row that meets two joined rows gives its id twice here, which is how readKeys
    // notices that the join is not one to one.
    m_keysSql = QStringLiteral("SELECT %1.rowid FROM ").arg(QuoteIdent(alias)) + fromClause;
    // Kept for that case, when readKeys has to copy the whole result after all.
    m_joinedSql = sql;
    m_joinBase = table;
    return true;
}

// Empties and refills the table instead of making it anew, so its index and the statements
// prepared on it stay in use.
void Query::refillJoinTemp()
{
    if (m_joinTemp.isEmpty())
        return;
    m_db->Execute(QStringLiteral("DELETE FROM %1").arg(QuoteIdent(m_joinTemp)));
    Statement s(*m_db, QStringLiteral("INSERT INTO %1 SELECT * FROM (%2)").arg(QuoteIdent(m_joinTemp), m_joinSelect));
    bindStatement(s.Handle());
    s.Step();
}

// Errors are swallowed because this runs while closing and while another exception is on its way.
// Statements that read the table should be finalized first, as internalClose and readKeys do.
void Query::dropJoinTemp()
{
    if (!m_joinTemp.isEmpty() && m_db && m_db->IsOpen()) {
        try { m_db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(m_joinTemp))); } catch (...) {}
    }
    m_joinTemp.clear();
    m_joinSelect.clear();
}

void Query::closeComputed()
{
    sqlite3_finalize(m_computedBlock);
    sqlite3_finalize(m_computedOne);
    // SQLite ignores a null statement, so this may be called twice, and fetchRows takes a null
    // m_computedOne as a sign to prepare it.
    m_computedBlock = m_computedOne = nullptr;
    m_computedOneSql.clear();
    m_computedColumns = 0;
}

void Query::internalClose()
{
    // The statements go before the tables they read. m_tempName is kept, so the next opening uses
    // the same name.
    m_keysStmt.reset();
    closeComputed();
    dropJoinTemp();
    m_joined = false;
    m_rows.Close();
    m_temp.Close();
    m_rowids.clear();
    if (!m_tempName.isEmpty() && m_db && m_db->IsOpen()) {
        try { m_db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteIdent(m_tempName))); } catch (...) {}
    }
    m_fresh = false;
}

// True when the joined subquery's private table is empty. A join to a plain table has no such copy
// and gives false.
bool Query::joinedToNothing()
{
    if (!m_joined || m_joinTemp.isEmpty() || !m_db)
        return false;
    const QString bare = m_joinBase.mid(m_joinBase.indexOf(QLatin1Char('.')) + 1);
    // Only a base table without a schema, or with "main.", goes on; tables of other schemas take
    // the ordinary key query.
    if (m_joinBase != bare && !m_joinBase.startsWith(QLatin1String("main."), Qt::CaseInsensitive))
        return false;
    Statement s(*m_db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QuoteIdent(m_joinTemp)));
    return !s.Step();
}

// Hands out the kept row ids of the base table when they are exactly this query's rows. keys may
// already be filled when the answer is false, so use it only on true.
bool Query::KeysOfWholeTable(std::vector<qint64>& keys)
{
    // With a filter event in force the rows shown may be fewer than the table's.
    if (!Active() || !m_keysWholeTable || (Filtered() && OnFilterRecord) || !m_db)
        return false;
    // Only the ids this query read, and only while they stand and the joined subquery still
    // gives no rows.
    quint64 keeping = 0;
    if (!m_db->KeptRowIds(m_joinBase, keys, &keeping) || keeping != m_keysKeeping)
        return false;
    // Runs the subquery afresh: its private table shows only how things stood at the last reading.
    Statement s(*m_db, QStringLiteral("SELECT 1 FROM (%1) LIMIT 1").arg(m_joinSelect));
    bindStatement(s.Handle());
    return !s.Step();
}

// Gives the keys in result order: base row ids on the keyed and computed roads, the copy's own row
// ids otherwise. Each reading but the first after opening runs the leading statements again and
// refreshes the subquery table or the copy.
std::vector<qint64> Query::readKeys()
{
    std::vector<qint64> keys;
    // Cleared at once, so KeysOfWholeTable cannot go by an earlier reading if this one takes
    // another road or fails.
    m_keysWholeTable = false;
    if (m_keyed || m_computed) {
        if (!m_fresh) {
            // Called for what the leading statements do; the last statement's text is already
            // built into m_keysSql.
            runLeading();
            if (m_joined)
                refillJoinTemp();
        }
        m_fresh = false;
        if (joinedToNothing()) {
            // Left-joined to no rows, the select gives each row of its table once: its keys
            // are the table's row ids, which the table itself may just have read.
            if (!m_db->KeptRowIds(m_joinBase, keys, &m_keysKeeping)) {
                Statement s(*m_db, QStringLiteral("SELECT rowid FROM %1").arg(QuoteIdent(m_joinBase)));
                while (s.Step())
                    keys.push_back(s.Int64(0));
                // The joined form promises row-id order, which a select without ORDER BY does not
                // guarantee. The check spares a sort in the usual case.
                if (!std::is_sorted(keys.begin(), keys.end()))
                    std::sort(keys.begin(), keys.end());
                m_keysKeeping = m_db->KeepRowIds(m_joinBase, keys);
            }
            // A zero means the ids were not kept, so there is nothing to compare with later.
            m_keysWholeTable = m_keysKeeping != 0;
            return keys;
        }
        // The prepared statement serves again while its text is the same; a new opening may have
        // brought another.
        if (!m_keysStmt || QString::fromUtf8(sqlite3_sql(m_keysStmt->Handle())) != m_keysSql)
            m_keysStmt = std::make_unique<Statement>(*m_db, m_keysSql);
        Statement& s = *m_keysStmt;
        try {
            bindStatement(s.Handle());
            while (s.Step())
                keys.push_back(s.Int64(0));
        } catch (...) {
            // A statement left halfway would keep its read open, so it is reset before the error
            // goes on.
            s.Reset();
            throw;
        }
        s.Reset();
        if (m_rowidOrder && !std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
        // Comparing neighbours is enough because the keys are sorted: openJoined sets m_rowidOrder
        // together with m_joined. Keys 4, 7, 7, 9 show that row 7 has two partners.
        if (m_joined && std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
            // A row of the table met more than one joined row: such a select is kept whole.
            m_keysStmt.reset();
            // The statements on the private table are finalized before it is dropped.
            closeComputed();
            dropJoinTemp();
            // From here on fetchRows reads the copy, and later readings go through materialize.
            m_computed = m_joined = m_rowidOrder = false;
            // Passed so that materialize works out the origins, then thrown away: the fields from
            // opening stay.
            std::vector<ColumnInfo> stored;
            materialize(m_joinedSql, &stored);
            // The copy's row ids are put above the table's, so the current row and bookmarks
            // (the table's ids) find nothing rather than another row.
            // (Above the copy's own too: no id is taken twice while they move.)
            const qint64 above = m_db->ScalarValue(QStringLiteral("SELECT max(coalesce((SELECT max(rowid) FROM %1), 0), "
                                                                  "coalesce((SELECT max(rowid) FROM %2), 0))")
                                                       .arg(QuoteIdent(m_joinBase), QuoteIdent(m_tempName)))
                                      .toLongLong();
            // With 500 as the table's highest id and 30 rows in the copy, the copy's ids 1 to 30
            // become 501 to 530.
            if (above > 0)
                m_db->Execute(QStringLiteral("UPDATE %1 SET rowid = rowid + %2").arg(QuoteIdent(m_tempName)).arg(above));
            return readMaterializedKeys();
        }
        return keys;
    }
    if (!m_fresh)
        materialize(runLeading(), nullptr);
    m_fresh = false;
    return readMaterializedKeys();
}

std::vector<qint64> Query::readMaterializedKeys()
{
    std::vector<qint64> keys;
    // CREATE TABLE AS numbers the rows as the select delivers them, so row-id order is the
    // select's own order.
    Statement s(*m_db, QStringLiteral("SELECT rowid%1 FROM %2 ORDER BY rowid")
                           .arg(m_firstCol ? QStringLiteral(", \"tdb$rowid\"") : QString(), QuoteIdent(m_tempName)));
    while (s.Step()) {
        keys.push_back(s.Int64(0));
        // Links the copy's key to the base row it came from; rowidOf reads this for updates,
        // deletes and locks.
        if (m_firstCol)
            m_rowids[keys.back()] = s.Int64(1);
    }
    return keys;
}

// Appends the rows found to out, each with its key. They may come in another order than keys, and
// a key whose row is gone adds nothing.
void Query::fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out)
{
    if (m_keyed) {
        m_rows.Fetch(keys, count, out);
        return;
    }
    if (m_computed) {
        int done = 0;
        while (done < count) {
            const int n = count - done;
            if (n == 1 && !m_computedOne) {
                const QByteArray b = m_computedOneSql.toUtf8();
                const int rc = sqlite3_prepare_v2(m_db->Handle(), b.constData(), b.size() + 1, &m_computedOne, nullptr);
                if (rc != SQLITE_OK) {
                    sqlite3_finalize(m_computedOne);
                    m_computedOne = nullptr;
                    m_db->Throw(rc);
                }
            }
            sqlite3_stmt* st = n == 1 ? m_computedOne : m_computedBlock;
            // 70 keys are read as a block of 64 and a block of 6; 65 keys as a block of 64 and a
            // single row.
            const int take = n == 1 ? 1 : std::min(n, FetchBlock);
            // Every mark must have a value, so a short block repeats its last key. IN gives a row
            // once however often its id is listed.
            for (int i = 0; i < (n == 1 ? 1 : FetchBlock); ++i)
                sqlite3_bind_int64(st, i + 1, keys[done + std::min(i, take - 1)]);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                out.emplace_back(sqlite3_column_int64(st, 0), TakeRowBuffer(m_computedColumns));
                out.back().second.ReadStatement(st, 1, m_computedColumns);
            }
            // Reset before the error is raised, so the statement can be used again.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                m_db->Throw(rc);
            done += take;
        }
        return;
    }
    // out may already hold rows, and only the ones added here have a row id cell to remove.
    const size_t first = out.size();
    m_temp.Fetch(keys, count, out);
    if (m_firstCol)
        for (size_t i = first; i < out.size(); ++i)
            out[i].second.cells.erase(out[i].second.cells.begin());
}

// A keyed query's key is the base row id itself. For a copy the map decides, and 0 stands for a
// row with no known base row.
qint64 Query::rowidOf(qint64 key) const
{
    if (m_keyed)
        return key;
    auto it = m_rowids.find(key);
    return it == m_rowids.end() ? 0 : it->second;
}

bool Query::canModify() const { return !ReadOnly && m_live && m_db && !m_db->IsReadOnly(); }

// Overlays into with the current base values of the columns that have an origin, leaving the other
// cells alone. False means the base row is gone, and into is then unchanged.
bool Query::readBase(qint64 rowid, RowBuffer& into)
{
    QString cols;
    std::vector<int> idx;
    for (int c = 0; c < m_origin.size(); ++c)
        if (!m_origin[c].isEmpty()) {
            cols += (cols.isEmpty() ? QString() : QStringLiteral(", ")) + QuoteIdent(m_origin[c]);
            idx.push_back(c);
        }
    // With no base column to read, the select still tells whether the row exists.
    if (cols.isEmpty())
        cols = QStringLiteral("1");
    Statement s(*m_db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols, QuoteIdent(m_base)));
    s.Bind(1, QVariant(rowid));
    if (!s.Step())
        return false;
    for (size_t i = 0; i < idx.size(); ++i)
        into.SetVariant(idx[i], s.Value(int(i)));
    s.Reset();
    return true;
}

// Sends every cell through a QVariant, the way readBase fills its cells, so that equal values
// compare as equal in reloadRow.
static RowBuffer rebuilt(const RowBuffer& src)
{
    RowBuffer r;
    r.cells.resize(src.cells.size());
    for (int c = 0; c < int(src.cells.size()); ++c)
        r.SetVariant(c, src.Variant(c));
    return r;
}

// For a live copy, the row comes from the copy and is then brought up to date from the base table.
// Computed columns keep the value they had when copied.
bool Query::reloadRow(qint64 key, RowBuffer& out)
{
    if (m_keyed || !m_live)
        return DataSet::reloadRow(key, out);
    RowBuffer stored;
    if (!DataSet::reloadRow(key, stored))
        return false;
    RowBuffer fresh = rebuilt(stored);
    // The copy still has the row but the base table does not, so it counts as gone.
    if (!readBase(rowidOf(key), fresh))
        return false;
    // If nothing changed, the row is returned just as it was stored, not in its rebuilt form.
    out = (fresh == rebuilt(stored)) ? std::move(stored) : std::move(fresh);
    return true;
}

// Column positions in the temporary table (after the base rowid when there is one).
static std::vector<int> shifted(const std::vector<int>& cols, int by)
{
    // With by = 1, columns 0 and 2 become 1 and 3.
    std::vector<int> out(cols);
    for (int& c : out)
        c += by;
    return out;
}

// Inserts into the base table, reads the new row back and stores it in the copy too. The returned
// key is the copy's row id, not the base table's.
qint64 Query::internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    if (m_keyed)
        return m_rows.Insert(cols, values);
    QString names, marks;
    std::vector<QVariant> vals;
    for (size_t i = 0; i < cols.size(); ++i) {
        // A field without a base column cannot be written there; its value goes into the copy
        // alone.
        if (m_origin[cols[i]].isEmpty())
            continue;
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QuoteIdent(m_origin[cols[i]]);
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        vals.push_back(values[i]);
    }
    // SQLite does not take an empty column list, so a row with nothing to set is added with
    // DEFAULT VALUES.
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(m_base))
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QuoteIdent(m_base), names, marks);
    Statement s(*m_db, sql);
    for (size_t i = 0; i < vals.size(); ++i)
        s.Bind(int(i + 1), vals[i]);
    s.Step();
    // Must be read before the insert into the copy below, which gives out a row id of its own.
    const qint64 rowid = m_db->LastInsertRowId();
    // The stored copy: what was entered, then what the base row holds (its defaults included).
    RowBuffer row;
    row.cells.resize(m_origin.size());
    for (size_t i = 0; i < cols.size(); ++i)
        row.SetVariant(cols[i], values[i]);
    readBase(rowid, row);
    std::vector<int> all;
    std::vector<QVariant> allVals;
    // Column 0 of the copy is the base row id, so field c is stored in column c + 1. This road
    // needs m_firstCol to be 1, as it is for a live query with a copy.
    all.push_back(0);
    allVals.push_back(QVariant(rowid));
    for (int c = 0; c < int(m_origin.size()); ++c) {
        all.push_back(c + 1);
        allVals.push_back(row.Variant(c));
    }
    const qint64 key = m_temp.Insert(all, allVals);
    m_rowids[key] = rowid;
    return key;
}

void Query::internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    if (m_keyed) {
        m_rows.Update(key, cols, values);
        return;
    }
    QString set;
    std::vector<QVariant> vals;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (m_origin[cols[i]].isEmpty())
            continue;
        set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + QuoteIdent(m_origin[cols[i]]) + QStringLiteral(" = ?");
        vals.push_back(values[i]);
    }
    // When only fields without a base column changed, the base table is left alone.
    if (!set.isEmpty()) {
        Statement s(*m_db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(QuoteIdent(m_base), set));
        for (size_t i = 0; i < vals.size(); ++i)
            s.Bind(int(i + 1), vals[i]);
        // The row id takes the mark after the values: with two columns set it is parameter 3.
        s.Bind(int(vals.size() + 1), QVariant(rowidOf(key)));
        s.Step();
        // No row changed means the base row is gone. The error comes before the copy is touched,
        // so the copy keeps its old values.
        if (m_db->Changes() == 0)
            throw EngineError(code::EditRowDeleted, QStringLiteral("Record has been deleted by another user"));
    }
    m_temp.Update(key, shifted(cols, m_firstCol), values);
}

// Here a base row that is already gone is no error: the wish is met, and the copy drops the row as
// well.
void Query::internalDelete(qint64 key)
{
    if (m_keyed) {
        m_rows.Delete(key);
        return;
    }
    Statement s(*m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QuoteIdent(m_base)));
    s.Bind(1, QVariant(rowidOf(key)));
    s.Step();
    m_temp.Delete(key);
    // Comes after the base delete, which still needs the map to find the row id.
    m_rowids.erase(key);
}

// The lock is taken on the base table's name and row id, not on the copy's key, so queries with
// different copies of the same row compete for the same lock.
void Query::lockRow(qint64 key)
{
    // There is nothing to lock in a query that is not live, in a database without a lock object,
    // or in a MEMORY table.
    if (!m_live || !m_db->Locks() || m_base.startsWith(QLatin1String("MEMORY."), Qt::CaseInsensitive))
        return;
    if (!m_db->Locks()->LockRow(m_base, rowidOf(key)))
        throw EngineError(code::RowLocked, QStringLiteral("Record is locked by another user"));
}

void Query::unlockRow(qint64 key)
{
    // The same test as in lockRow, so that an unlock is sent exactly where a lock could have been
    // taken; change both together.
    if (!m_live || !m_db->Locks() || m_base.startsWith(QLatin1String("MEMORY."), Qt::CaseInsensitive))
        return;
    m_db->Locks()->UnlockRow(m_base, rowidOf(key));
}

} // namespace tdb
