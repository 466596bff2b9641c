// Which failures on an open session mean the session is gone: the SQLSTATE and the driver's answer to
// SQL_ATTR_CONNECTION_DEAD.

#include "connectionloss.h"
#include "testmain.h"

using orvane::DeadFlag;

Q_DECLARE_METATYPE(orvane::DeadFlag)

class TestConnectionLoss : public QObject
{
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<DeadFlag>("deadFlag");
        QTest::addColumn<bool>("lost");

        // Class 08 is a connection exception: lost, even when the driver cannot tell or thinks otherwise.
        for (const char *state : {"08S01", "08001", "08003", "08007", "08004", "08S02"}) {
            QTest::addRow("%s, flag unknown", state) << state << DeadFlag::Unknown << true;
            QTest::addRow("%s, flag false", state) << state << DeadFlag::False << true;
        }
        // A time-out leaves the session usable unless the driver says it died meanwhile.
        for (const char *state : {"HYT00", "HYT01"}) {
            QTest::addRow("%s, flag false", state) << state << DeadFlag::False << false;
            QTest::addRow("%s, flag unknown", state) << state << DeadFlag::Unknown << false;
            QTest::addRow("%s, flag true", state) << state << DeadFlag::True << true;
        }
        // Outside class 08 the driver's flag decides: an administrator's shutdown kills the session; a
        // constraint, a missing table or a cancelled statement does not.
        QTest::newRow("57P01, flag true") << "57P01" << DeadFlag::True << true;
        QTest::newRow("57P01, flag false") << "57P01" << DeadFlag::False << false;
        for (const char *state : {"23000", "42S02", "HY008"}) {
            QTest::addRow("%s, flag false", state) << state << DeadFlag::False << false;
            QTest::addRow("%s, flag unknown", state) << state << DeadFlag::Unknown << false;
        }
        QTest::newRow("HY008, flag true") << "HY008" << DeadFlag::True << true;
        // No diagnostic record at all: only the flag can tell.
        QTest::newRow("no state, flag true") << "" << DeadFlag::True << true;
        QTest::newRow("no state, flag unknown") << "" << DeadFlag::Unknown << false;
    }
    void decision()
    {
        QFETCH(QString, sqlState);
        QFETCH(DeadFlag, deadFlag);
        QFETCH(bool, lost);
        QCOMPARE(orvane::connectionLost(sqlState, deadFlag), lost);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestConnectionLoss)
#include "tst_connectionloss.moc"
