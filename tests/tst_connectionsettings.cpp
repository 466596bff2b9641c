// The configuration file and the connection strings built from it.

#include "inifile.h"
#include "testsupport.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;
using orvane::testing::errorOf;

namespace {
QString writeIni(const QTemporaryDir &dir, const QString &body, QFileDevice::Permissions permissions =
                                                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    static int serial = 0; // QSettings caches what it read per file name
    const QString path = dir.filePath(QString("orvane%1.ini").arg(++serial));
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
               "WSID=CAJA1;Encryption=off;ClientCharset=UTF-8;TDS_Version=7.4";
        QTest::newRow("Microsoft")
            << "Server=erp01\nPort=1433\nDriver=ODBC Driver 18 for SQL Server\nPassword=pw\nWorkstationID=CAJA1\n"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01,1433;"
               "AutoTranslate=yes;WSID=CAJA1;Encrypt=no";
        QTest::newRow("PostgreSQL")
            << "Backend=odbc\nServer=127.0.0.1\nPort=5432\nDriver=PostgreSQL Unicode\nDatabase=co\nUser=u\nPassword=pw\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=u;Database=co;Servername=127.0.0.1;Port=5432;SSLmode=disable;"
               "UseDeclareFetch=1;Fetch=10000";
        QTest::newRow("DSN") << "Backend=odbc\nDSN=Empresa\nPassword=pw\n"
                             << "DSN=Empresa;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI";
        QTest::newRow("encryption asked for")
            << "Server=erp01\nPassword=pw\nEncryption=true\nWorkstationID=W\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;PacketSize=4096;WSID=W;"
               "Encryption=require;ClientCharset=UTF-8;TDS_Version=7.4";
        // A password cannot add keys of its own to the string.
        QTest::newRow("password with separators")
            << "Backend=odbc\nDSN=Empresa\nPassword=\"a;b}c=d\"\n"
            << "DSN=Empresa;PWD={a;b}}c=d};UID=SA;Database=ROR_ADOZUVAVI";
        QTest::newRow("password with commas") << "Backend=odbc\nDSN=E\nPassword=a,b\n"
                                              << "DSN=E;PWD=a,b;UID=SA;Database=ROR_ADOZUVAVI";
        // Blanks around the equals sign belong to neither the key nor the value.
        QTest::newRow("blanks around the equals signs")
            << "Server = erp01\nPort\t=\t1433\nPassword = pw\nWorkstationID =CAJA1\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;Port=1433;PacketSize=4096;"
               "WSID=CAJA1;Encryption=off;ClientCharset=UTF-8;TDS_Version=7.4";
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
        const ConnectionSettings s = ConnectionSettings::load(writeIni(m_dir, "[Database]\n" + ini));
        QString string;
        const QString error = errorOf([&] { string = odbcConnectionString(s); });
        QCOMPARE(error == "<no error>" ? string : error, expected);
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
        QTest::newRow("inner blank") << "DSN=E;PWD=my secret;UID=SA" << "DSN=E;PWD=********;UID=SA";
        QTest::newRow("inner blank, last in the message") << "Login failed: PWD=my secret"
                                                         << "Login failed: PWD=********";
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

    // A value the driver could misread is braced, with '}' doubled.
    void connectionStringValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "secret" << "secret";
        QTest::newRow("semicolon") << "ab;cd" << "{ab;cd}";
        QTest::newRow("braces") << "{br}ace}" << "{{br}}ace}}}";
        QTest::newRow("equals") << "x=y" << "{x=y}";
        QTest::newRow("leading blank") << " lead" << "{ lead}";
        QTest::newRow("trailing blank") << "trail " << "{trail }";
        QTest::newRow("empty") << "" << "{}";
    }
    void connectionStringValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(connectionStringValue(value), written);
    }

    // The way tests and the benchmark reach a SQL Server of the user's: a connection string becomes
    // the program's own settings, and those make the same connection string again.
    void sqlServerFromConnectionString_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("built");
        QTest::newRow("FreeTDS")
            << "Driver=FreeTDS;Server=sql01;Port=1433;UID=orvane;PWD={a;b}}c};Database=test"
            << "Driver=FreeTDS;PWD={a;b}}c};UID=orvane;Database=test;Server=sql01;Port=1433;PacketSize=4096;WSID=W;"
               "Encryption=off;ClientCharset=UTF-8;TDS_Version=7.4";
        QTest::newRow("Microsoft")
            << "driver={ODBC Driver 18 for SQL Server};server=tcp:sql01,1444;uid=u;pwd=p;database=d;"
               "Encrypt=yes;TrustServerCertificate=yes"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=p;UID=u;Database=d;Server=sql01,1444;AutoTranslate=yes;"
               "WSID=W;Encrypt=yes;trustservercertificate=yes";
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

    void passwordFileMustBePrivate_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0620") << 0620;
        QTest::newRow("0604") << 0604;
        QTest::newRow("0602") << 0602;
    }
    void passwordFileMustBePrivate()
    {
        QFETCH(int, mode);
        // Qt spells Unix permission bits its own way: owner, group and others are 0x0700, 0x0070, 0x0007.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (mode & 040) permissions |= QFileDevice::ReadGroup;
        if (mode & 020) permissions |= QFileDevice::WriteGroup;
        if (mode & 004) permissions |= QFileDevice::ReadOther;
        if (mode & 002) permissions |= QFileDevice::WriteOther;
        const QString file = writeIni(m_dir, "[Database]\nServer=erp01\nPassword=S3cr3t\n", permissions);
        const QString error = errorOf([&] { ConnectionSettings::load(file); });
        QVERIFY2(error.contains(file) && error.contains("chmod 600"), qPrintable(error));
        QVERIFY(!error.contains("S3cr3t"));
        // Without a password there is nothing to hide.
        QCOMPARE(errorOf([&] {
                     ConnectionSettings::load(writeIni(m_dir, "[Database]\nBackend=sqlite\nFile=x.sqlite\n",
                                                       QFileDevice::ReadOwner | QFileDevice::ReadOther));
                 }),
                 QString("<no error>"));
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

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
