/*
 * Turns written report files back into text, rows and numbers that tests can compare. PDFs go
 * through external command-line tools, run with a time limit. Workbooks are unzipped in memory and
 * their XML is streamed into rows. The line helpers then work on extracted text: one picks a line,
 * the others parse its figures.
 */
#include "ReportFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that can't be started or runs past 60 seconds fails the wait, so the exit code is
    // read only after a finished run.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // Columns are spaced out by the layout; one blank between words is enough to compare.
    // Ligatures ("ffi") come back as their letters.
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .split(QLatin1Char('\n'));
    // This also strips the form feed between pages, which would otherwise stick to a page's first
    // line.
    for (QString& l : lines)
        l = l.simplified();
    return lines.join(QLatin1Char('\n'));
}

bool PdfFirstPageImage(const QString& pdf, const QString& pngBase)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), pdf, pngBase});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

namespace {

// Returns the whole unpacked entry, or an empty array when it is missing or can't be opened; the
// XML loops then yield nothing.
QByteArray ZipEntry(unzFile z, const char* name)
{
    QByteArray out;
    if (unzLocateFile(z, name, 0) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
        return out;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
        out.append(buf, n);
    unzCloseCurrentFile(z);
    return out;
}

// Zero-based column of a cell reference, read as base 26 with A as 1: "AB12" gives 1, then 1 * 26
// + 2 = 28, stops at the digit and returns 27.
int ColumnIndex(const QString& ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    return c - 1;
}

} // namespace

std::vector<QVariantList> XlsxRows(const QString& xlsx)
{
    std::vector<QVariantList> rows;
    unzFile z = unzOpen(xlsx.toLocal8Bit().constData());
    if (!z)
        return rows;
    // Read before the sheet, because shared text cells hold only an index into this list.
    QStringList shared;
    {
        QXmlStreamReader x(ZipEntry(z, "xl/sharedStrings.xml"));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                // Text with mixed formatting is split over several runs, joined here into one
                // entry so the indexes stay in step.
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared << cur;
                inSi = false;
            }
        }
    }
    QXmlStreamReader x(ZipEntry(z, "xl/worksheets/sheet1.xml"));
    unzClose(z);
    QVariantList row;
    QString ref, type;
    int rowNo = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            // Sheets may omit empty rows. With two rows stored and r = 5, two empty ones are
            // added, so row 5 lands at index 4.
            while (rowNo + 1 < r) {
                rows.push_back({});
                ++rowNo;
            }
            row.clear();
        } else if (x.isEndElement() && x.name() == QLatin1String("row")) {
            rows.push_back(row);
            ++rowNo;
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            const QString v = x.readElementText();
            const int col = ColumnIndex(ref);
            // Omitted cells become invalid values: a first cell in column C grows the row to
            // three.
            while (row.size() <= col)
                row << QVariant();
            if (type == QLatin1String("s"))
                row[col] = shared.value(v.toInt());
            else if (type == QLatin1String("inlineStr") || type == QLatin1String("str"))
                row[col] = v;
            else
                row[col] = v.toDouble();
        }
    }
    return rows;
}

// Only figures with a decimal point and digits after it count, so years, dates and page numbers
// are skipped. "(1,234.50)" loses its brackets and comma and becomes -1234.5.
std::vector<double> NumbersOf(const QString& line)
{
    std::vector<double> out;
    static const QRegularExpression re(QStringLiteral("\\(?-?[0-9,]*\\.[0-9]+\\)?"));
    for (auto it = re.globalMatch(line); it.hasNext();) {
        QString t = it.next().captured(0);
        const bool neg = t.startsWith(QLatin1Char('('));
        t.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char(','));
        out.push_back(neg ? -t.toDouble() : t.toDouble());
    }
    return out;
}

double Last(const QString& line)
{
    const std::vector<double> n = NumbersOf(line);
    return n.empty() ? -1.0e99 : n.back();
}

// The match is case-sensitive and anywhere in the line, so a short search text may hit an earlier
// line than intended.
QString LineWith(const QString& text, const QString& what)
{
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.contains(what))
            return l;
    return {};
}
