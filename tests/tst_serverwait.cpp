// Waiting for the server: a locked row, a silent server at start-up, a statement time-out. The
// program stays painted, says what it waits for, and "Cancelar" gives up without losing what the
// user typed; a given-up start-up waits for the server once, not once per table.

#include "adotable.h"
#include "dbedit.h"
#include "form1.h"
#include "loadprogress.h"
#include "relay.h"
#include "serverwaiter.h"
#include "silentlistener.h"
#include "testmain.h"
#include "testsupport.h"
#include "widgettesting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <atomic>
#include <thread>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The visible "Cancelar" of whatever window is saying that the program waits, or null.
QPushButton *visibleCancel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto *b = w->findChild<QPushButton *>("cancelButton"); b && b->isVisible() && b->isEnabled())
                return b;
    return nullptr;
}

// Watches, from the user's thread's event loop, for the wait to show itself: records when it did
// and whether it painted, then presses "Cancelar" (or not) and records when.
class CancelWhenShown : public QObject
{
public:
    explicit CancelWhenShown(bool press = true) : m_press(press)
    {
        m_clock.start();
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QPushButton *cancel = visibleCancel();
            if (!cancel || shownAfterMs >= 0)
                return;
            shownAfterMs = m_clock.elapsed();
            painted = !cancel->window()->grab().isNull();
            if (m_press) {
                pressedAtMs = m_clock.elapsed();
                cancel->click();
            }
        });
        m_poll.start(20);
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    qint64 shownAfterMs = -1;
    qint64 pressedAtMs = -1;
    bool painted = false;

private:
    bool m_press;
    QElapsedTimer m_clock;
    QTimer m_poll;
};

// The program's settings file in a home of the test's own, which the program reads from then on; on
// Windows, which takes the folder from the profile whatever a variable says, the profile's own.
void writeSettings(const QTemporaryDir &home, const QString &ini)
{
#ifdef Q_OS_WIN
    Q_UNUSED(home);
    const QString path = ConnectionSettings::defaultFile();
#else
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString path = home.filePath("Orvane/orvane.ini");
#endif
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(ini.toUtf8());
}

// A row another session holds with SELECT ... FOR UPDATE (on SQLite, the whole file, by a write not
// yet committed), until release().
class LockedRow
{
public:
    explicit LockedRow(const TestDatabase &db) : m_holder(db.open())
    {
        m_holder->beginTransaction();
        if (m_holder->dialect() == Dialect::SQLite)
            m_holder->execute("UPDATE \"DOCS\" SET \"Name\" = \"Name\" WHERE \"DocEntry\" = 2");
        else
            m_holder->query("SELECT * FROM \"DOCS\" WHERE \"DocEntry\" = 1 FOR UPDATE");
    }
    void release() { m_holder->rollback(); }

private:
    std::unique_ptr<Backend> m_holder;
};

} // namespace

class TestServerWait : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_admin;
    ThreadWaiter m_waiter;

    std::unique_ptr<TADOConnection> connectionTo(const ConnectionSettings &settings)
    {
        auto connection = std::make_unique<TADOConnection>();
        connection->setObjectName("ADOConnection1");
        connection->setSettings(settings);
        connection->setWaiter(&m_waiter);
        return connection;
    }

    Value stored()
    {
        std::vector<Column> columns;
        auto result = m_admin->query("SELECT \"Name\" FROM \"DOCS\" WHERE \"DocEntry\" = 1");
        for (const ColumnInfo &info : result->columns())
            columns.emplace_back(info);
        result->fetch(columns, 10);
        return columns[0].value(0);
    }

private slots:
    // The cases about locks run on the test PostgreSQL server (or on SQLite where a case's data says
    // so), each on a fresh DOCS of two rows.
    void init()
    {
        const QString name = QTest::currentTestFunction();
        if (!name.startsWith("locked") && !name.startsWith("paused"))
            return;
        const QString backend = QTest::currentDataTag() ? QString(QTest::currentDataTag()) : QString("postgres");
        if (backend == "postgres" && !postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        m_db = std::make_unique<TestDatabase>(backend);
        m_admin = m_db->open();
        recreate(*m_admin, "DOCS", "\"DocEntry\" int NOT NULL PRIMARY KEY, \"Name\" varchar(20)");
        m_admin->execute("INSERT INTO \"DOCS\" VALUES (1, 'uno'), (2, 'dos')");
    }
    void cleanup()
    {
        m_admin.reset();
        m_db.reset();
    }

    // "Post" on a row someone else holds: the wait shows itself, painted, within about a second;
    // "Cancelar" ends it at once with a message that says nothing was saved; the typed value stays,
    // and once the other session lets go the same post lands.
    void lockedRowCancelled()
    {
        auto connection = connectionTo(m_db->settings());
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        LockedRow lock(*m_db);

        docs->edit();
        docs->setFieldValue("Name", Value(QString("cambiado")));
        CancelWhenShown watcher;
        const QString message = errorOf([&] { docs->post(); });
        const qint64 ended = watcher.elapsed();

        QVERIFY2(watcher.shownAfterMs >= 0, "the wait never showed itself");
        QVERIFY2(watcher.shownAfterMs < 5000, qPrintable(QString::number(watcher.shownAfterMs)));
        QVERIFY(watcher.painted);
        QVERIFY2(ended - watcher.pressedAtMs < 2000, qPrintable(QString::number(ended - watcher.pressedAtMs)));
        QCOMPARE(message, cancelledMessage({ServerTask::Save, "DOCS"}));
        QVERIFY(connection->connected()); // a cancelled statement leaves the session usable
        QCOMPARE(int(docs->state()), int(DataSetState::Edit));
        QCOMPARE(docs->FieldValues("Name"), Value(QString("cambiado")));
        QCOMPARE(stored(), Value(QString("uno")));
        QVERIFY(!QApplication::overrideCursor());

        lock.release();
        docs->post();
        QCOMPARE(int(docs->state()), int(DataSetState::Browse));
        QCOMPARE(stored(), Value(QString("cambiado")));
    }

    // With CommandTimeout=2 and nobody pressing anything, the post gives up by itself and says why in
    // a clerk's words (on SQLite too, not the driver's "database is locked"); the change is kept for a
    // later post.
    void lockedRowTimesOut_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("postgres") << 0;
        QTest::newRow("sqlite") << 0;
    }
    void lockedRowTimesOut()
    {
        ConnectionSettings settings = m_db->settings();
        settings.commandTimeoutSeconds = 2;
        auto connection = connectionTo(settings);
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        LockedRow lock(*m_db);

        docs->edit();
        docs->setFieldValue("Name", Value(QString("cambiado")));
        CancelWhenShown watcher(false);
        const QString message = errorOf([&] { docs->post(); });
        QCOMPARE(message, timedOutMessage({ServerTask::Save, "DOCS"}, 2));
        QVERIFY2(message.contains("otro usuario") && message.contains("no se guardó nada"), qPrintable(message));
        QVERIFY(watcher.shownAfterMs >= 0);
        QVERIFY2(watcher.elapsed() < 20000, qPrintable(QString::number(watcher.elapsed())));
        QCOMPARE(docs->FieldValues("Name"), Value(QString("cambiado")));
        lock.release();
        docs->post();
        QCOMPARE(stored(), Value(QString("cambiado")));
    }

    // Keys typed while the program waits, before the wait window shows, do not reach the window
    // behind, neither while it waits nor once the wait is over. Typed for real through the X server
    // (xdotool): the offscreen platform hands test keys over at once and cannot show this.
    void lockedRowKeysTypedMeanwhile()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs a real X server (the x11 run of this suite)");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("xdotool is not installed (tools/install-deps.sh installs it)");
        auto connection = connectionTo(m_db->settings());
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        QWidget window;
        auto *box = new QLineEdit(&window);
        box->setObjectName("behind");
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QProcess xdotool;
        // Keys typed through the X server reach the box while nothing waits.
        xdotool.start("xdotool", {"type", "--delay", "30", "q"});
        QTRY_COMPARE(box->text(), QString("q"));
        box->clear();
        // The typing comes through the X server while the user's thread waits on the lock.
        QTimer::singleShot(150, [&] { xdotool.start("xdotool", {"type", "--delay", "30", "xyz"}); });
        LockedRow lock(*m_db);
        docs->edit();
        docs->setFieldValue("Name", Value(QString("cambiado")));
        CancelWhenShown watcher;
        const QString message = errorOf([&] { docs->post(); });
        QCOMPARE(message, cancelledMessage({ServerTask::Save, "DOCS"}));
        QVERIFY(watcher.shownAfterMs > 150 + 3 * 30); // the typing was over before the wait showed
        QTRY_COMPARE(xdotool.state(), QProcess::NotRunning);
        QCOMPARE(xdotool.exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(box->text(), QString());
        lock.release();
    }

    // A delete that waits on a lock is cancelled the same way and deletes nothing.
    void lockedDeleteCancelled()
    {
        auto connection = connectionTo(m_db->settings());
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        LockedRow lock(*m_db);
        CancelWhenShown watcher;
        const QString message = errorOf([&] { docs->deleteRecord(); });
        QCOMPARE(message, cancelledMessage({ServerTask::Delete, "DOCS"}));
        QCOMPARE(docs->recordCount(), 2);
        lock.release();
        QCOMPARE(stored(), Value(QString("uno")));
    }

    // A quick operation (the embedded database's) shows nothing and lets no other event in: the
    // program behaves as if the work ran where it was called.
    void quickWorkShowsNothing()
    {
        TestDatabase db("sqlite");
        recreate(*db.open(), "DOCS", "\"DocEntry\" int NOT NULL PRIMARY KEY, \"Name\" varchar(20)");
        db.open()->execute("INSERT INTO \"DOCS\" VALUES (1, 'uno')");
        auto connection = connectionTo(db.settings());
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        bool timerRan = false;
        QObject scope; // the pending call goes with this test, and cannot write into the next one's stack
        QTimer::singleShot(0, &scope, [&] { timerRan = true; });
        docs->edit();
        docs->setFieldValue("Name", Value(QString("rápido")));
        docs->post();
        QVERIFY(!timerRan);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(docs->FieldValues("Name"), Value(QString("rápido")));
    }

#ifdef Q_OS_UNIX
    // A server whose processes stop mid-statement (the machine hangs, a virtual machine is paused)
    // takes no cancel: "Cancelar" still gives the window back within about two seconds, with the
    // typed value kept and the same words as a cancel; the session is dropped, and once the server
    // runs again the next post opens another and lands.
    void pausedServerTakesNoCancel()
    {
        if (geteuid() != 0)
            QSKIP("pausing the test server's processes needs root");
        auto connection = connectionTo(m_db->settings());
        auto docs = makeTable(*connection, "ADOTable1", "DOCS");
        ORVANE_FIXTURE(docs->open());
        m_admin->execute("CREATE OR REPLACE FUNCTION orvane_slow() RETURNS trigger LANGUAGE plpgsql AS "
                         "$$ BEGIN PERFORM pg_sleep(600); RETURN NEW; END $$");
        m_admin->execute(
            "CREATE TRIGGER docs_slow BEFORE UPDATE ON \"DOCS\" FOR EACH ROW EXECUTE FUNCTION orvane_slow()");

        // The statement's server process and the server's listener (its parent), which also takes
        // the cancel requests.
        std::vector<pid_t> paused;
        std::atomic<bool> resumed{false};
        auto resume = [&] {
            if (!resumed.exchange(true))
                for (const pid_t pid : paused)
                    ::kill(pid, SIGCONT);
        };
        auto pauseServer = [&] {
            auto result = m_admin->query("SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep'");
            std::vector<Column> columns = readAll(*result);
            if (columns.empty() || columns[0].size() != 1)
                return false;
            const pid_t backend = pid_t(columns[0].value(0).toInt64());
            QFile stat(QString("/proc/%1/stat").arg(backend));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
            paused = {backend, pid_t(fields.value(1).toInt())};
            for (const pid_t pid : paused)
                ::kill(pid, SIGSTOP);
            return true;
        };
        const auto always = qScopeGuard(resume);
        // Whatever happens here, the server runs again: an old waiter would hold the user's thread.
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !resumed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            resume();
        });
        const auto joinWatchdog = qScopeGuard([&] {
            resume();
            watchdog.join();
        });

        docs->edit();
        docs->setFieldValue("Name", Value(QString("cambiado")));
        QElapsedTimer clock;
        qint64 pressedAt = -1;
        bool pausedOk = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPushButton *cancel = visibleCancel();
            if (!cancel || pressedAt >= 0)
                return;
            pausedOk = pauseServer();
            pressedAt = clock.elapsed();
            cancel->click();
        });
        clock.start();
        poll.start(20);
        const QString message = errorOf([&] { docs->post(); });
        const qint64 returnedAfter = clock.elapsed() - pressedAt;
        poll.stop();
        QVERIFY2(pausedOk, "the statement's server process was not found");
        QVERIFY2(!resumed, "the window came back only when the server ran again");
        QVERIFY2(returnedAfter < 4000, qPrintable(QString::number(returnedAfter)));
        QCOMPARE(message, cancelledMessage({ServerTask::Save, "DOCS"}));
        QCOMPARE(int(docs->state()), int(DataSetState::Edit));
        QCOMPARE(docs->FieldValues("Name"), Value(QString("cambiado")));
        QVERIFY(!connection->connected());
        QVERIFY(!QApplication::overrideCursor());

        resume();
        m_admin->query(QString("SELECT pg_terminate_backend(%1)").arg(paused.front()));
        m_admin->execute("DROP TRIGGER docs_slow ON \"DOCS\"");
        docs->post();
        QVERIFY(connection->connected());
        QCOMPARE(int(docs->state()), int(DataSetState::Browse));
        QCOMPARE(stored(), Value(QString("cambiado")));
    }
#endif

    // Work left behind when the program closes (a connection attempt given up, an abandoned
    // statement) is waited for until it ends, but never past its own time-out.
    void closingWaitsForWorkLeftBehind_data()
    {
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<int>("workMs");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");
        QTest::newRow("ends within its time-out") << 5 << 3000 << 1500 << 3500;
        QTest::newRow("outlasts its time-out") << 1 << 30000 << 1000 << 3500;
        QTest::newRow("no time-out of its own") << 0 << 30000 << 0 << 1000;
    }
    void closingWaitsForWorkLeftBehind()
    {
        QFETCH(int, timeoutSeconds);
        QFETCH(int, workMs);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        auto release = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer clock;
        clock.start();
        qint64 closedAfter = 0;
        {
            ThreadWaiter waiter;
            CancelWhenShown watcher;
            const bool gaveUp = waiter.wait({ServerTask::Connect, {}, timeoutSeconds},
                                            [release, workMs] {
                                                QElapsedTimer working;
                                                working.start();
                                                while (!*release && working.elapsed() < workMs)
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                            },
                                            {});
            QVERIFY(gaveUp);
            clock.restart();
        }
        closedAfter = clock.elapsed();
        *release = true;
        QVERIFY2(closedAfter >= atLeastMs && closedAfter <= atMostMs, qPrintable(QString::number(closedAfter)));
    }

    // An SQLite file whose "table" is a view that never ends: opening it can be given up, and the
    // session is fine for the next table.
    void endlessViewCancelled()
    {
        TestDatabase db("sqlite");
        auto setup = db.open();
        setup->execute("CREATE VIEW \"ENDLESS\" AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                       "SELECT n FROM r WHERE n < 0");
        recreate(*setup, "DOCS", "\"DocEntry\" int NOT NULL PRIMARY KEY");
        setup->execute("INSERT INTO \"DOCS\" VALUES (1)");
        auto connection = connectionTo(db.settings());
        auto endless = makeTable(*connection, "ADOTable1", "ENDLESS");
        CancelWhenShown watcher;
        const QString message = errorOf([&] { endless->open(); });
        QVERIFY(watcher.pressedAtMs >= 0);
        QCOMPARE(message, cancelledMessage({ServerTask::Read, "ENDLESS"}));
        QVERIFY(!endless->active());
        auto docs = makeTable(*connection, "ADOTable2", "DOCS");
        docs->open();
        QCOMPARE(docs->recordCount(), 1);
    }

    // The start-up against a server that never answers: the progress window shows "Cancelar" within
    // about a second, painted; pressing it ends the start-up's waiting at once, and the five tables
    // after the connection fail straight away with the same words, six error boxes in all.
    void startupGivesUpOnce_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("FreeTDS") << "FreeTDS";
        QTest::newRow("PostgreSQL") << "PostgreSQL Unicode";
    }
    void startupGivesUpOnce()
    {
        QFETCH(QString, driver);
        SilentListener silent;
        QVERIFY(silent.port() > 0);
        QTemporaryDir home;
#ifdef Q_OS_WIN
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_OWN_PROFILE"))
            QSKIP("writes this Windows profile's settings: run by tools/build-windows.sh --test");
#endif
        writeSettings(home, QString("[Database]\nBackend=odbc\nDriver=%1\nServer=127.0.0.1\nPort=%2\nUser=o\n"
                                    "Password=pw\nLoginTimeout=4\n")
                                .arg(driver)
                                .arg(silent.port()));

        ErrorRecorder errors;
        CancelWhenShown watcher;
        QElapsedTimer clock;
        clock.start();
        {
            TForm1 form(&errors);
            const qint64 built = clock.elapsed();
            QVERIFY2(watcher.shownAfterMs >= 0, "the start-up never offered to give up");
            QVERIFY2(watcher.shownAfterMs < 3000, qPrintable(QString::number(watcher.shownAfterMs)));
            QVERIFY(watcher.painted);
            QVERIFY2(built - watcher.pressedAtMs < 3000, qPrintable(QString::number(built - watcher.pressedAtMs)));
            QCOMPARE(errors.messages.size(), 6);
            for (const QString &m : std::as_const(errors.messages))
                QCOMPARE(m, cancelledMessage({ServerTask::Connect, {}}));
            QVERIFY(!form.part<TADOConnection>("ADOConnection1")->connected());
            QVERIFY(!form.part<TADOTable>("ADOTable1")->active());
        }
        // The window went; the attempt left behind was waited for, within its own time-out.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // A start-up given up on a server that did not answer, which then does: F5 opens the connection
    // and the five tables again, and the window stands as after a start, the first invoice shown and
    // nothing saying the server is away.
    void reopenAfterGivingUp()
    {
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
#ifdef Q_OS_WIN
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_OWN_PROFILE"))
            QSKIP("writes this Windows profile's settings: run by tools/build-windows.sh --test");
#endif
        TestDatabase db("postgres");
        ORVANE_FIXTURE(makeCompany(*db.open(), DemoOptions{}));
        Relay relay(quint16(qEnvironmentVariableIntValue("ORVANE_TEST_PG_PORT")), Relay::Mode::Silent);
        QTemporaryDir home;
        writeSettings(home, relay.settings(db.iniFile()) + "LoginTimeout=4\n");
        const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

        ErrorRecorder errors;
        CancelWhenShown watcher;
        TForm1 form(&errors);
        QVERIFY(watcher.pressedAtMs >= 0);
        QCOMPARE(errors.messages.size(), 6);
        form.showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(errors.messages.size(), 7); // the first refresh, on closed tables
        QVERIFY(form.part<QLabel>("Label13")->isVisible());

        relay.setMode(Relay::Mode::Up);
        QTest::keyClick(form.part<TDBEdit>("DBEdit1"), Qt::Key_F5);
        QVERIFY2(errors.messages.size() == 7, qPrintable(errors.messages.join('\n')));
        for (TADOTable *table : form.tables())
            QVERIFY2(table->active(), qPrintable(table->objectName()));
        QCOMPARE(form.part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QCOMPARE(form.part<QLineEdit>("Edit1")->text(), QString("1000"));
        QCOMPARE(form.part<TADOTable>("ADOTable2")->Filter(), QString("DocEntry=1"));
        QVERIFY(form.part<TDBNavigator>("DBNavigator1")->button(nbNext)->isEnabled());
        QVERIFY(!form.part<QLabel>("Label13")->isVisible());
        QVERIFY(!form.reopenAction()->isEnabled());
    }
};

ORVANE_TEST_MAIN(TestServerWait)
#include "tst_serverwait.moc"
