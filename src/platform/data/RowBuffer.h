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
    enum Kind : std::uint8_t { Null = 0, Int = 1, Real = 2, Text = 3, Blob = 4 };
    std::uint8_t kind = Null;
    std::uint32_t off = 0;
    std::uint32_t len = 0;
    union {
        std::int64_t i;
        double d;
    };
    Cell() : i(0) {}
};

struct RowBuffer
{
    std::vector<Cell> cells;
    std::string bytes;

    void Reset(int columns) { cells.assign(columns, Cell()); bytes.clear(); }
    // Reads columns [first, first + count) of the current statement row into cells 0..count-1.
    void ReadStatement(sqlite3_stmt* st, int first, int count);
    void SetVariant(int col, const QVariant& v);   // appends text/blob bytes
    QVariant Variant(int col) const;
    QString Text(int col) const;  // text or blob as text; numbers formatted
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

} // namespace tdb
