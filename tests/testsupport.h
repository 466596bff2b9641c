#pragma once

// A scratch database for a test, on SQLite or on the throw-away PostgreSQL server that
// tools/run-tests.sh starts (its whereabouts come in ORVANE_TEST_PG_*). Either is reached through a
// configuration file, the way the program reaches its own.

#include "adoconnection.h"
#include "adotable.h"
#include "backend.h"
#include "connectionsettings.h"
#include "demodata.h"
#include "errors.h"
#include "sqlitebackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orvane::testing {

inline bool postgresAvailable() { return qEnvironmentVariableIsSet("ORVANE_TEST_PG_PORT"); }

class TestDatabase
{
public:
    explicit TestDatabase(const QString &backend)
    {
        QString ini;
        if (backend == QLatin1String("postgres")) {
            ini = QStringLiteral("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\nServer=127.0.0.1\n"
                                 "Port=%1\nDatabase=%2\nUser=%3\nPassword=%4\n")
                      .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"), qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"),
                           qEnvironmentVariable("ORVANE_TEST_PG_USER"), qEnvironmentVariable("ORVANE_TEST_PG_PASSWORD"));
        } else {
            ini = QStringLiteral("[Database]\nBackend=sqlite\nFile=company.sqlite\n");
            orvane::SqliteBackend(m_dir.filePath(QStringLiteral("company.sqlite")), true);
        }
        m_iniFile = m_dir.filePath(QStringLiteral("orvane.ini"));
        QFile f(m_iniFile);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(ini.toUtf8());
        f.close();
        m_settings = ConnectionSettings::load(m_iniFile);
    }

    const QString &iniFile() const { return m_iniFile; }
    const ConnectionSettings &settings() const { return m_settings; }
    // A separate session, as another user's program would have.
    std::unique_ptr<Backend> open() const { return openBackend(m_settings); }
    // A connection component reading this database's configuration file.
    std::unique_ptr<TADOConnection> connection() const
    {
        auto c = std::make_unique<TADOConnection>();
        c->setObjectName(QStringLiteral("ADOConnection1"));
        c->setConfigurationFile(m_iniFile);
        return c;
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_iniFile;
    ConnectionSettings m_settings;
};

// The message of the error the call throws, or "<no error>".
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

inline std::unique_ptr<TADOTable> makeTable(TADOConnection &connection, const QString &name, const QString &table)
{
    auto t = std::make_unique<TADOTable>();
    t->setObjectName(name);
    t->setConnection(&connection);
    t->setTableName(table);
    return t;
}

// Every test of a data-driven class runs once per backend; rows for an absent server are skipped.
inline void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Runs fixture code so that a throw fails the case at hand, with the error's text, instead of ending
// the whole run unreported. QFAIL returns from the function it stands in, hence a macro.
#define ORVANE_FIXTURE(...)                                                                              \
    do {                                                                                                 \
        try {                                                                                            \
            __VA_ARGS__;                                                                                 \
        } catch (const std::exception &e) {                                                              \
            QFAIL(qPrintable(QStringLiteral("the fixture failed: ") + QString::fromUtf8(e.what())));     \
        }                                                                                                \
    } while (false)

// QSKIP returns from the function it stands in, so the test's init() says it.
#define ORVANE_SKIP_ABSENT_BACKEND(backend)                                                              \
    if ((backend) == QLatin1String("postgres") && !orvane::testing::postgresAvailable())                 \
    QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)")

inline void recreate(Backend &db, const QString &table, const QString &columns)
{
    try {
        db.execute(QStringLiteral("DROP TABLE ") + db.quoteIdentifier(table));
    } catch (const std::exception &) {
    }
    db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.quoteIdentifier(table), columns));
}

} // namespace orvane::testing

namespace QTest {
template <>
inline char *toString(const orvane::Value &v)
{
    return qstrdup(QStringLiteral("%1(%2)").arg(v.typeName(), v.toString()).toUtf8().constData());
}
} // namespace QTest
