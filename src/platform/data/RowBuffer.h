#pragma once
// Compact storage of one row's values as read from SQLite: one small cell per
// column and one byte buffer for texts and blobs. Values are decoded only when a
// field reads them, so scrolling a wide table copies bytes instead of building
// a QVariant per column.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

struct sqlite3_stmt;

namespace tdb {

struct Cell
{
    // Absent: the column was not read with the row (a row read for some columns only);
    // the dataset reads it from the store before anything looks at it.
    enum Kind : std::uint8_t { Null = 0, Int = 1, Real = 2, Text = 3, Blob = 4, Absent = 5 };
    // A number, or where a text or blob lies in the row's bytes: never both, so they share
    // the space (16 bytes a cell; a row is copied whole several times per visit).
    union {
        std::int64_t i;
        double d;
        struct {
            std::uint32_t off;
            std::uint32_t len;
        };
    };
    std::uint8_t kind = Null;
    Cell() : i(0) {}
};

struct RowBuffer
{
    std::vector<Cell> cells;
    std::string bytes;
    bool partial = false;   // some cells are Absent

    void Reset(int columns) { cells.assign(columns, Cell()); bytes.clear(); partial = false; }
    // Reads columns [first, first + count) of the current statement row into cells 0..count-1.
    void ReadStatement(sqlite3_stmt* st, int first, int count);
    // Reads columns first, first + 1, ... of the current statement row into the cells
    // columns[0], columns[1], ... of a row of `count` cells; the others are Absent.
    void ReadStatementColumns(sqlite3_stmt* st, int first, const std::vector<int>& columns, int count);
    // Takes the cells this row lacks from full, a complete copy of the same row.
    void FillAbsent(const RowBuffer& full);
    void SetVariant(int col, const QVariant& v);   // appends text/blob bytes
    QVariant Variant(int col) const;
    QString Text(int col) const;  // text or blob as text; numbers formatted
    // Same values; a cell absent from either row is not compared (it was never seen).
    bool operator==(const RowBuffer& o) const;
};

// Spare row buffers of the calling thread, kept with their storage: a walk over a wide
// table reads rows into buffers that rows read earlier gave back, instead of allocating
// (and zeroing) a few kilobytes per row. The pool is bounded; what does not fit is freed.
RowBuffer TakeRowBuffer(int columns);  // a spare buffer of that many columns, or a new one
void RecycleRowBuffer(RowBuffer&& b);

// SQLite's type affinity of a column, from its declared type (AffinityUnknown: not known here).
enum Affinity : char { AffinityUnknown = 0, AffinityText = 'T', AffinityNumeric = 'N', AffinityInteger = 'I', AffinityReal = 'R', AffinityBlob = 'B' };
Affinity AffinityOfDecl(const QString& declaredType);

// Puts into row.cells[col] the value SQLite stores for v (bound as BindValue binds it) in a
// column of that affinity, as reading it back would give it. False (and the row untouched)
// where the stored form is not plain, for instance text that may turn into a number.
bool SetStoredCell(RowBuffer& row, int col, const QVariant& v, Affinity affinity);

// Whether column col holds the same stored value in both rows (numbers to the last bit).
bool SameStoredCell(const RowBuffer& a, const RowBuffer& b, int col);

// SQLite's ORDER BY comparison of two cells: NULL < numbers < text < blob; text
// compared byte-wise, or with ASCII case folding (NOCASE).
int CompareCells(const RowBuffer& a, int ca, const RowBuffer& b, int cb, bool noCase);
// ---- tables2: the same comparison of two cells, each with the bytes its offset is into.
int CompareCellValues(const Cell& a, const char* bytesA, const Cell& b, const char* bytesB, bool noCase);
// ---- end tables2

} // namespace tdb
