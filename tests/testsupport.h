#pragma once

// A scratch database for a test, on SQLite, on the throw-away PostgreSQL server that
// tools/run-tests.sh starts (its whereabouts come in ORVANE_TEST_PG_*), or on a SQL Server of your
// own when ORVANE_TEST_MSSQL holds an ODBC connection string to it. Each is reached through a
// configuration file, the way the program reaches its own.

#include "adoconnection.h"
#include "adotable.h"
#include "backend.h"
#include "connectionsettings.h"
#include "connectionstring.h"
#include "demodata.h"
#include "errors.h"
#include "sessionfactory.h"
#include "sqlitebackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orvane::testing {

inline bool postgresAvailable() { return qEnvironmentVariableIsSet("ORVANE_TEST_PG_PORT"); }
inline bool sqlServerAvailable() { return !qEnvironmentVariableIsEmpty("ORVANE_TEST_MSSQL"); }

// Tables a test made on a server that outlives the test, to be dropped when its database goes.
inline QStringList &tablesMade()
{
    static QStringList names;
    return names;
}

inline QString iniLine(const char *key, const QString &value)
{
    return QString::fromLatin1(key) + u'=' + (value.trimmed() == value ? value : u'"' + value + u'"') + u'\n';
}

class TestDatabase
{
public:
    explicit TestDatabase(const QString &backend)
    {
        QString ini;
        if (backend == QLatin1String("mssql")) {
            const ConnectionSettings s = sqlServerSettings(qEnvironmentVariable("ORVANE_TEST_MSSQL"));
            ini = QStringLiteral("[Database]\nBackend=sqlserver\n") + iniLine("Driver", s.driver) +
                  iniLine("Server", s.server) + (s.port ? iniLine("Port", QString::number(*s.port)) : QString()) +
                  iniLine("Database", s.database) + iniLine("User", s.user) +
                  iniLine("Password", s.password.value_or(QString())) + iniLine("TDSVersion", s.tdsVersion) +
                  iniLine("Encryption", s.encryption ? QStringLiteral("true") : QStringLiteral("false")) +
                  iniLine("DriverOptions", s.driverOptions);
            m_sqlServer = true;
        } else if (backend == QLatin1String("postgres")) {
            ini =
                QStringLiteral("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\nServer=127.0.0.1\n"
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
    ~TestDatabase()
    {
        if (!m_sqlServer)
            return; // the file, or the throw-away server, goes with everything in it
        try {
            auto db = open();
            for (const QString &table : tablesMade())
                db->execute(QStringLiteral("DROP TABLE IF EXISTS ") + db->quoteIdentifier(table));
        } catch (const std::exception &e) {
            qWarning("could not drop the test's tables: %s", e.what());
        }
        tablesMade().clear();
    }

    // A separate session, as another user's program would have. Tests write their statements with
    // double-quoted names, which SQL Server reads so only with QUOTED_IDENTIFIER on; the program's
    // own statements do not rely on it.
    std::unique_ptr<Backend> open() const
    {
        auto db = openBackend(m_settings);
        if (db->dialect() == Dialect::SqlServer)
            db->execute(QStringLiteral("SET QUOTED_IDENTIFIER ON"));
        return db;
    }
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
    bool m_sqlServer = false;
};

// How many settings files writeIni has made in this run: each gets a name of its own, so that a
// case can name the file its message will mention ("orvane<n>.ini").
inline int &serial()
{
    static int n = 0;
    return n;
}

// A settings file of the user's own, private to them unless told otherwise, as one holding a password
// must be.
inline QString writeIni(const QTemporaryDir &dir, const QString &body,
                        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    const QString path = dir.filePath(QString::fromLatin1("orvane%1.ini").arg(++serial()));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(permissions);
    return path;
}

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
    QTest::newRow("mssql") << QStringLiteral("mssql");
}

// Runs fixture code so that a throw fails the case at hand, with the error's text, instead of ending
// the whole run unreported. QFAIL returns from the function it stands in, hence a macro.
#define ORVANE_FIXTURE(...)                                                                                            \
    do {                                                                                                               \
        try {                                                                                                          \
            __VA_ARGS__;                                                                                               \
        } catch (const std::exception &e) {                                                                            \
            QFAIL(qPrintable(QStringLiteral("the fixture failed: ") + QString::fromUtf8(e.what())));                   \
        }                                                                                                              \
    } while (false)

// QSKIP returns from the function it stands in, so the test's init() says it.
#define ORVANE_SKIP_ABSENT_BACKEND(backend)                                                                            \
    if ((backend) == QLatin1String("postgres") && !orvane::testing::postgresAvailable())                               \
        QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");                                            \
    if ((backend) == QLatin1String("mssql") && !orvane::testing::sqlServerAvailable())                                 \
    QSKIP("no SQL Server: set ORVANE_TEST_MSSQL to an ODBC connection string "                                         \
          "(Driver=...;Server=...;Port=...;UID=...;PWD=...;Database=...) to run these cases on one")

// The start of init() in the suites that run each case once per backend: the case's backend (the
// global data's row), skipped when its server is absent, then the database made on it into `db` and
// the rest of the set-up, any throw failing the case with its words.
#define ORVANE_INIT_BACKEND_CASE(db, ...)                                                                              \
    QFETCH_GLOBAL(QString, backend);                                                                                   \
    ORVANE_SKIP_ABSENT_BACKEND(backend);                                                                               \
    ORVANE_FIXTURE({                                                                                                   \
        db = std::make_unique<orvane::testing::TestDatabase>(backend);                                                 \
        __VA_ARGS__;                                                                                                   \
    })

inline void recreate(Backend &db, const QString &table, const QString &columns)
{
    if (!tablesMade().contains(table))
        tablesMade().prepend(table); // dropped newest first, so references go before what they name
    try {
        db.execute(QStringLiteral("DROP TABLE ") + db.quoteIdentifier(table));
    } catch (const std::exception &) {
    }
    db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.quoteIdentifier(table), columns));
}

// The demo company's five tables, made afresh.
inline DemoCounts makeCompany(Backend &db, const DemoOptions &options)
{
    for (const char *table : {"OITR", "ORIN", "ORCT", "INV1", "OINV"})
        if (!tablesMade().contains(QLatin1String(table)))
            tablesMade().append(QLatin1String(table));
    return generateCompany(db, options);
}

} // namespace orvane::testing

namespace QTest {
template <>
inline char *toString(const orvane::Value &v)
{
    return qstrdup(QStringLiteral("%1(%2)").arg(v.typeName(), v.toString()).toUtf8().constData());
}
} // namespace QTest
