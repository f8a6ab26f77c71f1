#include "HtmlWriter.h"

#include "SaveFile.h"
#include "TextCodec.h"

namespace exchange {

QString HtmlWriter::Escape(const QString& text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QLatin1String("\n"), QLatin1String("<br>"));
    return out;
}

bool HtmlWriter::write(const QString& text)
{
    QString error;
    return WriteSaveFile(m_file.get(), text.toUtf8(), &error) || fail(error);
}

bool HtmlWriter::Open(const QString& path)
{
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, m_file->errorString()));
    return write(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                "<style>table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px;"
                                "vertical-align:top}td.n{text-align:right}tr.g td{font-weight:bold;background:#e8e8e8}"
                                "tr.f td{font-weight:bold;border-top:2px solid #333}</style>\n</head>\n<body>\n<table>\n")
                     .arg(Escape(m_options.title)));
}

bool HtmlWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    m_columns = columns;
    QString out;
    if (!m_options.title.isEmpty())
        out += QStringLiteral("<caption>%1</caption>\n").arg(Escape(m_options.title));
    if (m_options.writeTitles) {
        out += QStringLiteral("<thead><tr>");
        for (const ColumnSpec& c : columns)
            out += QStringLiteral("<th>%1</th>").arg(Escape(c.name));
        out += QStringLiteral("</tr></thead>\n");
    }
    out += QStringLiteral("<tbody>\n");
    return write(out);
}

bool HtmlWriter::WriteRow(const QVariantList& values, RowKind kind)
{
    if (HasError())
        return false;
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    QString out = kind == RowKind::Group ? QStringLiteral("<tr class=\"g\">")
        : kind == RowKind::Footer        ? QStringLiteral("<tr class=\"f\">")
                                         : QStringLiteral("<tr>");
    const int count = qMax<int>(values.size(), m_columns.size());
    for (int i = 0; i < count; ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        const int decimals = i < m_columns.size() ? m_columns[i].decimals : -1;
        const int t = v.typeId();
        const bool number = t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong
            || t == QMetaType::UInt || t == QMetaType::ULongLong || t == QMetaType::Float;
        out += number ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>");
        out += Escape(ValueToText(v, decimals, m_options.dateFormat));
        out += QStringLiteral("</td>");
    }
    out += QStringLiteral("</tr>\n");
    return write(out);
}

bool HtmlWriter::Finish()
{
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    const bool ok = !HasError() && write(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n"));
    QString error;
    return CommitSaveFile(m_file, ok, &error) || fail(error);
}

} // namespace exchange
