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
    const QString table = m_db.quoteIdentifier(m_table);
    std::vector<ColumnInfo> described;
    std::vector<bool> wanted;
    if (!names.isEmpty()) {
        const QStringList &key = keyColumns();
        // Only the result's description: no row comes, whatever the table's size.
        described = m_db.query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table))->columns();
        wanted = columnsToRead(described, names, key, filter, m_component);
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
    if (!described.empty()) // a "SELECT *" with no description before it has nothing to be held to
        checkAnswer(*result, asked);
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
