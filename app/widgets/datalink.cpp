#include "datalink.h"

#include <exception>
#include <utility>

namespace orvane {

DataLink::DataLink(FieldEditor *editor) : m_editor(editor) {}

DataLink::~DataLink()
{
    if (m_source)
        m_source->boundLinks().remove(m_sourceHandler);
    unfollow();
}

void DataLink::setDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->boundLinks().remove(m_sourceHandler);
    disconnect(m_sourceGone);
    m_source = source;
    if (source) {
        m_sourceHandler = source->boundLinks().add(&TDataSource::dataSetChanged, [this] { rebind(); });
        // By then the data source reads null: the link follows no table.
        m_sourceGone = connect(source, &QObject::destroyed, this, &DataLink::rebind);
    }
    rebind();
}

bool DataLink::edit() { return m_source && m_source->edit(); }

void DataLink::setFields(const QStringList &names)
{
    m_fields = names;
    declareFields();
}

void DataLink::declareFields()
{
    if (m_table && !m_fields.isEmpty())
        m_table->useFields(m_fields);
}

void DataLink::unfollow()
{
    const std::vector<FirstReceivers<TADOTable>::Id> handlers = std::exchange(m_handlers, {});
    if (m_table) { // a table that went took its bound controls along
        for (const FirstReceivers<TADOTable>::Id id : handlers)
            m_table->boundControls().remove(id);
        if (m_editor)
            m_table->removeFieldEditor(m_editor);
    }
    m_table = nullptr;
}

void DataLink::rebind()
{
    TADOTable *t = m_source ? m_source->dataSet() : nullptr;
    if (!t || t != m_table) {
        unfollow();
        m_table = t;
        if (t) {
            for (const Follow &follow : m_follows)
                m_handlers.push_back(follow(t->boundControls()));
            if (m_editor)
                t->addFieldEditor(m_editor);
        }
    }
    // The control hears of its table even when reading its fields fails, so that it shows what the
    // table holds (a field that could not be read stays blank); the failure is reported after.
    std::exception_ptr failure;
    try {
        declareFields();
    } catch (...) {
        failure = std::current_exception();
    }
    emit tableChanged();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orvane
