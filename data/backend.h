#pragma once

#include "column.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// A statement parameter: the kind tells the driver the SQL type even when the value is null.
struct Parameter {
    FieldKind kind;
    Value value;
};

// The rows of one query, fetched in blocks straight into typed columns.
class ResultSet
{
public:
    virtual ~ResultSet() = default;
    virtual const std::vector<ColumnInfo> &columns() const = 0;
    // Appends up to maxRows rows to `into` (one Column per result column, in order); 0 at the end.
    virtual std::size_t fetch(std::vector<Column> &into, std::size_t maxRows) = 0;
    // Moves to the next result set of a batch that has columns, dropping the rows left in this one;
    // false at the end of the batch. columns() describes the new one. A single statement has one.
    virtual bool nextResult() { return false; }
};

// Every row left in the result set at hand, in one Column per result column.
std::vector<Column> readAll(ResultSet &result);

// Whether the result's columns are exactly `names`, in that order, as the server spells them. Rows
// are read into columns by place: a result of another shape (a server, or someone between it and
// us, answering other than asked) must not be stored as the one asked for.
bool answersWith(const ResultSet &result, const QStringList &names);

// The rows of the batch's last result set whose columns are exactly `names`, in that order; nothing
// when none is. Walks the batch to its end: a statement's own result set can be told from those its
// triggers return only by its shape and its place, last.
std::optional<std::vector<Column>> lastResultNamed(ResultSet &result, const QStringList &names);

enum class Dialect { SqlServer, PostgreSQL, SQLite, Other };

// What a server's catalogue says of one table, asked in one question: its columns in the order
// "SELECT *" reads them, and its key.
struct TableDescription {
    std::vector<ColumnInfo> columns;
    QStringList key; // in key order; empty when the table has none
    // Every column is described as a result of the table would describe it. Otherwise a type the
    // catalogue names in words the driver may read otherwise (its options decide) was met: the names
    // and the key hold, the descriptions do not.
    bool typesExact = false;
};

// Whether two descriptions are the same in everything a stored column takes from them.
bool sameDescription(const ColumnInfo &a, const ColumnInfo &b);

// What the insert of one row did.
struct InsertedRow {
    qint64 rows = 0; // the rows it changed, as execute() counts them
    // The row as the server stored it (its defaults and generated key included), when the server
    // could say; nothing when it could not, or when the insert did not change exactly one row.
    std::optional<std::vector<Column>> stored;
};

// One open database session. Every value goes in as a bound parameter and identifiers are quoted:
// no text from the database or the user ever becomes part of a statement.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual Dialect dialect() const = 0;
    // A name as this server reads it as an identifier whatever its session options: brackets on SQL
    // Server (double quotes there depend on QUOTED_IDENTIFIER), double quotes elsewhere.
    virtual QString quoteIdentifier(const QString &name) const = 0;
    // A statement reading the columns (quoted names) of every row of the table (a quoted name), in
    // the order "SELECT *" reads them: from the table's own storage, not from a narrower index that
    // happens to hold those columns, so that rows read with a few columns stand where they would
    // with all.
    virtual QString selectEveryRow(const QString &table, const QStringList &columns) const;
    // The verb that starts an UPDATE or INSERT ("UPDATE", "INSERT") of one row: where a table may
    // declare its own answer to a conflict, the statement's own is that it fails, so that a write meant
    // for one row never removes another on the way.
    virtual QString writeVerb(const QString &verb) const { return verb; }
    // Runs a statement that returns rows (a SELECT, or a write with RETURNING / OUTPUT).
    virtual std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params = {}) = 0;
    // Returns the number of rows affected.
    virtual qint64 execute(const QString &sql, const std::vector<Parameter> &params = {}) = 0;
    // The table's primary key columns in key order; empty when it has none.
    virtual QStringList primaryKey(const QString &table) = 0;
    // The table's columns and key from the catalogue in one statement, the table named as a statement
    // would name it (the same schema, the same case rules); nothing when the server has no such
    // question or its catalogue does not find the table, and the caller asks for the key and the
    // description apart (primaryKey and a read of no rows). Pure, so that a session that wraps another
    // (the gate, a test's counter) cannot leave it out and silently give nothing.
    virtual std::optional<TableDescription> describeTable(const QString &table) = 0;
    // Inserts one row into the table: the named columns take the parameters in order, the others
    // their defaults (with no names, every column does). Each server tells by its own means which
    // row it stored; this one says nothing, and the caller reads the row back by its key.
    virtual InsertedRow insertReturning(const QString &table, const QStringList &names,
                                        const std::vector<Parameter> &params);
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Asks the statement running now on another thread to stop, and makes the statements that the
    // same piece of work starts after it fail at once; a rollback still runs. Safe to call from any
    // thread while the session is in use; it may come too late, and then changes nothing.
    virtual void cancel() = 0;
    // Forgets a cancel, before the next piece of work. Only between pieces of work.
    virtual void resetCancel() = 0;

protected:
    // The INSERT statement of insertReturning, `output` (an OUTPUT clause) before its VALUES.
    QString insertStatement(const QString &table, const QStringList &names, const QString &output = {}) const;
};

// The error of a statement that stopped because cancel() asked it to.
[[noreturn]] void throwCancelled();

// The name between the two quote characters, the closing one doubled inside it.
QString quoteIdentifier(const QString &name, QChar open, QChar close);

} // namespace orvane
