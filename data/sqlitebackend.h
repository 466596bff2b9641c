#pragma once

#include "backend.h"

#include <atomic>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// The embedded demo company database: one SQLite file.
class SqliteBackend : public Backend
{
public:
    // Opens an existing file; with createIfMissing, makes a new empty database instead of failing.
    // busyTimeoutSeconds: how long a statement waits for another session's lock before it fails.
    // readOnly opens the file so that nothing, not even the rollback of a journal left by a crashed
    // writer, changes it.
    explicit SqliteBackend(const QString &path, bool createIfMissing = false, int busyTimeoutSeconds = 30,
                           bool readOnly = false);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    Dialect dialect() const override { return Dialect::SQLite; }
    QString quoteIdentifier(const QString &name) const override;
    // Kept off the indexes, which SQLite scans instead of the table when they hold every column asked.
    QString selectEveryRow(const QString &table, const QStringList &columns) const override;
    // "OR ABORT": a column declared ON CONFLICT REPLACE would otherwise delete the row in the way, and
    // SQLite counts no such deletion among a statement's changes.
    QString writeVerb(const QString &verb) const override;
    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params = {}) override;
    // Counts the rows the statement's triggers changed as well as its own: a file's triggers are
    // not ours, and a write meant for one row must not change others unseen.
    qint64 execute(const QString &sql, const std::vector<Parameter> &params = {}) override;
    QStringList primaryKey(const QString &table) override;
    // From the table's own pragma, a statement of its own that reads no row of the table.
    std::optional<TableDescription> describeTable(const QString &table) override;
    // The row is read back by its row id, when the table has them.
    InsertedRow insertReturning(const QString &table, const QStringList &names,
                                const std::vector<Parameter> &params) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    void cancel() override;
    void resetCancel() override;

private:
    static int progress(void *self);

    sqlite3 *m_db = nullptr;
    // Set by cancel() from another thread; read by the progress handler, which stops whatever runs
    // (an endless recursive view too) and so every statement of the work after it.
    std::atomic<bool> m_cancelled{false};
    bool m_rollingBack = false;
    // The generator runs one INSERT shape a million times: keep its prepared form.
    QString m_cachedSql;
    sqlite3_stmt *m_cached = nullptr;
};

// Maps a declared SQLite column type such as "numeric(19,6)" or "nvarchar(100)".
ColumnInfo sqliteColumnInfo(const QString &name, const QString &declaredType);

} // namespace orvane
