#pragma once

#include "column.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane {

class Backend;

// What the reads and writes of one table learn of it from its server, asked the first time something
// needs it and kept after: its key columns, and the description of its columns in the order
// "SELECT *" reads them. Where the server's catalogue answers for a table, both come from one
// question; otherwise the key is asked on its own and the description from a read of no rows.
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
    // The key, asked of the server only when not known yet: with the description, from the catalogue,
    // when nothing is known yet.
    const QStringList &learn(Backend &db, const QString &table);

    bool described() const { return m_description.has_value(); }
    // The columns in "SELECT *" order; only once described.
    const std::vector<ColumnInfo> &description() const;
    // Whether each description is the driver's own for a result of the table, or one the catalogue's
    // words map to exactly. When not, only the names can be relied on.
    bool descriptionExact() const { return m_exact; }
    // Whether the description is the driver's own, read from a result rather than the catalogue.
    bool describedByResult() const { return m_fromResult; }
    // The key and the description, asked only for what is not known yet, from one catalogue question
    // when the server has one for the table.
    void learnShape(Backend &db, const QString &table);
    // The description from a read of no rows, the driver's own, in place of one known; the key stays.
    void describeByResult(Backend &db, const QString &table);
    // Forgets both and asks for them apart, the description from the driver itself: for when what was
    // known did not hold. A copy that relearnt replaces what its owner knew when kept.
    void relearnApart(Backend &db, const QString &table);

    // Takes what `other` learnt, when nothing is known here yet, or all of it when `other` relearnt.
    void keep(const TableKey &other);
    // The table's name or connection changed, or the table closed: the key may name another's rows.
    void forget();

private:
    void askCatalogue(Backend &db, const QString &table);

    std::optional<QStringList> m_columns;
    std::optional<std::vector<ColumnInfo>> m_description;
    bool m_exact = false;
    bool m_fromResult = false;
    bool m_relearnt = false;
};

} // namespace orvane
