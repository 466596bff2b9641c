// The configuration file and the connection strings built from it.

#include "connectionsecrets.h"
#include "inifile.h"
#include "odbcconnectionstring.h"
#include "sessionfactory.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using orvane::testing::errorOf;

namespace {
int &serial()
{
    static int n = 0;
    return n;
}

QString writeIni(const QTemporaryDir &dir, const QString &body, QFileDevice::Permissions permissions =
                                                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    const QString path = dir.filePath(QString("orvane%1.ini").arg(++serial()));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(permissions);
    return path;
}

} // namespace

class TestConnectionSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void defaults()
    {
        const auto s = ConnectionSettings::load(writeIni(m_dir, "[Database]\nServer=erp01\nPassword=x\n"));
        QCOMPARE(int(s.backend), int(BackendKind::SqlServer));
        QCOMPARE(s.database, QString("ROR_ADOZUVAVI"));
        QCOMPARE(s.user, QString("SA"));
        QCOMPARE(s.packetSize, 4096);
        QCOMPARE(s.encryption, false);
        QCOMPARE(s.workstationId, QSysInfo::machineHostName());
    }

    void iniNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString nul(QChar(0));
        QTest::newRow("first of two keys, any case") << "[Database]\nPassword=one\nPASSWORD=two\n"
                                                      << "database" << "password" << "one";
        // Group and key are two names, not one joined text that a NUL inside either could imitate.
        const QString joined = "[a" + nul + "b]\nc=1\n[a]\nb" + nul + "c=2\n";
        QTest::newRow("NUL in the group") << joined << "a" + nul + "b" << "c" << "1";
        QTest::newRow("NUL in the key") << joined << "a" << "b" + nul + "c" << "2";
    }
    void iniNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(IniFile::parse(text).value(group, key), std::optional<QString>(value));
    }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("expected");
        QTest::newRow("FreeTDS")
            << "Server=erp01\nPort=1433\nDriver=FreeTDS\nPassword=pw\nWorkstationID=CAJA1\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;Port=1433;PacketSize=4096;"
               "WSID=CAJA1;Encryption=request;ClientCharset=UTF-8;TDS_Version=7.4";
        QTest::newRow("Microsoft")
            << "Server=erp01\nPort=1433\nDriver=ODBC Driver 18 for SQL Server\nPassword=pw\nWorkstationID=CAJA1\n"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01,1433;"
               "AutoTranslate=yes;WSID=CAJA1;Encrypt=no";
        QTest::newRow("PostgreSQL")
            << "Backend=odbc\nServer=127.0.0.1\nPort=5432\nDriver=PostgreSQL Unicode\nDatabase=co\nUser=u\nPassword=pw\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=u;Database=co;Servername=127.0.0.1;Port=5432;SSLmode=prefer;"
               "UseDeclareFetch=1;Fetch=10000";
        QTest::newRow("DSN") << "Backend=odbc\nDSN=Empresa\nPassword=pw\n"
                             << "DSN=Empresa;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI";
        // FreeTDS reads the authorities to check the certificate against from a freetds.conf group only,
        // which openBackend writes with the host.
        QTest::newRow("encryption asked for")
            << "Server=erp01\nPassword=pw\nEncryption=true\nWorkstationID=W\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Servername=orvane-verified;PacketSize=4096;WSID=W;"
               "Encryption=require;ClientCharset=UTF-8;TDS_Version=7.4";
        QTest::newRow("encryption asked for, any certificate")
            << "Server=erp01\nPassword=pw\nEncryption=true\nTrustServerCertificate=true\nWorkstationID=W\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;PacketSize=4096;WSID=W;"
               "Encryption=require;ClientCharset=UTF-8;TDS_Version=7.4";
        // Encrypted and checked against the trusted authorities (SSL_CERT_FILE, set below), or encrypted
        // and taking any certificate.
        QTest::newRow("PostgreSQL, certificate checked")
            << "Backend=odbc\nServer=db\nDriver=PostgreSQL Unicode\nPassword=pw\nEncryption=yes\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=SA;Database=ROR_ADOZUVAVI;Servername=db;SSLmode=verify-full;"
               "pqopt={sslrootcert='/etc/my ca/it\\'s}}.pem'};UseDeclareFetch=1;Fetch=10000";
        QTest::newRow("PostgreSQL, any certificate")
            << "Backend=odbc\nServer=db\nDriver=PostgreSQL Unicode\nPassword=pw\nEncryption=on\n"
               "TrustServerCertificate=true\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=SA;Database=ROR_ADOZUVAVI;Servername=db;SSLmode=require;"
               "UseDeclareFetch=1;Fetch=10000";
        QTest::newRow("Microsoft, certificate checked")
            << "Server=erp01\nDriver=ODBC Driver 18 for SQL Server\nPassword=pw\nWorkstationID=W\nEncryption=1\n"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;"
               "AutoTranslate=yes;WSID=W;Encrypt=yes;TrustServerCertificate=no";
        QTest::newRow("Microsoft, any certificate")
            << "Server=erp01\nDriver=ODBC Driver 18 for SQL Server\nPassword=pw\nWorkstationID=W\nEncryption=1\n"
               "TrustServerCertificate=yes\n"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;"
               "AutoTranslate=yes;WSID=W;Encrypt=yes;TrustServerCertificate=yes";
        // A setting that decides what protects the connection is never guessed at.
        QTest::newRow("encryption neither yes nor no")
            << "Server=erp01\nPassword=pw\nEncryption=optional\n"
            << "The setting 'Encryption' in " + m_dir.filePath("orvane%1.ini") + " must be true or false";
        // FreeTDS reads a braced value to its first "};", as it stands: braces are not doubled for it,
        // a value braced only when it holds ';', and one that would have to hold "};" refused by name.
        QTest::newRow("FreeTDS, braces")
            << "Server=erp01\nPassword=a}b{c=d}\nDatabase=x;y}\nWorkstationID=W\nTDSVersion={7.4\n"
            << "Driver=FreeTDS;PWD=a}b{c=d};UID=SA;Database={x;y}};Server=erp01;PacketSize=4096;WSID=W;"
               "Encryption=request;ClientCharset=UTF-8;TDS_Version={{7.4};";
        QTest::newRow("FreeTDS, password with };")
            << "Server=erp01\nPassword=a};UID=x\n"
            << "The setting 'Password' holds \"};\", which the FreeTDS driver cannot read back whole";
        QTest::newRow("FreeTDS, database with };")
            << "Server=erp01\nPassword=pw\nDatabase=\" {a}; \"\n"
            << "The setting 'Database' holds \"};\", which the FreeTDS driver cannot read back whole";
        // A password cannot add keys of its own to the string.
        QTest::newRow("password with separators")
            << "Backend=odbc\nDSN=Empresa\nPassword=\"a;b}c=d\"\n"
            << "DSN=Empresa;PWD={a;b}}c=d};UID=SA;Database=ROR_ADOZUVAVI";
        QTest::newRow("password with commas") << "Backend=odbc\nDSN=E\nPassword=a,b\n"
                                              << "DSN=E;PWD=a,b;UID=SA;Database=ROR_ADOZUVAVI";
        // The driver manager stops reading at a NUL: the string would end there, unseen.
        const QString nul =
            "A connection setting holds a NUL character, which no ODBC connection string can carry";
        QTest::newRow("password with a NUL") << "Backend=odbc\nDSN=E\nPassword=a" + QString(QChar(0)) + "b\n"
                                             << nul;
        QTest::newRow("PostgreSQL password with a NUL")
            << "Backend=odbc\nDriver=PostgreSQL Unicode\nServer=s\nPassword=a" + QString(QChar(0)) + "b\n" << nul;
        QTest::newRow("driver options with a NUL")
            << "Backend=odbc\nDSN=E\nPassword=pw\nDriverOptions=A=1" + QString(QChar(0)) + ";B=2\n" << nul;
    }
    void connectionStrings()
    {
        QFETCH(QString, ini);
        QFETCH(QString, expected);
        qputenv("SSL_CERT_FILE", "/etc/my ca/it's}.pem");
        const auto unset = qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });
        const QString file = writeIni(m_dir, "[Database]\n" + ini);
        QString string;
        const QString error = errorOf([&] { string = odbcConnectionString(ConnectionSettings::load(file)); });
        QCOMPARE(error == "<no error>" ? string : error,
                 expected.contains("%1") ? expected.arg(serial()) : expected);
    }

    // Only a connection string's password is starred; the server's own words stay whole.
    void scrubbing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("scrubbed");
        QTest::newRow("short password left in words")
            << "Unable to connect: Adaptive Server is unavailable or does not exist"
            << "Unable to connect: Adaptive Server is unavailable or does not exist";
        QTest::newRow("user name kept") << "Login failed for user 'o'" << "Login failed for user 'o'";
        QTest::newRow("plain") << "[FreeTDS]Login failed: Driver=FreeTDS;PWD=pw;UID=SA"
                               << "[FreeTDS]Login failed: Driver=FreeTDS;PWD=********;UID=SA";
        QTest::newRow("braced, with separators and a doubled brace") << "DSN=E;PWD={a;b}}c=d};UID=SA"
                                                                     << "DSN=E;PWD=********;UID=SA";
        QTest::newRow("spelled out, any case, blanks") << "password = s3cr3t; uid=SA"
                                                       << "password = ********; uid=SA";
        QTest::newRow("brace never closed") << "DSN=E;PWD={a;b" << "DSN=E;PWD=********";
        QTest::newRow("braced as FreeTDS reads it") << "Driver=FreeTDS;PWD={a;b}c}d};UID=SA"
                                                    << "Driver=FreeTDS;PWD=********;UID=SA";
        // Long enough to exhaust a backtracking matcher, which then matched nothing and scrubbed nothing.
        QTest::newRow("long braced password") << "DSN=E;PWD={" + QString("a;").repeated(20000) + "};UID=SA"
                                              << "DSN=E;PWD=********;UID=SA";
    }
    void scrubbing()
    {
        QFETCH(QString, message);
        QFETCH(QString, scrubbed);
        QCOMPARE(scrubConnectionSecrets(message), scrubbed);
    }

    // Values as typed, nothing inside them special; quotes around a whole value go.
    void valuesAsTyped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("semicolon") << "ab;cd" << "ab;cd";
        QTest::newRow("hash") << "p#ss" << "p#ss";
        QTest::newRow("comma") << "a,b" << "a,b";
        QTest::newRow("backslash") << "a\\b" << "a\\b";
        QTest::newRow("equals") << "x=y" << "x=y";
        QTest::newRow("braces") << "{br}ace}" << "{br}ace}";
        QTest::newRow("quoted") << "\"quoted\"" << "quoted";
        QTest::newRow("quotes kept inside") << "\"\"quoted\"\"" << "\"quoted\"";
        QTest::newRow("one quote") << "\"half" << "\"half";
        QTest::newRow("leading blank inside quotes") << "\" lead\"" << " lead";
        QTest::newRow("outer blanks trimmed") << "  spaced out  " << "spaced out";
        QTest::newRow("accents and euro") << "ñandú€" << "ñandú€";
        QTest::newRow("percent escapes are text") << "%U0041%" << "%U0041%";
        QTest::newRow("plus and percent") << "a+b%41" << "a+b%41";
    }
    void valuesAsTyped()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        const auto s = ConnectionSettings::load(writeIni(
            m_dir, "; a comment\r\n# another\r\n[Other]\r\nPassword=wrong group\r\n[database]\r\nServer=erp01\r\n"
                   "password=" + line + "\r\nPassword=second one is ignored\r\nDriverOptions=" + line + "\r\n"));
        QCOMPARE(s.password, std::optional<QString>(value));
        QCOMPARE(s.driverOptions, value);
        QCOMPARE(s.server, QString("erp01"));
    }

    // Each password, as typed in the file, logs in to a real server: nothing is cut on the way.
    void passwordsReachTheServer_data() { valuesAsTyped_data(); }
    void passwordsReachTheServer()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        if (!orvane::testing::postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        static int serial = 0;
        const QString role = QString("orvane_login_%1").arg(++serial);
        QString literal = value;
        literal.replace("'", "''");
        auto admin = orvane::testing::TestDatabase("postgres").open();
        admin->execute(QString("DROP ROLE IF EXISTS %1").arg(role));
        admin->execute(QString("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, literal));
        const QString file = writeIni(m_dir, QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\n"
                                                     "Server=127.0.0.1\nPort=%1\nDatabase=%2\nUser=%3\nPassword=%4\n")
                                                 .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"),
                                                      qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"), role, line));
        TADOConnection connection;
        connection.setConfigurationFile(file);
        QCOMPARE(errorOf([&] { connection.open(); }), QString("<no error>"));
        connection.close();
        // And a wrong one is refused, so the login above proves the password arrived whole.
        const QString wrong = writeIni(m_dir, QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\n"
                                                      "Server=127.0.0.1\nPort=%1\nDatabase=%2\nUser=%3\nPassword=x%4\n")
                                                  .arg(qEnvironmentVariable("ORVANE_TEST_PG_PORT"),
                                                       qEnvironmentVariable("ORVANE_TEST_PG_DATABASE"), role, value));
        connection.setConfigurationFile(wrong);
        QVERIFY(errorOf([&] { connection.open(); }).contains("password authentication failed"));
        admin->execute(QString("DROP ROLE %1").arg(role));
    }

    void driverOptionsAsTyped()
    {
        const auto s = ConnectionSettings::load(
            writeIni(m_dir, "[Database]\nBackend=odbc\nDSN=E\nPassword=pw\nDriverOptions=A=yes;B=no\n"));
        QCOMPARE(odbcConnectionString(s), QString("DSN=E;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;A=yes;B=no"));
    }

    // A value the driver could misread is braced, with '}' doubled; for FreeTDS, braced as it stands.
    void connectionStringValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("flavor");
        QTest::addColumn<QString>("written");
        const int odbc = int(DriverFlavor::Other), tds = int(DriverFlavor::FreeTDS);
        QTest::newRow("plain") << "secret" << odbc << "secret";
        QTest::newRow("semicolon") << "ab;cd" << odbc << "{ab;cd}";
        QTest::newRow("braces") << "{br}ace}" << odbc << "{{br}}ace}}}";
        QTest::newRow("equals") << "x=y" << odbc << "{x=y}";
        QTest::newRow("leading blank") << " lead" << odbc << "{ lead}";
        QTest::newRow("trailing blank") << "trail " << odbc << "{trail }";
        QTest::newRow("empty") << "" << odbc << "{}";
        QTest::newRow("FreeTDS, plain") << "secret" << tds << "secret";
        QTest::newRow("FreeTDS, inner braces and equals") << "b}r{a=c}e" << tds << "b}r{a=c}e";
        QTest::newRow("FreeTDS, opening brace first") << "{brace" << tds << "{{brace}";
        QTest::newRow("FreeTDS, semicolon and braces") << "a;b}}c}" << tds << "{a;b}}c}}";
        QTest::newRow("FreeTDS, blanks") << " a } " << tds << "{ a } }";
        QTest::newRow("FreeTDS, empty") << "" << tds << "{}";
        QTest::newRow("FreeTDS, };")
            << "a};b" << tds << "The setting 'Password' holds \"};\", which the FreeTDS driver cannot read back whole";
    }
    void connectionStringValues()
    {
        QFETCH(QString, value);
        QFETCH(int, flavor);
        QFETCH(QString, written);
        QString result;
        const QString error =
            errorOf([&] { result = connectionStringValue(value, DriverFlavor(flavor), QStringLiteral("Password")); });
        QCOMPARE(error == "<no error>" ? result : error, written);
    }

    // The way tests and the benchmark reach a SQL Server of the user's: a connection string becomes
    // the program's own settings, and those make the same connection string again.
    void sqlServerFromConnectionString_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("built");
        QTest::newRow("FreeTDS")
            << "Driver=FreeTDS;Server=sql01;Port=1433;UID=orvane;PWD={a;b}}c};Database=test"
            << "Driver=FreeTDS;PWD={a;b}c};UID=orvane;Database=test;Server=sql01;Port=1433;PacketSize=4096;WSID=W;"
               "Encryption=request;ClientCharset=UTF-8;TDS_Version=7.4";
        QTest::newRow("Microsoft")
            << "driver={ODBC Driver 18 for SQL Server};server=tcp:sql01,1444;uid=u;pwd=p;database=d;"
               "Encrypt=yes;TrustServerCertificate=yes"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=p;UID=u;Database=d;Server=sql01,1444;AutoTranslate=yes;"
               "WSID=W;Encrypt=yes;TrustServerCertificate=yes";
    }
    void sqlServerFromConnectionString()
    {
        QFETCH(QString, given);
        QFETCH(QString, built);
        ConnectionSettings s = sqlServerSettings(given);
        s.workstationId = "W";
        QCOMPARE(odbcConnectionString(s), built);
    }

    void missingKeys_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("key");
        QTest::newRow("server") << "Password=pw\n" << "Server";
        QTest::newRow("password") << "Server=erp01\n" << "Password";
        QTest::newRow("sqlite file") << "Backend=sqlite\n" << "File";
    }
    void missingKeys()
    {
        QFETCH(QString, ini);
        QFETCH(QString, key);
        const QString file = writeIni(m_dir, "[Database]\n" + ini);
        const QString error = errorOf([&] { openBackend(ConnectionSettings::load(file)); });
        QVERIFY2(error.contains("'" + key + "'") && error.contains(file), qPrintable(error));
    }

    // A secret, in its own key or among the driver's options, only in a file of the user's own that
    // no one else may read or change. Judged on the file read, wherever a link leads.
    void secretFileMustBePrivate_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("someoneElses");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("refused");
        const QString password = "Server=erp01\nPassword=S3cr3t\n";
        for (const int mode : {0644, 0640, 0620, 0610, 0604, 0602, 0601})
            QTest::addRow("password, %o", mode) << password << mode << false << false << true;
        QTest::newRow("password, 0600") << password << 0600 << false << false << false;
        QTest::newRow("password, 0400") << password << 0400 << false << false << false;
        QTest::newRow("PWD among the driver's options, 0644")
            << "Server=erp01\nPassword=\nDriverOptions=Encrypt=no; pwd = S3cr3t\n" << 0644 << false << false << true;
        QTest::newRow("Password among the driver's options, 0604")
            << "Backend=odbc\nDSN=E\nDriverOptions=PASSWORD=S3cr3t;X=1\n" << 0604 << false << false << true;
        QTest::newRow("someone else's file, 0600") << password << 0600 << true << false << true;
        QTest::newRow("through a link, 0644") << password << 0644 << false << true << true;
        QTest::newRow("through a link, 0600") << password << 0600 << false << true << false;
        // Without a secret there is nothing to hide.
        QTest::newRow("no secret, 0644") << "Backend=sqlite\nFile=x.sqlite\nDriverOptions=PWDX=1\n" << 0644 << false
                                         << false << false;
        QTest::newRow("empty password, 0644") << "Server=erp01\nPassword=\n" << 0644 << false << false << false;
    }
    void secretFileMustBePrivate()
    {
        QFETCH(QString, settings);
        QFETCH(int, mode);
        QFETCH(bool, someoneElses);
        QFETCH(bool, linked);
        QFETCH(bool, refused);
        const QString real = writeIni(m_dir, "[Database]\n" + settings);
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
        if (someoneElses && ::chown(QFile::encodeName(real).constData(), 65534, 65534) != 0)
            QSKIP("only root can give a file to someone else");
        QString file = real;
        if (linked) {
            file = real + ".link";
            QVERIFY(QFile::link(real, file));
        }
        const QString error = errorOf([&] { ConnectionSettings::load(file); });
        if (!refused) {
            QCOMPARE(error, QString("<no error>"));
            return;
        }
        QVERIFY2(error.contains(file) && error.contains("not private to you") && error.contains("chmod 600"),
                 qPrintable(error));
        QVERIFY(!error.contains("S3cr3t"));
    }

    // What the path leads to is not trusted: a device, a pipe or a directory is refused before a byte
    // is read (a pipe would block, /dev/zero would fill the memory), and so is a file too large to be
    // settings or text that is not UTF-8, which would otherwise read as something else.
    void unsafeFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("link to /dev/zero") << "zero" << "is not a regular file";
        QTest::newRow("pipe") << "pipe" << "is not a regular file";
        QTest::newRow("folder") << "folder" << "is not a regular file";
        QTest::newRow("64 KiB and a byte") << "large" << "is larger than 64 KiB";
        QTest::newRow("64 KiB") << "limit" << "<no error>";
        QTest::newRow("Latin-1 password") << "latin1" << "is not UTF-8 text at line 3; save it as UTF-8";
        QTest::newRow("byte-order mark") << "bom" << "<no error>";
    }
    void unsafeFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(kind + ".ini");
        QFile::remove(path);
        const QByteArray head = "[Database]\nServer=erp01\n";
        auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(bytes);
        };
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir(m_dir.path()).mkdir(kind + ".ini"));
        else if (kind == "large" || kind == "limit")
            write(head + "; " + QByteArray(64 * 1024 - head.size() - 3 + (kind == "large"), 'x') + "\n");
        else if (kind == "latin1")
            write(head + "Password=\xf1" "and\xfa" "\n");
        else if (kind == "bom")
            write("\xef\xbb\xbf" + head);
        QString message;
        QString server;
        QElapsedTimer timer;
        timer.start();
        message = errorOf([&] { server = ConnectionSettings::load(path).server; });
        QVERIFY(timer.elapsed() < 10000);
        if (error == "<no error>") {
            QCOMPARE(message, error);
            QCOMPARE(server, QString("erp01"));
        } else {
            QCOMPARE(message, "The configuration file " + path + " " + error);
        }
    }

    // The file is read once: the settings a connection opened with are the ones it opens with again,
    // until it is pointed at a file anew.
    void settingsReadOnce()
    {
        orvane::testing::TestDatabase db("sqlite");
        auto connection = db.connection();
        connection->open();
        connection->close();
        QFile f(db.iniFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Database]\nBackend=oracle\n");
        f.close();
        QCOMPARE(errorOf([&] { connection->open(); }), QString("<no error>"));
        QCOMPARE(int(connection->settings().backend), int(BackendKind::Sqlite));
        connection->close();
        connection->setConfigurationFile(db.iniFile());
        QVERIFY(errorOf([&] { connection->open(); }).contains("'Backend'"));
    }

    void otherErrors()
    {
        QVERIFY(errorOf([&] { ConnectionSettings::load(m_dir.filePath("absent.ini")); }).contains("does not exist"));
        QVERIFY(errorOf([&] { ConnectionSettings::load(writeIni(m_dir, "[Database]\nBackend=oracle\n")); })
                    .contains("'Backend'"));
        QVERIFY(errorOf([&] { ConnectionSettings::load(writeIni(m_dir, "[Database]\nPort=none\n")); }).contains("'Port'"));
        QVERIFY(errorOf([&] { ConnectionSettings::load(writeIni(m_dir, "[Database]\nLoginTimeout=0\n")); })
                    .contains("'LoginTimeout'"));
        // An empty value means the default, as for every other number.
        QCOMPARE(ConnectionSettings::load(writeIni(m_dir, "[Database]\nTDSVersion=\n")).tdsVersion, QString("7.4"));
        const auto s = ConnectionSettings::load(writeIni(m_dir, "[Database]\nBackend=sqlite\nFile=demo.sqlite\n"));
        QCOMPARE(s.file, m_dir.filePath("demo.sqlite")); // relative to the configuration file
        QVERIFY(errorOf([&] { openBackend(s); }).contains("does not exist"));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
