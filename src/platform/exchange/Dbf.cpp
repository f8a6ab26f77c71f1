/*
 * Reads and writes dBase tables, with their memo files, one row at a time. When reading, Open
 * checks the header against the real file size, builds the field list and opens the memo file if a
 * field needs one; Next then cuts fixed-length records into values by field offset and follows
 * memo block numbers into the second file. When writing, the order is Open, WriteHeader, WriteRow
 * for the rows and Finish, which adds the end mark and writes the header again with the final
 * record count. A recorded error stops both sides, and the writer's targets are replaced only by
 * the commits in Finish.
 */
#include "Dbf.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>

namespace exchange {

namespace {

// The first byte is all that marks a file as a dBase table here, so a value outside this list is
// refused. openMemo picks the memo layout from the same byte, so a version added here needs a
// matching decision there.
bool knownVersion(quint8 v)
{
    switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

// The file beside path with the same base name and the extension ext, in any letter case.
QString sibling(const QString& path, const QString& ext)
{
    // completeBaseName drops only the last suffix: "sales.north.dbf" looks for "sales.north.dbt",
    // not "sales.dbt".
    const QFileInfo fi(path);
    const QDir dir = fi.absoluteDir();
    const QString wanted = fi.completeBaseName() + u'.' + ext;
    // The exact spelling wins. The directory is listed only when that fails, which matters on file
    // systems that tell "DATA.DBT" from "data.dbt".
    if (QFileInfo::exists(dir.filePath(wanted)))
        return dir.filePath(wanted);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    // An empty path means there is no such file; openMemo turns it into an error.
    return QString();
}

} // namespace

// DbfCodePage maps each byte returned by the first seven cases back to the same page, so a table
// written in one of them is decoded with it again. Keep the two switches in step.
quint8 DbfCodePageByte(CodePage page)
{
    switch (page) {
    case CodePage::Dos437: return 0x01;
    case CodePage::Dos850: return 0x02;
    case CodePage::Windows1252: return 0x03;
    case CodePage::Dos852: return 0x64;
    case CodePage::Dos866: return 0x65;
    case CodePage::Windows1250: return 0xC8;
    case CodePage::Windows1251: return 0xC9;
    case CodePage::Utf8: case CodePage::Utf16Le: case CodePage::Utf16Be: break;
    }
    return 0x03;
}

// Understands more bytes than DbfCodePageByte writes: 0x37 and 0x26 are second markers for DOS 850
// and DOS 866 that are only met when reading.
CodePage DbfCodePage(quint8 byte)
{
    switch (byte) {
    case 0x01: return CodePage::Dos437;
    case 0x02: case 0x37: return CodePage::Dos850;
    case 0x64: return CodePage::Dos852;
    case 0x26: case 0x65: return CodePage::Dos866;
    case 0xC8: return CodePage::Windows1250;
    case 0xC9: return CodePage::Windows1251;
    default: return CodePage::Windows1252;   // 0x03, 0x57-0x59 and files that name none
    }
}

// ---- DbfReader ----

bool DbfReader::Open(const QString& path)
{
    // The order of the checks matters: each size taken from the header is tested before it is
    // used, so a damaged header ends in a message and not in a huge read or a wrong offset.
    m_fileName = QFileInfo(path).fileName();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file \"%1\" cannot be opened: %2").arg(m_fileName, m_file.errorString()));
    const qint64 size = m_file.size();
    m_fileSize = size;
    // The fixed part of the header is 32 bytes. The file position stays behind it, which is where
    // the field descriptors are read from below.
    const QByteArray head = m_file.read(32);
    if (head.size() < 32)
        return fail(QStringLiteral("The file \"%1\" is not a dBase table: it is too short.").arg(m_fileName));
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    m_version = h[0];
    if (!knownVersion(m_version))
        return fail(QStringLiteral("The file \"%1\" is not a dBase table (its first byte is 0x%2).")
                        .arg(m_fileName)
                        .arg(m_version, 2, 16, QChar(u'0')));
    // dBase stores these numbers with the low byte first. They are kept as 64-bit values, so the
    // product of a 32-bit count and a 16-bit length in the size check below cannot overflow.
    m_recordCount = qFromLittleEndian<quint32>(h + 4);
    m_headerLength = qFromLittleEndian<quint16>(h + 8);
    m_recordLength = qFromLittleEndian<quint16>(h + 10);
    m_codePage = m_options.codePage ? *m_options.codePage : DbfCodePage(h[29]);
    // The smallest header is 65 bytes: 32 fixed bytes, one field descriptor of 32 and the end mark
    // of 1.
    if (m_headerLength < 33 + 32 || m_headerLength > size)
        return fail(QStringLiteral("The dBase table \"%1\" is damaged: its header length (%2 bytes) is impossible.")
                        .arg(m_fileName)
                        .arg(m_headerLength));
    // One byte is the deletion flag, so a record with at least one field has 2 or more.
    if (m_recordLength < 2)
        return fail(QStringLiteral("The dBase table \"%1\" is damaged: its record length (%2 bytes) is impossible.")
                        .arg(m_fileName)
                        .arg(m_recordLength));
    // With a 97-byte header and 10 records of 21 bytes the file must have at least 307 bytes. A
    // longer file is accepted, since an end mark usually follows the last record.
    if (m_headerLength + m_recordCount * m_recordLength > size)
        return fail(QStringLiteral("The dBase table \"%1\" is damaged: its header promises %2 records of %3 bytes, "
                                   "but the file is shorter.")
                        .arg(m_fileName)
                        .arg(m_recordCount)
                        .arg(m_recordLength));

    const QByteArray descriptors = m_file.read(m_headerLength - 32);
    if (descriptors.size() != m_headerLength - 32)
        return fail(QStringLiteral("The dBase table \"%1\" cannot be read: %2").arg(m_fileName, m_file.errorString()));
    // Running sum of the field lengths; it gives each field its place in the record and is
    // compared with the header's record length at the end.
    int offset = 0;
    bool terminated = false;
    bool hasMemo = false;
    // Descriptors are 32 bytes each. The end mark is looked for only where a descriptor would
    // start, so a byte 0x0D inside one does not end the list.
    for (qsizetype at = 0; at < descriptors.size(); at += 32) {
        if (descriptors[at] == '\x0D') {
            terminated = true;
            break;
        }
        // A leftover piece shorter than a descriptor leaves terminated false, which is reported
        // after the loop.
        if (at + 32 > descriptors.size())
            break;
        const auto* d = reinterpret_cast<const uchar*>(descriptors.constData() + at);
        Field f;
        // A name is padded with zero bytes, but one that fills all 11 has no zero, hence the
        // bound.
        int nameLength = 0;
        while (nameLength < 11 && d[nameLength] != 0)
            ++nameLength;
        f.name = Decode(QByteArray(reinterpret_cast<const char*>(d), nameLength), m_codePage).trimmed();
        f.type = char(QChar::toUpper(uint(d[11])));
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        const int number = int(m_fields.size()) + 1;
        bool lengthOk = f.length > 0;
        switch (f.type) {
        case 'C':
            break;
        case 'N':
        case 'F':
            // The decimals are part of the length, so they must be fewer than it: 8.2 passes, 2.2
            // does not.
            lengthOk = lengthOk && f.length <= 32 && f.decimals < f.length;
            break;
        case 'D': lengthOk = f.length == 8; break;
        case 'L': lengthOk = f.length == 1; break;
        // Ten bytes hold the block number as decimal digits, four hold it as a binary number.
        // value() tells the two apart by this length.
        case 'M': lengthOk = f.length == 10 || f.length == 4; hasMemo = true; break;
        default:
            return fail(QStringLiteral("The dBase table \"%1\" has a field \"%2\" of the type '%3', which cannot be read.")
                            .arg(m_fileName, f.name, QChar(QLatin1Char(f.type))));
        }
        if (!lengthOk)
            return fail(QStringLiteral("The dBase table \"%1\" is damaged: field %2 (\"%3\", type %4) has the length %5.%6.")
                            .arg(m_fileName)
                            .arg(number)
                            .arg(f.name, QChar(QLatin1Char(f.type)))
                            .arg(f.length)
                            .arg(f.decimals));
        // number counts from 1 for the messages, while DefaultColumnName gets the index from 0.
        if (f.name.isEmpty())
            f.name = DefaultColumnName(number - 1);
        offset += f.length;
        m_fields << f;
    }
    if (!terminated)
        return fail(QStringLiteral("The dBase table \"%1\" is damaged: its field list has no end.").arg(m_fileName));
    if (m_fields.isEmpty())
        return fail(QStringLiteral("The dBase table \"%1\" has no fields.").arg(m_fileName));
    // The added byte is the deletion flag: fields of 20 and 8 bytes need records of 29. If the two
    // lengths disagreed, the columns would drift further apart with every record.
    if (offset + 1 != m_recordLength)
        return fail(QStringLiteral("The dBase table \"%1\" is damaged: its records are %2 bytes long, its fields make %3.")
                        .arg(m_fileName)
                        .arg(m_recordLength)
                        .arg(offset + 1));
    for (const Field& f : m_fields)
        m_names << f.name;
    if (hasMemo && !openMemo(path))
        return false;
    // Records start where the header length says, not right behind the end mark, so extra header
    // bytes between the two are passed over.
    if (!m_file.seek(m_headerLength))
        return fail(QStringLiteral("The dBase table \"%1\" cannot be read: %2").arg(m_fileName, m_file.errorString()));
    return true;
}

// Finds the memo file beside the table and sets the layout and block size that readMemo depends
// on. A table with a memo field does not open without it, even if its memos are all blank.
bool DbfReader::openMemo(const QString& path)
{
    const bool fox = m_version == 0xF5 || m_version == 0x30 || m_version == 0x31 || m_version == 0xFB;
    QString memoPath = sibling(path, fox ? QStringLiteral("fpt") : QStringLiteral("dbt"));
    if (memoPath.isEmpty())
        return fail(QStringLiteral("The memo file of the dBase table \"%1\" (%2) is missing.")
                        .arg(m_fileName, QFileInfo(path).completeBaseName() + (fox ? ".fpt" : ".dbt")));
    m_memo.setFileName(memoPath);
    if (!m_memo.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The memo file \"%1\" cannot be opened: %2").arg(QFileInfo(memoPath).fileName(), m_memo.errorString()));
    const QByteArray head = m_memo.read(512);
    if (head.size() < 24)
        return fail(QStringLiteral("The memo file \"%1\" is damaged: it is too short.").arg(QFileInfo(memoPath).fileName()));
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    if (fox) {
        m_memoKind = MemoKind::FoxPro;
        // FoxPro memo files store their numbers with the high byte first, unlike the table itself
        // and the dBase memo files.
        m_memoBlockSize = qFromBigEndian<quint16>(h + 6);
        // A size of 0 stands for blocks of one byte, which makes the block number a plain byte
        // position.
        if (m_memoBlockSize == 0)
            m_memoBlockSize = 1;
    } else if (m_version == 0x83) {
        // The dBase III layout has a fixed block size, so nothing is taken from the header.
        m_memoKind = MemoKind::Dbase3;
        m_memoBlockSize = 512;
    } else {
        // The remaining versions are handled as dBase IV. That also suits a memo file without
        // dBase IV block prefixes, because readMemo looks at each block and falls back to reading
        // up to the end mark.
        m_memoKind = MemoKind::Dbase4;
        m_memoBlockSize = qFromLittleEndian<quint16>(h + 20);
        if (m_memoBlockSize == 0)
            m_memoBlockSize = 512;
    }
    return true;
}

// Fetches one memo. The length comes from the 8-byte prefix of the block if there is one;
// otherwise length stays -1 and the text is read up to its end mark.
bool DbfReader::readMemo(qint64 block, QString& text)
{
    text.clear();
    const QString memoName = QFileInfo(m_memo.fileName()).fileName();
    const qint64 at = block * m_memoBlockSize;
    // The first 512 bytes belong to the memo file's header. With 64-byte blocks the numbers 1 to 7
    // fall inside it, so block 8 is the first that can hold text.
    if (block <= 0 || at >= m_memo.size() || at < 512)
        return fail(QStringLiteral("Record %1 of \"%2\" refers to memo block %3, which is not in the memo file \"%4\".")
                        .arg(m_record)
                        .arg(m_fileName)
                        .arg(block)
                        .arg(memoName));
    if (!m_memo.seek(at))
        return fail(QStringLiteral("The memo file \"%1\" cannot be read: %2").arg(memoName, m_memo.errorString()));
    QByteArray data;
    // peek leaves the position unchanged, so a memo without a prefix is still read from its first
    // byte. Only the branches that recognise a prefix skip it.
    const QByteArray head = m_memo.peek(8);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    qint64 length = -1;
    if (m_memoKind == MemoKind::FoxPro && head.size() == 8) {
        length = qFromBigEndian<quint32>(h + 4);
        m_memo.skip(8);
    } else if (m_memoKind == MemoKind::Dbase4 && head.size() == 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        // The dBase IV length counts the 8 prefix bytes as well: a memo of 5 bytes is stored with
        // 13. The FoxPro length above counts the text alone.
        length = qint64(qFromLittleEndian<quint32>(h + 4)) - 8;
        m_memo.skip(8);
    } else if (m_memoKind == MemoKind::FoxPro) {
        return fail(QStringLiteral("The memo file \"%1\" is damaged at block %2.").arg(memoName).arg(block));
    }
    if (length >= 0) {
        // Tested before the read, because a damaged 32-bit length could otherwise ask for up to 4
        // GB of memory.
        if (length > MaxMemoSize || m_memo.pos() + length > m_memo.size())
            return fail(QStringLiteral("The memo file \"%1\" is damaged: the memo at block %2 claims %3 bytes.")
                            .arg(memoName)
                            .arg(block)
                            .arg(length));
        data = m_memo.read(length);
        if (data.size() != length)
            return fail(QStringLiteral("The memo file \"%1\" cannot be read: %2").arg(memoName, m_memo.errorString()));
    } else {
        // dBase III: the text runs to an end-of-file mark.
        for (;;) {
            // Reading in chunks finds the mark without knowing the length. A memo that reaches the
            // end of the file without a mark is accepted as it stands.
            const QByteArray chunk = m_memo.read(4096);
            if (chunk.isEmpty())
                break;
            const qsizetype end = chunk.indexOf('\x1A');
            data += end >= 0 ? chunk.left(end) : chunk;
            if (end >= 0)
                break;
            // Stops a missing mark from pulling the whole rest of a large file into memory.
            if (data.size() > MaxMemoSize)
                return fail(QStringLiteral("The memo file \"%1\" is damaged: the memo at block %2 has no end.").arg(memoName).arg(block));
        }
    }
    text = Decode(data, m_codePage);
    return true;
}

// Turns the bytes of one field into a value; data points behind the deletion flag. An invalid
// QVariant may mean a blank field or a failed memo, so the caller has to look at HasError() to
// tell them apart.
QVariant DbfReader::value(const Field& f, const char* data)
{
    const QByteArray raw(data + f.offset, f.length);
    switch (f.type) {
    case 'C': {
        QString s = Decode(raw, m_codePage);
        // Only padding at the end is removed; leading spaces belong to the text. A blank field
        // gives an empty string and not a null, since the file cannot tell the two apart.
        qsizetype end = s.size();
        while (end > 0 && (s[end - 1] == u' ' || s[end - 1] == QChar(0)))
            --end;
        s.truncate(end);
        return s;
    }
    case 'N':
    case 'F': {
        const QByteArray t = raw.trimmed();
        if (t.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = t.toDouble(&ok);
        // Content that is no finite number, such as "****", is passed on as text so that it is not
        // lost.
        if (!ok || !std::isfinite(d))
            return QString::fromLatin1(t);
        return d;
    }
    case 'D': {
        const QByteArray t = raw.trimmed();
        if (t.isEmpty() || t == "00000000")
            return QVariant();
        const QDate d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
        // As with numbers, eight characters that form no date, such as "20231345", come back as
        // text.
        return d.isValid() ? QVariant(d) : QVariant(QString::fromLatin1(t));
    }
    case 'L':
        switch (raw[0]) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        default: return QVariant();
        }
    case 'M': {
        qint64 block = 0;
        if (f.length == 4) {
            block = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(raw.constData()));
        } else {
            // The digits are padded with spaces, and a field of spaces alone means that the record
            // has no memo.
            const QByteArray t = raw.trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            block = t.toLongLong(&ok);
            if (!ok) {
                fail(QStringLiteral("Record %1 of \"%2\" has a damaged memo reference in the field \"%3\".")
                         .arg(m_record)
                         .arg(m_fileName, f.name));
                return QVariant();
            }
        }
        // Block 0 is the memo file's header, so the number 0 also means no memo.
        if (block == 0)
            return QVariant();
        QString text;
        if (!readMemo(block, text))
            return QVariant();
        return text;
    }
    default:
        return QVariant();
    }
}

// Returns the next record that is not deleted. False means either the end or an error, which
// HasError() tells apart; the row is empty in both cases.
bool DbfReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError() || !m_file.isOpen())
        return false;
    while (m_record < m_recordCount) {
        const QByteArray rec = m_file.read(m_recordLength);
        // This record is not counted yet, so the message adds 1. Messages from value() and
        // readMemo() come after the count and use m_record as it is.
        if (rec.size() != m_recordLength)
            return fail(QStringLiteral("The dBase table \"%1\" cannot be read at record %2: %3")
                            .arg(m_fileName)
                            .arg(m_record + 1)
                            .arg(m_file.errorString()));
        ++m_record;
        if (rec[0] == '\x1A')
            return false;   // an end mark before the count: the table ends here
        // A star in the first byte marks a deleted record. It has already been counted, so the
        // numbering keeps following the file.
        if (rec[0] == '*')
            continue;
        for (const Field& f : m_fields) {
            row << value(f, rec.constData() + 1);
            // value() has no other way to report a failed memo. The row is emptied so that no
            // half-filled one gets out.
            if (HasError()) {
                row.clear();
                return false;
            }
        }
        // The number of the record in the file, with deleted ones counted: if record 1 is deleted,
        // the first row returned has the number 2.
        m_sourceRow = m_record;
        return true;
    }
    return false;
}

// ---- DbfWriter ----

bool DbfWriter::Open(const QString& path)
{
    m_path = path;
    // QSaveFile writes to a temporary file, so an existing table at this path stays as it is until
    // Finish commits.
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, m_file->errorString()));
    return true;
}

// Turns the columns into dBase fields, opens the memo file if one is needed and writes a first
// header with a count of 0. The fields settled here fix the record layout for WriteRow.
bool DbfWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    if (columns.isEmpty() || columns.size() > 255)
        return fail(QStringLiteral("A dBase table holds 1 to 255 fields; this one would have %1.").arg(columns.size()));
    m_columns = columns;
    QStringList used;
    bool memo = false;
    int offset = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnSpec& c = columns[i];
        DbfReader::Field f;
        QString name;
        // Anything but ASCII letters, digits and the underscore becomes an underscore: "Unit
        // price" gives "UNIT_PRICE". A name that does not start with a letter gets an F in front:
        // "2nd" gives "F2ND".
        for (QChar ch : c.name.toUpper())
            name += (ch.unicode() < 0x80 && (ch.isLetterOrNumber() || ch == u'_')) ? ch : QChar(u'_');
        if (name.isEmpty() || !name[0].isLetter())
            name.prepend(u'F');
        name = name.left(10);
        // Names that are equal once cut get a number within the 10 characters: "Customer name A"
        // and "Customer name B" become "CUSTOMER_N" and "CUSTOMER_2".
        for (int n = 2; used.contains(name); ++n) {
            const QString suffix = QString::number(n);
            name = name.left(10 - suffix.size()) + suffix;
        }
        used << name;
        f.name = name;
        switch (c.type) {
        case ValueType::Text:
            f.type = 'C';
            f.length = c.width > 0 ? c.width : 50;
            if (f.length > 254)
                return fail(QStringLiteral("The text field \"%1\" cannot be longer than 254 characters.").arg(c.name));
            break;
        case ValueType::Number:
        case ValueType::Integer:
            f.type = 'N';
            f.decimals = c.type == ValueType::Integer ? 0 : (c.decimals >= 0 ? c.decimals : 2);
            f.length = c.width > 0 ? c.width : (c.type == ValueType::Integer ? 10 : 18);
            // Decimals need room for the point and one digit before it: 3 decimals fit a length of
            // 5, as in "9.999", but 4 do not.
            if (f.length > 20 || f.decimals > 15 || (f.decimals > 0 && f.decimals + 2 > f.length))
                return fail(QStringLiteral("The number field \"%1\" cannot be %2 digits with %3 decimals.")
                                .arg(c.name)
                                .arg(f.length)
                                .arg(f.decimals));
            break;
        case ValueType::Date:
        // A D field has no room for a time, so only the date part of a DateTime column is written.
        case ValueType::DateTime: f.type = 'D'; f.length = 8; break;
        case ValueType::Boolean: f.type = 'L'; f.length = 1; break;
        case ValueType::Memo: f.type = 'M'; f.length = 10; memo = true; break;
        }
        f.offset = offset;
        offset += f.length;
        m_fields << f;
    }
    m_recordLength = offset + 1;
    if (m_recordLength > 65535)
        return fail(QStringLiteral("The fields of a dBase record cannot be longer than 65535 bytes together."));
    if (memo) {
        const QFileInfo fi(m_path);
        // The memo extension follows the case of the table's: "DATA.DBF" gets "DATA.DBT",
        // "data.dbf" gets "data.dbt".
        const bool upper = fi.suffix() == fi.suffix().toUpper() && !fi.suffix().isEmpty();
        QString ext = m_options.memoFormat == MemoFormat::FoxPro ? QStringLiteral("fpt") : QStringLiteral("dbt");
        if (upper)
            ext = ext.toUpper();
        m_memoPath = fi.dir().filePath(fi.completeBaseName() + u'.' + ext);
        m_memo = std::make_unique<QSaveFile>(m_memoPath);
        if (!m_memo->open(QIODevice::WriteOnly))
            return fail(QStringLiteral("The memo file \"%1\" cannot be created: %2").arg(m_memoPath, m_memo->errorString()));
        m_memoBlockSize = m_options.memoFormat == MemoFormat::FoxPro ? 64 : 512;
        // The header takes up 512 bytes, so the first memo goes to block 8 with 64-byte blocks and
        // to block 1 with 512-byte ones.
        m_memoNextBlock = 512 / m_memoBlockSize;
        // Zeros hold the place of the memo header. Its content depends on the next free block,
        // which is known only in Finish.
        m_memo->write(QByteArray(512, '\0'));
    }
    return writeHeaderBlock();
}

// Writes the header at the start of the file. It runs twice, from WriteHeader and from Finish; its
// length depends only on the field count, so the second run covers the first exactly and leaves
// the records alone.
bool DbfWriter::writeHeaderBlock()
{
    const bool memo = !m_memoPath.isEmpty();
    QByteArray head(32, '\0');
    quint8 version = 0x03;
    if (memo)
        version = m_options.memoFormat == MemoFormat::FoxPro ? 0xF5 : m_options.memoFormat == MemoFormat::Dbase4 ? 0x8B : 0x83;
    head[0] = char(version);
    const QDate today = QDate::currentDate();
    // The year is kept as an offset from 1900, so 2024 is stored as 124.
    head[1] = char(today.year() - 1900);
    head[2] = char(today.month());
    head[3] = char(today.day());
    qToLittleEndian<quint32>(quint32(m_records), head.data() + 4);
    // Two fields give 32 + 64 + 1 = 97 bytes, the last one being the end mark 0x0D.
    qToLittleEndian<quint16>(quint16(32 + 32 * m_fields.size() + 1), head.data() + 8);
    qToLittleEndian<quint16>(quint16(m_recordLength), head.data() + 10);
    head[29] = char(DbfCodePageByte(m_options.codePage));
    for (const DbfReader::Field& f : m_fields) {
        QByteArray d(32, '\0');
        const QByteArray name = f.name.toLatin1();
        std::copy(name.begin(), name.end(), d.begin());
        d[11] = f.type;
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        head += d;
    }
    head += '\x0D';
    if (!m_file->seek(0) || m_file->write(head) != head.size())
        return fail(QStringLiteral("The file cannot be written: %1").arg(m_file->errorString()));
    return true;
}

// Appends one memo in the chosen layout and returns the number of its first block, which the
// caller stores in the record.
bool DbfWriter::writeMemo(const QByteArray& data, qint64& block)
{
    QByteArray out;
    if (m_options.memoFormat == MemoFormat::FoxPro) {
        out.resize(8);
        qToBigEndian<quint32>(1, out.data());
        qToBigEndian<quint32>(quint32(data.size()), out.data() + 4);
        out += data;
    } else if (m_options.memoFormat == MemoFormat::Dbase4) {
        out.resize(8);
        out[0] = char(0xFF);
        out[1] = char(0xFF);
        out[2] = 0x08;
        out[3] = 0x00;
        qToLittleEndian<quint32>(quint32(data.size() + 8), out.data() + 4);
        out += data;
    } else {
        // The text ends at the first such character, so a memo containing one would be cut short
        // when read back.
        if (data.contains('\x1A'))
            return fail(QStringLiteral("A memo holds the character 26, which a dBase III memo file cannot keep."));
        out = data + "\x1A\x1A";
    }
    // Rounds up to whole blocks. In a FoxPro file 100 bytes of text and 8 of prefix make 108,
    // which takes 2 blocks of 64 and 20 bytes of padding.
    const qint64 blocks = (out.size() + m_memoBlockSize - 1) / m_memoBlockSize;
    out.append(QByteArray(blocks * m_memoBlockSize - out.size(), '\0'));
    block = m_memoNextBlock;
    if (m_memo->write(out) != out.size())
        return fail(QStringLiteral("The memo file cannot be written: %1").arg(m_memo->errorString()));
    m_memoNextBlock += blocks;
    return true;
}

// Builds the whole record in memory and writes it in one go, so a value that is refused leaves no
// partial record in the table. Missing values at the end of the list count as null, and surplus
// ones are ignored.
bool DbfWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (HasError())
        return false;
    if (m_fields.isEmpty())
        return fail(QStringLiteral("The fields are not written yet."));
    // The header has 32 bits for the record count.
    if (m_records >= 0xFFFFFFFFLL)
        return fail(QStringLiteral("A dBase table cannot hold more records."));
    // Filled with spaces, so the first byte already says that the record is not deleted.
    QByteArray rec(m_recordLength, ' ');
    for (int i = 0; i < m_fields.size(); ++i) {
        const DbfReader::Field& f = m_fields[i];
        const QVariant v = i < values.size() ? values[i] : QVariant();
        const bool null = !v.isValid() || v.isNull();
        QByteArray cell;
        switch (f.type) {
        case 'C': {
            bool lossless = true;
            cell = null ? QByteArray() : Encode(v.toString(), m_options.codePage, &lossless);
            // The length is compared after encoding, because the field is measured in bytes. A
            // text that is too long is refused and not cut.
            if (cell.size() > f.length)
                return fail(QStringLiteral("Row %1: the value of \"%2\" is longer than its %3 characters.")
                                .arg(m_records + 1)
                                .arg(m_columns[i].name)
                                .arg(f.length));
            cell = cell.leftJustified(f.length, ' ');
            break;
        }
        case 'N': {
            if (!null) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok || !std::isfinite(d))
                    return fail(QStringLiteral("Row %1: the value of \"%2\" is not a number.").arg(m_records + 1).arg(m_columns[i].name));
                cell = QByteArray::number(d, 'f', f.decimals);
                // The sign and the point take up room too: 1234.5 with 2 decimals becomes
                // "1234.50" and does not fit a length of 6.
                if (cell.size() > f.length)
                    return fail(QStringLiteral("Row %1: the value of \"%2\" does not fit its %3 digits.")
                                    .arg(m_records + 1)
                                    .arg(m_columns[i].name)
                                    .arg(f.length));
            }
            cell = cell.rightJustified(f.length, ' ');
            break;
        }
        case 'D': {
            const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            if (!null && !d.isValid())
                return fail(QStringLiteral("Row %1: the value of \"%2\" is not a date.").arg(m_records + 1).arg(m_columns[i].name));
            cell = null ? QByteArray(8, ' ') : d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            // A year that needs more than four digits or a minus sign does not give eight
            // characters and would break the record layout.
            if (cell.size() != 8)
                return fail(QStringLiteral("Row %1: the date of \"%2\" cannot be kept in a dBase table.").arg(m_records + 1).arg(m_columns[i].name));
            break;
        }
        case 'L':
            cell = null ? QByteArray("?") : QByteArray(v.toBool() ? "T" : "F");
            break;
        case 'M': {
            const QByteArray text = null ? QByteArray() : Encode(v.toString(), m_options.codePage);
            // An empty memo uses no block; its blank reference is read back as null.
            if (text.isEmpty()) {
                cell = QByteArray(10, ' ');
                break;
            }
            qint64 block = 0;
            if (!writeMemo(text, block))
                return false;
            cell = QByteArray::number(block).rightJustified(10, ' ');
            break;
        }
        default: break;
        }
        std::copy(cell.begin(), cell.end(), rec.begin() + 1 + f.offset);
    }
    if (m_file->write(rec) != rec.size())
        return fail(QStringLiteral("The file cannot be written: %1").arg(m_file->errorString()));
    ++m_records;
    return true;
}

// Completes the table and puts the files in place. Whatever the outcome, both file objects are
// released, so a second call reports that the file is not open.
bool DbfWriter::Finish()
{
    if (!m_file)
        return fail(QStringLiteral("The file is not open."));
    auto abandon = [this] {
        m_file->cancelWriting();
        if (m_memo)
            m_memo->cancelWriting();
        m_file.reset();
        m_memo.reset();
        return false;
    };
    if (HasError() || m_fields.isEmpty()) {
        fail(QStringLiteral("The fields are not written."));
        return abandon();
    }
    // The end mark has to come first, while the position is still behind the last record;
    // writeHeaderBlock then jumps to the start to store the final count.
    if (m_file->write("\x1A", 1) != 1 || !writeHeaderBlock())
        return abandon();
    if (m_memo) {
        // Only the first 24 bytes of the 512 reserved for the memo header are replaced; the rest
        // stays zero.
        QByteArray head(24, '\0');
        if (m_options.memoFormat == MemoFormat::FoxPro) {
            qToBigEndian<quint32>(quint32(m_memoNextBlock), head.data());
            qToBigEndian<quint16>(quint16(m_memoBlockSize), head.data() + 6);
        } else {
            qToLittleEndian<quint32>(quint32(m_memoNextBlock), head.data());
            if (m_options.memoFormat == MemoFormat::Dbase4)
                qToLittleEndian<quint16>(quint16(m_memoBlockSize), head.data() + 20);
            else
                head[16] = 0x03;
        }
        if (!m_memo->seek(0) || m_memo->write(head) != head.size()) {
            fail(QStringLiteral("The memo file cannot be written: %1").arg(m_memo->errorString()));
            return abandon();
        }
        // The memo file is committed before the table, so a new table does not appear while its
        // memo file is still missing. If this commit fails, the table is dropped as well.
        if (!m_memo->commit()) {
            fail(QStringLiteral("The memo file \"%1\" cannot be written: %2").arg(m_memoPath, m_memo->errorString()));
            m_file->cancelWriting();
            m_file.reset();
            m_memo.reset();
            return false;
        }
    }
    if (!m_file->commit()) {
        fail(QStringLiteral("The file \"%1\" cannot be written: %2").arg(m_path, m_file->errorString()));
        m_file.reset();
        m_memo.reset();
        return false;
    }
    m_file.reset();
    m_memo.reset();
    return true;
}

} // namespace exchange
