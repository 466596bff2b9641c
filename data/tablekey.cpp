#include "tablekey.h"

#include "backend.h"
#include "errors.h"

namespace orvane {

namespace {

bool refusedByCatalogue(const ProviderError &e)
{
    constexpr qint64 kSqliteBusy = 5, kSqliteInterrupt = 9;
    const QString &state = e.sqlState();
    if (e.connectionLost() || state == QLatin1String("HY008") || state == QLatin1String("HYT00") ||
        state == QLatin1String("HYT01") || state == QLatin1String("57014"))
        return false;
    return !state.isEmpty() || (e.nativeCode() != kSqliteBusy && e.nativeCode() != kSqliteInterrupt);
}

} // namespace

const QStringList &TableKey::columns() const
{
    Q_ASSERT(known());
    return *m_columns;
}

const std::vector<ColumnInfo> &TableKey::description() const
{
    Q_ASSERT(described());
    return *m_description;
}

const QStringList &TableKey::learn(Backend &db, const QString &table)
{
    if (!m_columns && !m_description)
        askCatalogue(db, table);
    if (!m_columns)
        m_columns = db.primaryKey(table);
    return *m_columns;
}

void TableKey::askCatalogue(Backend &db, const QString &table)
{
    std::optional<TableDescription> shape;
    try {
        shape = db.describeTable(table);
    } catch (const ProviderError &e) {
        // A catalogue refused (a server of another make or age, a stand-in, a session the server is
        // ending, which only the next statement may be told as lost) leaves the two questions apart;
        // a lost session, a cancel or a time-out goes on as it would from them.
        if (!refusedByCatalogue(e))
            throw;
    }
    if (!shape)
        return;
    if (!m_columns)
        m_columns = std::move(shape->key);
    m_description = std::move(shape->columns);
    m_exact = shape->typesExact; // asked only while nothing is described: never a result's
}

void TableKey::learnShape(Backend &db, const QString &table)
{
    if (!m_description)
        askCatalogue(db, table);
    if (!m_columns)
        m_columns = db.primaryKey(table);
    if (!m_description)
        describeByResult(db, table);
}

void TableKey::describeByResult(Backend &db, const QString &table)
{
    // Only the result's description: no row comes, whatever the table's size.
    m_description = db.query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(db.quoteIdentifier(table)))->columns();
    m_exact = m_fromResult = true;
}

void TableKey::relearnApart(Backend &db, const QString &table)
{
    forget();
    m_relearnt = true; // what was known goes from the owner too, even if asking again fails
    m_columns = db.primaryKey(table);
    describeByResult(db, table);
}

void TableKey::keep(const TableKey &other)
{
    if (other.m_relearnt) {
        *this = other;
        m_relearnt = false;
        return;
    }
    if (!m_columns)
        m_columns = other.m_columns;
    if (!m_description) {
        m_description = other.m_description;
        m_exact = other.m_exact;
        m_fromResult = other.m_fromResult;
    }
}

void TableKey::forget()
{
    m_columns.reset();
    m_description.reset();
    m_exact = m_fromResult = false;
}

} // namespace orvane
