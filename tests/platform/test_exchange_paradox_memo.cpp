// Paradox memos and their blob file (.mb): written by the writer and read back whole, a blob
// file made byte by byte read as its blocks say, and a damaged or missing blob file ending
// the read with a clear error that names the file.
#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/ParadoxReader.h"
#include "platform/exchange/ParadoxWriter.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

using namespace exchange;

namespace {

// A memo of the given length whose every part is told apart from the others.
QString memoOf(int length, int seed)
{
    QString s;
    s.reserve(length);
    for (int i = 0; s.size() < length; ++i) {
        const QString piece = QStringLiteral("%1:%2 café\n").arg(seed).arg(i);
        s += piece;
    }
    s.truncate(length);
    return s;
}

struct MemoRow
{
    QString id;
    QString notes;   // null: no memo
};

void writeTable(const QString& path, const QList<MemoRow>& rows)
{
    ParadoxWriter w;
    ASSERT_TRUE(w.Open(path)) << w.ErrorString().toStdString();
    ASSERT_TRUE(w.WriteHeader({{"ID", ValueType::Text, 10}, {"NOTES", ValueType::Memo}, {"COST", ValueType::Number}}))
        << w.ErrorString().toStdString();
    for (const MemoRow& r : rows)
        ASSERT_TRUE(w.WriteRow({r.id, r.notes.isNull() ? QVariant() : QVariant(r.notes), 12.5}))
            << w.ErrorString().toStdString();
    ASSERT_TRUE(w.Finish()) << w.ErrorString().toStdString();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(ParadoxMemos, MemosOfEveryLengthAreWrittenToTheBlobFileAndReadBackWhole)
{
    TestHome home;
    const QString path = home.file("MEMOS.DB");
    // Empty, kept by the record alone, just past the record's part, sub-allocated (several
    // sharing a block, more than one block of them), and in blocks of their own.
    const int lengths[] = {0, 12, 240, 241, 1000, 1000, 1000, 1000, 2048, 2049, 5000, 9000, 1000, 30};
    QList<MemoRow> rows;
    for (int i = 0; i < int(std::size(lengths)); ++i)
        rows << MemoRow{QStringLiteral("M-%1").arg(i), lengths[i] == 0 ? QString() : memoOf(lengths[i], i)};
    writeTable(path, rows);
    const QString blob = home.file("MEMOS.MB");
    ASSERT_TRUE(QFileInfo::exists(blob));
    EXPECT_EQ(QFileInfo(blob).size() % 4096, 0);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());

    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->ColumnNames(), (QStringList{"ID", "NOTES", "COST"}));
    QVariantList row;
    for (const MemoRow& m : rows) {
        SCOPED_TRACE(m.id.toStdString());
        ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
        EXPECT_EQ(row[0].toString(), m.id);
        EXPECT_EQ(row[1].toString().size(), m.notes.size());
        EXPECT_EQ(row[1].toString(), m.notes);
        EXPECT_EQ(row[1].isNull(), m.notes.isNull());
        EXPECT_EQ(row[2].toDouble(), 12.5);
    }
    EXPECT_FALSE(r->Next(row));
    EXPECT_FALSE(r->HasError()) << r->ErrorString().toStdString();
}

// A table and blob file put together byte by byte here: a memo kept by the record, one in
// entry 2 of a sub-allocated block, one in two blocks of its own, and a graphic.
TEST(ParadoxMemos, AHandMadeBlobFileIsReadAsItsBlocksSay)
{
    TestHome home;
    const QString path = home.file("HAND.DB");
    pxdoc_t* d = PX_new();
    ASSERT_TRUE(d);
    const struct
    {
        const char* name;
        char type;
        int len;
    } defs[] = {{"ID", pxfAlpha, 4}, {"NOTES", pxfMemoBLOb, 20}, {"PICTURE", pxfGraphic, 10}};
    const int n = int(std::size(defs));
    auto* fields = static_cast<pxfield_t*>(d->malloc(d, n * sizeof(pxfield_t), "fields"));
    for (int i = 0; i < n; ++i) {
        fields[i].px_fname = static_cast<char*>(d->malloc(d, std::strlen(defs[i].name) + 1, "name"));
        std::strcpy(fields[i].px_fname, defs[i].name);
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].len;
        fields[i].px_fdc = 0;
    }
    ASSERT_EQ(PX_create_file(d, fields, n, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), 0);
    auto le = [](char* at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            at[i] = char((v >> (8 * i)) & 0xff);
    };
    const QByteArray shortMemo = "short", midMemo(100, 'm'), longMemo = QByteArray(5990, 'L') + "0123456789";
    const QByteArray picture = "\x89PNG-not-really";
    auto record = [&](const char* id, const QByteArray& memo, quint32 pointer, const QByteArray& graphic,
                      quint32 graphicPointer) {
        QByteArray rec(34, '\0');
        char* p = rec.data();
        QByteArray key(id);
        PX_put_data_alpha(d, p, 4, key.data());
        std::memcpy(p + 4, memo.constData(), size_t(qMin<qsizetype>(10, memo.size())));
        le(p + 14, pointer, 4);
        le(p + 18, quint32(memo.size()), 4);
        le(p + 22, 1, 2);
        if (!graphic.isEmpty()) {
            le(p + 24, graphicPointer, 4);
            le(p + 28, quint32(graphic.size() + 8), 4);
            le(p + 32, 1, 2);
        }
        ASSERT_GE(PX_put_record(d, p), 0);
    };
    record("R1", shortMemo, 0, {}, 0);
    record("R2", midMemo, 4096 | 2, picture, 4096 | 0);
    record("R3", longMemo, 8192 | 0xff, {}, 0);
    PX_close(d);
    PX_delete(d);

    QByteArray mb(4 * 4096, '\0');
    char* m = mb.data();
    le(m + 1, 1, 2);                         // the header block
    m[4096] = 3;                             // block 1: sub-allocated
    le(m + 4096 + 1, 1, 2);
    char* e0 = m + 4096 + 12;                // entry 0: the picture, 8 bytes of its own first
    const int pictureSize = int(picture.size()) + 8;
    e0[0] = 21;
    e0[1] = char((pictureSize + 15) / 16);
    le(e0 + 2, 1, 2);
    e0[4] = char(pictureSize - ((pictureSize + 15) / 16 - 1) * 16);
    std::memcpy(m + 4096 + 21 * 16 + 8, picture.constData(), size_t(picture.size()));
    char* e2 = m + 4096 + 12 + 2 * 5;        // entry 2: the 100-byte memo in 7 units from unit 30
    e2[0] = 30;
    e2[1] = 7;
    le(e2 + 2, 1, 2);
    e2[4] = 4;
    std::memcpy(m + 4096 + 30 * 16, midMemo.constData(), 100);
    m[8192] = 2;                             // blocks 2 and 3: the long memo's own
    le(m + 8192 + 1, 2, 2);
    le(m + 8192 + 3, quint32(longMemo.size()), 4);
    le(m + 8192 + 7, 1, 2);
    std::memcpy(m + 8192 + 9, longMemo.constData(), size_t(longMemo.size()));
    put(home.file("HAND.MB"), mb);

    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    QVariantList row;
    ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
    EXPECT_EQ(row, (QVariantList{"R1", "short", QVariant()}));
    ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
    EXPECT_EQ(row.value(1).toString(), QString::fromLatin1(midMemo));
    EXPECT_EQ(row.value(2).toByteArray(), picture);
    ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
    EXPECT_EQ(row.value(1).toString(), QString::fromLatin1(longMemo));
    EXPECT_FALSE(r->Next(row));
    EXPECT_FALSE(r->HasError()) << r->ErrorString().toStdString();
}

TEST(ParadoxMemos, AShortMemoStaysInTheRecordAndALowerCaseTableGetsALowerCaseBlobFile)
{
    TestHome home;
    const QString path = home.file("short.db");
    writeTable(path, {{"S-1", "A short note"}});
    ASSERT_TRUE(QFileInfo::exists(home.file("short.mb")));
    // Only the header block: nothing needed the file.
    EXPECT_EQ(QFileInfo(home.file("short.mb")).size(), 4096);
    QFile::remove(home.file("short.mb"));
    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    QVariantList row;
    ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
    EXPECT_EQ(row[1].toString(), "A short note");
}

// Every damage to the blob file, and a blob file gone, ends the read at the record that
// needs it with an error naming the file; nothing is allocated for lengths the file lacks.
TEST(ParadoxMemos, ADamagedOrMissingBlobFileEndsWithAnErrorNamingIt)
{
    TestHome home;
    const QString good = home.file("GOOD.DB");
    writeTable(good, {{"D-1", memoOf(1000, 1)}, {"D-2", memoOf(5000, 2)}});
    const QByteArray table = bytesOf(good), blob = bytesOf(home.file("GOOD.MB"));
    ASSERT_EQ(blob.size(), 4 * 4096);   // the header, the shared block, the long memo's two blocks
    auto set32 = [](QByteArray& b, qint64 at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // Where the first record's memo pointer lies in the table: after its 240 leading bytes.
    const qint64 firstLeader = table.indexOf(memoOf(1000, 1).left(240).toLatin1());
    struct Case
    {
        const char* name;
        std::function<void(QByteArray& table, QByteArray& blob)> damage;
        int failsAt;        // the record whose read fails
        const char* says;
    };
    const Case cases[] = {
        {"cut short", [](QByteArray&, QByteArray& b) { b.chop(100); }, 1, "not a whole number of 4096-byte blocks"},
        {"no header", [](QByteArray&, QByteArray& b) { b[0] = 2; }, 1, "does not begin with a header block"},
        {"shared block freed", [](QByteArray&, QByteArray& b) { b[4096] = 4; }, 1, "block of type 4"},
        {"entry emptied", [](QByteArray&, QByteArray& b) { b[4096 + 12] = 0; }, 1, "is empty"},
        {"entry length", [](QByteArray&, QByteArray& b) { b[4096 + 12 + 1] = char(3); }, 1, "the record expects 1000"},
        {"own block length", [&](QByteArray&, QByteArray& b) { set32(b, 2 * 4096 + 3, 4999); }, 2, "the record expects 5000"},
        {"own block cut off", [](QByteArray&, QByteArray& b) { b.chop(4096); }, 2, "more than the file holds"},
        {"huge length", [&](QByteArray& t, QByteArray&) { set32(t, firstLeader + 240 + 4, 0x7ffffff0u); }, 1,
         "more than the file holds"},
        {"beyond the file", [&](QByteArray& t, QByteArray&) { set32(t, firstLeader + 240, 0x00fff000u); }, 1,
         "outside the file's blocks"},
        {"into the header", [&](QByteArray& t, QByteArray&) { set32(t, firstLeader + 240, 0x00000003u); }, 1,
         "points to the header block"},
    };
    ASSERT_GT(firstLeader, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray t = table, b = blob;
        c.damage(t, b);
        const QString name = QString(c.name).replace(' ', '_').toUpper();
        const QString path = home.file(name + ".DB");
        put(path, t);
        put(home.file(name + ".MB"), b);
        QString error;
        auto r = OpenImportReader(ImportFormat::Paradox, path, {}, &error);
        ASSERT_TRUE(r) << error.toStdString();
        QVariantList row;
        for (int i = 1; i < c.failsAt; ++i)
            ASSERT_TRUE(r->Next(row)) << r->ErrorString().toStdString();
        EXPECT_FALSE(r->Next(row));
        ASSERT_TRUE(r->HasError());
        EXPECT_TRUE(r->ErrorString().contains(home.file(name + ".MB"))) << r->ErrorString().toStdString();
        EXPECT_TRUE(r->ErrorString().contains(c.says)) << r->ErrorString().toStdString();
        EXPECT_FALSE(r->Next(row));
    }

    // The blob file gone: the first memo that needs it names the file it looked for.
    const QString lost = home.file("LOST.DB");
    put(lost, table);
    QString error;
    auto r = OpenImportReader(ImportFormat::Paradox, lost, {}, &error);
    ASSERT_TRUE(r) << error.toStdString();
    QVariantList row;
    EXPECT_FALSE(r->Next(row));
    EXPECT_TRUE(r->ErrorString().contains(home.file("LOST.MB"))) << r->ErrorString().toStdString();
    EXPECT_TRUE(r->ErrorString().contains("does not exist")) << r->ErrorString().toStdString();
}

} // namespace
