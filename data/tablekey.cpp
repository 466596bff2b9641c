#include "tablekey.h"

#include "backend.h"

namespace orvane {

const QStringList &TableKey::columns() const
{
    Q_ASSERT(known());
    return *m_columns;
}

const QStringList &TableKey::learn(Backend &db, const QString &table)
{
    if (!m_columns)
        m_columns = db.primaryKey(table);
    return *m_columns;
}

void TableKey::keep(const TableKey &other)
{
    if (!m_columns)
        m_columns = other.m_columns;
}

} // namespace orvane
