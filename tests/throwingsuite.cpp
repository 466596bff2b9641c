// A suite that throws on purpose, run by tst_testmain as a child process: its cases must fail one
// by one, with the thrown message, while the cases after them still run.

#include "errors.h"
#include "testmain.h"

#include <stdexcept>

class ThrowingSuite : public QObject
{
    Q_OBJECT
    int m_initTestCaseRuns = 0;

private slots:
    void initTestCase() { ++m_initTestCaseRuns; }

    void init()
    {
        if (QTest::currentTestFunction() == QByteArrayLiteral("fixtureThrows"))
            throw orvane::DatabaseError("The fixture could not be built");
    }

    void passes() {}

    void throwsProviderError() { throw orvane::ProviderError("Incorrect syntax near 'OUTPUT'", "42000", 102); }

    void rows_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("first") << 1;
        QTest::newRow("throws") << 2;
        QTest::newRow("third") << 3;
    }
    void rows()
    {
        QFETCH(int, n);
        if (n == 2)
            throw std::runtime_error("row two broke");
    }

    void fixtureThrows() { QFAIL("ran although init() failed"); }

    void passesLast() {}

    void cleanupTestCase() { QCOMPARE(m_initTestCaseRuns, 1); }
};

ORVANE_TEST_GUILESS_MAIN(ThrowingSuite)
#include "throwingsuite.moc"
