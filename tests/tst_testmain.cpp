// Every suite's main(): a case that throws fails alone, with the thrown message, and the run goes on.
// Shown on throwingsuite, run as a child process as ctest runs a suite.

#include "testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Both values go into one arg() call, so a "%1" inside a thrown message is kept as text and not
// taken for a placeholder.
QString failed(const char *testCase, const char *message)
{
    return QStringLiteral("FAIL!  : ThrowingSuite::%1 Unhandled exception: %2").arg(testCase, message);
}

// The spaces after PASS are part of the match: run() looks for this text as it stands in the
// child's log.
QString passed(const char *testCase) { return QStringLiteral("PASS   : ThrowingSuite::%1").arg(testCase); }

} // namespace

class TestTestMain : public QObject
{
    Q_OBJECT
private slots:
    // In these rows the exit code equals the number of failed cases: 3, 1, 0 and 3.
    void run_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QString providerError =
            failed("throwsProviderError()", "Incorrect syntax near 'OUTPUT' [SQLSTATE 42000]");
        const QString rowError = failed("rows(throws)", "row two broke");
        // The six passes are the five named in this list's passed() entries before
        // cleanupTestCase(), which counts as the sixth; a data row counts as a case of its own.
        QTest::newRow("whole suite") << QStringList() << 3
                                     << QStringList{passed("initTestCase()"),
                                                    passed("passes()"),
                                                    providerError,
                                                    passed("rows(first)"),
                                                    rowError,
                                                    passed("rows(third)"),
                                                    failed("fixtureThrows()", "The fixture could not be built"),
                                                    passed("passesLast()"),
                                                    passed("cleanupTestCase()"),
                                                    "Totals: 6 passed, 3 failed, 0 skipped"}
                                     << QStringList{"ran although init() failed", "Caught unhandled exception"};
        // Totals include initTestCase() and cleanupTestCase(), so one passing function gives 3
        // passed. The parentheses in "passes()" matter: without them the absent text would match
        // passesLast().
        QTest::newRow("functions named") << QStringList{"passesLast", "throwsProviderError"} << 1
                                         << QStringList{providerError, passed("passesLast()"),
                                                        "Totals: 3 passed, 1 failed"}
                                         << QStringList{"ThrowingSuite::passes()", "ThrowingSuite::rows"};
        // An argument of the form function:row runs that row alone; its pass plus the two fixture
        // functions makes 3.
        QTest::newRow("one row") << QStringList{"rows:third"} << 0
                                 << QStringList{passed("rows(third)"), "Totals: 3 passed, 0 failed"}
                                 << QStringList{"rows(first)", "rows(throws)"};
        // Silent mode drops the PASS lines but keeps failures and totals, so only those can be
        // expected here.
        QTest::newRow("options") << QStringList{"-silent"} << 3 << QStringList{rowError, "Totals: 6 passed, 3 failed"}
                                 << QStringList{"PASS   :"};
    }
    void run()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        QProcess suite;
#ifdef Q_OS_WIN
        // There Qt Test's plain log on stdout goes to the debugger: it is written to a file instead.
        QTemporaryDir logs;
        const QString log = logs.filePath("log.txt");
        // Qt Test reads this as file name, comma, format. QFETCH made a local copy, so the table's
        // row is unchanged.
        arguments << "-o" << log + ",txt";
#endif
        suite.start(ORVANE_THROWING_SUITE, arguments);
        QVERIFY2(suite.waitForFinished(60000), "the suite did not end within a minute");
        // Standard error follows all of standard output here, so the checks below can test
        // presence but not order.
        QByteArray written = suite.readAllStandardOutput() + suite.readAllStandardError();
#ifdef Q_OS_WIN
        QFile logFile(log);
        if (logFile.open(QIODevice::ReadOnly))
            written += logFile.readAll();
#endif
        const QString output = QString::fromUtf8(written);
        // Checked before the exit code, which means nothing after a crash.
        QVERIFY2(suite.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QVERIFY2(suite.exitCode() == exitCode, qPrintable(output));
        // Substrings suffice: "3 passed, 1 failed" matches whatever follows it on the totals line.
        for (const QString &line : present)
            QVERIFY2(output.contains(line), qPrintable("missing \"" + line + "\" in:\n" + output));
        for (const QString &text : absent)
            QVERIFY2(!output.contains(text), qPrintable("unexpected \"" + text + "\" in:\n" + output));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestTestMain)
#include "tst_testmain.moc"
