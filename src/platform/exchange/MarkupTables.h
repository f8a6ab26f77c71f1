#pragma once
// Tables held in markup files, read for the data import:
//   XML   <RECORDS><RECORD><ASSET_ID>A-1</ASSET_ID>...</RECORD>...</RECORDS> (a record may also
//         be a <ROW> element; its attributes and child elements are its fields, named by tag);
//   HTML  the first <table>: <tr> rows of <th>/<td> cells (markup inside a cell dropped,
//         entities decoded, the columns a colspan covers left empty);
//   DOCX  the first table of a Word document's body (w:tbl rows and cells, paragraphs of a
//         cell joined by line breaks).
// Each file is read as a stream, in two passes (within MaxMarkupSize), and its rows handed out
// by Next; all values are text. A damaged file ends Open with an error that names what is wrong.
#include "TableIO.h"

#include <QHash>
#include <QIODevice>

#include <functional>
#include <memory>

namespace exchange {

constexpr qint64 MaxMarkupSize = qint64(256) * 1024 * 1024;
constexpr int MaxMarkupColumns = 4096;

// Elements may nest this deep in an XML file; deeper is a damaged or hostile file.
constexpr int MaxXmlDepth = 256;

// Read in two passes over the file: Open finds the fields (the union of every record's) and
// counts the records, Next reads one record at a time, so a file of many records holds one
// in memory, never the file.
class XmlTableReader : public TableReader
{
public:
    XmlTableReader();
    ~XmlTableReader() override;
    bool Open(const QString& path);
    bool OpenData(const QByteArray& bytes);
    qint64 RowCount() const override { return m_count; }
    bool Next(QVariantList& row) override;

private:
    struct Pass;
    bool start(std::unique_ptr<QIODevice> device);
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Pass> m_pass;
    QHash<QString, int> m_index;   // upper-cased field name -> column
    qint64 m_count = 0;
};

// What the HTML and Word readers share: a table read as rows of text cells, its first row the
// column names or not, its empty rows passed over.
class GridTableReader : public TableReader
{
public:
    qint64 RowCount() const override { return m_count; }

protected:
    // What the first pass found: the header row (if the table has one) and the widest row.
    struct Shape
    {
        QStringList head;
        bool haveHead = false;
        int width = 0;
    };
    // The first pass over a scan's rows; counts the rows that are not empty.
    template <class Scan> Shape measure(Scan& scan, bool firstRowHasNames);
    // The names from the header row (a blank or repeated one as ColumnN), then ColumnN to the width.
    void nameColumns(const Shape& shape);
    // The next row that is neither the header row nor empty; at the end (or on an error, which is
    // reported) the scan is let go and false returned.
    template <class Scan> bool nextRow(std::unique_ptr<Scan>& scan, bool firstRowHasNames, QVariantList& row);

    qint64 m_count = 0;
    qint64 m_rawRow = 0;   // rows of the table read so far, the header row and empty rows included
};

// Read as a stream, in two passes over the file: Open finds the columns and counts the rows,
// Next reads one row at a time, so the reader holds one row and a piece of the file's text,
// not the file.
class HtmlTableReader : public GridTableReader
{
public:
    struct Options
    {
        bool firstRowHasNames = true;
    };
    HtmlTableReader();
    explicit HtmlTableReader(const Options& options);
    ~HtmlTableReader() override;
    bool Open(const QString& path);
    bool OpenData(const QByteArray& bytes);
    bool Next(QVariantList& row) override;

private:
    struct Scan;
    bool start(std::unique_ptr<QIODevice> device);
    Options m_options;
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Scan> m_scan;
};

// Read as a stream, as the HTML reader is: the document part is decompressed as it is read,
// once to find the columns and count the rows and once to hand the rows out.
class DocxTableReader : public GridTableReader
{
public:
    struct Options
    {
        bool firstRowHasNames = true;
    };
    DocxTableReader();
    explicit DocxTableReader(const Options& options);
    ~DocxTableReader() override;
    bool Open(const QString& path);
    // The document part's XML (word/document.xml) alone.
    bool OpenDocumentXml(const QByteArray& xml);
    bool Next(QVariantList& row) override;

private:
    struct Scan;
    bool start();
    Options m_options;
    std::function<std::unique_ptr<QIODevice>(QString*)> m_source;   // the part's bytes, from the start
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Scan> m_scan;
};

// One member of a zip archive, read whole (at most maxSize bytes); false with *error set.
bool ReadZipMember(const QString& path, const QString& member, qint64 maxSize, QByteArray& out, QString* error);

} // namespace exchange
