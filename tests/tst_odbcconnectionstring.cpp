// The ODBC connection string each driver gets from the settings, values written as that driver reads
// them, and the password starred wherever a message echoes one.

#include "connectionsecrets.h"
#include "connectionsettings.h"
#include "odbcconnectionstring.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#if defined(__linux__) && defined(NDEBUG)
#include <sys/prctl.h>
#include <sys/resource.h>
#elif defined(_WIN32) && defined(NDEBUG)
#include "windowssecurity.h"

#include <windows.h>
#endif

using namespace orvane;
using orvane::testing::errorOf;
using orvane::testing::serial;
using orvane::testing::writeIni;

// Builds ODBC connection strings from settings and compares them whole, so the order of the keys
// counts as much as their values. Each slot with a _data partner runs once per row of that
// partner. Where a row may be refused, its one expected text is either the string or the error,
// and the slot compares whichever came out. The settings files go into the temporary folder m_dir,
// shared by the slots that load one. Other slots test the quoting of a single value, the way back
// from a connection string to settings, the starring of passwords in messages, and last a change
// to the process itself.
class TestOdbcConnectionString : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void connectionStrings_data()
    {
        // The keys alone: connectionStrings puts the [Database] header in front.
        QTest::addColumn<QString>("ini");
        // Either the whole string or the text of the error. A "%1" in it stands for the number of
        // the settings file, not known while the rows are made.
        QTest::addColumn<QString>("expected");
        // Gives no user, database or packet size, so UID=SA, Database=ROR_ADOZUVAVI and
        // PacketSize=4096 show the defaults.
        QTest::newRow("FreeTDS")
            << "Server=erp01\nPort=1433\nDriver=FreeTDS\nPassword=pw\nWorkstationID=CAJA1\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;Port=1433;PacketSize=4096;"
               "WSID=CAJA1;Encryption=request;ClientCharset=UTF-8;TDS_Version=7.4";
        // The settings of the row above with only the driver changed: the port joins the server
        // after a comma, and encryption left unset becomes Encrypt=no instead of
        // Encryption=request.
        QTest::newRow("Microsoft")
            << "Server=erp01\nPort=1433\nDriver=ODBC Driver 18 for SQL Server\nPassword=pw\nWorkstationID=CAJA1\n"
            << "Driver=ODBC Driver 18 for SQL Server;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01,1433;"
               "AutoTranslate=yes;WSID=CAJA1;Encrypt=no";
        // For this driver even the plain password pw is braced, though the user and database stay
        // bare. With Encryption unset, SSLmode is prefer.
        QTest::newRow("PostgreSQL")
            << "Backend=odbc\nServer=127.0.0.1\nPort=5432\nDriver=PostgreSQL "
               "Unicode\nDatabase=co\nUser=u\nPassword=pw\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=u;Database=co;Servername=127.0.0.1;Port=5432;SSLmode=prefer;"
               "UseDeclareFetch=1;Fetch=10000";
        // With a DSN the string names no driver, server or port, only the password, user and
        // database.
        QTest::newRow("DSN") << "Backend=odbc\nDSN=Empresa\nPassword=pw\n"
                             << "DSN=Empresa;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI";
        // FreeTDS reads the authorities to check the certificate against from a freetds.conf group only,
        // which openBackend writes with the host.
        QTest::newRow("encryption asked for")
            << "Server=erp01\nDriver=FreeTDS\nPassword=pw\nEncryption=true\nWorkstationID=W\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Servername=orvane-verified;PacketSize=4096;WSID=W;"
               "Encryption=require;ClientCharset=UTF-8;TDS_Version=7.4";
        // Differs from the row above by TrustServerCertificate alone: the host is written directly
        // as Server=erp01, with no Servername group, while Encryption=require stays.
        QTest::newRow("encryption asked for, any certificate")
            << "Server=erp01\nDriver=FreeTDS\nPassword=pw\nEncryption=true\nTrustServerCertificate=true\nWorkstationID="
               "W\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;PacketSize=4096;WSID=W;"
               "Encryption=require;ClientCharset=UTF-8;TDS_Version=7.4";
        // Encrypted and checked against the trusted authorities (SSL_CERT_FILE, set below), or encrypted
        // and taking any certificate.
        QTest::newRow("PostgreSQL, certificate checked")
            << "Backend=odbc\nServer=db\nDriver=PostgreSQL Unicode\nPassword=pw\nEncryption=yes\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=SA;Database=ROR_ADOZUVAVI;Servername=db;SSLmode=verify-full;"
               "pqopt={sslrootcert='/etc/my ca/it\\'s}}.pem'};UseDeclareFetch=1;Fetch=10000";
        // SSL_CERT_FILE is set for this row too, yet no pqopt is written: with any certificate
        // taken, no authorities are named.
        QTest::newRow("PostgreSQL, any certificate")
            << "Backend=odbc\nServer=db\nDriver=PostgreSQL Unicode\nPassword=pw\nEncryption=on\n"
               "TrustServerCertificate=true\n"
            << "Driver=PostgreSQL Unicode;PWD={pw};UID=SA;Database=ROR_ADOZUVAVI;Servername=db;SSLmode=require;"
               "UseDeclareFetch=1;Fetch=10000";
        // Encryption=1 counts as yes, like true, yes and on in other rows.
        // TrustServerCertificate=no is written out although the settings leave it unset.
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
            << "The setting 'Encryption' in " + QDir::toNativeSeparators(m_dir.filePath("orvane%1.ini")) +
                   " must be true or false";
        // FreeTDS reads a braced value to its first "};", as it stands: braces are not doubled for it,
        // a value braced only when it holds ';', and one that would have to hold "};" refused by name.
        QTest::newRow("FreeTDS, braces")
            << "Server=erp01\nDriver=FreeTDS\nPassword=a}b{c=d}\nDatabase=x;y}\nWorkstationID=W\nTDSVersion={7.4\n"
            << "Driver=FreeTDS;PWD=a}b{c=d};UID=SA;Database={x;y}};Server=erp01;PacketSize=4096;WSID=W;"
               "Encryption=request;ClientCharset=UTF-8;TDS_Version={{7.4};";
        // Braced as it stands, this would be {a};UID=x}. The driver would end the password at "a"
        // and take UID=x for a key, so the value is refused. The message names the setting without
        // echoing the password.
        QTest::newRow("FreeTDS, password with };")
            << "Server=erp01\nDriver=FreeTDS\nPassword=a};UID=x\n"
            << "The setting 'Password' holds \"};\", which the FreeTDS driver cannot read back whole";
        // The refusal is not for passwords alone, and it names the setting at fault.
        QTest::newRow("FreeTDS, database with };")
            << "Server=erp01\nDriver=FreeTDS\nPassword=pw\nDatabase=\" {a}; \"\n"
            << "The setting 'Database' holds \"};\", which the FreeTDS driver cannot read back whole";
        // A password cannot add keys of its own to the string.
        QTest::newRow("password with separators") << "Backend=odbc\nDSN=Empresa\nPassword=\"a;b}c=d\"\n"
                                                  << "DSN=Empresa;PWD={a;b}}c=d};UID=SA;Database=ROR_ADOZUVAVI";
        // A comma calls for no braces, and does not split the value into a list.
        QTest::newRow("password with commas") << "Backend=odbc\nDSN=E\nPassword=a,b\n"
                                              << "DSN=E;PWD=a,b;UID=SA;Database=ROR_ADOZUVAVI";
        // Blanks around the equals sign belong to neither the key nor the value.
        QTest::newRow("blanks around the equals signs")
            << "Server = erp01\nPort\t=\t1433\nDriver = FreeTDS\nPassword = pw\nWorkstationID =CAJA1\n"
            << "Driver=FreeTDS;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;Server=erp01;Port=1433;PacketSize=4096;"
               "WSID=CAJA1;Encryption=request;ClientCharset=UTF-8;TDS_Version=7.4";
        // The driver manager stops reading at a NUL: the string would end there, unseen.
        const QString nul = "A connection setting holds a NUL character, which no ODBC connection string can carry";
        // The NUL is joined on as a QChar because a plain literal would end at it when turned into
        // a QString.
        QTest::newRow("password with a NUL") << "Backend=odbc\nDSN=E\nPassword=a" + QString(QChar(0)) + "b\n" << nul;
        QTest::newRow("PostgreSQL password with a NUL")
            << "Backend=odbc\nDriver=PostgreSQL Unicode\nServer=s\nPassword=a" + QString(QChar(0)) + "b\n"
            << nul;
        // Driver options are copied as typed, but the NUL check covers them as well.
        QTest::newRow("driver options with a NUL")
            << "Backend=odbc\nDSN=E\nPassword=pw\nDriverOptions=A=1" + QString(QChar(0)) + ";B=2\n"
            << nul;
    }
    void connectionStrings()
    {
        QFETCH(QString, ini);
        QFETCH(QString, expected);
        // The path holds a blank, an apostrophe and a closing brace, to try both layers of quoting
        // in pqopt. Inside the single quotes it's becomes it\'s, then the brace is doubled for the
        // outer braces, giving it\'s}}.pem.
        qputenv("SSL_CERT_FILE", "/etc/my ca/it's}.pem");
        // A failed QCOMPARE returns from the slot early; the guard still removes the variable, so
        // later tests do not see it.
        const auto unset = qScopeGuard([] { qunsetenv("SSL_CERT_FILE"); });
        const QString file = writeIni(m_dir, "[Database]\n" + ini);
        QString string;
        const QString error = errorOf([&] { string = odbcConnectionString(ConnectionSettings::load(file)); });
        // Only an expected text with "%1" goes through arg(), which warns when it finds no marker
        // to replace. serial() is read after writeIni has written this row's file.
        QCOMPARE(error == "<no error>" ? string : error, expected.contains("%1") ? expected.arg(serial()) : expected);
    }

    void driverOptionsAsTyped()
    {
        const auto s = ConnectionSettings::load(
            writeIni(m_dir, "[Database]\nBackend=odbc\nDSN=E\nPassword=pw\nDriverOptions=A=yes;B=no\n"));
        // The options come last and unbraced: their '=' and ';' must stay separators for A and B
        // to be two keys.
        QCOMPARE(odbcConnectionString(s), QString("DSN=E;PWD=pw;UID=SA;Database=ROR_ADOZUVAVI;A=yes;B=no"));
    }

    // A value the driver could misread is braced, with '}' doubled; for FreeTDS, braced as it stands.
    void connectionStringValues_data()
    {
        QTest::addColumn<QString>("value");
        // A DriverFlavor kept as an int, cast back in connectionStringValues.
        QTest::addColumn<int>("flavor");
        QTest::addColumn<QString>("written");
        const int odbc = int(DriverFlavor::Other), tds = int(DriverFlavor::FreeTDS);
        QTest::newRow("plain") << "secret" << odbc << "secret";
        QTest::newRow("semicolon") << "ab;cd" << odbc << "{ab;cd}";
        // Each of the two closing braces is doubled and the opening one is not: {br}ace} becomes
        // {br}}ace}}, then gets the outer pair.
        QTest::newRow("braces") << "{br}ace}" << odbc << "{{br}}ace}}}";
        QTest::newRow("equals") << "x=y" << odbc << "{x=y}";
        QTest::newRow("leading blank") << " lead" << odbc << "{ lead}";
        QTest::newRow("trailing blank") << "trail " << odbc << "{trail }";
        // An empty value is written as an empty pair of braces, not left out.
        QTest::newRow("empty") << "" << odbc << "{}";
        QTest::newRow("FreeTDS, plain") << "secret" << tds << "secret";
        // None of these characters needs braces here, though '=' alone does for the other flavor.
        QTest::newRow("FreeTDS, inner braces and equals") << "b}r{a=c}e" << tds << "b}r{a=c}e";
        // Left bare, a value that begins with '{' would read as a braced one.
        QTest::newRow("FreeTDS, opening brace first") << "{brace" << tds << "{{brace}";
        // Nothing is doubled. With the separator after it the text ends in "}};", so the first
        // "};" is still the true end.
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
        // The setting's name passed here shows up only in the text of a refusal.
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
        // The given password follows the doubling rule, so {a;b}}c} means a;b}c. Written again for
        // FreeTDS it is {a;b}c}, with the brace single.
        QTest::newRow("FreeTDS")
            << "Driver=FreeTDS;Server=sql01;Port=1433;UID=orvane;PWD={a;b}}c};Database=test"
            << "Driver=FreeTDS;PWD={a;b}c};UID=orvane;Database=test;Server=sql01;Port=1433;PacketSize=4096;WSID=W;"
               "Encryption=request;ClientCharset=UTF-8;TDS_Version=7.4";
        // Lower-case keys, a braced driver name and the tcp: prefix are all understood. The server
        // and port come apart and are joined again as sql01,1444, without the prefix.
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
        // Neither given string names a workstation, so one is fixed here for the WSID=W that both
        // rows expect.
        s.workstationId = "W";
        QCOMPARE(odbcConnectionString(s), built);
    }

    // Only a connection string's password is starred; the server's own words stay whole.
    void scrubbing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("scrubbed");
        QTest::newRow("short password left in words")
            << "Unable to connect: Adaptive Server is unavailable or does not exist"
            << "Unable to connect: Adaptive Server is unavailable or does not exist";
        QTest::newRow("user name kept") << "Login failed for user 'o'"
                                        << "Login failed for user 'o'";
        // Eight stars replace a password of two characters, so its length does not show either.
        QTest::newRow("plain") << "[FreeTDS]Login failed: Driver=FreeTDS;PWD=pw;UID=SA"
                               << "[FreeTDS]Login failed: Driver=FreeTDS;PWD=********;UID=SA";
        // The doubled brace does not end the value; a scan that stopped there would leave c=d} in
        // the message.
        QTest::newRow("braced, with separators and a doubled brace") << "DSN=E;PWD={a;b}}c=d};UID=SA"
                                                                     << "DSN=E;PWD=********;UID=SA";
        // The key's spelling and the blanks around the equals sign are kept; only the value is
        // replaced.
        QTest::newRow("spelled out, any case, blanks") << "password = s3cr3t; uid=SA"
                                                       << "password = ********; uid=SA";
        // With no closing brace to find, everything to the end of the message is starred.
        QTest::newRow("brace never closed") << "DSN=E;PWD={a;b"
                                            << "DSN=E;PWD=********";
        // Here the brace before c is single and does not end the password: the value runs on to
        // the brace followed by ';'.
        QTest::newRow("braced as FreeTDS reads it") << "Driver=FreeTDS;PWD={a;b}c}d};UID=SA"
                                                    << "Driver=FreeTDS;PWD=********;UID=SA";
        QTest::newRow("inner blank") << "DSN=E;PWD=my secret;UID=SA"
                                     << "DSN=E;PWD=********;UID=SA";
        // With no ';' after it, an unbraced password runs to the end of the message, blank
        // included.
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

    // A program that may hold a password writes no core dump and cannot be read by ptrace: what the
    // program and the benchmark call first.
    void memoryKeptPrivate()
    {
#if defined(__linux__) && defined(NDEBUG)
        keepProcessMemoryPrivate();
        // This prctl call returns the flag itself, so 0 means not dumpable, not merely that the
        // call succeeded.
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit core{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
        QCOMPARE(core.rlim_cur, rlim_t(0));
        // The hard limit must be zero too, or the process could raise the soft one again.
        QCOMPARE(core.rlim_max, rlim_t(0));
#elif defined(_WIN32) && defined(NDEBUG)
        // Clearing the mode first makes the check before the call fail if dumps were already off,
        // so the change is shown to come from keepProcessMemoryPrivate.
        SetErrorMode(0); // the test library turned the fault box off already
        QVERIFY(!windows::crashDumpsDisabled());
        keepProcessMemoryPrivate();
        QVERIFY(windows::crashDumpsDisabled());
#else
        QSKIP("debug builds keep their dumps; on macOS the system decides");
#endif
    }
};

ORVANE_TEST_GUILESS_MAIN(TestOdbcConnectionString)
#include "tst_odbcconnectionstring.moc"
