#pragma once
// The blob file (.mb) beside a Paradox table: memo, formatted-memo, binary and graphic values
// longer than the leading part a record keeps of them.
//
// The file is made of 4096-byte blocks. Block 0 is the file's header. A value of up to 2048
// bytes lives in a sub-allocated block (type 3: a table of up to 64 entries, then the values
// in 16-byte units); a longer one has one or more blocks of its own (type 2: a 9-byte head with
// its length, then the value). In the record, a blob field holds the value's leading bytes and
// ends in 10 bytes that point into the file: the block's offset with the value's index in its
// low byte (0xFF for a block of its own), the value's length and a modification number. A
// value no longer than the leading part is kept in the record alone.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace exchange::paradox {

constexpr int BlobTail = 10;            // the pointer at the end of a blob field
constexpr int BlobBlockSize = 4096;
constexpr int SubAllocLimit = 2048;     // longest value a sub-allocated block takes
constexpr int SubAllocEntries = 64;
constexpr int SubAllocUnit = 16;
constexpr int SubAllocFirstUnit = 21;   // the block's head and entry table fill units 0 .. 20

// Memo, binary, formatted memo, OLE and graphic fields keep their values in the blob file.
bool IsBlobField(int type);

// The blob file of a table: same folder and base name, extension "mb" in any letter case;
// empty when there is none.
QString BlobFileOf(const QString& tablePath);

// Reads the values a table's records point to. Nothing in the file is trusted: every offset,
// length and block type is checked against the file before anything is allocated or read.
class BlobFileReader
{
public:
    // False with *error naming the file when it cannot be opened or is not a blob file.
    bool Open(const QString& path, QString* error);
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& Path() const { return m_path; }

    // The whole value of a field kept in the file (field: the len bytes of the record's field,
    // leading part and pointer). Graphic values carry 8 bytes of their own before the picture,
    // which are left out. False with *why when the pointer or the file is not sound.
    bool Read(const char* field, int len, bool graphic, QByteArray& value, QString* why);

private:
    QFile m_file;
    qint64 m_size = 0;
    QString m_path;
};

// Where a field's value lies: in the record alone (no file needed), or in the blob file.
// Returns false for an empty field. *inFile is set when the blob file must be read.
bool BlobFieldValue(const char* field, int len, QByteArray* inRecord, bool* inFile);

// Writes a table's blob file while its records are written: values longer than the field's
// leading part go into the file, small ones sub-allocated, large ones in blocks of their own.
class BlobFileWriter
{
public:
    bool Create(const QString& path, QString* error);
    bool IsOpen() const { return m_file.isOpen(); }
    // Fills a blob field (len bytes: leading part and pointer) for the value; an empty value
    // leaves the field null (all zero bytes).
    bool Put(char* field, int len, const QByteArray& value, QString* error);
    // Completes the file; false with *error when it could not be written.
    bool Close(QString* error);
    // Closes and deletes the file.
    void Discard();

private:
    bool writeAt(qint64 at, const QByteArray& bytes, QString* error);
    bool flushSubBlock(QString* error);

    QFile m_file;
    qint64 m_end = 0;            // the file's length so far
    qint64 m_subOffset = -1;     // the open sub-allocated block, -1 when none
    QByteArray m_sub;
    int m_subNextUnit = 0;
    int m_subEntries = 0;
};

} // namespace exchange::paradox
