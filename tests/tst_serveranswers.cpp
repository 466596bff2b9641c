// A server that answers a read with other columns than asked: a table must refuse the answer with an
// error naming it, store nothing and touch no memory past what it read. On every backend, a column
// gone from the table since the open, found by the read-back of a write; on the throw-away PostgreSQL
// server, someone in the middle of the connection (pgdropcolumn.py) who drops a column from the reads.

#include "testmain.h"
#include "testsupport.h"

#include <QProcess>

using namespace orvane;
using namespace orvane::testing;

namespace {

const QString kTestsDir = QStringLiteral(ORVANE_TESTS_DIR);

// Doc Line Name Qty Note Flag Last: a key, the fields the cases use, and two more after them.
void createShape(Backend &db)
{
    recreate(db, "SHAPE",
             QStringLiteral("\"Doc\" int NOT NULL, \"Line\" int NOT NULL, \"Name\" %1, \"Qty\" int, \"Note\" %1, "
                            "\"Flag\" int, \"Last\" int, PRIMARY KEY (\"Doc\", \"Line\")")
                 .arg(sqlType(db, "nvarchar(40)")));
    db.execute("INSERT INTO \"SHAPE\" VALUES (1, 0, 'a0', 1, 'alpha', 0, 7), (1, 1, 'a1', 2, 'beta', 0, 8), "
               "(2, 0, 'b0', 3, 'gamma', 1, 9)");
}

// The row's Name on the server, or "<none>".
QString nameOnServer(Backend &db, int doc, int line)
{
    const std::vector<Column> c =
        readAll(*db.query("SELECT \"Name\" FROM \"SHAPE\" WHERE \"Doc\" = ? AND \"Line\" = ?",
                          {{FieldKind::Integer, Value(qint64(doc))}, {FieldKind::Integer, Value(qint64(line))}}));
    return c[0].size() == 1 ? c[0].value(0).toString() : QStringLiteral("<none>");
}

// One run of pgdropcolumn.py between the client and the throw-away server.
class NarrowingProxy
{
public:
    explicit NarrowingProxy(const QString &column)
    {
        m_process.start("python3", {kTestsDir + "/pgdropcolumn.py", "--server-port",
                                    qEnvironmentVariable("ORVANE_TEST_PG_PORT"), "--column", column});
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(20000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("port "))
                m_port = line.mid(5).toInt();
        }
    }
    ~NarrowingProxy()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace

class TestServerAnswers : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_other; // another user's session
    std::unique_ptr<TADOConnection> m_connection;

private slots:
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        ORVANE_INIT_BACKEND_CASE(m_db, {
            m_other = m_db->open();
            createShape(*m_other);
            m_connection = m_db->connection();
        });
    }

    void cleanup()
    {
        m_connection.reset();
        m_other.reset();
        m_db.reset();
    }

    // The row a write reads back must hold every column the table holds: one gone on the server since
    // the open undoes the write, and the typed values stay pending. A column added since is left out.
    void readBackHoldsEveryColumn_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        const QString gone = "The row was not saved: the server answered the read of SHAPE without its column Note";
        QTest::newRow("edit, a column dropped") << false << "DROP COLUMN \"Note\"" << gone;
        QTest::newRow("insert, a column dropped") << true << "DROP COLUMN \"Note\"" << gone;
        QTest::newRow("edit, a column added") << false << "ADD \"Extra\" int"
                                              << "<no error>";
        QTest::newRow("insert, a column added") << true << "ADD \"Extra\" int"
                                                << "<no error>";
    }
    void readBackHoldsEveryColumn()
    {
        QFETCH(bool, insert);
        QFETCH(QString, change);
        QFETCH(QString, error);
        auto t = makeTable(*m_connection, "ADOTable1", "SHAPE");
        t->open();
        m_other->execute("ALTER TABLE \"SHAPE\" " + change);
        const int doc = insert ? 9 : 1, line = insert ? 9 : 0;
        if (insert) {
            t->insert();
            t->setFieldValue("Doc", Value(qint64(doc)));
            t->setFieldValue("Line", Value(qint64(line)));
        } else {
            t->edit();
        }
        t->setFieldValue("Name", Value(QStringLiteral("written")));
        QCOMPARE(errorOf([&] { t->post(); }), error);
        if (error == "<no error>") {
            QCOMPARE(nameOnServer(*m_other, doc, line), QString("written"));
            QCOMPARE(t->FieldValues("Name"), Value(QStringLiteral("written")));
            QCOMPARE(t->fieldCount(), 7);
            return;
        }
        QCOMPARE(nameOnServer(*m_other, doc, line), insert ? QString("<none>") : QString("a0"));
        QCOMPARE(int(t->state()), int(insert ? DataSetState::Insert : DataSetState::Edit));
        QCOMPARE(t->FieldValues("Name"), Value(QStringLiteral("written")));
        t->cancel();
        QCOMPARE(t->recordCount(), 3);
    }

    // Someone between the program and a server that only prefers encryption refuses it for the
    // server, and drops the last column of every read that shows Note: Last from the table's
    // description, and Note itself from the open's read of the fields in use (Doc Line Name Qty
    // Note) or from a late read of Note. Either read gets an error; nothing is stored.
    void narrowedOnTheWay_data()
    {
        QTest::addColumn<QStringList>("atOpen");
        QTest::addColumn<bool>("openRefused");
        QTest::newRow("at the open") << QStringList{"Name", "Qty", "Note"} << true;
        QTest::newRow("late") << QStringList{"Name"} << false;
    }
    void narrowedOnTheWay()
    {
        QFETCH(QStringList, atOpen);
        QFETCH(bool, openRefused);
        QFETCH_GLOBAL(QString, backend);
        if (backend != "postgres")
            QSKIP("the stand-in in the middle speaks PostgreSQL's protocol");
        NarrowingProxy proxy("Note");
#ifdef Q_OS_WIN
        if (proxy.port() == 0)
            QSKIP("the stand-in in the middle is a Python script, and no python3 starts from this Windows");
#endif
        QVERIFY(proxy.port() > 0);
        ConnectionSettings s = m_db->settings();
        s.server = "127.0.0.1";
        s.port = proxy.port();
        TADOConnection connection;
        connection.setSettings(s);
        auto t = makeTable(connection, "ADOTable1", "SHAPE");
        t->useFields(atOpen);
        const QString refused = "ADOTable1: The server answered the read of SHAPE with other columns than asked";
        if (openRefused) {
            QCOMPARE(errorOf([&] { t->open(); }), refused);
            QVERIFY(!t->active());
            return;
        }
        t->open();
        QCOMPARE(t->recordCount(), 3);
        QCOMPARE(t->FieldValues("Name"), Value(QStringLiteral("a0")));
        const int note = t->fieldIndex(u"Note");
        for (int i = 0; i < 2; ++i) { // refused every time it is asked for, never taken
            QCOMPARE(errorOf([&] { t->FieldValues("Note"); }), refused);
            QVERIFY(!t->fieldRead(note));
        }
        QCOMPARE(t->FieldValues("Name"), Value(QStringLiteral("a0")));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestServerAnswers)
#include "tst_serveranswers.moc"
