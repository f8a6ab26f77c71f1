#pragma once
// Paradox tables (.db) through pxlib: text as alpha fields (at most 255 characters, so a
// longer value is refused with the row and the column named), memos as memo fields whose
// values longer than the record's leading part go into the table's blob file (.mb), numbers
// as number fields, whole numbers as long integers, dates as dates, Booleans as logical
// fields. Text is stored in Windows-1252. The table and its blob file are written beside the
// target and renamed over it when Finish succeeds.
#include "ParadoxBlob.h"
#include "TableIO.h"

#include <QByteArray>
#include <QList>

struct px_doc;

namespace exchange {

class ParadoxWriter : public TableWriter
{
public:
    ParadoxWriter() = default;
    ~ParadoxWriter() override;

    bool Open(const QString& path) override;
    // Names are cut to 25 characters and made unique; widths become alpha lengths (default 50).
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    static constexpr int MaxAlpha = 255;
    // How much of a memo the record keeps; the whole memo is in the blob file when longer.
    static constexpr int MemoLeader = 240;
    // The blob file written beside the table (the table's name with ".mb" or ".MB").
    static QString BlobFileFor(const QString& tablePath);
    // pxlib's message of the last problem it reported.
    void Report(const QString& message);

private:
    void discard();

    struct Field
    {
        QByteArray name;
        char type = 0;
        int length = 0;
        int offset = 0;
    };
    QString m_target;
    QString m_temp;
    px_doc* m_doc = nullptr;
    bool m_created = false;   // the file exists and PX_close is due
    QList<Field> m_fields;
    int m_recordSize = 0;
    qint64 m_rows = 0;
    QString m_libraryMessage;
    QString m_blobTarget;
    QString m_blobTemp;
    paradox::BlobFileWriter m_blob;
};

} // namespace exchange
