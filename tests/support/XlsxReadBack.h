#pragma once
// Reads the cells of a workbook's first sheet back (tests): numbers as doubles, texts as strings.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <map>

using XlsxCells = std::map<int, std::map<int, QVariant>>;   // row -> column -> value (0-based)
// One entry of a zip file (a workbook or document part); empty when it cannot be read.
QByteArray ZipEntry(const QString& file, const char* name);
// Empty when the file cannot be read.
XlsxCells ReadXlsxCells(const QString& fileName);
// Cell formats' number format codes by cell (for "numbers keep their picture" checks).
std::map<std::pair<int, int>, QString> ReadXlsxNumberFormats(const QString& fileName);
