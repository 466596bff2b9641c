// The password in the system's keychain: kept, read back, replaced and forgotten in a real Secret
// Service; read at start-up for a settings file without one, where a password in the file wins; and
// what happens when no keychain runs.

#include "adoconnection.h"
#include "keychain.h"
#include "keyringtesting.h"
#include "testmain.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

using namespace orvane;
using namespace orvane::testing;

class TestKeychain : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void keptReadReplacedForgotten()
    {
        ORVANE_NEEDS_KEYRING();
        const Keychain keychain;
        const QString key = "SA@erp01:1433";
        keychain.remove(key); // none kept: no error
        QCOMPARE(keychain.read(key), std::nullopt);

        keychain.write(key, "primera ; \"clave\" ñ");
        QCOMPARE(keychain.read(key), QString("primera ; \"clave\" ñ"));
        QCOMPARE(secretServiceHolds(key), QString("primera ; \"clave\" ñ"));

        keychain.write(key, "segunda");
        QCOMPARE(keychain.read(key), QString("segunda"));
        QCOMPARE(secretServiceHolds(key), QString("segunda"));
        // Another login on the same server keeps its own.
        keychain.write("ventas@erp01:1433", "otra");
        QCOMPARE(keychain.read(key), QString("segunda"));

        keychain.remove(key);
        QCOMPARE(keychain.read(key), std::nullopt);
        QCOMPARE(secretServiceHolds(key), QString("<none>"));
        QCOMPARE(keychain.read("ventas@erp01:1433"), QString("otra"));
    }

    // A password follows its login and server, not the database opened with it.
    void passwordKeys_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        const QString base = "[Database]\nServer=erp01\nPort=1433\nUser=SA\nDatabase=A\n";
        QTest::newRow("another database") << base << QString(base).replace("Database=A", "Database=B") << true;
        QTest::newRow("another user") << base << QString(base).replace("User=SA", "User=ventas") << false;
        QTest::newRow("another server") << base << QString(base).replace("erp01", "erp02") << false;
        QTest::newRow("another port") << base << QString(base).replace("1433", "1434") << false;
        QTest::newRow("no port") << base << QString(base).replace("Port=1433\n", "") << false;
        QTest::newRow("a data source") << base << base + "DSN=erp01\n" << false;
    }
    void passwordKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        const QString a = passwordKey(ConnectionSettings::load(writeIni(m_dir, first)));
        const QString b = passwordKey(ConnectionSettings::load(writeIni(m_dir, second)));
        QCOMPARE(a == b, same);
    }

    // The start-up's connection, as the window makes it: the file's password, or else the keychain's.
    void startUp_data()
    {
        QTest::addColumn<QString>("fileHolds"); // "right", "wrong" or no Password key at all
        QTest::addColumn<QString>("keychainHolds");
        QTest::addColumn<bool>("connects");
        QTest::newRow("keychain only") << ""
                                       << "right" << true;
        QTest::newRow("file wins over keychain") << "wrong"
                                                 << "right" << false;
        QTest::newRow("file, keychain empty") << "right"
                                              << "" << true;
        QTest::newRow("neither") << ""
                                 << "" << false;
    }
    void startUp()
    {
        QFETCH(QString, fileHolds);
        QFETCH(QString, keychainHolds);
        QFETCH(bool, connects);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        if (!keychainHolds.isEmpty())
            ORVANE_NEEDS_KEYRING();
        const QString right = qEnvironmentVariable("ORVANE_TEST_PG_PASSWORD");
        QString ini =
            QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\nServer=127.0.0.1\nPort=%1\n"
                    "Database=%2\nUser=%3\n")
                .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"), qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"),
                     qEnvironmentVariable("ORVANE_TEST_PG_USER"));
        if (!fileHolds.isEmpty())
            ini += "Password=" + (fileHolds == "right" ? right : QString("wrong")) + "\n";
        const QString file = writeIni(m_dir, ini);
        const QString key = passwordKey(ConnectionSettings::load(file));
        if (keyringRuns()) {
            if (keychainHolds.isEmpty())
                Keychain().remove(key);
            else
                Keychain().write(key, right);
        }

        TADOConnection connection;
        connection.setConfigurationFile(file);
        connection.setPasswordSource(keychainPassword);
        const QString error = errorOf([&] { connection.open(); });
        if (connects) {
            QCOMPARE(error, QString("<no error>"));
            QVERIFY(connection.connected());
        } else {
            // A wrong password is the server's to refuse; none at all is named before trying.
            QVERIFY2(error.contains(fileHolds == "wrong" ? "password authentication failed"
                                                         : "The setting 'Password' is missing"),
                     qPrintable(error));
            QVERIFY(!error.contains(right));
        }
        if (keyringRuns())
            Keychain().remove(key);
    }

    // A bare server: every call says there is no keychain, promptly; the start-up goes on without one.
    void noKeychain()
    {
        ORVANE_NEEDS_NO_KEYRING();
        const Keychain keychain;
        QElapsedTimer clock;
        clock.start();
        for (const auto &call : std::initializer_list<std::function<void()>>{
                 [&] { keychain.read("SA@erp01"); }, [&] { keychain.write("SA@erp01", "secreto"); },
                 [&] { keychain.remove("SA@erp01"); }}) {
            try {
                call();
                QFAIL("a keychain answered");
            } catch (const KeychainError &e) {
                QVERIFY(!e.message().isEmpty());
                QVERIFY(!e.message().contains("secreto"));
            }
        }
        QCOMPARE(keychainPassword(ConnectionSettings::load(writeIni(m_dir, "[Database]\nServer=erp01\n"))),
                 std::nullopt);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
