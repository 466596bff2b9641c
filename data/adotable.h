#pragma once

#include "adoconnection.h"
#include "column.h"
#include "filterexpression.h"
#include "firstreceivers.h"
#include "rowreader.h"
#include "rowstore.h"
#include "tablekey.h"
#include "value.h"

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class RowWriter;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A control holding typed text that has not yet gone into its field (an edit box being typed in).
// The table asks every such control to write it before it posts or leaves the row, so that what the
// user typed is never lost; an invalid text fails there, as an error of the post or move.
class FieldEditor
{
public:
    virtual ~FieldEditor() = default;
    virtual void updateRecord() = 0;
    // True while it holds text typed since the field last had its value.
    virtual bool hasTypedText() const = 0;
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

// One database table read whole into a local copy, with a filter over that copy, a current row, and
// optimistic writing of one row at a time. The component's name (objectName) prefixes its errors.
// The table holds the state, the current row, the pending row and the signals; the rows and the
// filter's view of them are its RowStore's, the statements of a read its RowReader's, those of a
// write its RowWriter's, and the key both name rows by its TableKey.
//
// The table reads at open only the columns in use: the fields declared with useFields (by the
// program and by the controls bound to it), its filter's field and its key. Every other column is
// read the first time anything asks for it, for every row at once, matched to the rows by the key;
// to every caller the table looks as if it had read every column at open. A table with nothing
// declared, or without a key, reads every column at open.
//
// Rows are seen through the filter as positions 0 .. rowCount() - 1. While a new row is being
// inserted it is shown after the last one, at position recordCount(), and it stays there once posted
// (until the next filter or refresh puts rows back in server order).
//
// Signals, for the controls bound to it; an "about to" signal always comes before its change and
// the plain one after it, so that a model can tell its views exactly what happened:
//  - rowsAboutToBeReplaced / rowsReplaced: every row may differ (open, close, filter, refresh).
//  - rowAboutToBeInserted / rowInserted: one row at the position appeared (insert started).
//  - rowAboutToBeRemoved / rowRemoved: the row at the position went (delete, a new row cancelled).
//  - rowChanged: the values shown in that row changed (a typed value, a post, a cancelled edit).
//  - currentChanged: the current row moved, or its values changed.
//  - stateChanged: browse, edit, insert or inactive.
//  - readProgress: rows read so far while open or refresh reads the table (see below for when).
//
// Threading contract. A table belongs to the user's thread: every public function is called there,
// and every signal is emitted there. Each call to the server runs as one piece of work through
// TADOConnection::run, on a worker thread when the connection has a waiter, while the user's thread
// waits for it (painting meanwhile). That work (a RowReader or a RowWriter, see withReader and
// withWriter) reads the table's store and name, and writes only its own copy of the key and what it
// returns; the table takes both in once run() has returned, and gives the connection what the copy
// learnt of the table (its key and columns, kept once per session for every table on it). The rows
// read so far cross back as they come: the reader's progress, on the worker, posts each count to the
// table by an explicit queued call (Qt::QueuedConnection), which emits readProgress on the user's
// thread while it waits; without a worker, readProgress is emitted at once. A count posted after the
// read ended comes after it.
class TADOTable : public QObject
{
    Q_OBJECT
public:
    // The most rows one table holds: positions are ints, as in the item views that show them.
    static constexpr qint64 kMaxRows = RowReader::kMaxRows;

    explicit TADOTable(QObject *parent = nullptr);
    // Drops a pending change without posting it.
    ~TADOTable() override;

    void setConnection(TADOConnection *connection);
    TADOConnection *connection() const { return m_connection; }
    // Only while closed: the key learnt for one table must never name the rows of another.
    void setTableName(const QString &name);
    const QString &tableName() const { return m_tableName; }
    // A read-only table refuses every change with "Cannot modify a read-only dataset". Every table of
    // a read-only connection is read-only, whatever was set here.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly || (m_connection && m_connection->readOnly()); }

    // Declares fields in use, matched without regard to case: read at open, or at once when the table
    // is open and has not read them yet. Names the table lacks are ignored; declarations add up and
    // last for the table's life.
    void useFields(const QStringList &names);
    // Declares every field in use: for whoever shows them all.
    void useAllFields();
    // Whether the field's values have been read from the server (at open or since).
    bool fieldRead(int index) const { return m_store.isRead(std::size_t(index)); }

    // Opens the connection first if it is closed, then reads every row, of the columns in use. On
    // failure the table stays closed and the error (the driver's) propagates.
    void open();
    // Opens these tables as open() opens each, reading them at once where they share a connection:
    // each on a session of its own (see TADOConnection::runTogether), "Cancelar" ending every read.
    // A table already open is left as it is; one whose open fails stays closed, the others open.
    // Returns what each open threw, in the tables' order, null for those that opened.
    static std::vector<std::exception_ptr> openTogether(const std::vector<TADOTable *> &tables);
    // Drops a pending change without posting it.
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool canModify() const { return active() && !readOnly(); }

    // Fields: one per column, in column order; none while closed.
    int fieldCount() const { return int(m_store.columnCount()); }
    const ColumnInfo &field(int index) const { return m_store.column(std::size_t(index)).info(); }
    int fieldIndex(QStringView name) const { return findColumn(m_store.columns(), name); }

    // The current row's value of the named column (any case); null when it is NULL or there is no
    // current row. Throws "<name>: Field '<name>' not found".
    Value FieldValues(const QString &fieldName) const;
    Value fieldValue(int index) const;
    // The value shown at a position: the pending values for the row being edited or inserted.
    Value valueAt(int position, int index) const;
    // Changes the pending row (Edit or Insert state) only; posting writes it.
    void setFieldValue(const QString &fieldName, const Value &value);
    void setFieldValue(int index, const Value &value);

    const QString &Filter() const { return m_filter; }
    void setFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool filtered);

    // The values of these fields (-1: null) in each stored row that the filter text lets through, in
    // the order setFilter would show them; the table's own filter, rows and current row stay as they
    // are, so a pending change is neither posted nor seen. Unread fields are read first, as any use
    // does; a text the engine rejects throws as setFilter does. Nothing while closed.
    std::vector<std::vector<Value>> rowsPassing(const QString &filter, const std::vector<int> &fields) const;

    // Finds the first row, in ascending order of the key column and over all rows whatever the
    // filter, whose value matches; makes it current. Any failure of the search itself is "not found".
    bool Locate(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options);
    // Whether a row the filter hides matches as Locate would match it. Moves nothing; false on a closed
    // table. Tells a search that found nothing whether what it sought is there but not shown.
    bool hiddenMatch(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options) const;

    // Navigation over the rows that pass the filter. Each move posts a modified pending row first
    // and drops an untouched one.
    void first();
    void prior();
    void next();
    void last();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const { return m_store.viewSize(); }
    // Rows shown: recordCount(), and the new row while inserting.
    int rowCount() const { return recordCount() + (m_state == DataSetState::Insert ? 1 : 0); }
    // Position of the current row, the new row while inserting; -1 for none.
    int recNo() const { return m_state == DataSetState::Insert ? recordCount() : m_position; }
    void moveTo(int position); // for grids: a row clicked

    // Writing. Each write touches exactly one row on the server, in a transaction, or nothing.
    void edit();
    void insert();
    void post();
    void cancel();
    void deleteRecord();
    // Reads every row again, of the columns read so far.
    void refresh();
    bool modified() const { return m_modified; }
    // A change a post would write: a modified pending row, or text typed into a bound control.
    bool hasPendingChange() const;
    // What a move does first: posts a modified pending row, drops an untouched one.
    void checkBrowseMode();

    // Controls register while they are bound; the table does not own them.
    void addFieldEditor(FieldEditor *editor);
    void removeFieldEditor(FieldEditor *editor);
    // Where the bound controls' handlers of the signals below (readProgress aside) go, through their
    // DataLink: they run before any receiver connected to the signal, whenever it connected, so that
    // whoever observes the table finds every bound control already following it.
    FirstReceivers<TADOTable> &boundControls() { return m_boundControls; }

signals:
    void rowsAboutToBeReplaced();
    void rowsReplaced();
    void rowAboutToBeInserted(int position);
    void rowInserted(int position);
    void rowAboutToBeRemoved(int position);
    void rowRemoved(int position);
    void rowChanged(int position);
    void currentChanged();
    void stateChanged();
    void readProgress(qint64 rowsRead);

private:
    [[noreturn]] void fail(const QString &text) const;
    void checkActive() const;
    void checkCanModify() const;
    TADOConnection &session() const;
    // Every row of the named columns (and the key's and the filter's); every column when `names`
    // is empty, or the table has no key. Unread columns come empty.
    RowReader::TableRead readTable(const QStringList &names);
    QStringList namesToRead() const;
    // What a read passes on as it goes, from whichever thread it runs on (see the contract above).
    RowReader::Progress progressReporter();
    // The table's side of an open once its rows are read: the filter, then the rows shown.
    void finishOpen(RowReader::TableRead read);
    // Reads the unread columns among these, for every stored row, matched by the key.
    void readLate(const std::vector<std::size_t> &columns) const;
    void ensureRead(std::size_t column) const
    {
        if (!m_store.isRead(column))
            readLate({column});
    }
    Value storedValue(int position, std::size_t column) const;
    Value pendingValue(std::size_t column) const;
    std::optional<FilterExpression> parsedFilter(const QString &text, bool filtered,
                                                 const std::vector<Column> &columns) const;
    void applyFilter(const std::optional<FilterExpression> &filter);
    void refilter(const QString &text, bool filtered);
    void moved(int position, bool bof, bool eof);
    void setState(DataSetState state);
    void endEdit();
    void updateRecord();
    // Runs the server's part of a read or of a write, waiting for the server as every call does. The work
    // runs on the worker thread (see the threading contract above) with its own copy of the key, which
    // the table keeps once the work has ended, also when it failed after learning it.
    void withReader(const std::function<void(RowReader &)> &work) const;
    // The copy of what is known of the table that a work is given: the table's own, and what the
    // connection's other work learnt of it. On the user's thread, before run(); keepKnown after it.
    TableKey known(const TADOConnection &connection) const;
    void keepKnown(TADOConnection &connection, const TableKey &learnt) const;
    void withWriter(ServerTask task, const std::function<void(RowWriter &)> &work);
    void postPending();
    void postEdit();
    void postInsert();

    QPointer<TADOConnection> m_connection;
    QString m_tableName;
    bool m_readOnly = false;
    DataSetState m_state = DataSetState::Inactive;
    // Mutable: a column nobody asked for at open is read when a const reader first asks for it. The
    // values a caller sees do not change by it.
    mutable RowStore m_store;
    mutable TableKey m_key;
    QStringList m_fieldsInUse;
    bool m_allFieldsInUse = false;

    QString m_filter;
    bool m_filtered = true;
    int m_position = -1;
    bool m_bof = true;
    bool m_eof = true;

    std::vector<FieldEditor *> m_editors;
    std::vector<Value> m_buffer; // the pending row in Edit and Insert state
    std::vector<bool> m_changed;
    bool m_modified = false;
    bool m_bofBeforeInsert = true, m_eofBeforeInsert = true; // where a cancelled insert returns
    FirstReceivers<TADOTable> m_boundControls;
};

} // namespace orvane

Q_DECLARE_OPERATORS_FOR_FLAGS(orvane::TLocateOptions)
