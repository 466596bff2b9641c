#include "rowwriter.h"

#include "backend.h"
#include "errors.h"
#include "rowstore.h"
#include "tablekey.h"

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

RowWriter::RowWriter(Backend &db, const QString &table, const RowStore &store, TableKey &key)
    : m_db(db), m_table(table), m_store(store), m_key(key)
{
}

const QStringList &RowWriter::keyColumns() { return m_key.learn(m_db, m_table); }

QString RowWriter::whereClause(int position, const std::vector<bool> &alsoColumns, std::vector<Parameter> &params)
{
    // The row is named by its key, plus the original values of the columns being changed, so that a
    // change someone else made to them since we read the row is caught instead of overwritten.
    // Date-times stay out: drivers round their fractions differently and equality would be a lottery.
    const std::vector<Column> &columns = m_store.columns();
    std::vector<bool> use(columns.size(), false);
    bool keyed = false;
    for (const QString &name : keyColumns()) {
        const int i = findColumn(columns, name);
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
        const Value original = m_store.value(position, i);
        if (original.isNull()) {
            parts << m_db.quoteIdentifier(columns[i].name()) + QStringLiteral(" IS NULL");
        } else {
            parts << m_db.quoteIdentifier(columns[i].name()) + QStringLiteral(" = ?");
            params.push_back({columns[i].kind(), original});
        }
    }
    return joined(parts, " AND ");
}

std::optional<std::vector<Column>> RowWriter::readBackByKey(const std::vector<Value> &values)
{
    const std::vector<Column> &columns = m_store.columns();
    QStringList parts;
    std::vector<Parameter> params;
    for (const QString &name : keyColumns()) {
        const int i = findColumn(columns, name);
        if (i < 0 || values[std::size_t(i)].isNull())
            return std::nullopt;
        parts << m_db.quoteIdentifier(columns[std::size_t(i)].name()) + QStringLiteral(" = ?");
        params.push_back({columns[std::size_t(i)].kind(), values[std::size_t(i)]});
    }
    if (parts.isEmpty())
        return std::nullopt;
    return readAll(*m_db.query(
        QStringLiteral("SELECT * FROM %1 WHERE %2").arg(m_db.quoteIdentifier(m_table), joined(parts, " AND ")),
        params));
}

// The row as the server stored it (defaults, generated keys, its rounding), column by column in the
// table's kinds; the written values stand in where nothing was read back. A row read back must hold
// every column by name (a column added on the server since the open is left out). Throws before
// anything local changes when a value cannot be held.
std::vector<Value> RowWriter::storedRow(const std::vector<Column> &returned, const std::vector<Value> &values) const
{
    const std::vector<Column> &columns = m_store.columns();
    const bool haveRow = rowsIn(returned) == 1;
    std::vector<Value> row;
    row.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int j = haveRow ? findColumn(returned, columns[i].name()) : -1;
        if (haveRow && j < 0)
            throw DatabaseError(QStringLiteral("The row was not saved: the server answered the read of %1 without "
                                               "its column %2")
                                    .arg(m_table, columns[i].name()));
        row.push_back(columns[i].coerce(j >= 0 ? returned[std::size_t(j)].value(0) : values[i]));
    }
    return row;
}

std::vector<Value> RowWriter::update(int position, const std::vector<Value> &values, const std::vector<bool> &changed)
{
    const std::vector<Column> &columns = m_store.columns();
    std::vector<Parameter> params;
    QStringList assignments;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i])
            continue;
        assignments << m_db.quoteIdentifier(columns[i].name()) + QStringLiteral(" = ?");
        params.push_back({columns[i].kind(), values[i]});
    }
    const QString where = whereClause(position, changed, params);
    const QString sql = QStringLiteral("%1 %2 SET %3 WHERE %4")
                            .arg(m_db.writeVerb(QStringLiteral("UPDATE")), m_db.quoteIdentifier(m_table),
                                 joined(assignments, ", "), where);
    Transaction transaction(m_db);
    requireOneRow(m_db.execute(sql, params), "saved");
    const std::optional<std::vector<Column>> back = readBackByKey(values);
    const std::vector<Value> stored = back ? storedRow(*back, values) : storedRow({}, values);
    transaction.commit();
    return stored;
}

std::vector<Value> RowWriter::insert(const std::vector<Value> &values, const std::vector<bool> &changed)
{
    const std::vector<Column> &columns = m_store.columns();
    std::vector<Parameter> params;
    QStringList names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i])
            continue; // the server's default applies
        names << columns[i].name();
        params.push_back({columns[i].kind(), values[i]});
    }
    Transaction transaction(m_db);
    InsertedRow made = m_db.insertReturning(m_table, names, params);
    requireOneRow(made.rows, "saved");
    std::optional<std::vector<Column>> back = std::move(made.stored);
    if (!back || rowsIn(*back) != 1)
        back = readBackByKey(values);
    const std::vector<Value> stored = back ? storedRow(*back, values) : storedRow({}, values);
    transaction.commit();
    return stored;
}

void RowWriter::deleteRow(int position)
{
    std::vector<Parameter> params;
    const QString where = whereClause(position, std::vector<bool>(m_store.columnCount(), false), params);
    Transaction transaction(m_db);
    requireOneRow(
        m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_db.quoteIdentifier(m_table), where), params),
        "deleted");
    transaction.commit();
}

} // namespace orvane
