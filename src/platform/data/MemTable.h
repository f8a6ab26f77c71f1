#pragma once
// An in-memory table with field definitions, sort orders and indexes.
//
//   tdb::MemTable m;
//   m.AddFieldDef("Code", tdb::FieldType::String, 20);
//   m.AddFieldDef("Description", tdb::FieldType::String, 60);
//   m.CreateTable();                       // open and empty
//   m.Append(); m.FieldByName("Code").SetAsString("PPME"); m.Post();
//   m.SortOn("AMT_TYPE:A;Year:A;Serv_Date:D");   // :A ascending, :D descending, :C case-insensitive
//   m.LoadFromDataSet(tbl, true);           // copy rows (and the structure)
//
// Locate on the leading fields of the current order is a binary search.
#include "DataSet.h"
#include "Table.h"

namespace tdb {

class MemTable : public DataSet
{
public:
    MemTable();
    ~MemTable() override;

    struct FieldDef
    {
        QString name;
        FieldType type = FieldType::String;
        int size = 0;
    };
    void AddFieldDef(const QString& name, FieldType type, int size = 0);
    void ClearFieldDefs();
    const std::vector<FieldDef>& FieldDefs() const { return m_defs; }

    void CreateTable();   // opens empty with the field definitions
    void EmptyTable();    // removes every row (stays open)
    // Copies the rows of source (its current position is kept); copyStructure takes its
    // data fields as this table's definitions first. Rows whose fields are missing here are
    // copied by matching names.
    void LoadFromDataSet(DataSet& source, bool copyStructure = true);

    // Order: "F1;F2" or "F1:D;F2:AC" (A ascending, D descending, C case-insensitive).
    void SortOn(const QString& sortFields);
    const QString& SortFields() const { return m_sortFields; }
    void SetIndexFieldNames(const QString& fields) { SortOn(fields); m_indexName.clear(); }
    const QString& IndexFieldNames() const { return m_sortFields; }
    // Named indexes: defined once, made current by name.
    void AddIndex(const QString& name, const QString& fields, IndexOptions options = {});
    const std::vector<IndexDef>& IndexDefs() const { return m_indexes; }
    void SetIndexName(const QString& name);
    const QString& IndexName() const { return m_indexName; }

protected:
    void internalOpen(std::vector<ColumnInfo>& columns) override;
    void internalClose() override;
    std::vector<qint64> readKeys() override;
    void fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out) override;
    qint64 internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values) override;
    void internalDelete(qint64 key) override;
    std::vector<OrderKey> currentOrder() const override { return m_order; }
    int findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o) override;

private:
    void resolveOrder();
    void resort();
    // LoadFromDataSet's road for a table in its natural order with nothing selecting rows:
    // one statement reads the rows straight into the store. False (nothing added) where a
    // value's stored form is not what its field would give, and the rows go the field way.
    bool loadTableRows(Table& src, const std::vector<Field*>& from);

    // The rows live in one store for the whole table, a kind and an 8-byte value per cell
    // (slot by slot, m_width cells each) and the texts and blobs of all rows in one byte
    // string: a copy of tens of thousands of rows takes a few allocations, not one a row.
    union Value
    {
        std::int64_t i;
        double d;
        struct Span { std::uint32_t off, len; } t;  // text or blob: its bytes in m_bytes
    };
    size_t slotCount() const { return m_live.size(); }
    Cell cellOf(size_t slot, int col) const;
    void clearRows();
    void reserveRows(size_t rows);
    void appendRow(const RowBuffer& row);
    void storeRow(size_t slot, const RowBuffer& row);   // the cells beyond the row's are empty
    void readRow(size_t slot, RowBuffer& out) const;
    void releaseBytes(size_t slot);                      // the slot's texts become dead bytes
    void compactBytes();
    void setWidth(int columns);                          // re-lays the rows for a new field count
    int compareSlots(size_t a, size_t b, int col, bool noCase) const;
    int compareToRow(size_t slot, const RowBuffer& row, int col, bool noCase) const;

    std::vector<FieldDef> m_defs;
    int m_width = 0;
    std::vector<std::uint8_t> m_kinds;
    std::vector<Value> m_values;
    std::string m_bytes;
    size_t m_deadBytes = 0;
    std::vector<char> m_live;
    RowBuffer m_scratch;   // a row read out for a check (locate)
    QString m_sortFields;
    QString m_indexName;
    std::vector<IndexDef> m_indexes;
    std::vector<OrderKey> m_order;
};

} // namespace tdb
