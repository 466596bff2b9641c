#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

class Backend;

// The key columns of one table, asked of its server the first time something needs them and kept
// after: a table asks once per name and connection, however many reads and writes it makes.
//
// A key is learnt inside the work a TADOConnection runs (on the worker thread, while its owner
// waits), into a copy the owner made for that work; the owner keeps what the copy learnt once the
// work has ended, also when the work failed after learning it.
class TableKey
{
public:
    bool known() const { return m_columns.has_value(); }
    // The key in key order, empty when the table has none; only once known.
    const QStringList &columns() const;
    // The key, asked of the server only when not known yet.
    const QStringList &learn(Backend &db, const QString &table);
    // Takes what `other` learnt, when nothing is known here yet.
    void keep(const TableKey &other);
    // The table's name or connection changed, or the table closed: the key may name another's rows.
    void forget() { m_columns.reset(); }

private:
    std::optional<QStringList> m_columns;
};

} // namespace orvane
