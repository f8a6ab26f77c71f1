#pragma once
// Pipelines: the rows a layout walks. A layout's bands read the current row of
// their pipeline while they print.
//
//   rep::DataSetPipeline pl(&kbmMemTable4);      // any tdb dataset: query, table, memory table
//   rep::TablePipeline tp;                       // or rows kept by the pipeline itself
//   tp.AddField("Asset_ID"); tp.AddField("Cost", rep::ValueKind::Number);
//   tp.AppendRow({"A1", 100.0});
//
// Master/detail: set MasterPipeline and MasterFields/DetailFields ("Asset_ID" or
// "A;B"); the detail then walks only the rows whose fields equal the master's
// current values.
#include "ReportTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace tdb { class DataSet; }

namespace rep {

class Pipeline
{
public:
    virtual ~Pipeline();

    QString Name;
    Pipeline* MasterPipeline = nullptr;
    QString MasterFields;
    QString DetailFields;   // empty: the same names as MasterFields

    // Walk (the engine calls these; filtered by the master link when one is set).
    void First();
    void Next();
    bool Eof() const { return m_eof; }
    int RecordNo() const { return m_recNo; }   // 1-based position of the walk

    virtual bool HasField(const QString& field) const = 0;
    virtual QVariant Value(const QString& field) const = 0;   // null when no such field
    virtual ValueKind Kind(const QString& field) const = 0;
    // The current value where the pipeline holds it (null where it makes each value when
    // asked, or has no such field), with its kind: read without copying it.
    virtual const QVariant* HeldValue(const QString& field, ValueKind* kind = nullptr) const
    {
        (void)field;
        (void)kind;
        return nullptr;
    }

    // Called once before and after a run of the layout that walks this pipeline.
    virtual void Open() {}
    virtual void Close() {}

    // The engine steps back onto the previous row of the walk to print group footers
    // with the values of the group's last row, then returns (BackToPrevious/Resume).
    void BackToPrevious();
    void Resume();
    // Steps onto the next row for look() to read it (Eof() tells there is none), then comes
    // back: the walk, its row number and its way back are as they were.
    void PeekNext(const std::function<void()>& look);

protected:
    virtual void rawFirst() = 0;
    virtual void rawNext() = 0;
    virtual bool rawEof() const = 0;
    virtual int rawPos() const = 0;         // 0-based position in the underlying rows
    virtual void rawGoto(int pos) = 0;

private:
    bool matchesMaster() const;
    void skipToMatch();
    bool m_eof = true;
    int m_recNo = 0;
    int m_curPos = -1, m_prevPos = -1, m_resumePos = -1;
    bool m_resumeEof = false, m_back = false;
};

// A tdb dataset as a pipeline. The dataset's controls are disabled during the run and
// its position is put back afterwards.
class DataSetPipeline : public Pipeline
{
public:
    explicit DataSetPipeline(tdb::DataSet* dataSet = nullptr);
    void SetDataSet(tdb::DataSet* dataSet) { m_ds = dataSet; }
    tdb::DataSet* DataSet() const { return m_ds; }

    bool HasField(const QString& field) const override;
    QVariant Value(const QString& field) const override;
    ValueKind Kind(const QString& field) const override;
    void Open() override;
    void Close() override;

protected:
    void rawFirst() override;
    void rawNext() override;
    bool rawEof() const override;
    int rawPos() const override { return m_pos; }
    void rawGoto(int pos) override;

private:
    tdb::DataSet* m_ds = nullptr;
    // Date-times by their stored text: reading one works out its time zone, and a report
    // prints the same few dates again and again.
    mutable QHash<QByteArray, QDateTime> m_dateTimes;
    int m_pos = 0;
    qint64 m_savedRecNo = 0;
    bool m_disabled = false;
};

// Rows held by the pipeline (small tables built in code, tests).
class TablePipeline : public Pipeline
{
public:
    void AddField(const QString& name, ValueKind kind = ValueKind::Text);
    void AppendRow(const QVariantList& values);
    void AppendRow(QVariantList&& values);
    void Clear()
    {
        m_chunks.clear();
        m_count = 0;
    }
    int RowCount() const { return m_count; }

    bool HasField(const QString& field) const override { return indexOf(field) >= 0; }
    QVariant Value(const QString& field) const override;
    ValueKind Kind(const QString& field) const override;
    const QVariant* HeldValue(const QString& field, ValueKind* kind = nullptr) const override;

protected:
    void rawFirst() override { m_pos = 0; }
    void rawNext() override { ++m_pos; }
    bool rawEof() const override { return m_pos >= m_count; }
    int rawPos() const override { return m_pos; }
    void rawGoto(int pos) override { m_pos = pos; }

private:
    int indexOf(const QString& field) const;
    QStringList m_names;
    QHash<QString, int> m_byName;   // each name as added -> what the search by name finds
    // The names asked for last, each held (so its text stays where it is) with what it found:
    // the same text asked for again is known by its address, without hashing it.
    mutable std::vector<std::pair<QString, int>> m_recent;
    mutable size_t m_recentNext = 0;
    std::vector<ValueKind> m_kinds;
    // The rows one after another, m_width cells each (a shorter row ends in nulls), in blocks
    // of kChunkRows rows: ten thousand assets' rows are a few dozen blocks that never move.
    static constexpr int kChunkRows = 512;
    QVariant* row(int r) const { return m_chunks[size_t(r / kChunkRows)].get() + size_t(r % kChunkRows) * size_t(m_width); }
    QVariant* newRow(qsizetype width);
    const QVariant* cell(int field) const;
    void widen(qsizetype width);
    std::vector<std::unique_ptr<QVariant[]>> m_chunks;
    qsizetype m_width = 0;
    int m_count = 0;
    int m_pos = 0;
};

} // namespace rep
