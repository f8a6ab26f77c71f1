#pragma once
// A data source links a dataset to what shows it: data-aware controls (through the
// Qt signals), the handlers OnDataChange/OnStateChange/OnUpdateData, and detail
// datasets whose MasterSource it is. While the dataset's controls are disabled
// (DisableControls) nothing is sent; EnableControls sends one DataSetChanged.
#include "DataTypes.h"

#include <QObject>

#include <functional>
#include <vector>

namespace tdb {

class DataSet;
class Field;

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(DataSet* dataSet = nullptr, QObject* parent = nullptr);
    ~DataSource() override;

    DataSet* GetDataSet() const { return m_dataSet; }
    void SetDataSet(DataSet* ds);
    bool Enabled = true;
    QString Name;

    // field is the changed field for FieldChanged, else null.
    std::function<void(DataSource&, Field* field)> OnDataChange;
    std::function<void(DataSource&)> OnStateChange;
    std::function<void(DataSource&)> OnUpdateData;  // before post: controls write their pending text

    // Called by the dataset.
    void Notify(DataEvent event, Field* field);
    void AddDetail(DataSet* detail);
    void RemoveDetail(DataSet* detail);

signals:
    void activeChanged();
    void dataSetChanged();     // rows changed (open, refresh, post, delete ...)
    void scrolled();           // current row moved
    void recordChanged(tdb::Field* field);  // values of the current row changed (field null: several)
    void stateChanged();
    void updateData();

private:
    DataSet* m_dataSet = nullptr;
    std::vector<DataSet*> m_details;
};

} // namespace tdb
