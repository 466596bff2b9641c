// A server that cannot be reached, does not answer, or goes away: each of the six openings fails on
// its own attempt, with the driver's words and never the password; a silent server fails within the
// login time-out; a dropped session is opened afresh by the next operation.

#include "errors.h"
#include "silentlistener.h"
#include "testmain.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace orvane;
using namespace orvane::testing;

namespace {

ConnectionSettings unreachable(const QString &driver, const QString &server, int port, const QString &password)
{
    ConnectionSettings settings;
    settings.backend = BackendKind::Odbc;
    settings.server = server;
    settings.port = port;
    settings.driver = driver;
    settings.user = "o";
    settings.password = password;
    settings.sourceFile = "test.ini";
    return settings;
}

QString openError(const ConnectionSettings &settings)
{
    TADOConnection connection;
    connection.setSettings(settings);
    return errorOf([&] { connection.open(); });
}

} // namespace

class TestUnreachable : public QObject
{
    Q_OBJECT
private slots:
    void sixFailures_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("FreeTDS") << "FreeTDS";
        QTest::newRow("PostgreSQL") << "PostgreSQL Unicode";
    }
    void sixFailures()
    {
        QFETCH(QString, driver);
        const QString password = "Pa;ss}w0rd-secreto";
        const ConnectionSettings settings = unreachable(driver, "127.0.0.1", 1, password); // refused at once
        TADOConnection connection;
        connection.setObjectName("ADOConnection1");
        connection.setSettings(settings);

        QStringList messages;
        try {
            connection.open();
        } catch (const ProviderError &e) {
            messages << e.message();
        }
        std::vector<std::unique_ptr<TADOTable>> tables;
        int n = 1;
        for (const char *name : {"OINV", "INV1", "ORCT", "ORIN", "OITR"}) {
            tables.push_back(makeTable(connection, QString("ADOTable%1").arg(n++), name));
            try {
                tables.back()->open();
            } catch (const ProviderError &e) {
                messages << e.message();
            }
        }
        QCOMPARE(messages.size(), 6);
        for (const QString &m : messages) {
            QVERIFY(!m.isEmpty());
            QVERIFY2(!m.contains(password) && !m.contains("w0rd"), qPrintable(m));
            QVERIFY2(!m.endsWith('.') && !m.endsWith('\n'), qPrintable(m));
        }
        QVERIFY(!connection.connected());
        for (const QString &m : messages)
            QVERIFY2(!m.startsWith('['), qPrintable(m)); // no "[unixODBC][FreeTDS]" tags

        // Closed tables have no fields and cannot be searched.
        try {
            tables[0]->FieldValues("DocTotal");
            QFAIL("read a closed table");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QString("ADOTable1: Field 'DocTotal' not found"));
        }
        try {
            tables[0]->Locate("Docnum", Value(QString("12")), loPartialKey);
            QFAIL("searched a closed table");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QString("ADOTable1: Cannot perform this operation on a closed dataset"));
        }
    }

    // The user learns what to fix: the specific record after a generic one, and the server's words
    // whole, even when the password is a letter of them or the user's name.
    void messagesSayWhy_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("FreeTDS, no such host") << "FreeTDS"
                                               << "nohost.invalid"
                                               << "Unable to connect to data source\nUnknown host machine name";
        QTest::newRow("FreeTDS, refused")
            << "FreeTDS"
            << "127.0.0.1"
            << "Unable to connect: Adaptive Server is unavailable or does not exist\nUnable to connect to data source";
        QTest::newRow("PostgreSQL, no such host") << "PostgreSQL Unicode"
                                                  << "nohost.invalid"
                                                  << "nohost.invalid";
    }
    void messagesSayWhy()
    {
        QFETCH(QString, driver);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        const QString message = openError(unreachable(driver, server, 1, "o"));
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(!message.contains('*'), qPrintable(message));
    }

    // A server that takes the connection and never answers fails within the login time-out that the
    // configuration file sets, well before the default's 15 seconds.
    void silentServerTimesOut_data() { sixFailures_data(); }
    void silentServerTimesOut()
    {
        QFETCH(QString, driver);
        SilentListener silent;
        QVERIFY(silent.port() > 0);
        const int loginTimeout = 2;
        QTemporaryDir dir;
        const QString file = dir.filePath("orvane.ini");
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini.write(QString("[Database]\nBackend=odbc\nDriver=%1\nServer=127.0.0.1\nPort=%2\nUser=o\nPassword=pw\n"
                          "LoginTimeout=%3\n")
                      .arg(driver)
                      .arg(silent.port())
                      .arg(loginTimeout)
                      .toUtf8());
        ini.close();
        TADOConnection connection;
        connection.setConfigurationFile(file);
        QElapsedTimer timer;
        timer.start();
        const QString message = errorOf([&] { connection.open(); });
        QVERIFY2(message != "<no error>" && !message.isEmpty(), qPrintable(message));
        QVERIFY2(message.contains("imeout") || message.contains("time-out") || message.contains("timed out"),
                 qPrintable(message));
        // Generous: the drivers may try twice, on a busy machine. The bound follows the setting, so a
        // setting left unread, and the default waited for, fails it.
        const qint64 bound = 2 * loginTimeout * 1000 + 4000;
        QVERIFY2(timer.elapsed() < bound, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    }

    // A session the server dropped is never used again: the failing post says the connection was
    // lost, the typed values stay, and the next post opens a fresh session and lands.
    void droppedSessionIsOpenedAgain()
    {
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        TestDatabase db("postgres");
        auto admin = db.open();
        recreate(*admin, "DOCS", "\"DocEntry\" int NOT NULL PRIMARY KEY, \"Name\" varchar(20)");
        admin->execute("INSERT INTO \"DOCS\" VALUES (1, 'uno')");
        auto connection = db.connection();
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        docs->open();
        docs->edit();
        docs->setFieldValue("Name", Value(QString("dos")));
        admin->execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE pid <> pg_backend_pid() AND datname = current_database() AND usename = current_user");
        const QString lost = errorOf([&] { docs->post(); });
        QVERIFY2(lost.startsWith("The connection to the server was lost: "), qPrintable(lost));
        QVERIFY(!connection->connected());
        QCOMPARE(int(docs->state()), int(DataSetState::Edit));
        QCOMPARE(docs->FieldValues("Name"), Value(QString("dos")));
        docs->post();
        QVERIFY(connection->connected());
        docs->refresh();
        QCOMPARE(docs->FieldValues("Name"), Value(QString("dos")));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestUnreachable)
#include "tst_unreachable.moc"
