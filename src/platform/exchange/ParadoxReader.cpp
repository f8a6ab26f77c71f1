#include "ParadoxReader.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
// pxlib's own decryption of a data block, which it applies to every block it reads of a
// table whose header gives a key (exported by the library, not declared by its header).
void px_decrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize,
                         unsigned long blockno);
}

#include <cmath>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace exchange {

namespace {

pxdoc_t* doc(void* p) { return static_cast<pxdoc_t*>(p); }

// Longer than pxlib takes to open any table that passed the checks of Open.
constexpr int OpenSeconds = 30;

// pxlib trusts what it reads: a header that passed every check here and still keeps it
// reading would hang the program. The table is opened first in a child process, which is
// ended when it takes longer than a sound table can. True when it opened in time (or no
// child could be started, when the program goes on as it would without this test).
bool opensInTime(const QByteArray& path)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return true;
    if (pid == 0) {
        pxdoc_t* d = PX_new3([](pxdoc_t*, int, const char*, void*) {}, nullptr, nullptr, nullptr, nullptr);
        ::_exit(d && PX_open_file(d, path.constData()) >= 0 ? 0 : 1);
    }
    const struct timespec pause = {0, 5 * 1000 * 1000};
    for (int waited = 0; waited < OpenSeconds * 200; ++waited) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;   // its own open says what went wrong
        ::nanosleep(&pause, nullptr);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

// Paradox dates count days from 1 January of the year 1.
QDate paradoxDate(long days)
{
    if (days <= 0 || days > 4000000)
        return QDate();
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(days + 1721425, &y, &m, &d);
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate();
}

CodePage pageOf(int dos)
{
    switch (dos) {
    case 437: return CodePage::Dos437;
    case 850: return CodePage::Dos850;
    case 852: return CodePage::Dos852;
    case 866: return CodePage::Dos866;
    case 1250: return CodePage::Windows1250;
    case 1251: return CodePage::Windows1251;
    default: return CodePage::Windows1252;
    }
}

} // namespace

bool ParadoxReader::readBlob(int field, const char* data, QVariant& value)
{
    const Field& f = m_fields[field];
    QByteArray bytes;
    bool inFile = false;
    if (!paradox::BlobFieldValue(data, f.length, &bytes, &inFile))
        return true;   // empty
    if (!inFile) {
        value = bytes;
        return true;
    }
    if (!m_blob.IsOpen()) {
        const QString file = paradox::BlobFileOf(m_path);
        if (file.isEmpty()) {
            const QFileInfo fi(m_path);
            return fail(QStringLiteral("The Paradox table %1 keeps long values in its blob file %2, which does not "
                                       "exist.")
                            .arg(m_path, fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".MB"))));
        }
        QString error;
        if (!m_blob.Open(file, &error))
            return fail(error);
    }
    QString why;
    if (!m_blob.Read(data, f.length, f.type == pxfGraphic, bytes, &why))
        return fail(QStringLiteral("The blob file %1 is damaged (record %2, field \"%3\": %4).")
                        .arg(m_blob.Path())
                        .arg(m_next)
                        .arg(m_names.value(field), why));
    value = bytes;
    return true;
}

ParadoxReader::ParadoxReader()
{
    static std::once_flag booted;
    std::call_once(booted, [] { PX_boot(); });
}

ParadoxReader::~ParadoxReader()
{
    if (m_doc) {
        PX_close(doc(m_doc));
        PX_delete(doc(m_doc));
    }
}

void ParadoxReader::onError(void* d, int type, const char* message, void* self)
{
    (void)d;
    (void)type;
    if (self && message && static_cast<ParadoxReader*>(self)->m_lastError.isEmpty())
        static_cast<ParadoxReader*>(self)->m_lastError = QString::fromLocal8Bit(message).trimmed();
}

bool ParadoxReader::Open(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return fail(QStringLiteral("The file %1 does not exist.").arg(path));
    if (fi.size() > MaxFileSize)
        return fail(QStringLiteral("The file %1 is too large to import.").arg(path));
    {
        // pxlib trusts the header; look at it first so that a foreign file ends here.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("The file %1 cannot be opened: %2").arg(path, f.errorString()));
        const QByteArray head = f.read(0x78);
        if (head.size() < 0x58)
            return fail(QStringLiteral("The file %1 is not a Paradox table (too short).").arg(path));
        const auto u8 = [&](int at) { return quint8(head[at]); };
        const auto u16 = [&](int at) { return quint16(u8(at) | (u8(at + 1) << 8)); };
        const int recordSize = u16(0);
        const int headerSize = u16(2);
        const int fileType = u8(4);
        const int blockSize = u8(5);
        const int fields = u16(0x21);
        const bool knownBlockSize = blockSize >= 1 && (blockSize <= 4 || blockSize == 8 || blockSize == 16 || blockSize == 32);
        if (recordSize < 1 || headerSize < 0x58 || headerSize > fi.size() || fileType > 8 || !knownBlockSize ||
            fields < 1 || fields > 255)
            return fail(QStringLiteral("The file %1 is not a Paradox table or is damaged.").arg(path));
        // pxlib walks the chain of data blocks from the first as the blocks link it: a link
        // out of the file or back to a block already passed would keep it reading for ever.
        // The chain is walked here first, each block at most once.
        const qint64 blockBytes = qint64(blockSize) * 1024;
        const qint64 blocksInFile = (fi.size() - headerSize) / blockBytes;
        const int firstBlock = u16(0x0E);
        auto damaged = [&](const QString& why) {
            return fail(QStringLiteral("The Paradox table %1 is damaged (%2).").arg(path, why));
        };
        if (recordSize > blockBytes - 6)
            return damaged(QStringLiteral("its records do not fit its blocks"));
        QList<bool> seen(blocksInFile + 1, false);
        // The key pxlib decrypts the blocks with: from the header's second part in tables of
        // version 4.0 and later (file version 5 on), from its first part before.
        const auto u32 = [&](int at) { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); };
        const int fileVersion = u8(0x39);
        if (fileVersion >= 5 && (head.size() < 0x60 || headerSize < 0x60))
            return damaged(QStringLiteral("its header is too short for its version"));
        const unsigned long encryption = fileVersion >= 5 ? u32(0x5C) : u32(0x25);
        const quint32 records = quint32(u16(6)) | (quint32(u16(8)) << 16);
        // pxlib also walks by the header's block counts and record count: each must agree
        // with the file, or it may read far past the file's end for ever.
        const int usedBlocks = u16(0x0A), fileBlocks = u16(0x0C), lastBlock = u16(0x10);
        if (fileBlocks > blocksInFile)
            return damaged(QStringLiteral("its header counts %1 blocks, but the file holds %2").arg(fileBlocks).arg(blocksInFile));
        if (usedBlocks > fileBlocks)
            return damaged(QStringLiteral("its header counts %1 blocks in use of %2").arg(usedBlocks).arg(fileBlocks));
        // A table without records may name a first block it never wrote.
        int block = blocksInFile == 0 && records == 0 ? 0 : firstBlock, previous = 0;
        qint64 counted = 0;
        int chained = 0;
        while (block != 0) {
            if (block > blocksInFile)
                return damaged(QStringLiteral("block %1 lies beyond the end of the file").arg(block));
            if (seen[block])
                return damaged(QStringLiteral("its blocks are linked in a circle at block %1").arg(block));
            seen[block] = true;
            if (!f.seek(headerSize + (block - 1) * blockBytes))
                return damaged(QStringLiteral("block %1 cannot be read").arg(block));
            // A table with a key is read as pxlib reads it: each block decrypted whole.
            QByteArray b = f.read(encryption != 0 ? blockBytes : 6);
            if (b.size() < (encryption != 0 ? blockBytes : 6))
                return damaged(QStringLiteral("block %1 cannot be read").arg(block));
            if (encryption != 0)
                px_decrypt_db_block(reinterpret_cast<unsigned char*>(b.data()), reinterpret_cast<unsigned char*>(b.data()),
                                    encryption, static_cast<unsigned long>(blockBytes), static_cast<unsigned long>(block));
            const int next = quint8(b[0]) | (quint8(b[1]) << 8);
            const int prev = quint8(b[2]) | (quint8(b[3]) << 8);
            const int lastOffset = qint16(quint16(quint8(b[4]) | (quint8(b[5]) << 8)));
            if (prev != previous)
                return damaged(QStringLiteral("block %1 is not linked back to block %2").arg(block).arg(previous));
            if (lastOffset < -recordSize || lastOffset > blockBytes - 6 - recordSize)
                return damaged(QStringLiteral("block %1 claims more records than it holds").arg(block));
            if (lastOffset % recordSize != 0)
                return damaged(QStringLiteral("block %1 does not end on a record").arg(block));
            counted += lastOffset / recordSize + 1;
            ++chained;
            previous = block;
            block = next;
        }
        if (chained != usedBlocks && !(chained == 0 && records == 0))
            return damaged(QStringLiteral("its header counts %1 blocks in use, but %2 are linked").arg(usedBlocks).arg(chained));
        if (chained > 0 && previous != lastBlock)
            return damaged(QStringLiteral("its header names block %1 as the last, but the blocks end with block %2")
                               .arg(lastBlock)
                               .arg(previous));
        if (counted != qint64(records))
            return damaged(QStringLiteral("its header counts %1 records, but its blocks hold %2").arg(records).arg(counted));
    }
    if (!opensInTime(QFile::encodeName(path)))
        return fail(QStringLiteral("The Paradox table %1 is damaged: it could not be opened in %2 seconds.")
                        .arg(path)
                        .arg(OpenSeconds));
    auto handler = [](pxdoc_t* p, int type, const char* msg, void* data) { onError(p, type, msg, data); };
    pxdoc_t* d = PX_new3(handler, nullptr, nullptr, nullptr, this);
    if (!d)
        return fail(QStringLiteral("The Paradox library could not be started."));
    m_doc = d;
    if (PX_open_file(d, QFile::encodeName(path).constData()) < 0)
        return fail(QStringLiteral("The file %1 is not a Paradox table or is damaged%2")
                        .arg(path, m_lastError.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + m_lastError));
    const int fields = PX_get_num_fields(d);
    const int recordSize = PX_get_recordsize(d);
    const int count = PX_get_num_records(d);
    if (fields < 1 || fields > 255 || recordSize < 1 || recordSize > 65535 || count < 0)
        return fail(QStringLiteral("The Paradox table %1 is damaged (its header is not sound).").arg(path));
    int offset = 0;
    for (int i = 0; i < fields; ++i) {
        pxfield_t* f = PX_get_field(d, i);
        if (!f || f->px_flen < 1 || offset + f->px_flen > recordSize)
            return fail(QStringLiteral("The Paradox table %1 is damaged (field %2 does not fit).").arg(path).arg(i + 1));
        m_names << (f->px_fname && *f->px_fname ? Decode(QByteArray(f->px_fname), CodePage::Windows1252).trimmed()
                                                : DefaultColumnName(i));
        if (paradox::IsBlobField(f->px_ftype) && f->px_flen < paradox::BlobTail)
            return fail(QStringLiteral("The Paradox table %1 is damaged (field %2 is too short for a memo).")
                            .arg(path)
                            .arg(i + 1));
        m_fields << Field{f->px_ftype, f->px_flen, offset};
        offset += f->px_flen;
    }
    m_codePage = d->px_head ? d->px_head->px_doscodepage : 0;
    m_record = QByteArray(recordSize, '\0');
    m_count = count;
    m_path = path;
    return true;
}

bool ParadoxReader::Next(QVariantList& row)
{
    if (!m_doc || HasError() || m_next >= m_count)
        return false;
    pxdoc_t* d = doc(m_doc);
    m_lastError.clear();
    if (!PX_get_record(d, m_next, m_record.data()))
        return fail(QStringLiteral("Record %1 of the Paradox table cannot be read%2")
                        .arg(m_next + 1)
                        .arg(m_lastError.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + m_lastError));
    ++m_next;
    m_sourceRow = m_next;
    row.clear();
    const CodePage page = pageOf(m_codePage);
    for (const Field& f : m_fields) {
        char* data = m_record.data() + f.offset;
        QVariant v;
        switch (f.type) {
        case pxfAlpha: {
            char* s = nullptr;
            if (PX_get_data_alpha(d, data, f.length, &s) > 0 && s) {
                v = Decode(QByteArray(s), page);
                d->free(d, s);
            }
            break;
        }
        case pxfDate: {
            long days = 0;
            if (PX_get_data_long(d, data, f.length, &days) > 0) {
                const QDate date = paradoxDate(days);
                if (date.isValid())
                    v = date;
            }
            break;
        }
        case pxfShort: {
            short s = 0;
            if (PX_get_data_short(d, data, f.length, &s) > 0)
                v = double(s);
            break;
        }
        case pxfLong:
        case pxfAutoInc: {
            long l = 0;
            if (PX_get_data_long(d, data, f.length, &l) > 0)
                v = double(l);
            break;
        }
        case pxfCurrency:
        case pxfNumber: {
            double x = 0;
            if (PX_get_data_double(d, data, f.length, &x) > 0 && std::isfinite(x))
                v = x;
            break;
        }
        case pxfLogical: {
            char b = 0;
            if (PX_get_data_byte(d, data, f.length, &b) > 0)
                v = b != 0;
            break;
        }
        case pxfTime: {
            long ms = 0;
            if (PX_get_data_long(d, data, f.length, &ms) > 0 && ms >= 0 && ms < 86400000)
                v = QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss"));
            break;
        }
        case pxfTimestamp: {
            double ms = 0;
            if (PX_get_data_double(d, data, f.length, &ms) > 0 && std::isfinite(ms) && ms > 0) {
                const double days = std::floor(ms / 86400000.0);
                const QDate date = paradoxDate(long(days));
                if (date.isValid())
                    v = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(std::fmod(ms, 86400000.0))));
            }
            break;
        }
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb:
        case pxfBLOb:
        case pxfGraphic:
            if (!readBlob(int(&f - m_fields.constData()), data, v))
                return false;
            if (v.typeId() == QMetaType::QByteArray && (f.type == pxfMemoBLOb || f.type == pxfFmtMemoBLOb)) {
                QByteArray text = v.toByteArray();
                while (text.endsWith('\0'))
                    text.chop(1);
                v = Decode(text, page);
            }
            break;
        default:
            break;   // OLE, binary-coded decimal and bytes fields are not imported
        }
        row << v;
    }
    return true;
}

} // namespace exchange
