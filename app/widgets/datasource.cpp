#include "datasource.h"

namespace orvane {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::setDataSet(TADOTable *table)
{
    if (table == m_table)
        return;
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        connect(table, &TADOTable::rowsAboutToBeReplaced, this, &TDataSource::rowsAboutToBeReplaced);
        connect(table, &TADOTable::rowsReplaced, this, &TDataSource::rowsReplaced);
        connect(table, &TADOTable::rowAboutToBeInserted, this, &TDataSource::rowAboutToBeInserted);
        connect(table, &TADOTable::rowInserted, this, &TDataSource::rowInserted);
        connect(table, &TADOTable::rowAboutToBeRemoved, this, &TDataSource::rowAboutToBeRemoved);
        connect(table, &TADOTable::rowRemoved, this, &TDataSource::rowRemoved);
        connect(table, &TADOTable::rowChanged, this, &TDataSource::rowChanged);
        connect(table, &TADOTable::currentChanged, this, &TDataSource::currentChanged);
        connect(table, &TADOTable::stateChanged, this, &TDataSource::stateChanged);
        // By then the table is gone (dataSet() reads null): its controls only forget it.
        connect(table, &QObject::destroyed, this, &TDataSource::dataSetChanged);
    }
    emit dataSetChanged();
}

bool TDataSource::edit()
{
    if (!m_table)
        return false;
    if (m_autoEdit && m_table->state() == DataSetState::Browse)
        m_table->edit();
    return m_table->editing();
}

void FieldEditorRegistration::follow(TADOTable *table)
{
    if (table == m_table)
        return;
    if (m_table)
        m_table->removeFieldEditor(m_editor);
    m_table = table;
    if (table)
        table->addFieldEditor(m_editor);
}

} // namespace orvane
