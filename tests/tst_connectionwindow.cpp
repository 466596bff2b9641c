// The connection window, driven with the keyboard and the mouse: a test connection to the throw-away
// PostgreSQL server that works and one that the server refuses; the first start without a settings
// file, given up and saved; "--conexion" over the current settings; and --help.

#include "application.h"
#include "connectionwindow.h"
#include "form1.h"
#include "keyringtesting.h"
#include "programtesting.h"
#include "serverdatabases.h"
#include "testmain.h"
#include "testsupport.h"

#ifdef _WIN32
#include "windowssecurity.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvane;
using namespace orvane::testing;

namespace {

QString pg(const char *what) { return qEnvironmentVariable(QByteArray("ORVANE_TEST_PG_") + what); }

// Clears what the box holds and types `text` into it.
void retype(QWidget *w, const QString &text)
{
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

// Picks an entry of a list with the arrow keys.
void choose(QComboBox *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

// The throw-away server's whereabouts, typed in.
void typePostgres(ConnectionWindow &w, const QString &password)
{
    retype(w.server, "127.0.0.1");
    retype(w.port, pg("PORT"));
    retype(w.database, pg("DATABASE"));
    retype(w.user, pg("USER"));
    retype(w.password, password);
    choose(w.driver, "PostgreSQL Unicode");
}

} // namespace

class TestConnectionWindow : public QObject
{
    Q_OBJECT
    ProgramFixture m_program;
    QTimer m_poll;
    std::function<void(ConnectionWindow &)> m_onWindow;
    int m_windowsSeen = 0;

    // Runs `act` on the connection window once the start-up shows it, modal.
    void onWindow(std::function<void(ConnectionWindow &)> act)
    {
        m_onWindow = std::move(act);
        m_poll.start(20);
    }

    QString postgresIni() const
    {
        return QString("[Database]\nBackend=odbc\nDriver=PostgreSQL Unicode\nServer=127.0.0.1\nPort=%1\n"
                       "Database=%2\nUser=%3\n")
            .arg(pg("PORT"), pg("DATABASE"), pg("USER"));
    }

private slots:
    void initTestCase()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *window = qobject_cast<ConnectionWindow *>(QApplication::activeModalWidget());
            if (!window || !m_onWindow)
                return;
            m_poll.stop();
            ++m_windowsSeen;
            std::exchange(m_onWindow, {})(*window);
            // A failed check leaves the window up: close it, so that the start-up returns.
            if (window->isVisible())
                window->reject();
        });
    }

    void cleanup()
    {
        m_poll.stop();
        m_onWindow = {};
        m_windowsSeen = 0;
        m_program.reset();
        QFile::remove(m_program.settingsFile());
    }

    void testConnection_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void testConnection()
    {
        QFETCH(bool, rightPassword);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        ConnectionWindow window(ConnectionSettings{}, m_program.home().filePath("unused.ini"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString password = rightPassword ? pg("PASSWORD") : QString("equivocada");
        typePostgres(window, password);
        QTest::mouseClick(window.testButton, Qt::LeftButton);

        const QString said = window.result->text();
        QVERIFY(!said.contains(password));
        if (rightPassword) {
            QVERIFY2(said.startsWith("Conexión correcta con 127.0.0.1."), qPrintable(said));
            // The server's databases are offered, and what was typed stays.
            QVERIFY(window.database->findText(pg("DATABASE")) >= 0);
            QVERIFY(window.database->findText("template0") < 0);
            QCOMPARE(window.database->currentText(), pg("DATABASE"));
        } else {
            QVERIFY2(said.startsWith("No se pudo conectar con el servidor:\n"), qPrintable(said));
            QVERIFY2(said.contains("password authentication failed"), qPrintable(said));
            QCOMPARE(window.database->count(), 0);
        }
        QVERIFY(!QFile::exists(m_program.home().filePath("unused.ini"))); // testing writes nothing
    }

    // A server with thousands of databases: the list offers the first kMostServerDatabases by name,
    // says so, and keeps what was typed. Making 10,001 databases for real takes minutes and tens of
    // gigabytes (each copies a template), so the test's database holds a pg_database of its own, a
    // view of that many names ahead of the catalogue in its search path: the window's query, as it
    // stands, reads it.
    void longListOfDatabases()
    {
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        const QString name = "orvane_long_list";
        TestDatabase scratch("postgres");
        auto admin = scratch.open();
        ORVANE_FIXTURE({
            admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            admin->execute("CREATE DATABASE " + name);
            admin->execute("ALTER DATABASE " + name + " SET search_path = listing, pg_catalog");
            ConnectionSettings s = scratch.settings();
            s.database = name;
            auto db = openBackend(s);
            db->execute("CREATE SCHEMA listing");
            db->execute("CREATE VIEW listing.pg_database AS SELECT ('empresa' || lpad(g::text, 5, '0'))::name AS "
                        "datname, true AS datallowconn, false AS datistemplate FROM generate_series(1, 10001) g");
            db->execute("CREATE FUNCTION listing.has_database_privilege(name, text) RETURNS boolean LANGUAGE sql "
                        "AS 'SELECT true'");
        });
        const auto drop = qScopeGuard([&] { admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"); });
        ConnectionWindow window(ConnectionSettings{}, m_program.home().filePath("unused.ini"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typePostgres(window, pg("PASSWORD"));
        retype(window.database, name);
        QTest::mouseClick(window.testButton, Qt::LeftButton);

        QCOMPARE(window.result->text(), QString("Conexión correcta con 127.0.0.1. La lista muestra las primeras %1 "
                                                "bases de datos por nombre; si la suya no está, escriba su nombre.")
                                            .arg(kMostServerDatabases));
        QCOMPARE(window.database->count(), int(kMostServerDatabases));
        QCOMPARE(window.database->itemText(0), QString("empresa00001"));
        QCOMPARE(window.database->itemText(window.database->count() - 1),
                 QString("empresa%1").arg(kMostServerDatabases, 5, 10, QChar(u'0')));
        QCOMPARE(window.database->currentText(), name);
    }

    // The first start without a settings file asks, and giving up ends the start-up without a box.
    void firstStartGivenUp()
    {
        onWindow([](ConnectionWindow &w) {
            QVERIFY(w.isVisible());
            QCOMPARE(w.server->text(), QString());
            QCOMPARE(w.user->text(), QString("SA"));
            QCOMPARE(w.database->currentText(), QString("ROR_ADOZUVAVI"));
#ifndef _WIN32
            if (w.driver->findText("FreeTDS") >= 0)
                QCOMPARE(w.driver->currentText(), QString("FreeTDS"));
#endif
            // A slower build shows the window before it is active; focus comes with activation.
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTRY_COMPARE(QApplication::focusWidget(), w.server);
            QTest::mouseClick(w.cancelButton, Qt::LeftButton);
        });
        QCOMPARE(m_program.start(), nullptr);
        QCOMPARE(m_windowsSeen, 1);
        QCOMPARE(m_program.boxes(), QStringList());
        QVERIFY(!QFile::exists(m_program.settingsFile()));
        m_program.app().Run(); // no window: returns at once
    }

    // Saved at the first start: a private file the program then connects with, and the password in
    // the keychain when one runs, or in the file when the user asks for it there.
    void firstStartSaved()
    {
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        const QString password = pg("PASSWORD");
        QString noted;
        onWindow([&](ConnectionWindow &w) {
            typePostgres(w, password);
            if (!keyringRuns()) {
                // Without a keychain the window says so, and saves the password only where asked.
                QVERIFY2(w.keychainNote->text().startsWith("No hay ningún llavero"),
                         qPrintable(w.keychainNote->text()));
                QTest::keyClick(w.password, Qt::Key_Return); // Enter saves: the default button
                QVERIFY(w.isVisible());
                noted = w.result->text();
                QTest::mouseClick(w.passwordInFile, Qt::LeftButton);
            }
            QTest::mouseClick(w.saveButton, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        TForm1 *form = m_program.start();
        QVERIFY(form);
        QVERIFY(!keyringRuns() || noted.isEmpty());
        if (!keyringRuns())
            QVERIFY2(noted.contains("Guardar la contraseña en el archivo"), qPrintable(noted));

        QVERIFY2(form->part<TADOConnection>("ADOConnection1")->connected(), qPrintable(m_program.boxes().join('\n')));
        for (const QString &box : m_program.boxes()) // the company's tables are not on this server
            QVERIFY2(!box.contains(password) && !box.contains("password"), qPrintable(box));

        QFile file(m_program.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains("Server=127.0.0.1\n") && text.contains("Driver=PostgreSQL Unicode\n"), qPrintable(text));
        QCOMPARE(text.contains("Password="), !keyringRuns());
        QCOMPARE(text.contains(password), !keyringRuns());
#ifdef _WIN32
        // Qt's permission bits say nothing of a Windows file's access list: that is read itself.
        const windows::ObjectAccess access = windows::accessOf(m_program.settingsFile(), false);
        QVERIFY2(access.error.isEmpty(), qPrintable(access.error));
        QVERIFY(access.ownedByUser && !access.othersCanWrite && !access.othersCanRead);
#else
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        struct stat status {
        };
        QCOMPARE(::stat(QFile::encodeName(m_program.settingsFile()).constData(), &status), 0);
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 0777, 0600u);
#endif
        if (keyringRuns())
            QCOMPARE(secretServiceHolds(passwordKey(ConnectionSettings::load(m_program.settingsFile()))), password);
    }

    // "--conexion" shows the settings in use, the password wherever it is kept; giving up starts the
    // program with them as they were.
    void conexionShowsCurrentValues_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::newRow("password in the file") << true;
        QTest::newRow("password in the keychain") << false;
    }
    void conexionShowsCurrentValues()
    {
        QFETCH(bool, inFile);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        if (!inFile)
            ORVANE_NEEDS_KEYRING();
        const QString password = pg("PASSWORD");
        m_program.writeSettings(postgresIni() +
                                (inFile ? "Password=" + password + "\nLoginTimeout=7\n" : "LoginTimeout=7\n"));
        if (!inFile)
            Keychain().write(passwordKey(ConnectionSettings::load(m_program.settingsFile())), password);
        QFile file(m_program.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();

        onWindow([&](ConnectionWindow &w) {
            QCOMPARE(w.server->text(), QString("127.0.0.1"));
            QCOMPARE(w.port->value(), pg("PORT").toInt());
            QCOMPARE(w.database->currentText(), pg("DATABASE"));
            QCOMPARE(w.user->text(), pg("USER"));
            QCOMPARE(w.driver->currentText(), QString("PostgreSQL Unicode"));
            QCOMPARE(w.loginTimeout->value(), 7);
            QCOMPARE(w.password->text(), password);
            QCOMPARE(w.password->echoMode(), QLineEdit::Password);
            QCOMPARE(w.passwordInFile->isChecked(), inFile);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        TForm1 *form = m_program.start({"--conexion"});
        QCOMPARE(m_windowsSeen, 1);
        QVERIFY(form);
        QVERIFY2(form->part<TADOConnection>("ADOConnection1")->connected(), qPrintable(m_program.boxes().join('\n')));
        file.seek(0);
        QCOMPARE(file.readAll(), before);
    }

    // "Solo consulta" shows the file's setting; as it stands when saved, the file keeps it and the
    // program opens its tables with it.
    void readOnlyBox_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("click");
        QTest::newRow("read-only, kept") << true << false;
        QTest::newRow("read-only, cleared") << true << true;
        QTest::newRow("writable, made read-only") << false << true;
        QTest::newRow("writable, kept") << false << false;
    }
    void readOnlyBox()
    {
        QFETCH(bool, before);
        QFETCH(bool, click);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        m_program.writeSettings(postgresIni() + "Password=" + pg("PASSWORD") + "\n" +
                                (before ? "ReadOnly=true\n" : ""));
        onWindow([&](ConnectionWindow &w) {
            QCOMPARE(w.readOnly->isChecked(), before);
            if (click)
                QTest::mouseClick(w.readOnly, Qt::LeftButton);
            QTest::mouseClick(w.saveButton, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        TForm1 *form = m_program.start({"--conexion"});
        QVERIFY(form);
        const bool after = before != click;
        QCOMPARE(ConnectionSettings::load(m_program.settingsFile()).readOnly, after);
        QVERIFY2(form->part<TADOConnection>("ADOConnection1")->connected(), qPrintable(m_program.boxes().join('\n')));
        QCOMPARE(form->part<TADOTable>("ADOTable3")->readOnly(), after);
    }

    // "Cifrado" shows the file's setting (off where the file says nothing) and, ticked or cleared,
    // changes what "Guardar" writes.
    void encryptionBox_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("saved");
        QTest::newRow("on, kept") << "Encryption=true\n" << false << true;
        QTest::newRow("on, cleared") << "Encryption=true\n" << true << false;
        QTest::newRow("off, ticked") << "Encryption=false\n" << true << true;
        QTest::newRow("off, kept") << "Encryption=false\n" << false << false;
        QTest::newRow("unset, ticked") << "" << true << true;
        QTest::newRow("unset, kept") << "" << false << false;
    }
    void encryptionBox()
    {
        QFETCH(QString, line);
        QFETCH(bool, click);
        QFETCH(bool, saved);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        m_program.writeSettings(postgresIni() + "Password=" + pg("PASSWORD") + "\n" + line);
        bool shown = false;
        onWindow([&](ConnectionWindow &w) {
            shown = w.encryption->isChecked();
            if (click)
                QTest::mouseClick(w.encryption, Qt::LeftButton);
            QTest::mouseClick(w.saveButton, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        m_program.start({"--conexion"});
        QCOMPARE(shown, line == "Encryption=true\n");
        QCOMPARE(ConnectionSettings::load(m_program.settingsFile()).encryption, saved);
    }

    // A password the window filled in, from the file or the keychain, is for the server, port, user and
    // driver it was kept with: moved to another, the box empties, the keychain is not asked for the new
    // one's, and "Probar conexión" sends none. Another database, or a password typed, keeps it.
    void passwordStaysWithItsServer_data()
    {
        QTest::addColumn<bool>("inKeychain");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        for (const bool inKeychain : {false, true}) {
            const char *where = inKeychain ? "keychain" : "file";
            for (const char *change : {"server", "port", "user", "driver"})
                QTest::addRow("%s, another %s", where, change) << inKeychain << QString(change) << false;
            QTest::addRow("%s, another database", where) << inKeychain << QString("database") << true;
            QTest::addRow("%s, typed, then another port", where) << inKeychain << QString("typed") << true;
        }
    }
    void passwordStaysWithItsServer()
    {
        QFETCH(bool, inKeychain);
        QFETCH(QString, change);
        QFETCH(bool, kept);
        if (inKeychain)
            ORVANE_NEEDS_KEYRING();
        // Nothing listens on these ports: a password sent would be refused with the connection, not named missing.
        ConnectionSettings s;
        s.backend = BackendKind::Odbc;
        s.driver = "PostgreSQL Unicode";
        s.server = "127.0.0.1";
        s.port = 2;
        s.user = "ventas";
        s.loginTimeoutSeconds = 2;
        s.sourceFile = m_program.settingsFile();
        ConnectionSettings elsewhere = s;
        elsewhere.port = 3;
        if (inKeychain) {
            Keychain().write(passwordKey(s), "antigua");
            Keychain().write(passwordKey(elsewhere), "otra");
        } else {
            s.password = "antigua";
        }
        ConnectionWindow w(s, m_program.home().filePath("unused.ini"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.password->text(), QString("antigua"));
        if (change == "server") {
            retype(w.server, "127.0.0.2");
        } else if (change == "port") {
            retype(w.port, "3");
        } else if (change == "user") {
            retype(w.user, "otro");
        } else if (change == "driver") {
            const int other = w.driver->currentIndex() == 0 ? 1 : 0;
            if (w.driver->count() < 2)
                QSKIP("a single ODBC driver installed");
            choose(w.driver, w.driver->itemText(other));
        } else if (change == "database") {
            retype(w.database, "otra");
        } else {
            retype(w.password, "tecleada");
            retype(w.port, "3");
        }
        QCOMPARE(w.password->text(), kept ? QString(change == "typed" ? "tecleada" : "antigua") : QString());
        if (!kept) {
            QTest::mouseClick(w.testButton, Qt::LeftButton);
            QVERIFY2(w.result->text().contains("The setting 'Password' is missing"), qPrintable(w.result->text()));
        }
        if (inKeychain) {
            Keychain().remove(passwordKey(s));
            Keychain().remove(passwordKey(elsewhere));
        }
    }

    // Whatever else the file tells the driver is in sight, a port or a server among it included.
    void driverOptionsShown()
    {
        ConnectionSettings s;
        s.server = "erp01";
        s.driverOptions = "Port=1434;Servername=otro";
        ConnectionWindow w(s, m_program.home().filePath("unused.ini"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.driverOptions->isVisible());
        QVERIFY(w.driverOptions->isReadOnly());
        QCOMPARE(w.driverOptions->text(), s.driverOptions);
        // None: no row for them.
        ConnectionWindow plain(ConnectionSettings{}, m_program.home().filePath("unused.ini"));
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!plain.driverOptions->isVisible());
    }

    // The keychain's words are shown as they stand: markup among them is text, neither bold nor a link.
    void keychainNoteIsPlainText()
    {
        ConnectionWindow w(ConnectionSettings{}, m_program.home().filePath("unused.ini"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.keychainMissing("<b>org.freedesktop.secrets</b> <a href=\"https://example.com/\">ayuda</a>");
        QVERIFY(w.keychainNote->text().contains("<b>org.freedesktop.secrets</b> <a href="));
        w.layout()->activate();
        QLabel plain(&w);
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        plain.setText(w.keychainNote->text());
        plain.setGeometry(w.keychainNote->geometry());
        plain.show();
        QCOMPARE(w.keychainNote->grab().toImage(), plain.grab().toImage());
    }

    // "Guardar" writes the file before it changes the keychain: a file that cannot be written leaves
    // the keychain's password as it was, whether it was to move to the file or be replaced.
    void failedSaveKeepsKeychain_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("moved to the file") << true;
        QTest::newRow("replaced in the keychain") << false;
    }
    void failedSaveKeepsKeychain()
    {
        QFETCH(bool, toFile);
        ORVANE_NEEDS_KEYRING();
        // Its folder is a regular file: no one, root included, can write there.
        QFile blocker(m_program.home().filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ConnectionSettings s;
        s.server = "erp01";
        s.port = 1433;
        const QString key = passwordKey(s);
        Keychain().write(key, "guardada");
        ConnectionWindow w(s, blocker.fileName() + "/orvane.ini");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.password->text(), QString("guardada"));
        if (toFile)
            QTest::mouseClick(w.passwordInFile, Qt::LeftButton);
        else
            retype(w.password, "nueva");
        QTest::mouseClick(w.saveButton, Qt::LeftButton);
        QVERIFY(w.isVisible());
        QVERIFY2(w.result->text().startsWith("No se pudo guardar la configuración:\n"), qPrintable(w.result->text()));
        QCOMPARE(secretServiceHolds(key), QString("guardada"));
        Keychain().remove(key);
    }

    void helpListsConexion()
    {
        QProcess program;
        program.start(ORVANE_PROGRAM, {"--help"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
#ifdef Q_OS_WIN
        // Written to a pipe in the system's 8-bit code page, which under Wine's default may lack accents.
        const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(help.contains(QRegularExpression("\\n  --conexion +Pide los datos de conexi")), qPrintable(help));
#else
        const QString help = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(help.contains(QRegularExpression("\\n  --conexion +Pide los datos de conexión")), qPrintable(help));
#endif
    }
};

ORVANE_TEST_MAIN(TestConnectionWindow)
#include "tst_connectionwindow.moc"
