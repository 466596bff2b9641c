#include "datasource.h"

namespace orvane {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::tableReplaced()
{
    m_boundLinks.call(&TDataSource::dataSetChanged);
    emit dataSetChanged();
}

void TDataSource::setDataSet(TADOTable *table)
{
    if (table == m_table)
        return;
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    // By then the table is gone (dataSet() reads null): its controls only forget it.
    if (table)
        connect(table, &QObject::destroyed, this, &TDataSource::tableReplaced);
    tableReplaced();
}

bool TDataSource::edit()
{
    if (!m_table)
        return false;
    if (m_autoEdit && m_table->state() == DataSetState::Browse)
        m_table->edit();
    // Asked of the table itself, so a row already being inserted gives true without another
    // edit().
    return m_table->editing();
}

} // namespace orvane
