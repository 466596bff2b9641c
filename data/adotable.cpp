#include "adotable.h"

#include "adoconnection.h"
#include "backend.h"
#include "columnindex.h"
#include "errors.h"

#include <algorithm>

namespace orvane {

TADOTable::TADOTable(QObject *parent) : QObject(parent) {}

TADOTable::~TADOTable() = default;

void TADOTable::fail(const QString &text) const { throw DatabaseError(objectName() + QStringLiteral(": ") + text); }

void TADOTable::checkActive() const
{
    if (!active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TADOTable::checkCanModify() const
{
    if (m_readOnly)
        fail(QStringLiteral("Cannot modify a read-only dataset"));
}

int TADOTable::recordCount() const
{
    if (m_allRows)
        return m_columns.empty() ? 0 : int(m_columns.front().size());
    return int(m_view.size());
}

std::size_t TADOTable::viewRow(int position) const
{
    return m_allRows ? std::size_t(position) : m_view[std::size_t(position)];
}

std::size_t TADOTable::currentRow() const { return viewRow(m_position); }

std::optional<std::size_t> TADOTable::viewPosition(std::size_t row) const
{
    if (m_allRows)
        return row < std::size_t(recordCount()) ? std::optional(row) : std::nullopt;
    // A link filter leaves a handful of rows: search them. The master filter leaves most of a large
    // table, searched again by every locate: map each row to its position once.
    constexpr std::size_t kSearchable = 4096;
    if (m_view.size() < kSearchable) {
        const auto it = std::lower_bound(m_view.begin(), m_view.end(), row);
        if (it == m_view.end() || *it != row)
            return std::nullopt;
        return std::size_t(it - m_view.begin());
    }
    if (m_rowPositions.empty()) {
        m_rowPositions.assign(m_columns.front().size(), kHidden);
        for (std::size_t p = 0; p < m_view.size(); ++p)
            m_rowPositions[m_view[p]] = std::uint32_t(p);
    }
    const std::uint32_t p = row < m_rowPositions.size() ? m_rowPositions[row] : kHidden;
    return p == kHidden ? std::nullopt : std::optional<std::size_t>(p);
}

void TADOTable::viewChanged() { std::vector<std::uint32_t>().swap(m_rowPositions); }

void TADOTable::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

const ColumnIndex &TADOTable::index(std::size_t column) const
{
    if (!m_indexes[column])
        m_indexes[column] = std::make_unique<ColumnIndex>(m_columns[column]);
    return *m_indexes[column];
}

void TADOTable::dropIndexes()
{
    m_indexes.clear();
    m_indexes.resize(m_columns.size());
}

void TADOTable::open()
{
    if (active())
        return;
    if (!m_connection)
        fail(QStringLiteral("Missing Connection or ConnectionString"));
    if (!m_connection->connected())
        m_connection->open();
    std::vector<Column> columns = readTable();
    const auto filter = parsedFilter(m_filter, m_filtered, columns);
    m_columns = std::move(columns);
    dropIndexes();
    applyFilter(filter);
    m_bof = true;
    m_eof = isEmpty();
    setState(DataSetState::Browse);
    emit dataChanged();
}

std::vector<Column> TADOTable::readTable() const
{
    auto result = m_connection->backend().query(QStringLiteral("SELECT * FROM ") + quoteIdentifier(m_tableName));
    std::vector<Column> columns;
    for (const ColumnInfo &info : result->columns())
        columns.emplace_back(info);
    while (result->fetch(columns, 4096) > 0) {
        if (!columns.empty() && columns.front().size() > std::numeric_limits<std::uint32_t>::max())
            fail(QStringLiteral("The table has more rows than can be held"));
    }
    for (Column &c : columns)
        c.shrinkToFit();
    return columns;
}

std::optional<FilterExpression> TADOTable::parsedFilter(const QString &text, bool filtered,
                                                        const std::vector<Column> &columns) const
{
    if (!filtered || text.isEmpty())
        return std::nullopt;
    return FilterExpression::parse(text, columns, objectName());
}

void TADOTable::close()
{
    if (!active())
        return;
    m_buffer.clear();
    m_modified = false;
    m_columns.clear();
    m_indexes.clear();
    m_view.clear();
    viewChanged();
    m_allRows = true;
    m_position = -1;
    m_bof = m_eof = true;
    setState(DataSetState::Inactive);
    emit dataChanged();
}

void TADOTable::applyFilter(const std::optional<FilterExpression> &filter)
{
    m_view.clear();
    viewChanged();
    m_allRows = !filter;
    if (filter) {
        const Column &column = m_columns[filter->column];
        if (filter->op == FilterExpression::Op::Equal) {
            // The links are all equalities: answer them from the column's index.
            std::optional<Value> key;
            switch (column.kind()) {
            case FieldKind::Integer:
                key = Value(filter->literal);
                break;
            case FieldKind::Fixed4:
                if (qint64 units; !__builtin_mul_overflow(filter->literal, qint64(10000), &units))
                    key = Value(Fixed4{units});
                break;
            case FieldKind::Decimal:
                key = Value(Decimal::fromInteger(filter->literal));
                break;
            case FieldKind::Float:
                key = Value(double(filter->literal));
                break;
            default:
                break;
            }
            if (key) {
                const auto rows = index(filter->column).equalRange(*key);
                m_view.assign(rows.begin(), rows.end());
            }
        } else {
            for (std::size_t r = 0; r < column.size(); ++r)
                if (filter->matches(column, r))
                    m_view.push_back(std::uint32_t(r));
        }
    }
    m_position = isEmpty() ? -1 : 0;
}

Value TADOTable::FieldValues(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    if (i < 0)
        fail(QStringLiteral("Field '%1' not found").arg(fieldName));
    return fieldValue(i);
}

Value TADOTable::fieldValue(int index) const
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[std::size_t(index)];
    if (m_position < 0)
        return {};
    return m_columns[std::size_t(index)].value(currentRow());
}

void TADOTable::setFieldValue(const QString &fieldName, const Value &value)
{
    const int i = fieldIndex(fieldName);
    if (i < 0)
        fail(QStringLiteral("Field '%1' not found").arg(fieldName));
    setFieldValue(i, value);
}

void TADOTable::setFieldValue(int index, const Value &value)
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    const auto i = std::size_t(index);
    m_buffer[i] = m_columns[i].coerce(value);
    m_changed[i] = true;
    m_modified = true;
    emit currentChanged();
}

void TADOTable::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    if (active() && m_filtered)
        return refilter(text, true);
    m_filter = text;
}

void TADOTable::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (active())
        return refilter(m_filter, filtered);
    m_filtered = filtered;
}

void TADOTable::refilter(const QString &text, bool filtered)
{
    checkBrowseMode();
    const auto filter = parsedFilter(text, filtered, m_columns); // a rejected text changes nothing
    applyFilter(filter);
    m_bof = true;
    m_eof = isEmpty();
    m_filter = text;
    m_filtered = filtered;
    emit dataChanged();
}

bool TADOTable::Locate(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options)
{
    checkActive();
    checkBrowseMode();
    std::optional<std::size_t> found;
    try {
        const int col = fieldIndex(KeyFields.trimmed());
        if (col < 0 || KeyValues.isNull())
            return false;
        const auto c = std::size_t(col);
        const Column &column = m_columns[c];
        const ColumnIndex &ix = index(c);
        auto firstVisible = [&](auto rows, auto &&accept) {
            for (const std::uint32_t r : rows)
                if (accept(r) && viewPosition(r)) {
                    found = r;
                    return;
                }
        };
        auto any = [](std::uint32_t) { return true; };
        if (column.kind() == FieldKind::Text) {
            const QString key = KeyValues.toString();
            const bool partial = Options.testFlag(loPartialKey);
            if (Options.testFlag(loCaseInsensitive)) {
                firstVisible(ix.all(), [&](std::uint32_t r) {
                    const auto t = column.textAt(r);
                    const QString text = QString::fromUtf8(t.data(), qsizetype(t.size()));
                    return partial ? text.startsWith(key, Qt::CaseInsensitive)
                                   : text.compare(key, Qt::CaseInsensitive) == 0;
                });
            } else if (partial) {
                const QByteArray utf8 = key.toUtf8();
                firstVisible(ix.prefixRange(std::string_view(utf8.constData(), std::size_t(utf8.size()))), any);
            } else {
                firstVisible(ix.equalRange(Value(key)), any);
            }
        } else {
            // The typed text is only ever a value of the column's type, never part of an expression.
            const Value typed = KeyValues.kind() == FieldKind::Text
                                    ? column.coerce(Value(KeyValues.asText().trimmed()))
                                    : column.coerce(KeyValues);
            if (typed.isNull())
                return false;
            firstVisible(ix.equalRange(typed), any);
        }
    } catch (const std::exception &) {
        return false;
    }
    if (!found)
        return false;
    const auto position = viewPosition(*found);
    if (!position)
        fail(QStringLiteral("Record not found"));
    m_position = int(*position);
    m_bof = m_eof = false;
    emit currentChanged();
    return true;
}

void TADOTable::first()
{
    checkActive();
    checkBrowseMode();
    m_position = isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = isEmpty();
    emit currentChanged();
}

void TADOTable::last()
{
    checkActive();
    checkBrowseMode();
    m_position = recordCount() - 1;
    m_eof = true;
    m_bof = isEmpty();
    emit currentChanged();
}

void TADOTable::next()
{
    checkActive();
    checkBrowseMode();
    m_bof = m_eof = false;
    if (m_position + 1 < recordCount())
        ++m_position;
    else
        m_eof = true;
    m_bof = isEmpty();
    emit currentChanged();
}

void TADOTable::prior()
{
    checkActive();
    checkBrowseMode();
    m_bof = m_eof = false;
    if (m_position > 0)
        --m_position;
    else
        m_bof = true;
    m_eof = isEmpty();
    emit currentChanged();
}

void TADOTable::moveTo(int position)
{
    checkActive();
    checkBrowseMode();
    if (isEmpty())
        return;
    m_position = std::clamp(position, 0, recordCount() - 1);
    m_bof = m_eof = false;
    emit currentChanged();
}

void TADOTable::checkBrowseMode()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void TADOTable::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    checkCanModify();
    if (isEmpty())
        return insert();
    m_buffer.clear();
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_buffer.push_back(m_columns[i].value(currentRow()));
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    setState(DataSetState::Edit);
}

void TADOTable::insert()
{
    checkActive();
    checkCanModify();
    checkBrowseMode();
    m_buffer.assign(m_columns.size(), Value());
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Insert);
    emit currentChanged();
}

void TADOTable::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_modified = false;
    if (isEmpty())
        m_bof = m_eof = true;
    setState(DataSetState::Browse);
    emit currentChanged();
}

void TADOTable::post()
{
    checkActive();
    if (m_state == DataSetState::Edit) {
        if (m_modified)
            postEdit();
        else
            cancel();
    } else if (m_state == DataSetState::Insert) {
        postInsert();
    }
}

void TADOTable::refresh()
{
    checkActive();
    checkBrowseMode();
    // Remember the current row by its key (every column when there is none) to stand on it again.
    std::vector<std::pair<QString, Value>> anchor;
    if (m_position >= 0) {
        QStringList key = keyColumns();
        if (key.isEmpty())
            for (const Column &c : m_columns)
                key << c.name();
        for (const QString &name : key)
            if (const int i = fieldIndex(name); i >= 0)
                anchor.emplace_back(name, m_columns[std::size_t(i)].value(currentRow()));
    }
    // Read and check everything before replacing anything: a failure leaves the old copy in place.
    std::vector<Column> columns = readTable();
    const auto filter = parsedFilter(m_filter, m_filtered, columns);
    m_columns = std::move(columns);
    dropIndexes();
    applyFilter(filter);
    std::vector<std::pair<int, Value>> anchorColumns;
    for (const auto &[name, value] : anchor)
        anchorColumns.emplace_back(fieldIndex(name), value);
    for (int p = 0; !anchorColumns.empty() && p < recordCount(); ++p) {
        const bool same = std::all_of(anchorColumns.begin(), anchorColumns.end(), [&](const auto &a) {
            return a.first >= 0 && m_columns[std::size_t(a.first)].value(viewRow(p)) == a.second;
        });
        if (same) {
            m_position = p;
            break;
        }
    }
    m_bof = m_position <= 0;
    m_eof = isEmpty();
    emit dataChanged();
}

} // namespace orvane
