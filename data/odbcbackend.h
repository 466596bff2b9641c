#pragma once

#include "backend.h"

#include <memory>
#include <mutex>
#include <utility>

namespace orvane {

// The statement a session is running now, for cancel() to reach from another thread; the lock
// keeps the handle from being freed while it is cancelled.
struct ActiveStatement {
    std::mutex mutex;
    void *handle = nullptr;
    bool cancelled = false;
};

struct OdbcOptions {
    int loginTimeoutSeconds = 15;
    int queryTimeoutSeconds = 30;
    std::optional<int> packetSize; // for drivers that take it as an attribute, not a keyword
};

// Owns one ODBC handle (environment, connection or statement) and frees it exactly once.
class OdbcHandle
{
public:
    OdbcHandle() = default;
    OdbcHandle(short type, void *handle) : m_type(type), m_handle(handle) {}
    ~OdbcHandle() { reset(); }
    OdbcHandle(OdbcHandle &&other) noexcept : m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr)) {}
    OdbcHandle &operator=(OdbcHandle &&other) noexcept;
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;

    void *get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset() noexcept;

private:
    short m_type = 0;
    void *m_handle = nullptr;
};

// A server session through the ODBC driver manager (unixODBC, or the system's on Windows).
class OdbcBackend : public Backend
{
public:
    OdbcBackend(const QString &connectionString, const OdbcOptions &options);
    // Rolls back an open transaction before it disconnects.
    ~OdbcBackend() override;
    OdbcBackend(const OdbcBackend &) = delete;
    OdbcBackend &operator=(const OdbcBackend &) = delete;

    Dialect dialect() const override { return m_dialect; }
    QString quoteIdentifier(const QString &name) const override;
    // On SQL Server, from the clustered index or the heap, which a narrower index would otherwise
    // stand in for.
    QString selectEveryRow(const QString &table, const QStringList &columns) const override;
    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params = {}) override;
    qint64 execute(const QString &sql, const std::vector<Parameter> &params = {}) override;
    QStringList primaryKey(const QString &table) override;
    // SQL Server and PostgreSQL: one INFORMATION_SCHEMA statement for the columns and the key.
    std::optional<TableDescription> describeTable(const QString &table) override;
    // PostgreSQL returns the row with the insert, SQL Server too or, on a table with triggers, the
    // identity it made; other servers leave the caller to read it back.
    InsertedRow insertReturning(const QString &table, const QStringList &names,
                                const std::vector<Parameter> &params) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    void cancel() override;
    void resetCancel() override;

private:
    OdbcHandle newStatement();
    InsertedRow insertOnSqlServer(const QString &table, const QStringList &names, const std::vector<Parameter> &params);
    void endTransaction(bool commit);

    // Declared in this order so that the connection goes before the environment. Statements belong
    // to result sets, which must go before the session does (TADOConnection::run sees to it).
    OdbcHandle m_env;
    OdbcHandle m_dbc;
    bool m_connected = false;
    bool m_inTransaction = false;
    Dialect m_dialect = Dialect::Other;
    QChar m_quote = u'"';
    OdbcOptions m_options;
    std::shared_ptr<ActiveStatement> m_active = std::make_shared<ActiveStatement>();
};

} // namespace orvane
