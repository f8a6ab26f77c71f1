/*
 * Writes rows to a Paradox table through pxlib, with memo text going to a blob file beside it. The
 * calls must come in the order Open, WriteHeader, WriteRow for each row, Finish. WriteHeader turns
 * the columns into fields with fixed offsets, and WriteRow fills a record buffer at those offsets.
 * Both files grow under hidden ".part" names and take their real names only in Finish. Once an
 * error is set, WriteHeader and WriteRow refuse to go on, and Finish deletes the temporary files
 * instead of renaming them.
 */
#include "ParadoxWriter.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSet>

extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace exchange {

namespace {

// The data pointer is the writer that WriteHeader stored as user data; a null message is passed on
// as an empty one.
void errorHandler(pxdoc_t*, int, const char* msg, void* data)
{
    if (data)
        static_cast<ParadoxWriter*>(data)->Report(QString::fromLocal8Bit(msg ? msg : ""));
}

// Paradox dates count days from 1 January of the year 1, which is day 1.
long paradoxDate(const QDate& d)
{
    // The + 1 makes 1 January of year 1 day 1 rather than 0; 1 January 1970 gives 719163.
    return long(d.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
}

struct PxBoot
{
    PxBoot() { PX_boot(); }
};

} // namespace

ParadoxWriter::~ParadoxWriter()
{
    discard();
}

void ParadoxWriter::Report(const QString& message)
{
    // Each message replaces the one before, so an error text built after a failed pxlib call
    // quotes the latest.
    m_libraryMessage = message.trimmed();
}

// The file names and m_doc double as flags for what is still to be cleaned up, so this may run at
// any stage and more than once. After a successful Finish they are all cleared and nothing is
// removed.
void ParadoxWriter::discard()
{
    if (m_doc) {
        // A document whose file was never created has nothing to close and is only deleted.
        if (m_created)
            PX_close(m_doc);
        PX_delete(m_doc);
        m_created = false;
        m_doc = nullptr;
    }
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        m_temp.clear();
    }
    if (!m_blobTemp.isEmpty()) {
        m_blob.Discard();
        QFile::remove(m_blobTemp);
        m_blobTemp.clear();
    }
}

// "orders.db" gives "orders.mb" and "ORDERS.DB" gives "ORDERS.MB"; a mixed-case extension such as
// ".Db", or none, gives ".MB".
QString ParadoxWriter::BlobFileFor(const QString& tablePath)
{
    const QFileInfo fi(tablePath);
    // The blob file's extension follows the letter case of the table's.
    const bool lower = !fi.suffix().isEmpty() && fi.suffix() == fi.suffix().toLower();
    return fi.absoluteDir().filePath(fi.completeBaseName() + (lower ? QStringLiteral(".mb") : QStringLiteral(".MB")));
}

bool ParadoxWriter::Open(const QString& path)
{
    // A function-local static, so PX_boot runs once in the process, before the first PX_new.
    static PxBoot boot;
    m_target = path;
    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir() || !dir.isWritable())
        return fail(QStringLiteral("The file \"%1\" cannot be created: the folder cannot be written.").arg(path));
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // file system: "/data/x.db" is written as "/data/.x.db.part". Nothing is created until
    // WriteHeader.
    m_temp = QFileInfo(path).absolutePath() + QStringLiteral("/.%1.part").arg(QFileInfo(path).fileName());
    return true;
}

bool ParadoxWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    if (m_temp.isEmpty())
        return fail(QStringLiteral("The file is not open."));
    if (columns.isEmpty())
        return fail(QStringLiteral("A Paradox table needs at least one column."));
    if (columns.size() > 255)
        return fail(QStringLiteral("A Paradox table holds at most 255 columns; %1 were chosen.").arg(columns.size()));
    m_columns = columns;
    m_doc = PX_new();
    if (!m_doc)
        return fail(QStringLiteral("The Paradox library cannot be started."));
    // Its messages come to this writer instead of the standard error stream.
    m_doc->errorhandler = errorHandler;
    m_doc->errorhandler_user_data = this;

    // pxlib keeps and frees the field list, so it is made with pxlib's own allocator.
    auto* fields = static_cast<pxfield_t*>(m_doc->malloc(m_doc, sizeof(pxfield_t) * size_t(columns.size()), "fields"));
    if (!fields)
        return fail(QStringLiteral("Out of memory."));
    // Names already taken, in upper case, because names differing only in case count as
    // duplicates.
    QSet<QString> used;
    int offset = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnSpec& c = columns[i];
        Field f;
        QString name = c.name.trimmed().left(25);
        if (name.isEmpty())
            name = DefaultColumnName(i);
        const QString base = name;
        // The base is cut to make room for the suffix, keeping the name within 25 characters: for
        // n = 2 it keeps 23 and adds "_2", for n = 10 it keeps 22 and adds "_10".
        for (int n = 2; used.contains(name.toUpper()); ++n)
            name = base.left(25 - 1 - int(QString::number(n).size())) + u'_' + QString::number(n);
        used.insert(name.toUpper());
        f.name = Encode(name, CodePage::Windows1252);
        switch (c.type) {
        case ValueType::Number: f.type = pxfNumber; f.length = 8; break;
        case ValueType::Integer: f.type = pxfLong; f.length = 4; break;
        case ValueType::Date: f.type = pxfDate; f.length = 4; break;
        case ValueType::DateTime: f.type = pxfTimestamp; f.length = 8; break;
        case ValueType::Boolean: f.type = pxfLogical; f.length = 1; break;
        case ValueType::Memo: f.type = pxfMemoBLOb; f.length = MemoLeader + paradox::BlobTail; break;
        // A width of 0 or less means none was given and becomes 50; others are held to 1 ..
        // MaxAlpha.
        case ValueType::Text: f.type = pxfAlpha; f.length = std::clamp(c.width > 0 ? c.width : 50, 1, MaxAlpha); break;
        }
        // Fields follow each other without padding: Number, Integer and Date columns start at 0, 8
        // and 12, and the record is 16 bytes long.
        f.offset = offset;
        offset += f.length;
        fields[i].px_fname = static_cast<char*>(m_doc->malloc(m_doc, size_t(f.name.size()) + 1, "field name"));
        if (!fields[i].px_fname)
            return fail(QStringLiteral("Out of memory."));
        std::memcpy(fields[i].px_fname, f.name.constData(), size_t(f.name.size()) + 1);
        fields[i].px_ftype = f.type;
        fields[i].px_flen = f.length;
        fields[i].px_fdc = 0;
        m_fields << f;
    }
    m_recordSize = offset;
    // Clears away a temporary file left by an earlier run that did not finish.
    QFile::remove(m_temp);
    if (PX_create_file(m_doc, fields, int(columns.size()), QFile::encodeName(m_temp).constData(), pxfFileTypNonIndexDB)
        < 0) {
        return fail(QStringLiteral("The file \"%1\" cannot be created: %2").arg(m_target, m_libraryMessage));
    }
    // Set only after the file exists, since discard closes the document on the strength of it.
    m_created = true;
    // The blob file is made only when some column is a memo.
    bool memos = false;
    for (const Field& f : m_fields)
        memos = memos || f.type == pxfMemoBLOb;
    if (memos) {
        m_blobTarget = BlobFileFor(m_target);
        m_blobTemp = QFileInfo(m_blobTarget).absolutePath() + QStringLiteral("/.%1.part").arg(QFileInfo(m_blobTarget).fileName());
        QString error;
        if (!m_blob.Create(m_blobTemp, &error))
            return fail(error);
    }
    const QByteArray table = Encode(QFileInfo(m_target).completeBaseName(), CodePage::Windows1252);
    PX_set_tablename(m_doc, table.constData());
    // Must name the same code page that WriteRow encodes text with.
    PX_set_value(m_doc, "codepage", 1252);
    return true;
}

bool ParadoxWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (HasError())
        return false;
    if (!m_doc)
        return fail(QStringLiteral("The file is not open."));
    ++m_rows;
    std::vector<char> record(size_t(m_recordSize), 0);   // all zero: every field null
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        // A row shorter than the field list leaves its last fields null; surplus values are
        // ignored.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (!v.isValid() || v.isNull())
            continue;
        char* at = record.data() + f.offset;
        switch (f.type) {
        case pxfNumber: {
            const double d = v.toDouble();
            if (std::isfinite(d))
                PX_put_data_double(m_doc, at, 8, d);
            break;
        }
        case pxfLong: {
            const qlonglong n = v.toLongLong();
            // The lowest 32-bit value, -2147483648, is refused too: Paradox stores integers with
            // the sign bit flipped, so it would become all zero bytes, which mean null.
            if (n < INT32_MIN + 1 || n > INT32_MAX)
                return fail(QStringLiteral("Row %1, column \"%2\": the value %3 does not fit a Paradox long integer.")
                                .arg(m_rows).arg(m_columns[i].name).arg(n));
            PX_put_data_long(m_doc, at, 4, int(n));
            break;
        }
        case pxfDate: {
            const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            // Day numbers start at 1, so earlier dates have no form in the table and stay null.
            if (d.isValid() && d.year() > 0)
                PX_put_data_long(m_doc, at, 4, int(paradoxDate(d)));
            break;
        }
        case pxfTimestamp: {
            // The day number is multiplied as it is, so midnight on day 1 gives 86400000, not 0,
            // and 06:00 on day 2 gives 194400000. ParadoxReader divides by the same 86400000 to
            // get the day back.
            const QDateTime dt = v.toDateTime();
            if (dt.isValid() && dt.date().year() > 0) {
                // Milliseconds since the start of day 1.
                const double ms = double(paradoxDate(dt.date())) * 86400000.0 + dt.time().msecsSinceStartOfDay();
                PX_put_data_double(m_doc, at, 8, ms);
            }
            break;
        }
        case pxfLogical:
            // False is put as well, which keeps it distinct from a null, skipped above.
            PX_put_data_byte(m_doc, at, 1, v.toBool() ? 1 : 0);
            break;
        case pxfMemoBLOb: {
            QString error;
            // Put fills the field's leading part and pointer inside the record buffer, so it has
            // to run before the record is handed to pxlib.
            if (!m_blob.Put(at, f.length, Encode(v.toString(), CodePage::Windows1252), &error))
                return fail(QStringLiteral("Row %1, column \"%2\": %3").arg(m_rows).arg(m_columns[i].name, error));
            break;
        }
        default: {
            bool lossless = true;
            QByteArray bytes = Encode(v.toString(), CodePage::Windows1252, &lossless);
            // Text that is too long stops the export instead of being cut.
            if (bytes.size() > f.length)
                return fail(QStringLiteral("Row %1, column \"%2\": the text is %3 characters long; a Paradox field "
                                           "holds at most %4.")
                                .arg(m_rows).arg(m_columns[i].name).arg(bytes.size()).arg(f.length));
            // Empty text leaves the field's bytes zero, the same as a null.
            if (!bytes.isEmpty())
                PX_put_data_alpha(m_doc, at, f.length, bytes.data());
            break;
        }
        }
    }
    if (PX_put_record(m_doc, record.data()) < 0)
        return fail(QStringLiteral("Row %1 cannot be written to \"%2\": %3").arg(m_rows).arg(m_target, m_libraryMessage));
    return true;
}

bool ParadoxWriter::Finish()
{
    // Reached when WriteHeader never got a document, or on a second Finish; an error already set
    // is kept.
    if (!m_doc) {
        if (!HasError())
            fail(QStringLiteral("The file is not open."));
        discard();
        return false;
    }
    if (HasError()) {
        discard();
        return false;
    }
    PX_close(m_doc);
    PX_delete(m_doc);
    // Cleared so that discard, on a failure below, does not close and delete the document again.
    m_doc = nullptr;
    m_created = false;
    if (!m_blobTemp.isEmpty()) {
        QString error;
        if (!m_blob.Close(&error)) {
            fail(error);
            discard();
            return false;
        }
        // std::rename replaces an existing target, which QFile::rename refuses to do. The blob
        // file goes first, so the new table does not appear before the memo values it points to.
        if (std::rename(QFile::encodeName(m_blobTemp).constData(), QFile::encodeName(m_blobTarget).constData()) != 0) {
            fail(QStringLiteral("The file \"%1\" cannot be put in place.").arg(m_blobTarget));
            discard();
            return false;
        }
        // The temporary name no longer exists; an empty string tells discard to leave the blob
        // file alone.
        m_blobTemp.clear();
    }
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        fail(QStringLiteral("The file \"%1\" cannot be put in place.").arg(m_target));
        discard();
        return false;
    }
    m_temp.clear();
    return true;
}

} // namespace exchange
