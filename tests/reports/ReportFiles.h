#pragma once
// Reading back what a report wrote: the text of a PDF (pdftotext), a picture of its
// first page (pdftoppm) and the cells of an XLSX sheet.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The PDF's text line by line (blanks between words made single), empty when pdftotext fails.
QString PdfText(const QString& pdf);
// Writes <png>-1.png (first page) beside the test output; true when pdftoppm ran.
bool PdfFirstPageImage(const QString& pdf, const QString& pngBase);
// The first sheet's rows: numbers as doubles, texts as strings, empty cells invalid.
std::vector<QVariantList> XlsxRows(const QString& xlsx);
// Numbers of a text line, "1,234.56" and "(1.00)" read as 1234.56 and -1.
std::vector<double> NumbersOf(const QString& line);
// The last number of a line, a value no report prints when it has none.
double Last(const QString& line);
// The first line of text that contains what, empty when none does.
QString LineWith(const QString& text, const QString& what);
