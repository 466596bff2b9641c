// Writing a table's rows back to the server: one parameterised statement per posted row, naming the
// row by its key and by the values the change replaces.

#include "adotable.h"

#include "backend.h"
#include "columnindex.h"
#include "errors.h"

namespace orvane {

namespace {

const QString kChangedByOthers = QStringLiteral("was changed or deleted by another user since it was read");

QString joined(const QStringList &parts, const char *separator) { return parts.join(QLatin1String(separator)); }

} // namespace

const QStringList &TADOTable::keyColumns()
{
    if (!m_key)
        m_key = m_connection->backend().primaryKey(m_tableName);
    return *m_key;
}

QString TADOTable::whereClause(std::size_t row, const std::vector<bool> &alsoColumns, std::vector<Parameter> &params)
{
    // The row is named by its key, plus the original values of the columns being changed, so that a
    // change someone else made to them since we read the row is caught instead of overwritten.
    // Date-times stay out: drivers round their fractions differently and equality would be a lottery.
    std::vector<bool> use(m_columns.size(), false);
    bool keyed = false;
    for (const QString &name : keyColumns()) {
        const int i = fieldIndex(name);
        if (i >= 0) {
            use[std::size_t(i)] = true;
            keyed = true;
        }
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if ((!keyed || alsoColumns[i]) && m_columns[i].kind() != FieldKind::DateTime)
            use[i] = true;
    QStringList parts;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (!use[i])
            continue;
        const Value original = m_columns[i].value(row);
        if (original.isNull()) {
            parts << quoteIdentifier(m_columns[i].name()) + QStringLiteral(" IS NULL");
        } else {
            parts << quoteIdentifier(m_columns[i].name()) + QStringLiteral(" = ?");
            params.push_back({m_columns[i].kind(), original});
        }
    }
    return joined(parts, " AND ");
}

void TADOTable::postEdit()
{
    const std::size_t row = currentRow();
    std::vector<Parameter> params;
    QStringList assignments;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_changed[i])
            continue;
        assignments << quoteIdentifier(m_columns[i].name()) + QStringLiteral(" = ?");
        params.push_back({m_columns[i].kind(), m_buffer[i]});
    }
    const QString where = whereClause(row, m_changed, params);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(quoteIdentifier(m_tableName), joined(assignments, ", "), where);
    // A refusal leaves the local copy as it was and the typed values pending, so nothing is lost.
    if (m_connection->backend().execute(sql, params) == 0)
        throw DatabaseError(QStringLiteral("The row was not saved: it ") + kChangedByOthers);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_changed[i]) {
            m_columns[i].set(row, m_buffer[i]);
            m_indexes[i].reset();
        }
    }
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    emit currentChanged();
}

void TADOTable::postInsert()
{
    std::vector<Parameter> params;
    QStringList names, marks;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_changed[i])
            continue; // the server's default applies
        names << quoteIdentifier(m_columns[i].name());
        marks << QStringLiteral("?");
        params.push_back({m_columns[i].kind(), m_buffer[i]});
    }
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_tableName))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(m_tableName), joined(names, ", "), joined(marks, ", "));
    m_connection->backend().execute(sql, params);
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].append(m_buffer[i]);
    dropIndexes();
    // The new row stays in sight until the next filter, as the user has just typed it.
    const std::size_t row = m_columns.front().size() - 1;
    if (!m_allRows)
        m_view.push_back(std::uint32_t(row));
    viewChanged();
    m_position = int(*viewPosition(row));
    m_bof = m_eof = false;
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    emit dataChanged();
}

void TADOTable::deleteRecord()
{
    checkActive();
    checkCanModify();
    if (m_state == DataSetState::Insert)
        return cancel();
    if (isEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const std::size_t row = currentRow();
    std::vector<Parameter> params;
    const QString where = whereClause(row, std::vector<bool>(m_columns.size(), false), params);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(m_tableName), where);
    if (m_connection->backend().execute(sql, params) == 0)
        throw DatabaseError(QStringLiteral("The row was not deleted: it ") + kChangedByOthers);
    m_buffer.clear();
    m_modified = false;
    for (Column &c : m_columns)
        c.erase(row);
    dropIndexes();
    if (!m_allRows) {
        m_view.erase(m_view.begin() + m_position);
        viewChanged();
        for (std::uint32_t &r : m_view)
            if (r > row)
                --r;
    }
    m_position = std::min(m_position, recordCount() - 1);
    m_bof = m_eof = isEmpty();
    setState(DataSetState::Browse);
    emit dataChanged();
}

} // namespace orvane
