#pragma once
// A Qt item model over any dataset, for grids: one row per dataset row, one column
// per visible field. Reads rows without moving the dataset's current row; follows
// the dataset through its own data source (reset on open/refresh/post/delete,
// dataChanged for edits of the current row).
#include <QAbstractTableModel>

#include <memory>

namespace tdb {

class DataSet;
class DataSource;
class Field;

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    DataSet* GetDataSet() const;
    Field* FieldAt(int column) const;   // the field shown in a column
    int CurrentRow() const;             // the dataset's current row (0-based), -1 when none

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves to the row, edits, sets the value and posts.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);

private:
    void rebuild();
    std::unique_ptr<DataSource> m_source;
    std::vector<Field*> m_columns;
};

} // namespace tdb
