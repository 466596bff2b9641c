// Opening the program on a folio: a start with --folio finds it once the window shows, as the search
// box would; a later start, the real program, hands its folio to the running window and ends, however
// busy that window is, and never saves what the user is typing there; two starts at once, and a start
// after a crashed one, leave one program serving.

#include "application.h"
#include "dbedit.h"
#include "foliohandover.h"
#include "form1.h"
#include "programtesting.h"
#include "testmain.h"
#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

const QString kMiss = "Folio no encontrado";

} // namespace

class TestOpenFolio : public QObject
{
    Q_OBJECT
    ProgramFixture m_program; // its home's settings name the demo company
    QTemporaryDir m_runtime;  // XDG_RUNTIME_DIR, where the program's socket goes
    std::vector<std::unique_ptr<QProcess>> m_programs;

    // The built program, on this test's settings and socket folder.
    QProcess *program(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_program.home().path());
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(ORVANE_PROGRAM, arguments);
        m_programs.push_back(std::move(process));
        return m_programs.back().get();
    }

    // A later start of the real program: it hands over and ends on its own, without a window.
    void handOver(const QStringList &arguments)
    {
        QProcess *second = program(arguments);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 30000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
    }

    QString serverName() const { return FolioHandOver::serverNameFor(m_program.settingsFile()); }

    // A column of the company's table as the database holds it, in the order of DocEntry.
    QStringList stored(const QString &table, const QString &field)
    {
        // The session outlives its result: SQLite will not close a session a statement still reads.
        const auto db = m_program.database().open();
        auto result = db->query(QString("SELECT \"%1\" FROM \"%2\" ORDER BY \"DocEntry\"").arg(field, table));
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        while (result->fetch(columns, 1000) > 0) {
        }
        QStringList values;
        for (std::size_t row = 0; row < columns[0].size(); ++row)
            values << columns[0].value(row).toString();
        return values;
    }

    // Some start of the program serves the socket.
    bool served() const
    {
        QLocalSocket probe;
        probe.connectToServer(serverName());
        return probe.waitForConnected(1000);
    }

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8()); }

    void init() { m_program.useDemoCompany(); }

    void cleanup()
    {
        for (auto &process : m_programs) {
            process->kill();
            process->waitForFinished(10000);
        }
        m_programs.clear();
        m_program.reset(); // the company goes after every program that had it open
    }

    // --folio at start-up: once the window shows, the folio is in the search box and found, or the
    // box says it was not, as after typing it and pressing Enter.
    void startOnFolio_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("said"); // under the search box, and as its tooltip
        QTest::newRow("found") << "1007"
                               << "1007" << QString();
        QTest::newRow("no such folio") << "99999"
                                       << "1001" << kMiss;
        QTest::newRow("hidden invoice") << "1003"
                                        << "1001"
                                        << "El folio 1003 no tiene pago registrado";
        QTest::newRow("not a number") << "abc"
                                      << "1001" << kMiss;
    }
    void startOnFolio()
    {
        QFETCH(QString, folio);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        TForm1 *form = m_program.start({"--folio", folio});
        QVERIFY(form);
        QCOMPARE(form->part<QLineEdit>("Edit2")->text(), QString()); // not before the window shows
        form->showFirstTime();
        QTRY_COMPARE(form->part<QLineEdit>("Edit2")->text(), folio);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), shown);
        QCOMPARE(form->part<QLineEdit>("Edit2")->toolTip(), said);
        QCOMPARE(form->part<QLabel>("Label14")->text(), said);
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
    }

    // A second start of the real program hands its folio to this window, which finds it (or says it
    // is not there) and comes to the front; without a folio it only comes to the front.
    void handOverToWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("hint");
        QTest::newRow("found") << QStringList{"--folio", "1007"} << "1007"
                               << "1007" << QString();
        QTest::newRow("no such folio") << QStringList{"--folio", "99999"} << "99999"
                                       << "1001" << kMiss;
        QTest::newRow("no folio") << QStringList{} << ""
                                  << "1001" << QString();
        QTest::newRow("folio the box cannot hold") << QStringList{"--folio", "10\t07"} << ""
                                                   << "1001" << QString();
    }
    void handOverToWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, searched);
        QFETCH(QString, shown);
        QFETCH(QString, hint);
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->showMinimized();
        QTRY_VERIFY(form->isMinimized());

        handOver(arguments);
        QTRY_VERIFY(!form->isMinimized());
        QTRY_VERIFY(form->isActiveWindow());
        QTRY_COMPARE(form->part<QLineEdit>("Edit2")->text(), searched);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), shown);
        QCOMPARE(form->part<QLineEdit>("Edit2")->toolTip(), hint);
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
    }

    // A folio handed over before the window is made (the company still loading) is found once it
    // shows; the later of two is the one found.
    void handOverWhileStarting()
    {
        TApplication &app = m_program.begin();
        handOver({"--folio", "1005"});
        handOver({"--folio", "1007"});
        app.CreateForm(Form1);
        QCOMPARE(Form1->part<QLineEdit>("Edit2")->text(), QString());
        Form1->showFirstTime();
        QTRY_COMPARE(Form1->part<TDBEdit>("DBEdit1")->text(), QString("1007"));
        QCOMPARE(Form1->part<QLineEdit>("Edit2")->text(), QString("1007"));
    }

    // While a box is open over the window, a folio handed over waits for it to close: the search
    // never runs inside the box.
    void handOverWaitsForAnOpenBox()
    {
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QMessageBox box(QMessageBox::Information, "Conexion SAP", "Un aviso", QMessageBox::Ok, form);
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &box);
        handOver({"--folio", "1007"});
        QTest::qWait(300);
        QCOMPARE(form->part<QLineEdit>("Edit2")->text(), QString());
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        box.close();
        QTRY_COMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1007"));
    }

    // A folio handed over while the user holds a change not yet saved (typed into a box, or typed and
    // the box left) waits: nothing is written, the typed text and the invoice stay. Once the user
    // drops the change or saves it, the folio is found; only their own save writes.
    void handOverWaitsForATypedChange_data()
    {
        QTest::addColumn<QString>("box");
        // Another payment's receipt, so that saving it shows that payment; a payment number no other has.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave");   // another box takes the focus after typing
        QTest::addColumn<QString>("then"); // what the user does next: Esc in the box, or a navigator button
        QTest::newRow("receipt number, dropped with Esc") << "DBEdit4"
                                                          << "42" << false << "Esc";
        QTest::newRow("receipt number left, cancelled") << "DBEdit4"
                                                        << "42" << true << "Cancel";
        QTest::newRow("receipt number left, saved") << "DBEdit4"
                                                    << "42" << true << "Post";
        QTest::newRow("payment number, dropped with Esc") << "DBEdit7"
                                                          << "942" << false << "Esc";
    }
    void handOverWaitsForATypedChange()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(QString, then);
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        const QStringList receipts = stored("OINV", "ReceiptNum");
        const QStringList payments = stored("ORCT", "DocEntry");
        auto *edit = form->part<TDBEdit>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        if (leave)
            form->part<TDBEdit>("DBEdit1")->setFocus();
        QVERIFY(form->hasPendingChange());

        handOver({"--folio", "1002"});
        QTest::qWait(300);
        QCOMPARE(stored("OINV", "ReceiptNum"), receipts);
        QCOMPARE(stored("ORCT", "DocEntry"), payments);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QCOMPARE(form->part<QLineEdit>("Edit2")->text(), QString());

        if (then == "Esc")
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(then == "Post" ? nbPost : nbCancel),
                              Qt::LeftButton);
        QTRY_COMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1002"));
        QCOMPARE(form->part<QLineEdit>("Edit2")->text(), QString("1002"));
        QStringList saved = receipts;
        if (then == "Post")
            saved[0] = typed; // the first invoice, 1001
        QCOMPARE(stored("OINV", "ReceiptNum"), saved);
        QCOMPARE(stored("ORCT", "DocEntry"), payments);
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
    }

    // Two starts of the real program at once: one serves, the other hands over to it and ends.
    // Killed, the one serving leaves its lock and socket behind; the next start serves all the same,
    // and the one after hands over to it.
    void twoStartsAtOnceAndACrash()
    {
        QProcess *a = program({"--folio", "1007"});
        QProcess *b = program({"--folio", "1008"});
        QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 30000);
        QProcess *ended = a->state() == QProcess::NotRunning ? a : b;
        QProcess *serving = ended == a ? b : a;
        QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(served(), 30000);
        QCOMPARE(serving->state(), QProcess::Running);
        handOver({"--folio", "1005"});
        QCOMPARE(serving->state(), QProcess::Running);

        serving->kill();
        QVERIFY(serving->waitForFinished(10000));
        // Left behind: the lock, and the socket file (on Windows the pipe goes with its process).
        QVERIFY(QFile::exists(FolioHandOver::lockFileFor(m_program.settingsFile())));
#ifndef Q_OS_WIN
        QVERIFY(QFile::exists(serverName()));
#endif
        QVERIFY(!served());
        QProcess *next = program({"--folio", "1007"});
        QTRY_VERIFY_WITH_TIMEOUT(served(), 30000);
        QCOMPARE(next->state(), QProcess::Running);
        handOver({});
        QCOMPARE(next->state(), QProcess::Running);
    }

    // The running program holds the database password: a release build writes no core dump of itself.
    void runningProgramDumpsNoCore()
    {
#if defined(__linux__) && defined(NDEBUG)
        QProcess *running = program({});
        QVERIFY(running->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(served(), 30000); // past main()'s first lines
        QFile limits(QString("/proc/%1/limits").arg(running->processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(limits.readAll());
        QVERIFY2(QRegularExpression("Max core file size\\s+0\\s+0\\s").match(text).hasMatch(), qPrintable(text));
        running->kill();
        running->waitForFinished(10000);
#else
        QSKIP("debug builds keep their dumps; Windows keeps a process's error mode to itself (the call is "
              "checked in tst_odbcconnectionstring); on macOS the system decides");
#endif
    }

    void helpListsFolio()
    {
        QProcess *help = program({"--help"});
        QVERIFY(help->waitForFinished(30000));
        QCOMPARE(help->exitCode(), 0);
        const QString text = QString::fromUtf8(help->readAllStandardOutput());
        QVERIFY2(text.contains(QRegularExpression("\\n  --folio <folio> +Busca la factura de ese folio")),
                 qPrintable(text));
        QVERIFY2(text.contains("--conexion"), qPrintable(text));
    }
};

ORVANE_TEST_MAIN(TestOpenFolio)
#include "tst_openfolio.moc"
