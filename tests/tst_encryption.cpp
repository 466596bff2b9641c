// What crosses the network: the login is never sent in the clear to a server that can encrypt it,
// Encryption=true takes only a certificate that an authority the system trusts issued for the server's
// name, and TrustServerCertificate=true takes any. Against the throw-away PostgreSQL server
// (tools/test-postgres.sh gives it a certificate from a test authority of its own) and, for FreeTDS,
// against faketds.py, a SQL Server stand-in that reports what the driver sent it.

#include "odbcconnectionstring.h"
#include "testmain.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <thread>

using namespace orvane;
using namespace orvane::testing;

namespace {

const QString kTestsDir = QStringLiteral(ORVANE_TESTS_DIR);

// A certificate authority of the test's own, and a server certificate it issued for "localhost" alone.
class TestAuthority
{
public:
    TestAuthority()
    {
        const QString ext = m_dir.filePath("server.ext");
        QFile f(ext);
        if (f.open(QIODevice::WriteOnly))
            f.write("subjectAltName=DNS:localhost\n");
        f.close();
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        m_ok = openssl(QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", file("ca.key"), "-out", caFile(), "-days", "2", "-subj",
                                   "/CN=Orvane test authority"}) &&
               openssl(QStringList{"req"} + ec +
                       QStringList{"-keyout", keyFile(), "-out", file("server.csr"), "-subj", "/CN=localhost"}) &&
               openssl({"x509", "-req", "-in", file("server.csr"), "-CA", caFile(), "-CAkey", file("ca.key"),
                        "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile", ext});
    }
    bool ok() const { return m_ok; }
    QString caFile() const { return file("ca.crt"); }
    QString certFile() const { return file("server.crt"); }
    QString keyFile() const { return file("server.key"); }

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    static bool openssl(const QStringList &args)
    {
        QProcess p;
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

// What the file FREETDSCONF names holds now.
QString freeTdsConf()
{
    QFile f(qEnvironmentVariable("FREETDSCONF"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no file>");
}

// What it holds between verified logins: the freetds.conf the process found when it started.
QString idleFreeTdsConf()
{
    QFile f(QStringLiteral("/etc/freetds/freetds.conf"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One run of faketds.py, serving one connection.
class FakeTds
{
public:
    FakeTds(const QString &encryption, const TestAuthority &authority)
    {
        m_process.start("python3", {kTestsDir + "/faketds.py", "--encryption", encryption, "--cert",
                                    authority.certFile(), "--key", authority.keyFile()});
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("port "))
                m_port = line.mid(5).toInt();
        }
    }
    ~FakeTds()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    // What the client sent, once the stand-in is done with it.
    QJsonObject report()
    {
        m_process.waitForFinished(30000);
        return QJsonDocument::fromJson(m_process.readAllStandardOutput().trimmed()).object();
    }

private:
    QProcess m_process;
    int m_port = 0;
};

ConnectionSettings freeTds(const QString &server, int port)
{
    ConnectionSettings s;
    s.backend = BackendKind::SqlServer;
    s.driver = "FreeTDS";
    s.server = server;
    s.port = port;
    s.user = "orvane";
    s.password = "pw";
    s.database = "empresa";
    s.loginTimeoutSeconds = 10;
    s.sourceFile = "test.ini";
    return s;
}

ConnectionSettings postgres(const QString &server)
{
    ConnectionSettings s;
    s.backend = BackendKind::Odbc;
    s.driver = "PostgreSQL Unicode";
    s.server = server;
    s.port = qEnvironmentVariableIntValue("ORVANE_TEST_PG_PORT");
    s.database = qEnvironmentVariable("ORVANE_TEST_PG_DATABASE");
    s.user = qEnvironmentVariable("ORVANE_TEST_PG_USER");
    s.password = qEnvironmentVariable("ORVANE_TEST_PG_PASSWORD");
    s.sourceFile = "test.ini";
    return s;
}

// SSL_CERT_FILE names the authorities to trust instead of the system's, for the length of a test.
auto trusting(const QString &caFile)
{
    if (caFile.isEmpty())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", QFile::encodeName(caFile));
    return qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });
}

} // namespace

class TestEncryption : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestAuthority> m_authority;

private slots:
    void initTestCase()
    {
        m_authority = std::make_unique<TestAuthority>();
        if (!m_authority->ok())
            QSKIP("openssl could not make the test's certificates");
    }

    // By default FreeTDS asks to encrypt the login ("encryption off" in pre-login, which means the
    // login only), never says it cannot encrypt; and each value reaches the server as typed, braces and
    // all (here a server that cannot encrypt, so the login arrives readable).
    void freeTdsLoginAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::newRow("plain") << "pw"
                               << "empresa";
        QTest::newRow("closing brace") << "br}ace"
                                       << "co}mp";
        QTest::newRow("braces, equals") << "}a{b=c}"
                                        << "x=}";
        QTest::newRow("separator and braces") << "a;b}}c}"
                                              << "co;mp}";
        QTest::newRow("opening brace first") << "{x"
                                             << "{db";
        QTest::newRow("outer blanks") << " p w "
                                      << " db ";
    }
    void freeTdsLoginAsTyped()
    {
        QFETCH(QString, password);
        QFETCH(QString, database);
        FakeTds server("not-supported", *m_authority);
        QVERIFY(server.port() > 0);
        ConnectionSettings s = freeTds("127.0.0.1", server.port());
        s.password = password;
        s.database = database;
        const QString error = errorOf([&] { openBackend(s); });
        const QJsonObject report = server.report();
        QVERIFY2(report.contains("prelogin_encryption"), qPrintable(error));
        QCOMPARE(report["prelogin_encryption"].toInt(), 0); // 2 would be "cannot encrypt"
        const QJsonObject login = report["login"].toObject();
        QCOMPARE(login["password"].toString(), password);
        QCOMPARE(login["database"].toString(), database);
        QCOMPARE(login["user"].toString(), QString("orvane"));
        QVERIFY2(!error.contains(password), qPrintable(error));
    }

    // A server that can encrypt: the login crosses encrypted even by default.
    void freeTdsDefaultEncryptsTheLogin()
    {
        FakeTds server("off", *m_authority);
        QVERIFY(server.port() > 0);
        errorOf([&] { openBackend(freeTds("127.0.0.1", server.port())); });
        const QJsonObject report = server.report();
        QCOMPARE(report["tls"].toString(), QString("done"));
        QCOMPARE(report["login"].toObject()["password"].toString(), QString("pw"));
    }

    // Encryption=true: the certificate must come from a trusted authority and name the server; with
    // TrustServerCertificate=true any will do. Where the certificate is refused the login is never
    // sent.
    void freeTdsCertificate_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("authorityTrusted");
        QTest::addColumn<bool>("trustServerCertificate");
        QTest::addColumn<bool>("taken");
        QTest::newRow("trusted authority, right name") << "localhost" << true << false << true;
        QTest::newRow("trusted authority, wrong name") << "127.0.0.1" << true << false << false;
        QTest::newRow("unknown authority") << "localhost" << false << false << false;
        QTest::newRow("any certificate, wrong name") << "127.0.0.1" << false << true << true;
    }
    void freeTdsCertificate()
    {
        QFETCH(QString, server);
        QFETCH(bool, authorityTrusted);
        QFETCH(bool, trustServerCertificate);
        QFETCH(bool, taken);
        const auto restore = trusting(authorityTrusted ? m_authority->caFile() : QString());
        FakeTds fake("on", *m_authority);
        QVERIFY(fake.port() > 0);
        ConnectionSettings s = freeTds(server, fake.port());
        s.encryption = true;
        s.trustServerCertificate = trustServerCertificate;
        const QString error = errorOf([&] { openBackend(s); });
        const QJsonObject report = fake.report();
        QCOMPARE(report["prelogin_encryption"].toInt(), 1);
        if (taken) {
            QCOMPARE(report["tls"].toString(), QString("done"));
            QCOMPARE(report["login"].toObject()["password"].toString(), QString("pw"));
        } else {
            QVERIFY2(report["tls"].toString().startsWith("failed"), qPrintable(report["tls"].toString()));
            QVERIFY(report["login"].isNull());
            QVERIFY2(error.contains("The server's certificate may have been refused: with Encryption=true it must be "
                                    "issued for \"" +
                                    server + "\" by an authority this computer trusts"),
                     qPrintable(error));
        }
        QCOMPARE(freeTdsConf(), idleFreeTdsConf()); // the group went with the login
    }

    // FREETDSCONF is written once, before any connection: a second verified login, on another
    // thread while the first is still under way (one given up with Cancelar goes on), waits for the
    // first to end, and each reads its own group, host and instance.
    void overlappingFreeTdsVerifications()
    {
        FreeTdsVerification::prepareProcess();
        const QByteArray conf = qgetenv("FREETDSCONF");
        QVERIFY(!conf.isEmpty());
        const QString idle = idleFreeTdsConf();
        ConnectionSettings first = freeTds("erp01\\CONTA", 1433);
        first.encryption = true;
        ConnectionSettings second = freeTds("erp02", 1433);
        second.encryption = true;
        QVERIFY(FreeTdsVerification::needed(first));

        auto a = std::make_unique<FreeTdsVerification>(first);
        const QString during = freeTdsConf();
        QVERIFY2(during.contains("\thost = erp01\n") && during.contains("\tinstance = CONTA\n") &&
                     during.contains("check certificate hostname = yes"),
                 qPrintable(during));
        std::atomic<bool> secondBegan{false};
        QString secondSaw;
        std::thread other([&] {
            FreeTdsVerification b(second);
            secondBegan = true;
            secondSaw = freeTdsConf();
        });
        QTest::qWait(300);
        QVERIFY(!secondBegan);
        QCOMPARE(freeTdsConf(), during);
        a.reset();
        other.join();
        QVERIFY(secondBegan);
        QVERIFY2(secondSaw.contains("\thost = erp02\n") && !secondSaw.contains("instance"), qPrintable(secondSaw));
        QCOMPARE(freeTdsConf(), idle);
        QCOMPARE(qgetenv("FREETDSCONF"), conf);
    }

    // The authorities' file reaches libpq whatever its name holds: a Windows-style name with
    // backslashes, a quote, a brace and a blank, where one character lost or doubled names no file and
    // the certificate check fails closed.
    void postgresAuthoritiesFileNamedAwkwardly()
    {
        if (!postgresAvailable() || qEnvironmentVariableIsEmpty("ORVANE_TEST_PG_CA"))
            QSKIP("no test PostgreSQL server with a certificate (tools/run-tests.sh starts one)");
        QTemporaryDir dir;
        const QString awkward = dir.filePath("C:\\certs\\it's {my} ca.pem");
        QVERIFY(QFile::copy(qEnvironmentVariable("ORVANE_TEST_PG_CA"), awkward));
        const auto restore = trusting(awkward);
        ConnectionSettings s = postgres("localhost");
        s.encryption = true;
        QCOMPARE(errorOf([&] { openBackend(s); }), QString("<no error>"));
    }

    // The same rules on PostgreSQL, whose server has a certificate for "localhost" from the test
    // authority of tools/test-postgres.sh; the default encrypts too, as the server can.
    void postgresCertificate_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<bool>("authorityTrusted");
        QTest::addColumn<bool>("trustServerCertificate");
        QTest::addColumn<QString>("error");
        QTest::newRow("default") << "127.0.0.1" << false << false << false << "";
        QTest::newRow("trusted authority, right name") << "localhost" << true << true << false << "";
        QTest::newRow("trusted authority, wrong name")
            << "127.0.0.1" << true << true << false << "does not match host name \"127.0.0.1\"";
        QTest::newRow("unknown authority") << "localhost" << true << false << false << "certificate verify failed";
        QTest::newRow("any certificate, wrong name") << "127.0.0.1" << true << false << true << "";
    }
    void postgresCertificate()
    {
        QFETCH(QString, server);
        QFETCH(bool, encryption);
        QFETCH(bool, authorityTrusted);
        QFETCH(bool, trustServerCertificate);
        QFETCH(QString, error);
        if (!postgresAvailable() || qEnvironmentVariableIsEmpty("ORVANE_TEST_PG_CA"))
            QSKIP("no test PostgreSQL server with a certificate (tools/run-tests.sh starts one)");
        const auto restore = trusting(authorityTrusted ? qEnvironmentVariable("ORVANE_TEST_PG_CA") : QString());
        ConnectionSettings s = postgres(server);
        s.encryption = encryption;
        s.trustServerCertificate = trustServerCertificate;
        std::unique_ptr<Backend> db;
        const QString message = errorOf([&] { db = openBackend(s); });
        if (!error.isEmpty()) {
            QVERIFY2(message.contains(error), qPrintable(message));
            return;
        }
        QCOMPARE(message, QString("<no error>"));
        QCOMPARE(errorOf([&] {
                     db->execute("DO $$ BEGIN IF NOT (SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()) "
                                 "THEN RAISE EXCEPTION 'not encrypted'; END IF; END $$");
                 }),
                 QString("<no error>"));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestEncryption)
#include "tst_encryption.moc"
