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

TADOConnection &TADOTable::session() const
{
    if (!m_connection)
        fail(QStringLiteral("Missing Connection or ConnectionString"));
    return *m_connection;
}

void TADOTable::setConnection(TADOConnection *connection)
{
    if (connection != m_connection)
        m_key.reset();
    m_connection = connection;
}

void TADOTable::setTableName(const QString &name)
{
    if (name == m_tableName)
        return;
    if (active())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_tableName = name;
    m_key.reset();
}

int TADOTable::recordCount() const
{
    if (m_allRows)
        return m_columns.empty() ? 0 : int(m_columns.front().size());
    return int(m_view.size());
}

std::size_t TADOTable::storageRow(int position) const
{
    return m_allRows ? std::size_t(position) : m_view[std::size_t(position)];
}

std::optional<std::size_t> TADOTable::positionOf(std::size_t row) const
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
    std::vector<Column> columns = readTable();
    const auto filter = parsedFilter(m_filter, m_filtered, columns);
    // Open before the views hear of the rows, so that they can read them.
    emit rowsAboutToBeReplaced();
    m_columns = std::move(columns);
    dropIndexes();
    applyFilter(filter);
    m_bof = true;
    m_eof = isEmpty();
    m_state = DataSetState::Browse;
    emit rowsReplaced();
    emit stateChanged();
}

std::vector<Column> TADOTable::readTable()
{
    return session().run(ServerWait{ServerTask::Read, m_tableName}, [&](Backend &db) {
        auto result = db.query(QStringLiteral("SELECT * FROM ") + db.quoteIdentifier(m_tableName));
        std::vector<Column> columns;
        for (const ColumnInfo &info : result->columns())
            columns.emplace_back(info);
        qint64 rows = 0;
        while (const std::size_t block = result->fetch(columns, 4096)) {
            rows += qint64(block);
            if (rows > kMaxRows)
                fail(QStringLiteral("The table %1 has more than %2 rows, more than can be held")
                         .arg(m_tableName)
                         .arg(kMaxRows));
            emit readProgress(rows);
        }
        for (Column &c : columns)
            c.shrinkToFit();
        return columns;
    });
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
    emit rowsAboutToBeReplaced();
    m_buffer.clear();
    m_modified = false;
    m_columns.clear();
    m_indexes.clear();
    m_view.clear();
    viewChanged();
    m_allRows = true;
    m_position = -1;
    m_bof = m_eof = true;
    m_key.reset(); // the table may be opened again on another database
    m_state = DataSetState::Inactive;
    emit rowsReplaced();
    emit stateChanged();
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
    if (editing())
        return m_buffer[std::size_t(index)];
    if (m_position < 0)
        return {};
    return m_columns[std::size_t(index)].value(currentStorageRow());
}

Value TADOTable::valueAt(int position, int index) const
{
    if (editing() && position == recNo())
        return m_buffer[std::size_t(index)];
    if (position < 0 || position >= recordCount())
        return {};
    return m_columns[std::size_t(index)].value(storageRow(position));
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
    if (!editing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    const auto i = std::size_t(index);
    m_buffer[i] = m_columns[i].coerce(value);
    m_changed[i] = true;
    m_modified = true;
    emit rowChanged(recNo());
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
    const auto filter = parsedFilter(text, filtered, m_columns); // a rejected text changes nothing
    checkBrowseMode();
    emit rowsAboutToBeReplaced();
    applyFilter(filter);
    m_bof = true;
    m_eof = isEmpty();
    m_filter = text;
    m_filtered = filtered;
    emit rowsReplaced();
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
                if (accept(r) && positionOf(r)) {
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
    const auto position = positionOf(*found);
    if (!position)
        fail(QStringLiteral("Record not found"));
    moved(int(*position), false, false);
    return true;
}

void TADOTable::moved(int position, bool bof, bool eof)
{
    m_position = position;
    m_bof = bof;
    m_eof = eof;
    emit currentChanged();
}

void TADOTable::first()
{
    checkActive();
    checkBrowseMode();
    moved(isEmpty() ? -1 : 0, true, isEmpty());
}

void TADOTable::last()
{
    checkActive();
    checkBrowseMode();
    moved(recordCount() - 1, isEmpty(), true);
}

void TADOTable::next()
{
    checkActive();
    checkBrowseMode();
    if (m_position + 1 < recordCount())
        moved(m_position + 1, isEmpty(), false);
    else
        moved(m_position, isEmpty(), true);
}

void TADOTable::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_position > 0)
        moved(m_position - 1, false, isEmpty());
    else
        moved(m_position, true, isEmpty());
}

void TADOTable::moveTo(int position)
{
    checkActive();
    checkBrowseMode();
    if (isEmpty())
        return;
    moved(std::clamp(position, 0, recordCount() - 1), false, false);
}

void TADOTable::addFieldEditor(FieldEditor *editor)
{
    if (std::find(m_editors.begin(), m_editors.end(), editor) == m_editors.end())
        m_editors.push_back(editor);
}

void TADOTable::removeFieldEditor(FieldEditor *editor) { std::erase(m_editors, editor); }

bool TADOTable::hasPendingChange() const
{
    return editing() && (m_modified || std::any_of(m_editors.begin(), m_editors.end(),
                                                   [](const FieldEditor *e) { return e->hasTypedText(); }));
}

void TADOTable::updateRecord()
{
    for (FieldEditor *editor : std::vector<FieldEditor *>(m_editors)) // one may unregister while asked
        editor->updateRecord();
}

void TADOTable::checkBrowseMode()
{
    if (!editing())
        return;
    updateRecord();
    if (m_modified)
        postPending();
    else
        cancel();
}

void TADOTable::edit()
{
    checkActive();
    if (editing())
        return;
    checkCanModify();
    if (isEmpty())
        return insert();
    m_buffer.clear();
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_buffer.push_back(m_columns[i].value(currentStorageRow()));
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    setState(DataSetState::Edit);
}

void TADOTable::insert()
{
    checkActive();
    checkCanModify();
    checkBrowseMode();
    if (recordCount() >= kMaxRows)
        fail(QStringLiteral("The table %1 holds %2 rows and can take no more").arg(m_tableName).arg(kMaxRows));
    const int position = recordCount();
    emit rowAboutToBeInserted(position);
    m_buffer.assign(m_columns.size(), Value());
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    m_bofBeforeInsert = m_bof;
    m_eofBeforeInsert = m_eof;
    m_bof = m_eof = false;
    m_state = DataSetState::Insert;
    emit rowInserted(position);
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::endEdit()
{
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
}

void TADOTable::cancel()
{
    if (m_state == DataSetState::Insert) {
        const int position = recordCount();
        emit rowAboutToBeRemoved(position);
        endEdit();
        m_bof = m_bofBeforeInsert;
        m_eof = m_eofBeforeInsert;
        emit rowRemoved(position);
    } else if (m_state == DataSetState::Edit) {
        endEdit();
        emit rowChanged(m_position);
    } else {
        return;
    }
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::post()
{
    checkActive();
    if (!editing())
        return;
    updateRecord();
    postPending();
}

void TADOTable::postPending()
{
    if (m_state == DataSetState::Insert)
        postInsert();
    else if (m_modified)
        postEdit();
    else
        cancel();
}

void TADOTable::refresh()
{
    checkActive();
    checkBrowseMode();
    // Remember the current row by its key (every column when there is none) to stand on it again.
    std::vector<std::pair<QString, Value>> anchor;
    if (m_position >= 0) {
        QStringList key =
            session().run(ServerWait{ServerTask::Read, m_tableName}, [&](Backend &db) { return keyColumns(db); });
        if (key.isEmpty())
            for (const Column &c : m_columns)
                key << c.name();
        for (const QString &name : key)
            if (const int i = fieldIndex(name); i >= 0)
                anchor.emplace_back(name, m_columns[std::size_t(i)].value(currentStorageRow()));
    }
    // Read and check everything before replacing anything: a failure leaves the old copy in place.
    std::vector<Column> columns = readTable();
    const auto filter = parsedFilter(m_filter, m_filtered, columns);
    emit rowsAboutToBeReplaced();
    m_columns = std::move(columns);
    dropIndexes();
    applyFilter(filter);
    std::vector<std::pair<int, Value>> anchorColumns;
    for (const auto &[name, value] : anchor)
        anchorColumns.emplace_back(fieldIndex(name), value);
    for (int p = 0; !anchorColumns.empty() && p < recordCount(); ++p) {
        const bool same = std::all_of(anchorColumns.begin(), anchorColumns.end(), [&](const auto &a) {
            return a.first >= 0 && m_columns[std::size_t(a.first)].value(storageRow(p)) == a.second;
        });
        if (same) {
            m_position = p;
            break;
        }
    }
    m_bof = m_position <= 0;
    m_eof = isEmpty();
    emit rowsReplaced();
}

} // namespace orvane
