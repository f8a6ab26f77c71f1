#pragma once
// An HTML page holding one table: every value escaped, line breaks kept as <br>, numbers
// aligned right, group rows and footer rows in bold. UTF-8.
#include "TableIO.h"

#include <QSaveFile>

namespace exchange {

class HtmlWriter : public TableWriter
{
public:
    struct Options
    {
        QString title;                 // the page's title and caption (none when empty)
        bool writeTitles = true;       // the column names as a heading row
        QString dateFormat = QStringLiteral("M/d/yyyy");
    };
    HtmlWriter() = default;
    explicit HtmlWriter(const Options& options) : m_options(options) {}

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    static QString Escape(const QString& text);

private:
    bool write(const QString& text);

    Options m_options;
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace exchange
