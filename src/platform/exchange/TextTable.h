#pragma once
// Delimited text (RFC 4180 CSV, tab-separated) and fixed-width text.
//
// Reading: the whole file is decoded first (UTF-8 with or without a byte-order mark, else
// Windows-1252), so files above MaxTextFileSize are refused. Quoted values may hold the
// delimiter, doubled quotes and line breaks; empty lines are skipped.
// Writing: UTF-8, lines end in CR LF. CSV quotes a value holding the delimiter, a quote or a
// line break (quotes doubled); tab text never quotes and turns tabs and line breaks in a
// value into blanks.
#include "TableIO.h"
#include "TextCodec.h"

#include <QSaveFile>
#include <vector>

namespace exchange {

constexpr qint64 MaxTextFileSize = qint64(512) * 1024 * 1024;

class CsvReader : public TableReader
{
public:
    struct Options
    {
        QChar delimiter = u',';
        QChar qualifier = u'"';   // null: values are taken as they stand
        bool firstRowHasNames = true;
    };
    CsvReader() = default;
    explicit CsvReader(const Options& options) : m_options(options) {}

    bool Open(const QString& path);
    bool OpenData(const QByteArray& bytes);   // the same, from bytes already read
    bool Next(QVariantList& row) override;
    CodePage Encoding() const { return m_encoding; }

private:
    bool start();
    bool readRecord(QStringList& fields);

    Options m_options;
    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_line = 1;   // the line m_pos is on
    CodePage m_encoding = CodePage::Utf8;
};

class FixedWidthReader : public TableReader
{
public:
    struct Options
    {
        QList<int> widths;          // characters per column, left to right
        bool firstRowHasNames = false;
        bool trim = true;           // blanks around a value are dropped
    };
    explicit FixedWidthReader(const Options& options) : m_options(options) {}

    bool Open(const QString& path);
    bool OpenData(const QByteArray& bytes);
    bool Next(QVariantList& row) override;
    CodePage Encoding() const { return m_encoding; }

private:
    bool start();
    bool nextLine(QString& line);
    QStringList cut(const QString& line) const;

    Options m_options;
    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_line = 0;
    CodePage m_encoding = CodePage::Utf8;
};

class CsvWriter : public TableWriter
{
public:
    struct Options
    {
        QChar delimiter = u',';
        bool tabText = false;          // tab-separated rules: no quoting, tabs and line breaks become blanks
        QChar qualifier = u'"';        // CSV only; null = never quote
        bool quoteAllText = false;     // CSV: quote every text value, not only those that need it
        bool writeTitles = true;       // column names in the first row
        bool byteOrderMark = false;
        QString dateFormat = QStringLiteral("M/d/yyyy");
    };
    static Options Csv() { return Options(); }
    static Options Tab()
    {
        Options o;
        o.delimiter = u'\t';
        o.tabText = true;
        o.qualifier = QChar();
        return o;
    }

    CsvWriter() = default;
    explicit CsvWriter(const Options& options) : m_options(options) {}

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool WriteTexts(const QStringList& texts, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    // One value as this writer puts it in the file (quoted or blanked as the options say).
    QString Field(const QString& text, bool isText) const;

private:
    bool writeLine(const QStringList& fields);
    bool flush(bool force);
    // A CSV value (qualifier set) appended to out, quoted as Field quotes it.
    void appendQuoted(QString& out, const QString& text, bool isText) const;

    Options m_options;
    std::unique_ptr<QSaveFile> m_file;
    QString m_pending;   // whole lines not yet written
    std::vector<qsizetype> m_quotes;   // qualifiers in each text of the line being written
};

} // namespace exchange
