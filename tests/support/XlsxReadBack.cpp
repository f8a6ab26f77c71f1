#include "XlsxReadBack.h"

#include <QFile>
#include <QXmlStreamReader>

#include <unzip.h>

#include <vector>

QByteArray ZipEntry(const QString& fileName, const char* name)
{
    unzFile z = unzOpen64(QFile::encodeName(fileName).constData());
    if (!z)
        return {};
    QByteArray out;
    if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[8192];
        int n = 0;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

namespace {

void cellRef(const QString& r, int& row, int& col)
{
    col = 0;
    int i = 0;
    while (i < r.size() && r[i].isLetter()) {
        col = col * 26 + (r[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    --col;
    row = r.mid(i).toInt() - 1;
}
} // namespace

XlsxCells ReadXlsxCells(const QString& fileName)
{
    std::vector<QString> shared;
    {
        QXmlStreamReader x(ZipEntry(fileName, "xl/sharedStrings.xml"));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) { inSi = true; cur.clear(); }
            else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) cur += x.readElementText();
            else if (x.isEndElement() && x.name() == QLatin1String("si")) { shared.push_back(cur); inSi = false; }
        }
    }
    XlsxCells cells;
    QXmlStreamReader x(ZipEntry(fileName, "xl/worksheets/sheet1.xml"));
    int row = 0, col = 0;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            cellRef(x.attributes().value(QLatin1String("r")).toString(), row, col);
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            // An inline string keeps its text in <is><t>.
            cells[row][col] = x.readElementText();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            if (type == QLatin1String("s")) {
                const int i = v.toInt();
                cells[row][col] = i >= 0 && i < int(shared.size()) ? shared[i] : QString();
            } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) {
                cells[row][col] = v;
            } else {
                cells[row][col] = v.toDouble();
            }
        }
    }
    return cells;
}

std::map<std::pair<int, int>, QString> ReadXlsxNumberFormats(const QString& fileName)
{
    std::map<int, QString> numFmts;   // numFmtId -> code
    std::vector<int> xfFmt;           // cellXfs index -> numFmtId
    {
        QXmlStreamReader x(ZipEntry(fileName, "xl/styles.xml"));
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                numFmts[x.attributes().value(QLatin1String("numFmtId")).toInt()] = x.attributes().value(QLatin1String("formatCode")).toString();
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
                xfFmt.push_back(x.attributes().value(QLatin1String("numFmtId")).toInt());
        }
    }
    std::map<std::pair<int, int>, QString> out;
    QXmlStreamReader x(ZipEntry(fileName, "xl/worksheets/sheet1.xml"));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            int row = 0, col = 0;
            cellRef(x.attributes().value(QLatin1String("r")).toString(), row, col);
            const int s = x.attributes().value(QLatin1String("s")).toInt();
            const int id = s >= 0 && s < int(xfFmt.size()) ? xfFmt[s] : 0;
            out[{row, col}] = numFmts.count(id) ? numFmts[id] : QString();
        }
    }
    return out;
}
