#include "datalink.h"

#include "datasource.h"

#include <exception>

namespace orvane {

DataLink::DataLink(FieldEditor *editor) : m_editor(editor) {}

DataLink::~DataLink()
{
    if (m_source)
        m_source->detach(this);
    if (m_registeredWith)
        m_registeredWith->removeFieldEditor(m_editor);
}

void DataLink::setDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->detach(this);
    m_source = source;
    if (source)
        source->attach(this);
    tableReplaced();
}

TADOTable *DataLink::table() const { return m_source ? m_source->dataSet() : nullptr; }

bool DataLink::edit() { return m_source && m_source->edit(); }

void DataLink::setFields(const QStringList &names)
{
    m_fields = names;
    declareFields();
}

void DataLink::declareFields()
{
    if (TADOTable *t = table(); t && !m_fields.isEmpty())
        t->useFields(m_fields);
}

void DataLink::tableReplaced()
{
    TADOTable *t = m_editor ? table() : nullptr;
    if (t != m_registeredWith) {
        if (m_registeredWith)
            m_registeredWith->removeFieldEditor(m_editor);
        m_registeredWith = t;
        if (t)
            t->addFieldEditor(m_editor);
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

void DataLink::sourceGone()
{
    m_source = nullptr;
    tableReplaced();
}

} // namespace orvane
