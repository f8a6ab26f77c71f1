#include "TextTable.h"

#include "SaveFile.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>

namespace exchange {

namespace {

bool readWholeFile(const QString& path, QByteArray& out, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file \"%1\" cannot be opened: %2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    if (f.size() > MaxTextFileSize) {
        error = QStringLiteral("The file \"%1\" is too large to import (%2 MB; at most %3 MB).")
                    .arg(QFileInfo(path).fileName())
                    .arg(f.size() / (1024 * 1024))
                    .arg(MaxTextFileSize / (1024 * 1024));
        return false;
    }
    out = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("The file \"%1\" cannot be read: %2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    return true;
}

} // namespace

// ---- CsvReader ----

bool CsvReader::Open(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return fail(error);
    return OpenData(bytes);
}

bool CsvReader::OpenData(const QByteArray& bytes)
{
    m_text = DecodeText(bytes, &m_encoding);
    m_pos = 0;
    m_line = 1;
    return start();
}

bool CsvReader::start()
{
    m_names.clear();
    m_sourceRow = 0;
    if (m_options.delimiter.isNull() || m_options.delimiter == m_options.qualifier || m_options.delimiter == u'\n'
        || m_options.delimiter == u'\r')
        return fail(QStringLiteral("The delimiter and the text qualifier must be two different characters."));
    const qsizetype save = m_pos;
    const qint64 saveLine = m_line;
    QStringList first;
    if (!readRecord(first)) {
        if (HasError())
            return false;
        return true;   // an empty file: no columns, no rows
    }
    if (m_options.firstRowHasNames) {
        for (int i = 0; i < first.size(); ++i) {
            const QString name = first[i].trimmed();
            m_names << (name.isEmpty() ? DefaultColumnName(i) : name);
        }
    } else {
        for (int i = 0; i < first.size(); ++i)
            m_names << DefaultColumnName(i);
        m_pos = save;
        m_line = saveLine;
    }
    return true;
}

bool CsvReader::readRecord(QStringList& fields)
{
    fields.clear();
    const QChar* s = m_text.constData();
    const qsizetype n = m_text.size();
    // Empty lines carry no record.
    while (m_pos < n && (s[m_pos] == u'\n' || s[m_pos] == u'\r')) {
        if (s[m_pos] == u'\r' && m_pos + 1 < n && s[m_pos + 1] == u'\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }
    if (m_pos >= n)
        return false;
    m_sourceRow = m_line;
    const QChar delim = m_options.delimiter;
    const QChar quote = m_options.qualifier;
    QString field;
    for (;;) {
        field.clear();
        if (!quote.isNull() && m_pos < n && s[m_pos] == quote) {
            const qint64 openedOn = m_line;
            ++m_pos;
            for (;;) {
                if (m_pos >= n)
                    return fail(QStringLiteral("Line %1: a quoted value is not closed before the end of the file.")
                                    .arg(openedOn));
                const QChar c = s[m_pos];
                if (c == quote) {
                    if (m_pos + 1 < n && s[m_pos + 1] == quote) {
                        field += quote;
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                if (c == u'\n' || (c == u'\r' && !(m_pos + 1 < n && s[m_pos + 1] == u'\n')))
                    ++m_line;
                field += c;
                ++m_pos;
            }
        }
        // Unquoted text, or what follows a closing quote up to the delimiter, as it stands.
        while (m_pos < n && s[m_pos] != delim && s[m_pos] != u'\n' && s[m_pos] != u'\r')
            field += s[m_pos++];
        fields << field;
        if (m_pos >= n)
            return true;
        if (s[m_pos] == delim) {
            ++m_pos;
            if (m_pos >= n) {
                fields << QString();
                return true;
            }
            continue;
        }
        if (s[m_pos] == u'\r' && m_pos + 1 < n && s[m_pos + 1] == u'\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
        return true;
    }
}

bool CsvReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError())
        return false;
    QStringList fields;
    if (!readRecord(fields))
        return false;
    row.reserve(qMax(fields.size(), m_names.size()));
    for (const QString& f : fields)
        row << QVariant(f);
    while (row.size() < m_names.size())
        row << QVariant();
    return true;
}

// ---- FixedWidthReader ----

bool FixedWidthReader::Open(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (!readWholeFile(path, bytes, error))
        return fail(error);
    return OpenData(bytes);
}

bool FixedWidthReader::OpenData(const QByteArray& bytes)
{
    m_text = DecodeText(bytes, &m_encoding);
    m_pos = 0;
    m_line = 0;
    return start();
}

bool FixedWidthReader::start()
{
    m_names.clear();
    if (m_options.widths.isEmpty())
        return fail(QStringLiteral("No column widths are given for the fixed-width file."));
    for (int w : m_options.widths)
        if (w <= 0)
            return fail(QStringLiteral("Every column of a fixed-width file needs a width of at least one character."));
    if (m_options.firstRowHasNames) {
        const qsizetype save = m_pos;
        const qint64 saveLine = m_line;
        QString line;
        if (nextLine(line)) {
            const QStringList cells = cut(line);
            for (int i = 0; i < cells.size(); ++i)
                m_names << (cells[i].trimmed().isEmpty() ? DefaultColumnName(i) : cells[i].trimmed());
            return true;
        }
        m_pos = save;
        m_line = saveLine;
    }
    for (int i = 0; i < m_options.widths.size(); ++i)
        m_names << DefaultColumnName(i);
    return true;
}

bool FixedWidthReader::nextLine(QString& line)
{
    const qsizetype n = m_text.size();
    for (;;) {
        if (m_pos >= n)
            return false;
        qsizetype end = m_pos;
        while (end < n && m_text[end] != u'\n' && m_text[end] != u'\r')
            ++end;
        line = m_text.mid(m_pos, end - m_pos);
        if (end < n && m_text[end] == u'\r' && end + 1 < n && m_text[end + 1] == u'\n')
            ++end;
        m_pos = end + 1;
        ++m_line;
        if (!line.trimmed().isEmpty())
            return true;
    }
}

QStringList FixedWidthReader::cut(const QString& line) const
{
    QStringList cells;
    qsizetype at = 0;
    for (int w : m_options.widths) {
        QString cell = at < line.size() ? line.mid(at, w) : QString();
        cells << (m_options.trim ? cell.trimmed() : cell);
        at += w;
    }
    return cells;
}

bool FixedWidthReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError())
        return false;
    QString line;
    if (!nextLine(line))
        return false;
    m_sourceRow = m_line;
    for (const QString& c : cut(line))
        row << QVariant(c);
    return true;
}

// ---- CsvWriter ----

bool CsvWriter::Open(const QString& path)
{
    if (!m_options.tabText && (m_options.delimiter.isNull() || m_options.delimiter == m_options.qualifier))
        return fail(QStringLiteral("The delimiter and the text qualifier must be two different characters."));
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, m_file->errorString()));
    if (m_options.byteOrderMark)
        m_file->write("\xEF\xBB\xBF");
    return true;
}

QString CsvWriter::Field(const QString& text, bool isText) const
{
    if (m_options.tabText) {
        QString out = text;
        out.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar& c : out)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return out;
    }
    const QChar q = m_options.qualifier;
    if (q.isNull()) {
        // Without a qualifier nothing can protect a delimiter or a line break: they become blanks.
        QString out = text;
        out.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar& c : out)
            if (c == m_options.delimiter || c == u'\n' || c == u'\r')
                c = u' ';
        return out;
    }
    QString out;
    appendQuoted(out, text, isText);
    return out;
}

void CsvWriter::appendQuoted(QString& out, const QString& text, bool isText) const
{
    // One pass over the text: whether it must be quoted, and how many qualifiers it holds.
    const QChar q = m_options.qualifier;
    const QChar delimiter = m_options.delimiter;
    qsizetype quotes = 0;
    bool needs = isText && m_options.quoteAllText;
    if (needs) {
        quotes = text.count(q);   // quoted anyway: only its qualifiers matter
    } else {
        for (const QChar c : text) {
            if (c == q)
                ++quotes;
            else if (c == delimiter || c == u'\n' || c == u'\r')
                needs = true;
        }
    }
    if (!needs && quotes == 0) {
        out += text;
        return;
    }
    // Written in place: one resize (the room grows as a string grows), then the characters.
    const qsizetype at = out.size();
    out.resize(at + text.size() + quotes + 2);
    QChar* p = out.data() + at;
    *p++ = q;
    if (quotes == 0) {
        p = std::copy(text.constBegin(), text.constEnd(), p);
    } else {
        for (const QChar c : text) {
            if (c == q)
                *p++ = q;
            *p++ = c;
        }
    }
    *p = q;
}

bool CsvWriter::writeLine(const QStringList& fields)
{
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    const QString sep = m_options.tabText ? QStringLiteral("\t") : QString(m_options.delimiter);
    m_pending += fields.join(sep);
    m_pending += QLatin1String("\r\n");
    return flush(false);
}

bool CsvWriter::flush(bool force)
{
    // Whole lines are converted and written a block at a time, not a line at a time.
    constexpr qsizetype kBlock = 32 * 1024;
    if (m_pending.isEmpty() || (!force && m_pending.size() < kBlock))
        return true;
    QString error;
    const bool written = WriteSaveFile(m_file.get(), m_pending.toUtf8(), &error);
    m_pending.resize(0);   // keeps its room for the next block
    return written || fail(error);
}

bool CsvWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    m_columns = columns;
    if (!m_options.writeTitles)
        return true;
    QStringList fields;
    for (const ColumnSpec& c : columns)
        fields << Field(c.name, true);
    return writeLine(fields);
}

bool CsvWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (HasError())
        return false;
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    // The line is built onto the pending block (quoted values appended in place).
    const bool quoting = !m_options.tabText && !m_options.qualifier.isNull();
    const QChar sep = m_options.tabText ? QChar(u'\t') : m_options.delimiter;
    QString& line = m_pending;
    const int count = qMax<int>(values.size(), m_columns.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += sep;
        const QVariant& v = i < values.size() ? values[i] : QVariant();
        const bool isText = v.typeId() == QMetaType::QString;
        if (isText && quoting) {
            appendQuoted(line, v.toString(), true);
            continue;
        }
        const int decimals = i < m_columns.size() ? m_columns[i].decimals : -1;
        const QString text = ValueToText(v, decimals, m_options.dateFormat);
        if (quoting)
            appendQuoted(line, text, isText);
        else
            line += Field(text, isText);
    }
    line += QLatin1String("\r\n");
    return flush(false);
}

bool CsvWriter::WriteTexts(const QStringList& texts, RowKind kind)
{
    // Texts quoted onto the pending block, as WriteRow writes text values.
    if (m_options.tabText || m_options.qualifier.isNull())
        return TableWriter::WriteTexts(texts, kind);
    if (HasError())
        return false;
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    // Every text is quoted: the line's length is known from the texts and their qualifiers,
    // so it is written in place after one resize.
    const QChar q = m_options.qualifier;
    const qsizetype count = std::max<qsizetype>(texts.size(), m_columns.size());
    const qsizetype n = texts.size();
    m_quotes.resize(size_t(n));
    qsizetype length = (count > 0 ? count - 1 : 0) + 2;
    for (qsizetype i = 0; i < n; ++i) {
        m_quotes[size_t(i)] = texts[i].count(q);
        length += texts[i].size() + m_quotes[size_t(i)] + 2;
    }
    const qsizetype at = m_pending.size();
    m_pending.resize(at + length);
    QChar* p = m_pending.data() + at;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            *p++ = m_options.delimiter;
        if (i >= n)
            continue;
        const QString& text = texts[i];
        *p++ = q;
        if (m_quotes[size_t(i)] == 0) {
            p = std::copy(text.constBegin(), text.constEnd(), p);
        } else {
            for (const QChar c : text) {
                if (c == q)
                    *p++ = q;
                *p++ = c;
            }
        }
        *p++ = q;
    }
    *p++ = u'\r';
    *p = u'\n';
    return flush(false);
}

bool CsvWriter::Finish()
{
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    flush(true);
    QString error;
    return CommitSaveFile(m_file, !HasError(), &error) || fail(error);
}

} // namespace exchange
