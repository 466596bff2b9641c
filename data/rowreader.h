#pragma once

#include "column.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class Backend;
class ResultSet;
class TableKey;

// Reads a table's rows from its server into typed columns, by place: the columns of every row at
// open and refresh, and later the columns nobody asked for then, for every row with the key that
// matches them to the rows already held. A server that answers with other columns than asked, in
// another order, is refused before a row is stored.
//
// Threading contract. A RowReader lives inside the work given to TADOConnection::run: it is made,
// used and dropped on the thread that waits for the server (a worker thread when the connection has
// a waiter, the user's thread otherwise), while the table that asked waits on the user's thread.
// It touches only what it is given: the session, the key and columns known of the table (the
// caller's copy for this work, kept by the caller, and by the connection for every table on it, once
// the work has ended) and the columns it returns, which are the work's own. It never reaches the
// connection's own store of what is known: several tables may read at once, each on its worker. The
// caller stores them once run() has returned. Its errors are thrown where it runs; run() rethrows
// them on the user's thread.
class RowReader
{
public:
    // The most rows one table holds: positions are ints, as in the item views that show them.
    static constexpr qint64 kMaxRows = 0x7fffffff;

    // Hears the rows read so far after each block. It runs where the reader runs, the worker thread,
    // between calls to the server: it must not touch an object of the user's thread, only post to it.
    using Progress = std::function<void(qint64 rowsRead)>;

    struct TableRead {
        std::vector<Column> columns; // every column of the table, in its order; unread ones empty
        std::vector<bool> read;      // which were read; empty when every one was
    };

    // `component` starts every error it throws (the table's name as a component).
    RowReader(Backend &db, const QString &table, TableKey &key, const QString &component);

    // The table's key columns in key order, empty when it has none; asked of the server once.
    const QStringList &keyColumns();

    // Every row of the named columns, the key's and the filter's (`filter`: the text that will be
    // applied to them, empty for none); every column when `names` is empty, or the table has no key,
    // or everything is named anyway. Throws past kMaxRows rows. Which columns there are, and the key,
    // come from what is known or else from one catalogue question; where that does not hold (the
    // catalogue does not know the table, or it changed since), from the key and a read of no rows.
    TableRead readTable(const QStringList &names, const QString &filter, const Progress &progress = {});

    // Every row of the key's columns, then of the named ones, in that order.
    std::vector<Column> readByKey(const QStringList &names);

private:
    [[noreturn]] void fail(const QString &text) const;
    void checkAnswer(const ResultSet &result, const QStringList &asked) const;
    std::vector<Column> readRows(ResultSet &result, const Progress &progress) const;
    // The read on the shape known. `doubted`: the shape may not hold (the catalogue's, or an earlier
    // work's), and an answer that shows it does not, or a shape that cannot describe the unread
    // columns, gives nothing instead of an error.
    std::optional<TableRead> readShaped(const QStringList &names, const QString &filter, const Progress &progress,
                                        bool doubted);

    Backend &m_db;
    QString m_table;
    TableKey &m_key;
    QString m_component;
};

} // namespace orvane
