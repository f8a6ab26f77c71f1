#pragma once
// dBase tables (.dbf) with their memo files: .dbt in the dBase III and dBase IV layouts and
// .fpt in the FoxPro layout. Field types C (text), N and F (numbers), D (dates), L (logical)
// and M (memo). The code page byte of the header chooses how text is decoded.
//
// The reader refuses a header that disagrees with itself or with the file's size before it
// reads a record; deleted records are skipped. Values: QString (C, M), double (N, F; a number
// field holding no number comes as its text), QDate (D), bool (L; '?' or blank is null).
// The writer writes dBase III tables (with a dBase III, dBase IV or FoxPro memo file when a
// column is a memo) and refuses a value that does not fit its field.
#include "TableIO.h"
#include "TextCodec.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace exchange {

class DbfReader : public TableReader
{
public:
    struct Field
    {
        QString name;
        char type = 'C';
        int length = 0;
        int decimals = 0;
        int offset = 0;   // within the record, after the deletion flag
    };
    struct Options
    {
        std::optional<CodePage> codePage;   // overrides the header's code page byte
    };
    DbfReader() = default;
    explicit DbfReader(const Options& options) : m_options(options) {}

    bool Open(const QString& path);
    qint64 RowCount() const override { return m_recordCount; }   // deleted records included
    // Whole records the file's body holds after the header (an end-of-file byte aside): a
    // sound table holds what its header counts.
    qint64 RecordsInFile() const { return m_recordLength > 0 ? (m_fileSize - m_headerLength) / m_recordLength : 0; }
    bool Next(QVariantList& row) override;

    const QList<Field>& Fields() const { return m_fields; }
    CodePage Encoding() const { return m_codePage; }
    quint8 Version() const { return m_version; }

    static constexpr qint64 MaxMemoSize = qint64(64) * 1024 * 1024;

private:
    enum class MemoKind { None, Dbase3, Dbase4, FoxPro };
    bool openMemo(const QString& path);
    bool readMemo(qint64 block, QString& text);
    QVariant value(const Field& f, const char* data);

    Options m_options;
    QString m_fileName;
    QFile m_file;
    QFile m_memo;
    MemoKind m_memoKind = MemoKind::None;
    qint64 m_memoBlockSize = 512;
    QList<Field> m_fields;
    quint8 m_version = 0;
    qint64 m_recordCount = 0;
    qint64 m_fileSize = 0;
    qint64 m_headerLength = 0;
    qint64 m_recordLength = 0;
    qint64 m_record = 0;   // records read so far
    CodePage m_codePage = CodePage::Windows1252;
};

class DbfWriter : public TableWriter
{
public:
    enum class MemoFormat { Dbase3, Dbase4, FoxPro };
    struct Options
    {
        MemoFormat memoFormat = MemoFormat::Dbase3;
        CodePage codePage = CodePage::Windows1252;   // Windows-1252, DOS 437, DOS 850, ...
    };
    DbfWriter() = default;
    explicit DbfWriter(const Options& options) : m_options(options) {}

    bool Open(const QString& path) override;
    // Names become dBase names (upper case, at most 10 characters, unique); widths and
    // decimals become field lengths (defaults: text 50, numbers 18.2, whole numbers 10).
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    const QList<DbfReader::Field>& Fields() const { return m_fields; }
    QString MemoPath() const { return m_memoPath; }

private:
    bool writeHeaderBlock();
    bool writeMemo(const QByteArray& data, qint64& block);

    Options m_options;
    QString m_path;
    QString m_memoPath;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QSaveFile> m_memo;
    QList<DbfReader::Field> m_fields;
    int m_recordLength = 1;
    qint64 m_records = 0;
    qint64 m_memoNextBlock = 0;
    qint64 m_memoBlockSize = 512;
};

quint8 DbfCodePageByte(CodePage page);
CodePage DbfCodePage(quint8 byte);

} // namespace exchange
