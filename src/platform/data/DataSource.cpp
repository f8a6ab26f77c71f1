/*
 * Passes a dataset's events on to its listeners. The source registers itself with the dataset,
 * which then calls Notify; an event goes out first as a Qt signal, then to the handlers that
 * apply, and last, for opening, scrolling and row changes, to the detail datasets. Destruction
 * unhooks the details before the dataset.
 */
#include "DataSource.h"

#include "DataSet.h"

#include <algorithm>

namespace tdb {

DataSource::DataSource(DataSet* dataSet, QObject* parent) : QObject(parent)
{
    SetDataSet(dataSet);
}

DataSource::~DataSource()
{
    // Loops over a copy, so a RemoveDetail call made during the loop cannot upset the iteration.
    for (DataSet* d : std::vector<DataSet*>(m_details))
        d->SetMasterSource(nullptr);
    SetDataSet(nullptr);
}

void DataSource::SetDataSet(DataSet* ds)
{
    if (m_dataSet == ds)
        return;
    if (m_dataSet)
        m_dataSet->removeSource(this);
    m_dataSet = ds;
    if (ds)
        ds->addSource(this);
    // Emitted directly rather than through Notify, so it goes out even when Enabled is false, and
    // no handler is called.
    emit activeChanged();
}

void DataSource::AddDetail(DataSet* detail)
{
    if (std::find(m_details.begin(), m_details.end(), detail) == m_details.end())
        m_details.push_back(detail);
}

void DataSource::RemoveDetail(DataSet* detail)
{
    m_details.erase(std::remove(m_details.begin(), m_details.end(), detail), m_details.end());
}

void DataSource::Notify(DataEvent event, Field* field)
{
    if (!Enabled)
        return;
    switch (event) {
    case DataEvent::ActiveChanged: emit activeChanged(); break;
    case DataEvent::DataSetChanged: emit dataSetChanged(); break;
    case DataEvent::Scrolled: emit scrolled(); break;
    case DataEvent::RecordChanged: emit recordChanged(nullptr); break;
    case DataEvent::FieldChanged: emit recordChanged(field); break;
    case DataEvent::StateChanged: emit stateChanged(); break;
    case DataEvent::UpdateData: emit updateData(); break;
    }
    if (event == DataEvent::StateChanged || event == DataEvent::ActiveChanged) {
        if (OnStateChange)
            OnStateChange(*this);
    }
    // UpdateData asks for pending text and reports no new data, so it stops before OnDataChange
    // and the details.
    if (event == DataEvent::UpdateData) {
        if (OnUpdateData)
            OnUpdateData(*this);
        return;
    }
    if (event != DataEvent::StateChanged && OnDataChange)
        OnDataChange(*this, event == DataEvent::FieldChanged ? field : nullptr);
    // Details follow their master's current row (not while it is being edited).
    if (event == DataEvent::Scrolled || event == DataEvent::DataSetChanged || event == DataEvent::ActiveChanged)
        for (DataSet* d : std::vector<DataSet*>(m_details))
            d->masterChanged();
}

} // namespace tdb
