#pragma once

#include "adoconnection.h"
#include "column.h"
#include "filterexpression.h"
#include "value.h"

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class ColumnIndex;
struct Parameter;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

// One database table read whole into a local copy, with a filter over that copy, a current row, and
// optimistic writing of one row at a time. The component's name (objectName) prefixes its errors.
//
// Signals, for the controls bound to it:
//  - dataChanged: the set of rows passing the filter was replaced (open, close, filter, refresh,
//    delete, post of an insert); the current row moved with it.
//  - currentChanged: the current row moved, or the values it shows changed (an edit, a post).
//  - stateChanged: browse, edit, insert or inactive.
class TADOTable : public QObject
{
    Q_OBJECT
public:
    explicit TADOTable(QObject *parent = nullptr);
    ~TADOTable() override;

    void setConnection(TADOConnection *connection) { m_connection = connection; }
    void setTableName(const QString &name) { m_tableName = name; }
    const QString &tableName() const { return m_tableName; }
    // A read-only table refuses every change with "Cannot modify a read-only dataset".
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Opens the connection first if it is closed, then reads every row and column. On failure the
    // table stays closed and the error (the driver's) propagates.
    void open();
    // Drops a pending change without posting it.
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool canModify() const { return active() && !m_readOnly; }

    // Fields: one per column, in column order; none while closed.
    int fieldCount() const { return int(m_columns.size()); }
    const ColumnInfo &field(int index) const { return m_columns[std::size_t(index)].info(); }
    int fieldIndex(QStringView name) const { return findColumn(m_columns, name); }

    // The current row's value of the named column (any case); null when it is NULL or there is no
    // current row. Throws "<name>: Field '<name>' not found".
    Value FieldValues(const QString &fieldName) const;
    Value fieldValue(int index) const;
    // Changes the pending row (Edit or Insert state) only; posting writes it.
    void setFieldValue(const QString &fieldName, const Value &value);
    void setFieldValue(int index, const Value &value);

    const QString &Filter() const { return m_filter; }
    void setFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool filtered);

    // Finds the first row, in ascending order of the key column and over all rows whatever the
    // filter, whose value matches; makes it current. Any failure of the search itself is "not found".
    bool Locate(const QString &KeyFields, const Value &KeyValues, TLocateOptions Options);

    // Navigation over the rows that pass the filter.
    void first();
    void prior();
    void next();
    void last();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int recNo() const { return m_position; } // position of the current row in the filtered rows; -1 for none
    void moveTo(int position);              // for grids: a row clicked

    // Writing.
    void edit();
    void insert();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    bool modified() const { return m_modified; }
    // What a move does first: posts a modified pending row, drops an untouched one.
    void checkBrowseMode();

signals:
    void dataChanged();
    void currentChanged();
    void stateChanged();

private:
    [[noreturn]] void fail(const QString &text) const;
    void checkActive() const;
    void checkCanModify() const;
    std::size_t currentRow() const; // storage row of the current position; valid when m_position >= 0
    std::optional<std::size_t> viewPosition(std::size_t row) const;
    void viewChanged();
    std::size_t viewRow(int position) const;
    std::vector<Column> readTable() const;
    std::optional<FilterExpression> parsedFilter(const QString &text, bool filtered,
                                                 const std::vector<Column> &columns) const;
    void applyFilter(const std::optional<FilterExpression> &filter);
    void refilter(const QString &text, bool filtered);
    void setState(DataSetState state);
    const ColumnIndex &index(std::size_t column) const;
    void dropIndexes();
    const QStringList &keyColumns();
    QString whereClause(std::size_t row, const std::vector<bool> &alsoColumns, std::vector<Parameter> &params);
    void postEdit();
    void postInsert();

    QPointer<TADOConnection> m_connection;
    QString m_tableName;
    bool m_readOnly = false;
    DataSetState m_state = DataSetState::Inactive;
    std::vector<Column> m_columns;
    std::optional<QStringList> m_key;

    QString m_filter;
    bool m_filtered = true;
    bool m_allRows = true;             // the view is every row, not materialised
    std::vector<std::uint32_t> m_view; // storage rows passing the filter, ascending
    static constexpr std::uint32_t kHidden = ~std::uint32_t(0);
    mutable std::vector<std::uint32_t> m_rowPositions; // storage row -> view position, built on demand
    int m_position = -1;
    bool m_bof = true;
    bool m_eof = true;
    mutable std::vector<std::unique_ptr<ColumnIndex>> m_indexes;

    std::vector<Value> m_buffer; // the pending row in Edit and Insert state
    std::vector<bool> m_changed;
    bool m_modified = false;
};

} // namespace orvane

Q_DECLARE_OPERATORS_FOR_FLAGS(orvane::TLocateOptions)
