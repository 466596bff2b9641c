/*
 * Keeps a table's rows as typed columns and answers which rows a filter shows, where a row stands
 * in the view and which row matches a key. reset brings in the columns; applyFilter then keeps a
 * list of the storage rows that pass, or just a flag when every row shows. Lookups go through
 * per-column indexes and a row-to-position map, caches built when first needed, so code that
 * changes rows must discard what it makes stale. fillByKey turns unread columns into read ones,
 * which has to happen before they are searched.
 */
#include "rowstore.h"

#include "columnindex.h"
#include "errors.h"

#include <algorithm>
#include <limits>

namespace orvane {

// Constructor and destructor are defined here because unique_ptr needs the complete ColumnIndex to
// destroy one, and the header only declares that type.
RowStore::RowStore() = default;

RowStore::~RowStore() = default;

void RowStore::reset(std::vector<Column> columns, std::vector<bool> read)
{
    m_columns = std::move(columns);
    m_read = read.empty() ? std::vector<bool>(m_columns.size(), true) : std::move(read);
    Q_ASSERT(m_read.size() == m_columns.size());
    // The count comes from the read columns, which must be equally long; an unread one is empty
    // and must not set it to 0. With no read column the store counts no rows.
    m_rows = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        Q_ASSERT_X(m_read[i] || m_columns[i].size() == 0, "RowStore::reset", "an unread column holds values");
        if (m_read[i])
            m_rows = m_columns[i].size();
    }
    // Must follow the assignment of the new columns, whose number decides how many index slots
    // there are.
    dropIndexes();
    m_view.clear();
    m_allRows = true;
    viewChanged();
}

void RowStore::clear() { reset({}); }

// The reference returned lasts only until the index is discarded, so it must not be kept across a
// change of rows.
const ColumnIndex &RowStore::index(std::size_t column) const
{
    Q_ASSERT_X(m_read[column], "RowStore::index", "the column has not been read");
    if (!m_indexes[column])
        m_indexes[column] = std::make_unique<ColumnIndex>(m_columns[column]);
    return *m_indexes[column];
}

void RowStore::dropIndexes()
{
    m_indexes.clear();
    m_indexes.resize(m_columns.size());
}

// The swap gives the map's memory back, which clear() need not do. An empty map is also how
// positionOf knows to build it again.
void RowStore::viewChanged() const { std::vector<std::uint32_t>().swap(m_rowPositions); }

std::optional<int> RowStore::positionOf(std::size_t row) const
{
    if (m_allRows)
        return row < storedRows() ? std::optional<int>(int(row)) : std::nullopt;
    // A link filter leaves a handful of rows: search them. The master filter leaves most of a large
    // table, searched again by every locate: map each row to its position once.
    constexpr std::size_t kSearchable = 4096;
    if (m_view.size() < kSearchable) {
        // Relies on m_view being ascending. With a view of 2, 5, 9, row 5 is found at position 1,
        // while row 6 lands on 9 and so is hidden.
        const auto it = std::lower_bound(m_view.begin(), m_view.end(), row);
        if (it == m_view.end() || *it != row)
            return std::nullopt;
        return int(it - m_view.begin());
    }
    if (m_rowPositions.empty()) {
        m_rowPositions.assign(storedRows(), kHidden);
        for (std::size_t p = 0; p < m_view.size(); ++p)
            m_rowPositions[m_view[p]] = std::uint32_t(p);
    }
    const std::uint32_t p = row < m_rowPositions.size() ? m_rowPositions[row] : kHidden;
    return p == kHidden ? std::nullopt : std::optional<int>(int(p));
}

void RowStore::applyFilter(const std::optional<FilterExpression> &filter)
{
    m_view.clear();
    viewChanged();
    // A filter that passes nothing leaves the flag false and m_view empty, which shows no rows;
    // without the flag that would look the same as no filter.
    m_allRows = !filter;
    if (filter)
        m_view = passing(*filter);
}

std::vector<std::uint32_t> RowStore::passing(const FilterExpression &filter) const
{
    std::vector<std::uint32_t> rows;
    if (filter.passesNone)
        return rows;
    const Column &column = m_columns[filter.column];
    if (filter.op != FilterExpression::Op::Equal) {
        for (std::size_t r = 0; r < column.size(); ++r)
            if (filter.matches(column, r))
                rows.push_back(std::uint32_t(r));
        return rows;
    }
    // The links are all equalities: answer them from the column's index.
    const qint64 literal = filter.literal;
    // Stays empty when the column's kind cannot hold the literal or is not listed below, and then
    // no row passes.
    std::optional<Value> key;
    switch (column.kind()) {
    case FieldKind::Integer:
        key = Value(literal);
        break;
    case FieldKind::Fixed4:
        // A Fixed4 counts ten-thousandths, so 12 becomes 120000. A literal beyond 922337203685477
        // either way would overflow when scaled, and no stored value could equal it.
        if (constexpr qint64 kUnits = 10000; literal >= std::numeric_limits<qint64>::min() / kUnits &&
                                             literal <= std::numeric_limits<qint64>::max() / kUnits)
            key = Value(Fixed4{literal * kUnits});
        break;
    case FieldKind::Decimal:
        key = Value(Decimal::fromInteger(literal));
        break;
    case FieldKind::Float:
        key = Value(double(literal));
        break;
    default:
        break;
    }
    if (key) {
        const auto equal = index(filter.column).equalRange(*key);
        // Copied without sorting: equal values must come from the index in storage order, since
        // the result becomes m_view.
        rows.assign(equal.begin(), equal.end());
    }
    return rows;
}

std::optional<int> RowStore::locate(std::size_t c, const Value &key, TextMatch match) const
{
    // The first match is first by value, not by position, and hidden rows are passed over rather
    // than ending the search.
    const auto row = firstMatch(c, key, match, [this](std::size_t r) { return positionOf(r).has_value(); });
    return row ? positionOf(*row) : std::nullopt;
}

bool RowStore::hiddenMatch(std::size_t c, const Value &key, TextMatch match) const
{
    return firstMatch(c, key, match, [this](std::size_t r) { return !positionOf(r); }).has_value();
}

std::optional<std::size_t> RowStore::firstMatch(std::size_t c, const Value &key, TextMatch match,
                                                const std::function<bool(std::size_t row)> &eligible) const
{
    if (key.isNull())
        return std::nullopt;
    const Column &column = m_columns[c];
    const ColumnIndex &ix = index(c);
    auto first = [&](auto rows, auto &&accept) -> std::optional<std::size_t> {
        for (const std::uint32_t r : rows)
            if (accept(r) && eligible(r))
                return r;
        return std::nullopt;
    };
    auto any = [](std::uint32_t) { return true; };
    if (column.kind() == FieldKind::Text) {
        const QString text = key.toString();
        if (match.caseInsensitive) {
            // Values that differ only in case need not be neighbours in the index, so it is walked
            // whole, in its order, instead of narrowed to a range.
            return first(ix.all(), [&](std::uint32_t r) {
                const auto t = column.textAt(r);
                const QString value = QString::fromUtf8(t.data(), qsizetype(t.size()));
                return match.prefix ? value.startsWith(text, Qt::CaseInsensitive)
                                    : value.compare(text, Qt::CaseInsensitive) == 0;
            });
        }
        if (match.prefix) {
            const QByteArray utf8 = text.toUtf8();
            return first(ix.prefixRange(std::string_view(utf8.constData(), std::size_t(utf8.size()))), any);
        }
        return first(ix.equalRange(Value(text)), any);
    }
    // The typed text is only ever a value of the column's type, never part of an expression.
    Value typed;
    try {
        // Coercing first lets the index compare like with like; a key that cannot be converted is
        // no match, not an error.
        typed = key.kind() == FieldKind::Text ? column.coerce(Value(key.asText().trimmed())) : column.coerce(key);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
    if (typed.isNull())
        return std::nullopt;
    return first(ix.equalRange(typed), any);
}

int RowStore::append(const std::vector<Value> &values)
{
    // Counts the columns dealt with. If the third one throws, done is 2 and the first two lose the
    // value just added, so the columns stay equally long.
    std::size_t done = 0;
    try {
        for (; done < m_columns.size(); ++done)
            if (m_read[done])
                m_columns[done].append(values[done]);
    } catch (...) {
        for (std::size_t i = 0; i < done; ++i)
            if (m_read[i])
                m_columns[i].erase(m_columns[i].size() - 1);
        throw;
    }
    ++m_rows;
    dropIndexes();
    // The new row has the highest storage number, so adding it at the end keeps m_view ascending.
    if (!m_allRows)
        m_view.push_back(std::uint32_t(storedRows() - 1));
    viewChanged();
    return viewSize() - 1;
}

void RowStore::setRow(int position, const std::vector<Value> &values)
{
    const std::size_t row = rowAt(position);
    std::vector<Value> before;
    before.reserve(m_columns.size());
    // Unread columns get a null placeholder so that before and m_columns share the same numbering.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        before.push_back(m_read[i] ? m_columns[i].value(row) : Value());
    std::size_t done = 0;
    try {
        for (; done < m_columns.size(); ++done)
            if (m_read[done])
                m_columns[done].set(row, values[done]);
    } catch (...) {
        for (std::size_t i = 0; i < done; ++i)
            if (m_read[i])
                m_columns[i].set(row, before[i]);
        throw;
    }
    // No row moves, so an index is stale only where the value really changed; the view and the
    // position map stay valid.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_read[i] && !(before[i] == m_columns[i].value(row)))
            m_indexes[i].reset();
}

void RowStore::erase(int position)
{
    // Resolved before anything changes, because the position is looked up in the current view.
    const std::size_t row = rowAt(position);
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_read[i])
            m_columns[i].erase(row);
    --m_rows;
    dropIndexes();
    if (!m_allRows) {
        m_view.erase(m_view.begin() + position);
        // Later rows move down one place in the columns. Erasing position 1 from a view of 1, 4, 7
        // removes row 4 and leaves 1, 6.
        for (std::uint32_t &r : m_view)
            if (r > row)
                --r;
    }
    viewChanged();
}

RowStore::KeyMatch RowStore::fillByKey(const std::vector<std::size_t> &key, const std::vector<std::size_t> &columns,
                                       const std::vector<Column> &rows)
{
    // Checked in every build: a slip here would read past the rows or write past the columns.
    const auto readColumn = [&](std::size_t c) { return c < m_columns.size() && m_read[c]; };
    const auto unreadColumn = [&](std::size_t c) { return c < m_columns.size() && !m_read[c]; };
    // The order of the tests matters: a key that is not empty and a matching count prove that rows
    // has a front before the last test uses it.
    const bool fits =
        !key.empty() && rows.size() == key.size() + columns.size() && std::all_of(key.begin(), key.end(), readColumn) &&
        std::all_of(columns.begin(), columns.end(), unreadColumn) &&
        std::all_of(rows.begin(), rows.end(), [&](const Column &c) { return c.size() == rows.front().size(); });
    if (!fits)
        throw DatabaseError(QStringLiteral("The rows read do not fit the columns they were read for"));
    KeyMatch match;
    // The stored row each read row belongs to, found through the first key column's index: the rows
    // may come in any order, and some may be new or gone since the stored ones were read.
    std::vector<std::uint32_t> source(m_rows, kHidden);
    const std::size_t read = rows.front().size();
    std::vector<Value> wanted(key.size());
    for (std::size_t r = 0; r < read; ++r) {
        bool valid = true;
        for (std::size_t k = 0; k < key.size() && valid; ++k) {
            try {
                // Converted to the stored column's kind, so that a key the server describes
                // differently still compares equal. A null or unconvertible key part leaves the
                // row out.
                wanted[k] = m_columns[key[k]].coerce(rows[k].value(r));
            } catch (const ConversionError &) {
                valid = false;
            }
            valid = valid && !wanted[k].isNull();
        }
        bool matched = false;
        if (valid) {
            for (const std::uint32_t stored : index(key.front()).equalRange(wanted.front())) {
                bool same = true;
                for (std::size_t k = 1; k < key.size() && same; ++k)
                    same = m_columns[key[k]].value(stored) == wanted[k];
                if (same) {
                    // With stored keys 10, 20, 30 and read keys 30, 10, 40, source becomes 1,
                    // kHidden, 0: one stored row missed, one read row left out. If a key is read
                    // twice, the later row wins.
                    source[stored] = std::uint32_t(r);
                    matched = true;
                }
            }
        }
        if (!matched)
            ++match.rowsLeftOut;
    }
    // Built apart from m_columns because an append may throw; until the final loop the store still
    // has its old columns.
    std::vector<Column> filled;
    filled.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column &c = filled.emplace_back(m_columns[columns[i]].info());
        const Column &from = rows[key.size() + i];
        for (const std::uint32_t r : source) {
            if (r == kHidden)
                c.appendNull();
            else
                c.append(from.value(r));
        }
        c.shrinkToFit();
    }
    match.storedRowsMissed = std::size_t(std::count(source.begin(), source.end(), kHidden));
    // Row numbers are unchanged, so the view and the other columns' indexes need no update.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        m_columns[columns[i]] = std::move(filled[i]);
        m_read[columns[i]] = true;
        m_indexes[columns[i]].reset();
    }
    return match;
}

} // namespace orvane
