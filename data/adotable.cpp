/*
 * Keeps a local copy of one server table in m_store and gives its users a cursor, a filter and an
 * edit buffer over it. Reads go through withReader and writes through withWriter, which run the
 * work on the shared TADOConnection and keep what it learnt of the table's key. Fields not read at
 * open are fetched later and matched to the stored rows by key. Typed values wait in m_buffer,
 * with m_changed marking the touched fields, until a post sends them; the local row changes only
 * after the server accepted it. Moving, filtering and refreshing settle a pending edit first
 * through checkBrowseMode.
 */
#include "adotable.h"

#include "adoconnection.h"
#include "backend.h"
#include "errors.h"
#include "rowwriter.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace orvane {

TADOTable::TADOTable(QObject *parent) : QObject(parent)
{
    m_boundControls.callFirst(this, &TADOTable::rowsAboutToBeReplaced, &TADOTable::rowsReplaced,
                              &TADOTable::rowAboutToBeInserted, &TADOTable::rowInserted,
                              &TADOTable::rowAboutToBeRemoved, &TADOTable::rowRemoved, &TADOTable::rowChanged,
                              &TADOTable::currentChanged, &TADOTable::stateChanged);
}

TADOTable::~TADOTable() = default;

// Does not return, so callers use it to end a path: session() can dereference the connection after
// it without another check.
void TADOTable::fail(const QString &text) const { throw DatabaseError(objectName() + QStringLiteral(": ") + text); }

void TADOTable::checkActive() const
{
    if (!active())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TADOTable::checkCanModify() const
{
    // The connection's flag is known only once it has tried to open, so withWriter asks again just
    // before each write.
    if (m_connection && m_connection->readOnly())
        fail(QStringLiteral("Cannot modify a read-only dataset: the settings open this connection for reading only"));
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
    // The key was learnt through the old connection and may not hold on the new one. Setting the
    // same connection again keeps it.
    if (connection != m_connection)
        m_key.forget();
    m_connection = connection;
}

void TADOTable::setTableName(const QString &name)
{
    if (name == m_tableName)
        return;
    // The stored rows belong to the old name, and a later read or write would send them to another
    // table.
    if (active())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_tableName = name;
    m_key.forget();
}

void TADOTable::setState(DataSetState state)
{
    // Emits only on a real change. finishOpen, close, insert and endEdit set m_state directly
    // instead, so that stateChanged can follow the row signals.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// Before the open this only notes the names for namesToRead. On an open table it also fetches the
// fields still unread, in one trip for all of them; a name the table does not have is skipped
// there.
void TADOTable::useFields(const QStringList &names)
{
    for (const QString &name : names)
        if (!name.isEmpty() && !m_fieldsInUse.contains(name, Qt::CaseInsensitive))
            m_fieldsInUse << name;
    if (!active())
        return;
    std::vector<std::size_t> unread;
    for (const QString &name : names)
        if (const int i = fieldIndex(name); i >= 0 && !m_store.isRead(std::size_t(i)))
            unread.push_back(std::size_t(i));
    readLate(unread);
}

void TADOTable::useAllFields()
{
    // The flag outlives a close, so every later open reads all fields too.
    m_allFieldsInUse = true;
    if (!active())
        return;
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < m_store.columnCount(); ++i)
        if (!m_store.isRead(i))
            unread.push_back(i);
    readLate(unread);
}

QStringList TADOTable::namesToRead() const
{
    // An empty list stands for every field, so a table for which no field was named is read in
    // full as well.
    if (m_allFieldsInUse)
        return {};
    return m_fieldsInUse;
}

void TADOTable::open()
{
    if (active())
        return;
    // The read comes first: when it throws, the table is still closed and no view has heard
    // anything.
    finishOpen(readTable(namesToRead()));
}

void TADOTable::finishOpen(RowReader::TableRead read)
{
    // Parsed while read.columns still holds the columns, which are moved into the store below, and
    // before the first signal, so a rejected filter leaves the table closed.
    const auto filter = parsedFilter(m_filter, m_filtered, read.columns);
    // Open before the views hear of the rows, so that they can read them.
    emit rowsAboutToBeReplaced();
    m_store.reset(std::move(read.columns), std::move(read.read));
    applyFilter(filter);
    // With rows, the cursor is on row 0 with bof true and eof false; without rows, both are true
    // and the position is -1.
    m_bof = true;
    m_eof = isEmpty();
    m_state = DataSetState::Browse;
    emit rowsReplaced();
    emit stateChanged();
}

// Opens several tables in one wait where it can. The result has one entry per table, in the order
// given, and stays null for a table that opened or was open already.
std::vector<std::exception_ptr> TADOTable::openTogether(const std::vector<TADOTable *> &tables)
{
    std::vector<std::exception_ptr> failures(tables.size());
    std::vector<std::size_t> closed;
    TADOConnection *shared = nullptr;
    bool oneConnection = true;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i]->active())
            continue;
        closed.push_back(i);
        TADOConnection *connection = tables[i]->m_connection;
        if (!shared)
            shared = connection;
        // One closed table without a connection, or with another one, is enough to make this false
        // for the whole call.
        oneConnection = oneConnection && connection && connection == shared;
    }
    if (!oneConnection || closed.size() < 2) {
        // One by one, each failure is caught on its own, so a table that cannot open does not keep
        // the next from trying.
        for (const std::size_t i : closed) {
            try {
                tables[i]->open();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        return failures;
    }
    // What each read works with, set aside before it starts: the work touches nothing else of a table's.
    struct Read {
        TADOTable *table;
        QString name, component, filter;
        QStringList names;
        TableKey key;
        RowReader::Progress progress;
        RowReader::TableRead rows;
    };
    std::vector<Read> reads;
    // The works below hold references to elements of this vector. Without the reserve, a push_back
    // could move the elements and leave those references dangling.
    reads.reserve(closed.size());
    std::vector<TADOConnection::Work> works;
    for (const std::size_t i : closed) {
        TADOTable *table = tables[i];
        reads.push_back({table,
                         table->m_tableName,
                         table->objectName(),
                         table->m_filtered ? table->m_filter : QString(),
                         table->namesToRead(),
                         table->known(*shared),
                         table->progressReporter(),
                         {}});
        Read &read = reads.back();
        // The reader's rows and the key it learns go into this table's Read entry, and the loop
        // after runTogether picks them up on the calling thread.
        works.push_back({ServerWait{ServerTask::Read, read.name}, [&read](Backend &db) {
                             RowReader reader(db, read.name, read.key, read.component);
                             read.rows = reader.readTable(read.names, read.filter, read.progress);
                         }});
    }
    std::vector<std::exception_ptr> readFailures;
    try {
        readFailures = shared->runTogether(works);
    } catch (...) {
        // runTogether throws when nothing could start, so every read gets the same failure.
        readFailures.assign(reads.size(), std::current_exception());
    }
    for (std::size_t r = 0; r < reads.size(); ++r) {
        Read &read = reads[r];
        // Done before the failure is looked at, so that a key learnt by a read that then failed is
        // not asked for again.
        read.table->keepKnown(*shared, read.key);
        try {
            if (readFailures[r])
                std::rethrow_exception(readFailures[r]);
            // This can throw as well, on a filter that does not parse, and then fails this table
            // alone.
            read.table->finishOpen(std::move(read.rows));
        } catch (...) {
            // closed maps the read back to its table: with tables {open, closed, closed} it is {1,
            // 2}, so read 1 reports in failures[2].
            failures[closed[r]] = std::current_exception();
        }
    }
    return failures;
}

TableKey TADOTable::known(const TADOConnection &connection) const
{
    // A copy, because the work may change it on a worker thread while m_key stays with the table.
    TableKey key = m_key;
    key.keep(connection.knownOf(m_tableName));
    return key;
}

void TADOTable::keepKnown(TADOConnection &connection, const TableKey &learnt) const
{
    // The table keeps this even when the connection drops it for want of an open session.
    m_key.keep(learnt);
    connection.keepKnown(m_tableName, learnt);
}

void TADOTable::withReader(const std::function<void(RowReader &)> &work) const
{
    TADOConnection &connection = session();
    TableKey key = known(connection);
    // The guard runs on an exception too, so what a failed read learnt is still kept. It must come
    // after key, which it uses when the scope ends.
    const auto keep = qScopeGuard([&] { keepKnown(connection, key); });
    // Taken here because the work below may run on a worker thread.
    const QString component = objectName();
    connection.run(ServerWait{ServerTask::Read, m_tableName}, [&](Backend &db) {
        RowReader reader(db, m_tableName, key, component);
        work(reader);
    });
}

RowReader::Progress TADOTable::progressReporter()
{
    // On a worker the count is posted to the table's thread and emitted there, so that a listener
    // hears it on the user's thread whatever its connection to readProgress.
    QThread *const home = thread();
    // The table is the context object of the queued call, so a count still queued when the table
    // is destroyed is not delivered.
    return [this, home](qint64 rows) {
        if (QThread::currentThread() == home)
            emit readProgress(rows);
        else
            QMetaObject::invokeMethod(
                this, [this, rows] { emit readProgress(rows); }, Qt::QueuedConnection);
    };
}

RowReader::TableRead TADOTable::readTable(const QStringList &names)
{
    const QString filter = m_filtered ? m_filter : QString();
    const RowReader::Progress progress = progressReporter();
    RowReader::TableRead read;
    withReader([&](RowReader &reader) { read = reader.readTable(names, filter, progress); });
    return read;
}

// A column read late is matched to the stored rows by the key, never by place. Rows added on the
// server since the open are left out, as every column of them is until Refresh. Rows gone since (or
// whose key changed) get NULL, and the read says so by an error once what did match is stored: the
// next read of the column finds it read and does not ask again.
void TADOTable::readLate(const std::vector<std::size_t> &wanted) const
{
    // Drops repeats and fields already read: {4, 4, 2} with 2 read becomes {4}. When nothing is
    // left, the server is not asked.
    std::vector<std::size_t> columns;
    for (const std::size_t c : wanted)
        if (!m_store.isRead(c) && std::find(columns.begin(), columns.end(), c) == columns.end())
            columns.push_back(c);
    if (columns.empty())
        return;
    QStringList names;
    for (const std::size_t c : columns)
        names << m_store.column(c).name();
    std::vector<Column> rows;
    QStringList key;
    withReader([&](RowReader &reader) {
        rows = reader.readByKey(names);
        key = reader.keyColumns(); // the key the rows were read by, learnt by now
    });
    // Matching needs the value of every key column in the stored rows. With a key of two columns
    // of which one was read, the sizes are 1 and 2 and the call fails before it fills anything.
    std::vector<std::size_t> keyColumns;
    for (const QString &name : key)
        if (const int i = fieldIndex(name); i >= 0 && m_store.isRead(std::size_t(i)))
            keyColumns.push_back(std::size_t(i));
    if (keyColumns.empty() || keyColumns.size() != std::size_t(key.size()))
        fail(QStringLiteral("The field %1 cannot be read: the table %2 has no key to match it to its rows")
                 .arg(names.join(QStringLiteral(", ")), m_tableName));
    const RowStore::KeyMatch match = m_store.fillByKey(keyColumns, columns, rows);
    if (match.storedRowsMissed == 1)
        fail(QStringLiteral("A row of %1 was deleted by another user, or its key changed, since the table was "
                            "read: its %2 shows empty until the table is refreshed")
                 .arg(m_tableName, names.join(QStringLiteral(", "))));
    if (match.storedRowsMissed > 1)
        fail(QStringLiteral("%1 rows of %2 were deleted by another user, or their keys changed, since the table was "
                            "read: their %3 shows empty until the table is refreshed")
                 .arg(match.storedRowsMissed)
                 .arg(m_tableName, names.join(QStringLiteral(", "))));
}

Value TADOTable::storedValue(int position, std::size_t column) const
{
    // Asking for a value can therefore wait for the server and throw, even when only a view is
    // painting.
    ensureRead(column);
    return m_store.value(position, column);
}

Value TADOTable::pendingValue(std::size_t column) const
{
    // An unchanged field of the row being edited is the stored one, which may not have been read yet.
    if (m_state == DataSetState::Edit && !m_changed[column])
        return storedValue(m_position, column);
    // A row being inserted has no stored counterpart, so its untouched fields answer with the
    // empty Value that insert() put here.
    return m_buffer[column];
}

std::optional<FilterExpression> TADOTable::parsedFilter(const QString &text, bool filtered,
                                                        const std::vector<Column> &columns) const
{
    // No expression means that every row passes, unlike an expression with passesNone set.
    if (!filtered || text.isEmpty())
        return std::nullopt;
    return FilterExpression::parse(text, columns, objectName());
}

// Typed values still pending are dropped, not posted; a caller who wants them saved must post
// first.
void TADOTable::close()
{
    if (!active())
        return;
    emit rowsAboutToBeReplaced();
    m_buffer.clear();
    m_modified = false;
    m_store.clear();
    m_position = -1;
    m_bof = m_eof = true;
    m_key.forget(); // the table may be opened again on another database
    m_state = DataSetState::Inactive;
    emit rowsReplaced();
    emit stateChanged();
}

void TADOTable::applyFilter(const std::optional<FilterExpression> &filter)
{
    m_store.applyFilter(filter);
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
    // Asked before the position: a row inserted into an empty table has values to show while
    // m_position is still -1.
    if (editing())
        return pendingValue(std::size_t(index));
    if (m_position < 0)
        return {};
    return storedValue(m_position, std::size_t(index));
}

Value TADOTable::valueAt(int position, int index) const
{
    // Also asked before the range check: with 5 stored rows the row being inserted was announced
    // at position 5, which the check below would answer with an empty value.
    if (editing() && position == recNo())
        return pendingValue(std::size_t(index));
    if (position < 0 || position >= recordCount())
        return {};
    return storedValue(position, std::size_t(index));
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
    ensureRead(i); // the writer names the row by the field's value as read
    // Coerced before the flags are set, so a conversion that throws marks nothing as changed.
    m_buffer[i] = m_store.column(i).coerce(value);
    // m_changed tells the writer which fields were touched; m_modified tells checkBrowseMode
    // whether to post or to cancel.
    m_changed[i] = true;
    m_modified = true;
    emit rowChanged(recNo());
    emit currentChanged();
}

void TADOTable::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    // refilter stores the text itself, once it has been applied. On a closed or unfiltered table
    // the text is only kept, and a mistake in it shows when the filter is next used.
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
    const auto filter = parsedFilter(text, filtered, m_store.columns()); // a rejected text changes nothing
    if (filter && !filter->passesNone)
        ensureRead(filter->column);
    // Only after the filter has parsed and its field is read, so a bad filter does not post the
    // pending row. If the post is refused, the old filter stays in force.
    checkBrowseMode();
    emit rowsAboutToBeReplaced();
    applyFilter(filter);
    m_bof = true;
    m_eof = isEmpty();
    m_filter = text;
    m_filtered = filtered;
    emit rowsReplaced();
}

std::vector<std::vector<Value>> TADOTable::rowsPassing(const QString &filter, const std::vector<int> &fields) const
{
    std::vector<std::vector<Value>> rows;
    if (!active())
        return rows;
    const FilterExpression f = FilterExpression::parse(filter, m_store.columns(), objectName());
    if (!f.passesNone)
        ensureRead(f.column);
    // All fields are fetched before the first row is built, so a failed read returns no partial
    // result.
    for (const int field : fields)
        if (field >= 0)
            ensureRead(std::size_t(field));
    for (const std::uint32_t row : m_store.passing(f)) {
        std::vector<Value> &values = rows.emplace_back();
        values.reserve(fields.size());
        // A negative field gives an empty value, which keeps each row as long as fields: {2, -1}
        // yields the value of field 2 and an empty one.
        for (const int field : fields)
            values.push_back(field >= 0 ? m_store.column(std::size_t(field)).value(row) : Value());
    }
    return rows;
}

bool TADOTable::Locate(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options)
{
    checkActive();
    // The pending row is settled before the search, so it stays posted or cancelled even when
    // nothing is found.
    checkBrowseMode();
    // The whole text is taken as one field name. A list of several names matches no field and
    // returns false.
    const int column = fieldIndex(KeyFields.trimmed());
    if (column < 0)
        return false;
    ensureRead(std::size_t(column)); // failing to read the field is an error, not a miss
    std::optional<int> found;
    // A key value that cannot be compared with the field counts as not found.
    try {
        found = m_store.locate(std::size_t(column), KeyValues,
                               {Options.testFlag(loCaseInsensitive), Options.testFlag(loPartialKey)});
    } catch (const std::exception &) {
        return false;
    }
    if (!found)
        return false;
    moved(*found, false, false);
    return true;
}

// Unlike Locate, this neither settles a pending edit nor moves the cursor.
bool TADOTable::hiddenMatch(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options) const
{
    const int column = fieldIndex(KeyFields.trimmed()); // none on a closed table
    if (column < 0)
        return false;
    ensureRead(std::size_t(column));
    try {
        return m_store.hiddenMatch(std::size_t(column), KeyValues,
                                   {Options.testFlag(loCaseInsensitive), Options.testFlag(loPartialKey)});
    } catch (const std::exception &) {
        return false;
    }
}

// Emits even when the position stays the same, because next() on the last row changes only eof.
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
    // On an empty table this gives position -1 with both bof and eof true.
    moved(recordCount() - 1, isEmpty(), true);
}

void TADOTable::next()
{
    checkActive();
    checkBrowseMode();
    // eof turns true only on a step past the last row. With 3 rows the calls give positions 1, 2
    // and 2 again, the last with eof, so a loop until eof visits each row.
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
    // Out-of-range positions land on the nearest end: with 10 rows, 25 becomes 9. Both flags are
    // cleared even there.
    moved(std::clamp(position, 0, recordCount() - 1), false, false);
}

void TADOTable::addFieldEditor(FieldEditor *editor)
{
    // Only the pointer is kept, so an editor must be removed before it is destroyed.
    if (std::find(m_editors.begin(), m_editors.end(), editor) == m_editors.end())
        m_editors.push_back(editor);
}

void TADOTable::removeFieldEditor(FieldEditor *editor) { std::erase(m_editors, editor); }

bool TADOTable::hasPendingChange() const
{
    // Text still in an editor counts, though it has not reached m_buffer yet.
    return editing() && (m_modified || std::any_of(m_editors.begin(), m_editors.end(),
                                                   [](const FieldEditor *e) { return e->hasTypedText(); }));
}

void TADOTable::updateRecord()
{
    for (FieldEditor *editor : std::vector<FieldEditor *>(m_editors)) // one may unregister while asked
        editor->updateRecord();
}

// Leaves edit mode by posting what was modified or cancelling what was not. A refused post throws
// out of here, so the caller's move or filter does not happen and the typed values stay pending.
void TADOTable::checkBrowseMode()
{
    if (!editing())
        return;
    // Must come before the test of m_modified, which text handed over by an editor can turn true.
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
    // There is no row to edit, so the user starts a new one.
    if (isEmpty())
        return insert();
    m_buffer.clear();
    for (std::size_t i = 0; i < m_store.columnCount(); ++i) // an unread field is read when asked for
        m_buffer.push_back(m_store.isRead(i) ? m_store.value(m_position, i) : Value());
    m_changed.assign(m_store.columnCount(), false);
    m_modified = false;
    setState(DataSetState::Edit);
}

void TADOTable::insert()
{
    checkActive();
    checkCanModify();
    // This may post an earlier new row and so add to the store; the row limit and the new position
    // are worked out after it.
    checkBrowseMode();
    if (recordCount() >= kMaxRows)
        fail(QStringLiteral("The table %1 holds %2 rows and can take no more").arg(m_tableName).arg(kMaxRows));
    // The new row is announced just after the last visible one but enters the store only in
    // postInsert. m_position is left alone, so cancel() finds the cursor where it was.
    const int position = recordCount();
    emit rowAboutToBeInserted(position);
    m_buffer.assign(m_store.columnCount(), Value());
    m_changed.assign(m_store.columnCount(), false);
    m_modified = false;
    m_bofBeforeInsert = m_bof;
    m_eofBeforeInsert = m_eof;
    m_bof = m_eof = false;
    m_state = DataSetState::Insert;
    emit rowInserted(position);
    emit stateChanged();
    emit currentChanged();
}

// Emits nothing; each caller sends the signals that fit, in its own order.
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
        // Takes back the row that insert() announced, at the same position, as the store never
        // held it.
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
    // An explicit post sends a new row even when nothing was typed, whereas checkBrowseMode
    // cancels such a row.
    if (m_state == DataSetState::Insert)
        postInsert();
    else if (m_modified)
        postEdit();
    else
        cancel();
}

void TADOTable::withWriter(ServerTask task, const std::function<void(RowWriter &)> &work)
{
    // The last check before the server, whatever path led here: a read-only table writes nothing.
    checkCanModify();
    TADOConnection &connection = session();
    TableKey key = known(connection);
    const auto keep = qScopeGuard([&] { keepKnown(connection, key); });
    connection.run(ServerWait{task, m_tableName}, [&](Backend &db) {
        RowWriter writer(db, m_tableName, m_store, key);
        work(writer);
    });
}

void TADOTable::postEdit()
{
    // A refusal leaves the local copy as it was and the typed values pending, so nothing is lost.
    for (std::size_t i = 0; i < m_buffer.size(); ++i) // fields read since the edit began
        if (!m_changed[i] && m_store.isRead(i))
            m_buffer[i] = m_store.value(m_position, i);
    std::vector<Value> stored;
    withWriter(ServerTask::Save, [&](RowWriter &writer) { stored = writer.update(m_position, m_buffer, m_changed); });
    // The row takes what the writer returned, not what was typed, and only once the write has
    // succeeded.
    m_store.setRow(m_position, stored);
    endEdit();
    emit rowChanged(m_position);
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::postInsert()
{
    std::vector<Value> stored;
    withWriter(ServerTask::Save, [&](RowWriter &writer) { stored = writer.insert(m_buffer, m_changed); });
    // The new row stays in sight, where it was typed, until the next filter.
    m_position = m_store.append(stored);
    m_bof = m_eof = false;
    endEdit();
    // A change, not an insertion: the views have shown this row since insert() announced it.
    emit rowChanged(m_position);
    emit stateChanged();
    emit currentChanged();
}

void TADOTable::deleteRecord()
{
    checkActive();
    checkCanModify();
    // The server does not know this row yet, so dropping it locally is enough.
    if (m_state == DataSetState::Insert)
        return cancel();
    if (isEmpty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int position = m_position;
    // The server goes first: if it refuses, the throw leaves the row, the cursor and any edit as
    // they were.
    withWriter(ServerTask::Delete, [&](RowWriter &writer) { writer.deleteRow(position); });
    const bool wasEditing = editing();
    emit rowAboutToBeRemoved(position);
    endEdit();
    m_store.erase(position);
    // The next row moves up under the cursor. Deleting row 4 of 5 gives min(4, 3) = 3, and
    // deleting the only row gives min(0, -1) = -1.
    m_position = std::min(position, recordCount() - 1);
    m_bof = m_eof = isEmpty();
    emit rowRemoved(position);
    if (wasEditing)
        emit stateChanged();
    emit currentChanged();
}

void TADOTable::refresh()
{
    checkActive();
    checkBrowseMode();
    // Remember the current row by its key (every column when there is none) to stand on it again.
    std::vector<std::pair<QString, Value>> anchor;
    if (m_position >= 0) {
        QStringList key;
        withReader([&](RowReader &reader) { key = reader.keyColumns(); });
        if (key.isEmpty())
            for (const Column &c : m_store.columns())
                key << c.name();
        for (const QString &name : key)
            if (const int i = fieldIndex(name); i >= 0)
                anchor.emplace_back(name, m_store.value(m_position, std::size_t(i)));
    }
    // Read and check everything before replacing anything: a failure leaves the old copy in place.
    QStringList held;
    // Only the fields read so far are read again. When all of them are, the list stays empty,
    // which asks for every field.
    if (!m_store.allRead())
        for (std::size_t i = 0; i < m_store.columnCount(); ++i)
            if (m_store.isRead(i))
                held << m_store.column(i).name();
    RowReader::TableRead read = readTable(held);
    const auto filter = parsedFilter(m_filter, m_filtered, read.columns);
    emit rowsAboutToBeReplaced();
    m_store.reset(std::move(read.columns), std::move(read.read));
    applyFilter(filter);
    std::vector<std::pair<int, Value>> anchorColumns;
    // Looked up again by name, since the new read may have its columns elsewhere. A column that is
    // gone gets -1 and matches no row.
    for (const auto &[name, value] : anchor)
        anchorColumns.emplace_back(fieldIndex(name), value);
    // Searches the rows that pass the filter and takes the first match. If the row is gone or
    // filtered out, the cursor stays where applyFilter put it, on the first row or at -1.
    for (int p = 0; !anchorColumns.empty() && p < recordCount(); ++p) {
        const bool same = std::all_of(anchorColumns.begin(), anchorColumns.end(), [&](const auto &a) {
            return a.first >= 0 && m_store.value(p, std::size_t(a.first)) == a.second;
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
