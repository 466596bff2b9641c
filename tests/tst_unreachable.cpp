// A server that cannot be reached: each of the six openings fails on its own attempt, with the
// driver's words and never the password.

#include "errors.h"
#include "testsupport.h"

using namespace orvane;
using namespace orvane::testing;

class TestUnreachable : public QObject
{
    Q_OBJECT
private slots:
    void sixFailures_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("FreeTDS") << "FreeTDS";
        QTest::newRow("PostgreSQL") << "PostgreSQL Unicode";
    }
    void sixFailures()
    {
        QFETCH(QString, driver);
        const QString password = "Pa;ss}w0rd-secreto";
        ConnectionSettings settings;
        settings.backend = BackendKind::Odbc;
        settings.server = "127.0.0.1";
        settings.port = 1; // nothing listens there: refused at once
        settings.driver = driver;
        settings.password = password;
        settings.sourceFile = "test.ini";
        TADOConnection connection;
        connection.setObjectName("ADOConnection1");
        connection.setSettings(settings);

        QStringList messages;
        try {
            connection.open();
        } catch (const ProviderError &e) {
            messages << e.message();
        }
        std::vector<std::unique_ptr<TADOTable>> tables;
        int n = 1;
        for (const char *name : {"OINV", "INV1", "ORCT", "ORIN", "OITR"}) {
            tables.push_back(makeTable(connection, QString("ADOTable%1").arg(n++), name));
            try {
                tables.back()->open();
            } catch (const ProviderError &e) {
                messages << e.message();
            }
        }
        QCOMPARE(messages.size(), 6);
        for (const QString &m : messages) {
            QVERIFY(!m.isEmpty());
            QVERIFY2(!m.contains(password) && !m.contains("w0rd"), qPrintable(m));
            QVERIFY2(!m.endsWith('.') && !m.endsWith('\n'), qPrintable(m));
        }
        QVERIFY(!connection.connected());

        // Closed tables have no fields and cannot be searched.
        try {
            tables[0]->FieldValues("DocTotal");
            QFAIL("read a closed table");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QString("ADOTable1: Field 'DocTotal' not found"));
        }
        try {
            tables[0]->Locate("Docnum", Value(QString("12")), loPartialKey);
            QFAIL("searched a closed table");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QString("ADOTable1: Cannot perform this operation on a closed dataset"));
        }
    }
};

QTEST_GUILESS_MAIN(TestUnreachable)
#include "tst_unreachable.moc"
