#pragma once
// Paradox tables (.db) through pxlib, read for the data import: alpha, numbers, money, whole
// numbers, logicals, dates, times and timestamps; memo and formatted-memo fields as text and
// binary and graphic fields as bytes, read whole from the table's blob file (.mb) where the
// record keeps only their leading part. Text is decoded by the table's DOS code page.
#include "ParadoxBlob.h"
#include "TableIO.h"

#include <QList>

namespace exchange {

class ParadoxReader : public TableReader
{
public:
    ParadoxReader();
    ~ParadoxReader() override;
    ParadoxReader(const ParadoxReader&) = delete;
    ParadoxReader& operator=(const ParadoxReader&) = delete;

    bool Open(const QString& path);
    qint64 RowCount() const override { return m_count; }
    bool Next(QVariantList& row) override;
    // The blob file the table's long values were read from; empty until one was needed.
    QString BlobFile() const { return m_blob.Path(); }

    static constexpr qint64 MaxFileSize = qint64(2048) * 1024 * 1024;

private:
    struct Field
    {
        char type;
        int length;
        int offset;
    };
    void* m_doc = nullptr;   // pxdoc_t
    QList<Field> m_fields;
    QByteArray m_record;
    int m_count = 0;
    int m_next = 0;
    int m_codePage = 0;
    QString m_path;
    paradox::BlobFileReader m_blob;
    bool readBlob(int field, const char* data, QVariant& value);
    QString m_lastError;
    static void onError(void* doc, int type, const char* message, void* self);
};

} // namespace exchange
