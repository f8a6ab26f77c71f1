/*
 * Shows a dataset to Qt views as a table, holding only the list of visible fields and reading cell
 * values from the dataset on demand. Signals from its own data source drive it: opening and row
 * changes rebuild the columns and reset the views, while moves and edits send narrower signals. An
 * edit made in a view goes the other way, through the dataset's Edit and Post.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "DataSource.h"

namespace tdb {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_source(std::make_unique<DataSource>(dataSet))
{
    connect(m_source.get(), &DataSource::activeChanged, this, [this] { rebuild(); });
    connect(m_source.get(), &DataSource::dataSetChanged, this, [this] { rebuild(); });
    connect(m_source.get(), &DataSource::scrolled, this, [this] { emit currentRowChanged(CurrentRow()); });
    // The whole row is reported whichever field changed, since a null field means several values
    // did. The range check also covers a current row of -1.
    connect(m_source.get(), &DataSource::recordChanged, this, [this](Field*) {
        const int r = CurrentRow();
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    rebuild();
}

DataSetModel::~DataSetModel() = default;

DataSet* DataSetModel::GetDataSet() const { return m_source->GetDataSet(); }

Field* DataSetModel::FieldAt(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[column] : nullptr;
}

int DataSetModel::CurrentRow() const
{
    DataSet* ds = GetDataSet();
    // RecNo counts from 1 and model rows from 0, so RecNo 1 is row 0.
    return ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() - 1 : -1;
}

void DataSetModel::rebuild()
{
    // Views read the table's shape again after a reset, so the column list may change only between
    // these two calls. A closed dataset leaves no columns.
    beginResetModel();
    m_columns.clear();
    if (DataSet* ds = GetDataSet(); ds && ds->Active())
        for (Field* f : ds->Fields())
            if (f->Visible)
                m_columns.push_back(f);
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    DataSet* ds = GetDataSet();
    return parent.isValid() || !ds || !ds->Active() ? 0 : ds->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    DataSet* ds = GetDataSet();
    Field* f = FieldAt(index.column());
    if (!ds || !f || !index.isValid())
        return QVariant();
    try {
        switch (role) {
        case Qt::DisplayRole: return ds->RowDisplayText(index.row(), *f);
        case Qt::EditRole: return ds->RowValue(index.row(), *f);
        case Qt::TextAlignmentRole: return QVariant(int(f->Alignment | Qt::AlignVCenter));
        default: return QVariant();
        }
    } catch (const std::exception&) {
        // A cell that cannot be read shows as empty, because the exception must not pass through
        // Qt's view code.
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    Field* f = FieldAt(section);
    if (!f)
        return QVariant();
    return f->DisplayLabel.isEmpty() ? f->FieldName() : f->DisplayLabel;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    DataSet* ds = GetDataSet();
    Field* f = FieldAt(index.column());
    if (ds && f && ds->CanModify() && !f->ReadOnly && !f->Calculated())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    DataSet* ds = GetDataSet();
    Field* f = FieldAt(index.column());
    if (role != Qt::EditRole || !ds || !f)
        return false;
    // Qt cannot carry exceptions: a refused edit leaves the row as it was and returns false.
    try {
        // The move comes first because the edit applies to the current row. Model row 0 is record
        // 1.
        ds->SetRecNo(index.row() + 1);
        ds->Edit();
        f->SetValue(value);
        ds->Post();
    } catch (...) {
        // Cancel may throw as well, and that must not reach Qt either.
        try { ds->Cancel(); } catch (...) {}
        return false;
    }
    return true;
}

} // namespace tdb
