#include "rowreader.h"

#include "backend.h"
#include "errors.h"
#include "filterexpression.h"
#include "tablekey.h"

#include <algorithm>

namespace orvane {

namespace {

// Which of the described columns to read: the named ones, the key's and the filter's. Empty for
// every column: nothing named, no key (only a key can match a column read later to its rows), or
// all of them named anyway.
std::vector<bool> columnsToRead(const std::vector<ColumnInfo> &described, const QStringList &names,
                                const QStringList &key, const QString &filter, const QString &component)
{
    std::vector<Column> columns;
    for (const ColumnInfo &info : described)
        columns.emplace_back(info);
    std::vector<bool> wanted(columns.size(), false);
    auto mark = [&](QStringView name) {
        const int i = findColumn(columns, name);
        if (i >= 0)
            wanted[std::size_t(i)] = true;
        return i >= 0;
    };
    if (names.isEmpty() || key.isEmpty())
        return {};
    for (const QString &name : key)
        if (!mark(name))
            return {};
    for (const QString &name : names)
        mark(name);
    if (!filter.isEmpty()) {
        try {
            if (const FilterExpression f = FilterExpression::parse(filter, columns, component); !f.passesNone)
                wanted[f.column] = true;
        } catch (const DatabaseError &) {
            // The open refuses the filter after the read, in the same words as with every column.
        }
    }
    if (std::find(wanted.begin(), wanted.end(), false) == wanted.end())
        return {};
    return wanted;
}

// A statement that named what the server does not have, a column or a table gone since the shape was
// learnt: SQL's "syntax error or access rule violation" class, SQLite's plain error.
bool namedWhatIsGone(const ProviderError &e)
{
    constexpr qint64 kSqliteError = 1;
    return !e.connectionLost() &&
           (e.sqlState().startsWith(QLatin1String("42")) || (e.sqlState().isEmpty() && e.nativeCode() == kSqliteError));
}

} // namespace

RowReader::RowReader(Backend &db, const QString &table, TableKey &key, const QString &component)
    : m_db(db), m_table(table), m_key(key), m_component(component)
{
}

void RowReader::fail(const QString &text) const { throw DatabaseError(m_component + QStringLiteral(": ") + text); }

void RowReader::checkAnswer(const ResultSet &result, const QStringList &asked) const
{
    if (!answersWith(result, asked))
        fail(QStringLiteral("The server answered the read of %1 with other columns than asked").arg(m_table));
}

const QStringList &RowReader::keyColumns() { return m_key.learn(m_db, m_table); }

std::vector<Column> RowReader::readRows(ResultSet &result, const Progress &progress) const
{
    std::vector<Column> columns;
    for (const ColumnInfo &info : result.columns())
        columns.emplace_back(info);
    qint64 rows = 0;
    while (const std::size_t block = result.fetch(columns, 4096)) {
        rows += qint64(block);
        if (rows > kMaxRows)
            fail(
                QStringLiteral("The table %1 has more than %2 rows, more than can be held").arg(m_table).arg(kMaxRows));
        if (progress)
            progress(rows);
    }
    for (Column &c : columns)
        c.shrinkToFit();
    return columns;
}

RowReader::TableRead RowReader::readTable(const QStringList &names, const QString &filter, const Progress &progress)
{
    if (names.isEmpty()) // every column: no description is needed, and nothing holds the answer to one
        return *readShaped(names, filter, progress, false);
    const bool knownBefore = m_key.described();
    m_key.learnShape(m_db, m_table);
    if (!knownBefore && !m_key.describedByResult() && !m_key.descriptionExact())
        // The catalogue named the columns and the key, not how the driver describes each column.
        m_key.describeByResult(m_db, m_table);
    if (!knownBefore && m_key.describedByResult())
        return *readShaped(names, filter, progress, false);
    // The shape came from the catalogue, or from an earlier piece of work and may be out of date: the
    // read itself shows whether it holds, and where it does not, the read is made again on the
    // driver's own description, as a table the catalogue does not know is.
    try {
        if (std::optional<TableRead> read = readShaped(names, filter, progress, true))
            return std::move(*read);
    } catch (const ProviderError &e) {
        if (!namedWhatIsGone(e))
            throw;
    }
    m_key.relearnApart(m_db, m_table);
    return *readShaped(names, filter, progress, false);
}

std::optional<RowReader::TableRead> RowReader::readShaped(const QStringList &names, const QString &filter,
                                                          const Progress &progress, bool doubted)
{
    const QString table = m_db.quoteIdentifier(m_table);
    std::vector<ColumnInfo> described;
    std::vector<bool> wanted;
    if (!names.isEmpty()) {
        described = m_key.description();
        wanted = columnsToRead(described, names, m_key.columns(), filter, m_component);
        // An unread column keeps its description until it is read, and is read into it.
        if (!wanted.empty() && !m_key.descriptionExact())
            return std::nullopt;
    }
    QStringList asked, selected;
    for (std::size_t i = 0; i < described.size(); ++i)
        if (wanted.empty() || wanted[i])
            asked << described[i].name;
    if (!wanted.empty())
        for (const QString &name : asked)
            selected << m_db.quoteIdentifier(name);
    auto result = m_db.query(selected.isEmpty() ? QStringLiteral("SELECT * FROM ") + table
                                                : m_db.selectEveryRow(table, selected));
    if (!described.empty()) { // a "SELECT *" with no description before it has nothing to be held to
        if (doubted && !answersWith(*result, asked))
            return std::nullopt;
        checkAnswer(*result, asked);
    }
    if (doubted && !wanted.empty()) {
        // The columns read are stored as the result describes them, the others as the shape does:
        // the two must agree where they meet.
        std::size_t next = 0;
        for (std::size_t i = 0; i < described.size(); ++i)
            if (wanted[i] && !sameDescription(result->columns()[next++], described[i]))
                return std::nullopt;
    }
    std::vector<Column> columns = readRows(*result, progress);
    if (wanted.empty())
        return TableRead{std::move(columns), {}};
    TableRead read;
    std::size_t next = 0;
    for (std::size_t i = 0; i < described.size(); ++i) {
        if (wanted[i])
            read.columns.push_back(std::move(columns[next++]));
        else
            read.columns.emplace_back(described[i]);
    }
    read.read = std::move(wanted);
    return read;
}

std::vector<Column> RowReader::readByKey(const QStringList &names)
{
    QStringList asked = keyColumns(), selected;
    asked << names;
    for (const QString &name : asked)
        selected << m_db.quoteIdentifier(name);
    auto result =
        m_db.query(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(u", "), m_db.quoteIdentifier(m_table)));
    checkAnswer(*result, asked);
    return readRows(*result, {});
}

} // namespace orvane
