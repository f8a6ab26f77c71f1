/*
 * Reads and writes the large values of a Paradox table, which sit partly in the record's field and
 * partly in a separate file of 4096-byte blocks. A field is a leader holding the value's first
 * bytes, then a tail with a pointer, the length and a count; a value that fits the leader never
 * reaches the blob file. When reading, BlobFieldValue decides whether the file is needed, and
 * BlobFileReader::Read then follows the pointer, checking it against the file and the record's
 * length. When writing, Create comes first, then Put for each value, then Close, because a partly
 * filled shared block stays in memory until Close writes it, or Discard drops it.
 */
#include "ParadoxBlob.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace exchange::paradox {

namespace {

// Field types of the table header.
constexpr int kMemo = 0x0C, kBlob = 0x0D, kFmtMemo = 0x0E, kOle = 0x0F, kGraphic = 0x10;

quint32 u32(const char* p)
{
    // Going through unsigned char matters where char is signed: a byte of 0xFF would otherwise
    // widen to a negative number and fill the upper bits.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}
quint16 u16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint16(b[0] | (b[1] << 8));
}
void put32(char* p, quint32 v)
{
    // Low byte first whatever the machine's own order, so 0x000010FF is stored as FF 10 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}
void put16(char* p, quint16 v)
{
    p[0] = char(v & 0xff);
    p[1] = char(v >> 8);
}

} // namespace

bool IsBlobField(int type)
{
    return type == kMemo || type == kBlob || type == kFmtMemo || type == kOle || type == kGraphic;
}

// Looks beside the table for a file of the same base name, and returns an empty string if there is
// none. The base name keeps inner dots: "a.b.db" is matched by "a.b.MB".
QString BlobFileOf(const QString& tablePath)
{
    const QFileInfo fi(tablePath);
    const QString base = fi.completeBaseName();
    const QDir dir = fi.absoluteDir();
    for (const QString& suffix : {QStringLiteral("MB"), QStringLiteral("mb")})
        if (QFileInfo::exists(dir.filePath(base + u'.' + suffix)))
            return dir.filePath(base + u'.' + suffix);
    // On a case-sensitive file system the two spellings above miss suffixes such as "Mb", so the
    // directory is searched. Only the suffix is compared without regard to case; the base name
    // must match exactly.
    for (const QFileInfo& other : dir.entryInfoList(QDir::Files))
        if (other.completeBaseName() == base && other.suffix().compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0)
            return other.absoluteFilePath();
    return QString();
}

// Returns false for a field with no value, true otherwise. With *inFile set, *inRecord is left
// untouched and the bytes must be fetched with BlobFileReader::Read.
bool BlobFieldValue(const char* field, int len, QByteArray* inRecord, bool* inFile)
{
    *inFile = false;
    if (len < BlobTail)
        return false;
    const int leader = len - BlobTail;
    const quint32 size = u32(field + leader + 4);
    // A zero length means no value, which is also what Put leaves for an empty one, so null and
    // empty cannot be told apart here.
    if (size == 0)
        return false;
    // The same test as in Put: a value exactly as long as the leader still lies wholly in the
    // record.
    if (size <= quint32(leader)) {
        *inRecord = QByteArray(field, int(size));
        return true;
    }
    *inFile = true;
    return true;
}

// ---------------------------------------------------------------- reading

bool BlobFileReader::Open(const QString& path, QString* error)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The blob file %1 cannot be opened: %2").arg(path, m_file.errorString());
        return false;
    }
    m_size = m_file.size();
    // Closing the file here makes later calls of Read fail with "not open" instead of working on a
    // file that was rejected.
    auto damaged = [&](const QString& why) {
        *error = QStringLiteral("The blob file %1 is damaged (%2).").arg(path, why);
        m_file.close();
        return false;
    };
    if (m_size < BlobBlockSize || m_size % BlobBlockSize != 0)
        return damaged(QStringLiteral("its length of %1 bytes is not a whole number of 4096-byte blocks").arg(m_size));
    const QByteArray head = m_file.read(3);
    if (head.size() != 3 || head[0] != 0)
        return damaged(QStringLiteral("it does not begin with a header block"));
    return true;
}

// Fetches the whole value from the file, not just the part after the leader. On failure value is
// empty and *why holds only the reason, without the file's name.
bool BlobFileReader::Read(const char* field, int len, bool graphic, QByteArray& value, QString* why)
{
    value = QByteArray();
    auto bad = [&](const QString& text) {
        *why = text;
        return false;
    };
    if (!m_file.isOpen())
        return bad(QStringLiteral("the blob file is not open"));
    if (len < BlobTail)
        return bad(QStringLiteral("the field is too short for a blob pointer"));
    const int leader = len - BlobTail;
    const quint32 pointer = u32(field + leader);
    const quint32 size = u32(field + leader + 4);
    // Blocks start at multiples of 4096, so the low byte of an offset is free to carry an entry
    // number. Pointer 0x000010FF gives block 4096 and index 255.
    const qint64 block = qint64(pointer & 0xffffff00u);
    const int index = int(pointer & 0xffu);
    if (block == 0)
        return bad(QStringLiteral("a value of %1 bytes points to the header block").arg(size));
    if (block % BlobBlockSize != 0 || block + BlobBlockSize > m_size)
        return bad(QStringLiteral("a value points to offset %1, outside the file's blocks").arg(block));
    // Nothing is allocated for a length the file cannot hold.
    if (qint64(size) > m_size - block)
        return bad(QStringLiteral("a value claims %1 bytes, more than the file holds").arg(size));
    if (!m_file.seek(block))
        return bad(QStringLiteral("block at offset %1 cannot be read").arg(block));
    const QByteArray head = m_file.read(12);
    if (head.size() != 12)
        return bad(QStringLiteral("block at offset %1 cannot be read").arg(block));
    const int type = quint8(head[0]);
    qint64 start = 0;
    if (type == 2) {
        // A block of type 2 belongs to one value, and its pointers carry 0xff in place of an entry
        // number.
        if (index != 0xff)
            return bad(QStringLiteral("a value points into the block at offset %1 as if it were shared").arg(block));
        const qint64 blocks = u16(head.constData() + 1);
        const quint32 stored = u32(head.constData() + 3);
        if (blocks < 1 || block + blocks * BlobBlockSize > m_size)
            return bad(QStringLiteral("the block at offset %1 runs past the end of the file").arg(block));
        if (stored != size)
            return bad(QStringLiteral("the block at offset %1 holds %2 bytes, the record expects %3")
                           .arg(block)
                           .arg(stored)
                           .arg(size));
        // The value follows a 9-byte block header: type, block count, length and a 16-bit count.
        if (9 + qint64(size) > blocks * BlobBlockSize)
            return bad(QStringLiteral("the value at offset %1 is longer than its blocks").arg(block));
        start = block + 9;
    } else if (type == 3) {
        if (index >= SubAllocEntries)
            return bad(QStringLiteral("a value has entry %1 of the block at offset %2, which has %3")
                           .arg(index)
                           .arg(block)
                           .arg(SubAllocEntries));
        // The shared block's directory begins at byte 12 with 5 bytes an entry: first unit, number
        // of units, a 16-bit count, and the bytes used in the last unit.
        if (!m_file.seek(block + 12 + qint64(index) * 5))
            return bad(QStringLiteral("block at offset %1 cannot be read").arg(block));
        const QByteArray entry = m_file.read(5);
        if (entry.size() != 5)
            return bad(QStringLiteral("block at offset %1 cannot be read").arg(block));
        const int unit = quint8(entry[0]);
        const int units = quint8(entry[1]);
        const int lastUnit = quint8(entry[4]);
        // Units below SubAllocFirstUnit are not given out for values, so such an entry, or one
        // with no units, holds nothing.
        if (unit < SubAllocFirstUnit || units < 1)
            return bad(QStringLiteral("entry %1 of the block at offset %2 is empty").arg(index).arg(block));
        // The length is rebuilt from the full units plus the used part of the last one, the
        // reverse of what Put stores, and must agree with the record.
        if (qint64(units - 1) * SubAllocUnit + lastUnit != qint64(size))
            return bad(QStringLiteral("entry %1 of the block at offset %2 holds %3 bytes, the record expects %4")
                           .arg(index)
                           .arg(block)
                           .arg(qint64(units - 1) * SubAllocUnit + lastUnit)
                           .arg(size));
        if (qint64(unit) * SubAllocUnit + size > BlobBlockSize)
            return bad(QStringLiteral("entry %1 of the block at offset %2 runs past its block").arg(index).arg(block));
        start = block + qint64(unit) * SubAllocUnit;
    } else {
        return bad(QStringLiteral("a value points to a block of type %1 at offset %2, which holds no values")
                       .arg(type)
                       .arg(block));
    }
    if (!m_file.seek(start))
        return bad(QStringLiteral("the value at offset %1 cannot be read").arg(start));
    QByteArray bytes = m_file.read(qint64(size));
    if (bytes.size() != qint64(size))
        return bad(QStringLiteral("the value at offset %1 is cut short").arg(start));
    if (graphic) {
        // A picture's value starts with 8 bytes of its own.
        if (bytes.size() < 8)
            return bad(QStringLiteral("the picture at offset %1 is too short").arg(start));
        bytes.remove(0, 8);
    }
    value = bytes;
    return true;
}

// ---------------------------------------------------------------- writing

bool BlobFileWriter::Create(const QString& path, QString* error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        *error = QStringLiteral("The blob file \"%1\" cannot be created: %2").arg(path, m_file.errorString());
        return false;
    }
    // The header block: its type, one block, modification count 1, the block and
    // sub-allocation sizes.
    QByteArray head(BlobBlockSize, '\0');
    char* h = head.data();
    put16(h + 1, 1);
    put16(h + 3, 1);
    h[5] = char(0x82);
    h[6] = 0x73;
    h[7] = 0x02;
    h[9] = 0x29;
    put16(h + 11, BlobBlockSize);
    put16(h + 13, BlobBlockSize);
    h[16] = SubAllocUnit;
    put16(h + 17, SubAllocEntries);
    put16(h + 19, SubAllocLimit);
    // The end moves past the header block only once that block has been written; -1 means that no
    // shared block is being filled.
    m_end = 0;
    m_subOffset = -1;
    if (!writeAt(0, head, error))
        return false;
    m_end = BlobBlockSize;
    return true;
}

bool BlobFileWriter::writeAt(qint64 at, const QByteArray& bytes, QString* error)
{
    if (!m_file.seek(at) || m_file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("The blob file \"%1\" cannot be written: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

// Writes the pending shared block to the place reserved for it; does nothing if there is none. The
// block is let go even when the write fails, so it is not tried again.
bool BlobFileWriter::flushSubBlock(QString* error)
{
    if (m_subOffset < 0)
        return true;
    const bool ok = writeAt(m_subOffset, m_sub, error);
    m_subOffset = -1;
    return ok;
}

// Fills the field's len bytes and stores the value in the file if the leader cannot hold it. len
// must be at least BlobTail. After a false return the field may already hold the leader and length
// without a pointer, so the record must not be kept.
bool BlobFileWriter::Put(char* field, int len, const QByteArray& value, QString* error)
{
    std::memset(field, 0, size_t(len));
    if (value.isEmpty())
        return true;
    const int leader = len - BlobTail;
    const qint64 size = value.size();
    // The leader gets the first bytes even when the whole value also goes to the file.
    std::memcpy(field, value.constData(), size_t(qMin<qint64>(leader, size)));
    put32(field + leader + 4, quint32(size));
    put16(field + leader + 8, 1);
    if (size <= leader)
        return true;   // the record holds it all
    if (!m_file.isOpen()) {
        *error = QStringLiteral("The blob file is not open.");
        return false;
    }
    quint32 pointer = 0;
    if (size <= SubAllocLimit) {
        const int units = int((size + SubAllocUnit - 1) / SubAllocUnit);
        // A new shared block is begun when there is none, when its directory is full, or when its
        // remaining units are too few for this value.
        if (m_subOffset < 0 || m_subEntries >= SubAllocEntries || m_subNextUnit + units > BlobBlockSize / SubAllocUnit) {
            if (!flushSubBlock(error))
                return false;
            // The block's place is taken now; its content is written when it is full or at the end.
            m_subOffset = m_end;
            // Reserving the place now lets large values be written behind a block still being
            // filled. With the shared block at 4096, a value of 5000 bytes goes to 8192, and small
            // values continue to fill the block at 4096.
            m_end += BlobBlockSize;
            m_sub = QByteArray(BlobBlockSize, '\0');
            m_sub[0] = 3;
            put16(m_sub.data() + 1, 1);
            m_subNextUnit = SubAllocFirstUnit;
            m_subEntries = 0;
        }
        char* entry = m_sub.data() + 12 + m_subEntries * 5;
        entry[0] = char(m_subNextUnit);
        entry[1] = char(units);
        put16(entry + 2, 1);
        // Ranges from 1 to SubAllocUnit: a value that fills its last unit exactly stores the full
        // unit size, not 0.
        entry[4] = char(size - qint64(units - 1) * SubAllocUnit);
        std::memcpy(m_sub.data() + m_subNextUnit * SubAllocUnit, value.constData(), size_t(size));
        pointer = quint32(m_subOffset) | quint32(m_subEntries);
        m_subNextUnit += units;
        ++m_subEntries;
    } else {
        // Rounded up with the 9-byte header included: 5000 bytes give (9 + 5000 + 4095) / 4096 = 2
        // blocks.
        const qint64 blocks = (9 + size + BlobBlockSize - 1) / BlobBlockSize;
        // The block count is stored in 16 bits, and offsets must fit the pointer's upper 24 bits.
        // The first limit also keeps the buffer below at no more than 65535 * 4096 = 268431360
        // bytes, within an int.
        if (blocks > 0xffff || m_end + blocks * BlobBlockSize > qint64(0xffffff00u)) {
            *error = QStringLiteral("A value of %1 bytes does not fit the blob file.").arg(size);
            return false;
        }
        QByteArray bytes(int(blocks * BlobBlockSize), '\0');
        bytes[0] = 2;
        put16(bytes.data() + 1, quint16(blocks));
        put32(bytes.data() + 3, quint32(size));
        put16(bytes.data() + 7, 1);
        std::memcpy(bytes.data() + 9, value.constData(), size_t(size));
        if (!writeAt(m_end, bytes, error))
            return false;
        pointer = quint32(m_end) | 0xffu;
        m_end += blocks * BlobBlockSize;
    }
    // The shared branch reserves its block without a limit check, so the end is tested here,
    // before the pointer reaches the field.
    if (m_end > qint64(0xffffff00u)) {
        *error = QStringLiteral("The blob file has grown beyond what a Paradox table can point to.");
        return false;
    }
    put32(field + leader, pointer);
    return true;
}

// Must succeed before the file is used, since the last shared block may exist only in memory until
// now. Calling it again once closed does nothing and returns true.
bool BlobFileWriter::Close(QString* error)
{
    if (!m_file.isOpen())
        return true;
    const bool ok = flushSubBlock(error) && m_file.flush();
    // A message from writeAt is kept; this one covers a failed flush, and is set only if *error
    // was empty on entry.
    if (!ok && error->isEmpty())
        *error = QStringLiteral("The blob file \"%1\" cannot be written: %2").arg(m_file.fileName(), m_file.errorString());
    m_file.close();
    return ok;
}

// Abandons the file: the pending shared block is dropped unwritten and the file deleted. It is
// closed first because Windows refuses to remove an open file.
void BlobFileWriter::Discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
    m_subOffset = -1;
}

} // namespace exchange::paradox
