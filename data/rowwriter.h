#pragma once

#include "column.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane {

class Backend;
class RowStore;
class TableKey;
struct Parameter;

// Writes one row of a table's local copy back to its server: one parameterised statement that names
// the row by its key and by the values the change replaces, in a transaction that is rolled back
// unless exactly one row changed; then the row as the server stored it is read back. A refusal
// throws, with nothing written.
//
// It does the server's part of a write, on the thread that waits for the server: it reads the store
// and the values it is given and changes neither. The caller puts the row it returns into the store
// once the work has ended.
class RowWriter
{
public:
    // `key` is the caller's copy of the table's key for this work: asked of the server while it is
    // not known, and left learnt for the caller to keep (TableKey says how).
    RowWriter(Backend &db, const QString &table, const RowStore &store, TableKey &key);
    // Writes the values of the columns marked changed over the row at the view position. Returns the
    // row as stored, one value per column in its kind.
    std::vector<Value> update(int position, const std::vector<Value> &values, const std::vector<bool> &changed);
    // Inserts a row with the values of the columns marked changed; the others take the server's
    // defaults. Returns it as stored.
    std::vector<Value> insert(const std::vector<Value> &values, const std::vector<bool> &changed);
    void deleteRow(int position);

private:
    // The table's key columns in key order; empty when it has none.
    const QStringList &keyColumns();
    QString whereClause(int position, const std::vector<bool> &alsoColumns, std::vector<Parameter> &params);
    std::optional<std::vector<Column>> readBackByKey(const std::vector<Value> &values);
    std::vector<Value> storedRow(const std::vector<Column> &returned, const std::vector<Value> &values) const;

    Backend &m_db;
    QString m_table;
    const RowStore &m_store;
    TableKey &m_key;
};

} // namespace orvane
