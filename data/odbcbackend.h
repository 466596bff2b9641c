#pragma once

#include "backend.h"

#include <optional>

namespace orvane {

struct OdbcOptions {
    int loginTimeoutSeconds = 15;
    int queryTimeoutSeconds = 30;
    std::optional<int> packetSize; // for drivers that take it as an attribute, not a keyword
    // Never shown: scrubbed from every driver message, in case a driver echoes its connection string.
    QString secret;
};

// A server session through the ODBC driver manager (unixODBC, or the system's on Windows).
class OdbcBackend : public Backend
{
public:
    OdbcBackend(const QString &connectionString, const OdbcOptions &options);
    ~OdbcBackend() override;
    OdbcBackend(const OdbcBackend &) = delete;
    OdbcBackend &operator=(const OdbcBackend &) = delete;

    Dialect dialect() const override { return m_dialect; }
    std::unique_ptr<ResultSet> query(const QString &sql) override;
    qint64 execute(const QString &sql, const std::vector<Parameter> &params = {}) override;
    QStringList primaryKey(const QString &table) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;

private:
    void *newStatement();
    void endTransaction(bool commit);

    void *m_env = nullptr;
    void *m_dbc = nullptr;
    Dialect m_dialect = Dialect::Other;
    OdbcOptions m_options;
};

} // namespace orvane
