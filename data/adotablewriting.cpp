// Writing a table's rows back to the server: one parameterised statement per posted row, naming the
// row by its key and by the values the change replaces, in a transaction that is rolled back unless
// exactly one row changed. What the server stored is then read back into the local copy.

#include "adotable.h"

#include "backend.h"
#include "errors.h"

namespace orvane {

namespace {

QString joined(const QStringList &parts, const char *separator) { return parts.join(QLatin1String(separator)); }

// Rolled back unless committed, also when the work inside throws; a rollback that fails (the
// connection is gone) has nothing left to undo.
class Transaction
{
public:
    explicit Transaction(Backend &db) : m_db(db) { db.beginTransaction(); }
    ~Transaction()
    {
        if (m_open) {
            try {
                m_db.rollback();
            } catch (const std::exception &) {
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit()
    {
        m_db.commit();
        m_open = false;
    }

private:
    Backend &m_db;
    bool m_open = true;
};

// A write that changed no row, or more than one (on SQLite, counting those its triggers changed), is
// undone and refused.
void requireOneRow(qint64 rows, const char *verb)
{
    if (rows == 1)
        return;
    const QString what = QStringLiteral("The row was not %1: ").arg(QLatin1String(verb));
    if (rows == 0)
        throw DatabaseError(what + QStringLiteral("it was changed or deleted by another user since it was read"));
    throw DatabaseError(what +
                        QStringLiteral("%1 rows would change with it, and a change may touch only one").arg(rows));
}

std::size_t rowsIn(const std::vector<Column> &columns) { return columns.empty() ? 0 : columns.front().size(); }

} // namespace

const QStringList &TADOTable::keyColumns(Backend &db)
{
    if (!m_key)
        m_key = db.primaryKey(m_tableName);
    return *m_key;
}

QString TADOTable::whereClause(Backend &db, std::size_t row, const std::vector<bool> &alsoColumns,
                               std::vector<Parameter> &params)
{
    const std::vector<Column> &columns = m_store.columns();
    // The row is named by its key, plus the original values of the columns being changed, so that a
    // change someone else made to them since we read the row is caught instead of overwritten.
    // Date-times stay out: drivers round their fractions differently and equality would be a lottery.
    std::vector<bool> use(columns.size(), false);
    bool keyed = false;
    for (const QString &name : keyColumns(db)) {
        const int i = fieldIndex(name);
        if (i >= 0) {
            use[std::size_t(i)] = true;
            keyed = true;
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        if ((!keyed || alsoColumns[i]) && columns[i].kind() != FieldKind::DateTime)
            use[i] = true;
    QStringList parts;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!use[i])
            continue;
        const Value original = columns[i].value(row);
        if (original.isNull()) {
            parts << db.quoteIdentifier(columns[i].name()) + QStringLiteral(" IS NULL");
        } else {
            parts << db.quoteIdentifier(columns[i].name()) + QStringLiteral(" = ?");
            params.push_back({columns[i].kind(), original});
        }
    }
    return joined(parts, " AND ");
}

std::optional<std::vector<Column>> TADOTable::readBackByKey(Backend &db)
{
    const std::vector<Column> &columns = m_store.columns();
    QStringList parts;
    std::vector<Parameter> params;
    for (const QString &name : keyColumns(db)) {
        const int i = fieldIndex(name);
        if (i < 0 || m_buffer[std::size_t(i)].isNull())
            return std::nullopt;
        parts << db.quoteIdentifier(columns[std::size_t(i)].name()) + QStringLiteral(" = ?");
        params.push_back({columns[std::size_t(i)].kind(), m_buffer[std::size_t(i)]});
    }
    if (parts.isEmpty())
        return std::nullopt;
    return readAll(*db.query(QStringLiteral("SELECT * FROM %1 WHERE %2")
                                 .arg(db.quoteIdentifier(m_tableName), joined(parts, " AND ")),
                             params));
}

// The row as the server stored it (defaults, generated keys, its rounding), column by column in the
// table's kinds; the typed values stand in where nothing was read back. Throws before anything local
// changes when a value cannot be held.
std::vector<Value> TADOTable::storedRow(const std::vector<Column> &returned) const
{
    const std::vector<Column> &columns = m_store.columns();
    const bool haveRow = rowsIn(returned) == 1;
    std::vector<Value> row;
    row.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int j = haveRow ? findColumn(returned, columns[i].name()) : -1;
        row.push_back(columns[i].coerce(j >= 0 ? returned[std::size_t(j)].value(0) : m_buffer[i]));
    }
    return row;
}

void TADOTable::postEdit()
{
    const std::vector<Column> &columns = m_store.columns();
    const std::size_t row = m_store.rowAt(m_position);
    const std::vector<Value> stored = session().run(ServerWait{ServerTask::Save, m_tableName}, [&](Backend &db) {
        std::vector<Parameter> params;
        QStringList assignments;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!m_changed[i])
                continue;
            assignments << db.quoteIdentifier(columns[i].name()) + QStringLiteral(" = ?");
            params.push_back({columns[i].kind(), m_buffer[i]});
        }
        const QString where = whereClause(db, row, m_changed, params);
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(db.quoteIdentifier(m_tableName), joined(assignments, ", "), where);
        // A refusal leaves the local copy as it was and the typed values pending, so nothing is lost.
        Transaction transaction(db);
        requireOneRow(db.execute(sql, params), "saved");
        const std::optional<std::vector<Column>> back = readBackByKey(db);
        const std::vector<Value> values = back ? storedRow(*back) : storedRow({});
        transaction.commit();
        return values;
    });
    m_store.setRow(m_position, stored);
    endEdit();
    emit rowChanged(m_position);
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::postInsert()
{
    const std::vector<Column> &columns = m_store.columns();
    const std::vector<Value> stored = session().run(ServerWait{ServerTask::Save, m_tableName}, [&](Backend &db) {
        std::vector<Parameter> params;
        QStringList names, marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!m_changed[i])
                continue; // the server's default applies
            names << db.quoteIdentifier(columns[i].name());
            marks << QStringLiteral("?");
            params.push_back({columns[i].kind(), m_buffer[i]});
        }
        const QString table = db.quoteIdentifier(m_tableName);
        // The server says which row it stored by its own means, so that generated keys and defaults
        // come back with it: the row itself where the statement can return it, else its key.
        auto insert = [&](const QString &returning) {
            return names.isEmpty() ? QStringLiteral("INSERT INTO %1%2 DEFAULT VALUES").arg(table, returning)
                                   : QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4)")
                                         .arg(table, joined(names, ", "), returning, joined(marks, ", "));
        };
        const QString sql = insert(QString());
        Transaction transaction(db);
        std::optional<std::vector<Column>> back;
        switch (db.dialect()) {
        case Dialect::PostgreSQL:
            back = readAll(*db.query(sql + QStringLiteral(" RETURNING *"), params));
            requireOneRow(qint64(rowsIn(*back)), "saved");
            break;
        case Dialect::SqlServer:
            try {
                back = readAll(*db.query(insert(QStringLiteral(" OUTPUT INSERTED.*")), params));
                requireOneRow(qint64(rowsIn(*back)), "saved");
            } catch (const ProviderError &e) {
                constexpr qint64 kOutputOnTableWithTriggers = 334;
                if (e.nativeCode() != kOutputOnTableWithTriggers)
                    throw;
                // A table with triggers takes no OUTPUT clause: the count and the identity the insert
                // made come from the same batch, the row then by its identity (or below, its key).
                // The triggers may return rows of their own before the batch's: its result set is the
                // last one of its shape.
                const std::optional<std::vector<Column>> made = lastResultNamed(
                    *db.query(sql + QStringLiteral("; SELECT @@ROWCOUNT AS [Inserted], "
                                                   "CAST(SCOPE_IDENTITY() AS bigint) AS [Made]"),
                              params),
                    {QStringLiteral("Inserted"), QStringLiteral("Made")});
                if (!made)
                    throw DatabaseError(
                        QStringLiteral("The row was not saved: the server did not confirm it"));
                requireOneRow(rowsIn(*made) == 1 ? (*made)[0].value(0).toInt64() : 0, "saved");
                back.reset();
                if (const Value identity = (*made)[1].value(0); !identity.isNull())
                    back =
                        readAll(*db.query(QStringLiteral("SELECT * FROM %1 WHERE $IDENTITY = ?").arg(table),
                                          {{FieldKind::Integer, identity}}));
            }
            break;
        case Dialect::SQLite:
            requireOneRow(db.execute(sql, params), "saved");
            try {
                back = readAll(*db.query(
                    QStringLiteral("SELECT * FROM %1 WHERE _rowid_ = last_insert_rowid()").arg(table)));
            } catch (const ProviderError &) { // a table without row ids: by its key, below
            }
            break;
        case Dialect::Other:
            requireOneRow(db.execute(sql, params), "saved");
            break;
        }
        if (!back || rowsIn(*back) != 1)
            back = readBackByKey(db);
        const std::vector<Value> values = back ? storedRow(*back) : storedRow({});
        transaction.commit();
        return values;
    });
    // The new row stays in sight, where it was typed, until the next filter.
    m_position = m_store.append(stored);
    m_bof = m_eof = false;
    endEdit();
    emit rowChanged(m_position);
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::deleteRecord()
{
    checkActive();
    checkCanModify();
    if (m_state == DataSetState::Insert)
        return cancel();
    if (isEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const std::size_t row = m_store.rowAt(m_position);
    const std::vector<Column> &columns = m_store.columns();
    session().run(ServerWait{ServerTask::Delete, m_tableName}, [&](Backend &db) {
        std::vector<Parameter> params;
        const QString where = whereClause(db, row, std::vector<bool>(columns.size(), false), params);
        Transaction transaction(db);
        requireOneRow(db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(db.quoteIdentifier(m_tableName), where),
                                 params),
                      "deleted");
        transaction.commit();
    });
    const int position = m_position;
    const bool wasEditing = editing();
    emit rowAboutToBeRemoved(position);
    endEdit();
    m_store.erase(position);
    m_position = std::min(position, recordCount() - 1);
    m_bof = m_eof = isEmpty();
    emit rowRemoved(position);
    if (wasEditing)
        emit stateChanged();
    emit currentChanged();
}

} // namespace orvane
