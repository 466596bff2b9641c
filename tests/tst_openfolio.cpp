// Opening the program on a folio: a start with --folio finds it once the window shows, as the search
// box would; a later start, the real program, hands its folio to the running window and ends, however
// busy that window is; two starts at once, and a start after a crashed one, leave one program serving.

#include "application.h"
#include "dbedit.h"
#include "foliohandover.h"
#include "form1.h"
#include "programtesting.h"
#include "testmain.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>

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
        QTest::addColumn<bool>("found");
        QTest::newRow("found") << "1007"
                               << "1007" << true;
        QTest::newRow("no such folio") << "99999"
                                       << "1001" << false;
        QTest::newRow("hidden invoice") << "1003"
                                        << "1001" << false;
        QTest::newRow("not a number") << "abc"
                                      << "1001" << false;
    }
    void startOnFolio()
    {
        QFETCH(QString, folio);
        QFETCH(QString, shown);
        QFETCH(bool, found);
        TForm1 *form = m_program.start({"--folio", folio});
        QVERIFY(form);
        QCOMPARE(form->Edit2->text(), QString()); // not before the window shows
        form->showFirstTime();
        QTRY_COMPARE(form->Edit2->text(), folio);
        QCOMPARE(form->DBEdit1->text(), shown);
        QCOMPARE(form->Edit2->toolTip(), found ? QString() : kMiss);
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
        QTRY_COMPARE(form->Edit2->text(), searched);
        QCOMPARE(form->DBEdit1->text(), shown);
        QCOMPARE(form->Edit2->toolTip(), hint);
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
        QCOMPARE(Form1->Edit2->text(), QString());
        Form1->showFirstTime();
        QTRY_COMPARE(Form1->DBEdit1->text(), QString("1007"));
        QCOMPARE(Form1->Edit2->text(), QString("1007"));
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
        QCOMPARE(form->Edit2->text(), QString());
        QCOMPARE(form->DBEdit1->text(), QString("1001"));
        box.close();
        QTRY_COMPARE(form->DBEdit1->text(), QString("1007"));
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
        QVERIFY(QFile::exists(serverName())); // left behind
        QVERIFY(!served());
        QProcess *next = program({"--folio", "1007"});
        QTRY_VERIFY_WITH_TIMEOUT(served(), 30000);
        QCOMPARE(next->state(), QProcess::Running);
        handOver({});
        QCOMPARE(next->state(), QProcess::Running);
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
