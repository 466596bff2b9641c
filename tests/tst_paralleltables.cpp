// Tables read at once: what they hold is exactly what reading them one after another gives, each
// read runs on a session of its own (or all on the one session when the settings say so), a table
// that cannot be read fails alone with the words its own open would use, and "Cancelar" ends every
// read, however many are under way.

#include "adotable.h"
#include "backend.h"
#include "loadprogress.h"
#include "serverwaiter.h"
#include "sessiongate.h"
#include "testmain.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <set>

using namespace orvane;
using namespace orvane::testing;

namespace {

const QString kTables[] = {"OINV", "INV1", "ORCT", "ORIN", "OITR"};

// The five tables of the company, each with a few fields declared as the window declares them, so
// that a read asks for some columns and leaves the others for later.
std::vector<std::unique_ptr<TADOTable>> companyTables(TADOConnection &connection)
{
    const QStringList declared[] = {
        {"DocNum", "CardName", "ReceiptNum"}, {"ItemCode", "Quantity"}, {"DocNum", "DocTotal"}, {}, {"DocDate"}};
    std::vector<std::unique_ptr<TADOTable>> tables;
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        tables.push_back(makeTable(connection, QString("ADOTable%1").arg(i + 1), kTables[i]));
        tables.back()->useFields(declared[i]);
    }
    tables[0]->setFilter("receiptnum>0");
    return tables;
}

std::vector<TADOTable *> pointers(const std::vector<std::unique_ptr<TADOTable>> &tables)
{
    std::vector<TADOTable *> out;
    for (const auto &t : tables)
        out.push_back(t.get());
    return out;
}

// Every value of every row the table shows, with its fields' names: late columns are read on the way.
QStringList contents(const TADOTable &table)
{
    QStringList out;
    QStringList names;
    for (int f = 0; f < table.fieldCount(); ++f)
        names << table.field(f).name;
    out << names.join(u'|') << QString::number(table.recordCount());
    for (int row = 0; row < table.recordCount(); ++row) {
        QStringList values;
        for (int f = 0; f < table.fieldCount(); ++f)
            values << table.valueAt(row, f).typeName() + u':' + table.valueAt(row, f).toString();
        out << values.join(u'|');
    }
    return out;
}

QString message(const std::exception_ptr &failure)
{
    if (!failure)
        return "<no error>";
    return errorOf([&] { std::rethrow_exception(failure); });
}

// Presses the visible "Cancelar" of whatever window says the program waits, once it shows.
class CancelWhenShown : public QObject
{
public:
    CancelWhenShown()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = w->findChild<QPushButton *>("cancelButton"); b && b->isVisible() && b->isEnabled()) {
                    pressed = true;
                    b->click();
                    return;
                }
        });
        m_poll.start(20);
    }
    bool pressed = false;

private:
    QTimer m_poll;
};

} // namespace

class TestParallelTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void init()
    {
        QFETCH(QString, backend);
        if (backend == "none")
            return;
        ORVANE_SKIP_ABSENT_BACKEND(backend);
        m_db = std::make_unique<TestDatabase>(backend);
        DemoOptions options;
        options.invoices = 300; // more than one block of rows per table on the larger ones
        ORVANE_FIXTURE(makeCompany(*m_db->open(), options));
    }
    void cleanup() { m_db.reset(); }

    // The five tables read at once hold what the same tables read one after another hold, row for
    // row and value for value, the filter applied and the late columns matched to their rows; and
    // with ParallelReads=false too.
    void sameAsOneAfterAnother_data() { addBackendRows(); }
    void sameAsOneAfterAnother()
    {
        auto sequential = m_db->connection();
        auto one = companyTables(*sequential);
        std::vector<std::vector<bool>> readAtOpen;
        std::vector<QStringList> expected;
        for (const auto &t : one) {
            t->open();
            readAtOpen.emplace_back();
            for (int f = 0; f < t->fieldCount(); ++f)
                readAtOpen.back().push_back(t->fieldRead(f));
            expected.push_back(contents(*t));
        }

        for (const bool parallel : {true, false}) {
            auto connection = m_db->connection();
            ConnectionSettings settings = connection->settings();
            settings.parallelReads = parallel;
            connection->setSettings(settings);
            auto together = companyTables(*connection);
            const auto failures = TADOTable::openTogether(pointers(together));
            for (std::size_t i = 0; i < together.size(); ++i) {
                QCOMPARE(message(failures[i]), QString("<no error>"));
                QVERIFY(together[i]->active());
                QCOMPARE(std::size_t(together[i]->fieldCount()), readAtOpen[i].size());
                for (int f = 0; f < together[i]->fieldCount(); ++f)
                    QCOMPARE(together[i]->fieldRead(f), bool(readAtOpen[i][std::size_t(f)]));
                QCOMPARE(contents(*together[i]), expected[i]);
            }
        }
    }

    // Each piece of work runs on a thread and a session of its own; with ParallelReads=false all of
    // them run on the connection's session, one after another, in their order. The sessions opened
    // for the reads go with them: the connection keeps its one.
    void sessionOfItsOwn_data() { addBackendRows(); }
    void sessionOfItsOwn()
    {
        QFETCH(QString, backend);
        for (const bool parallel : {true, false}) {
            auto connection = m_db->connection();
            ConnectionSettings settings = connection->settings();
            settings.parallelReads = parallel;
            connection->setSettings(settings);
            // What tells one session from another: the server's process on PostgreSQL, a temporary
            // table (each session's own) on SQLite and SQL Server.
            auto sessionMark = [&](Backend &db) -> QString {
                if (backend == "postgres") {
                    auto result = db.query("SELECT pg_backend_pid()");
                    std::vector<Column> columns;
                    columns.emplace_back(result->columns().at(0));
                    result->fetch(columns, 1);
                    return columns[0].value(0).toString();
                }
                const QString table = backend == "mssql" ? "#mark" : "temp.mark";
                try {
                    db.execute(QString("CREATE TABLE %1 (n int)").arg(table));
                    return QString("new session %1").arg(quintptr(QThread::currentThread()));
                } catch (const Error &) {
                    return "a session used before";
                }
            };
            std::vector<QString> marks(5);
            std::vector<QThread *> threads(5);
            std::vector<int> order;
            std::mutex orderMutex;
            std::vector<TADOConnection::Work> works;
            for (std::size_t i = 0; i < marks.size(); ++i)
                works.push_back({ServerWait{ServerTask::Read, kTables[i]}, [&, i](Backend &db) {
                                     threads[i] = QThread::currentThread();
                                     marks[i] = sessionMark(db);
                                     const std::lock_guard lock(orderMutex);
                                     order.push_back(int(i));
                                 }});
            const auto failures = connection->runTogether(works);
            for (const auto &failure : failures)
                QCOMPARE(message(failure), QString("<no error>"));
            const std::set<QString> distinctMarks(marks.begin(), marks.end());
            const std::set<QThread *> distinctThreads(threads.begin(), threads.end());
            if (parallel) {
                QCOMPARE(distinctMarks.size(), std::size_t(5));
                QCOMPARE(distinctThreads.size(), std::size_t(5));
            } else {
                QCOMPARE(distinctThreads.size(), std::size_t(1));
                QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
                if (backend == "postgres")
                    QCOMPARE(distinctMarks.size(), std::size_t(1));
                else
                    QCOMPARE(marks[4], QString("a session used before"));
            }
            QVERIFY(connection->connected());
            QVERIFY(!connection->busy());
        }
    }

    // A server that lets the user hold two sessions: the reads that get none of their own run on
    // the sessions there are, after the reads before them, and every table opens as before.
    void serverGivingFewerSessions_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("postgres") << "postgres";
    }
    void serverGivingFewerSessions()
    {
        auto admin = m_db->open();
        admin->execute("DROP ROLE IF EXISTS orvane_two");
        admin->execute("CREATE ROLE orvane_two LOGIN PASSWORD 'dos-sesiones' CONNECTION LIMIT 2");
        admin->execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO orvane_two");
        const auto drop = qScopeGuard([&] {
            admin->execute("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM orvane_two");
            admin->execute("DROP ROLE orvane_two");
        });
        auto sequential = m_db->connection();
        auto expected = companyTables(*sequential);
        std::vector<QStringList> contentsBefore;
        for (const auto &t : expected) {
            t->open();
            contentsBefore.push_back(contents(*t));
        }

        ConnectionSettings limited = m_db->settings();
        limited.user = "orvane_two";
        limited.password = "dos-sesiones";
        TADOConnection connection;
        connection.setSettings(limited);
        auto tables = companyTables(connection);
        const auto failures = TADOTable::openTogether(pointers(tables));
        for (std::size_t i = 0; i < tables.size(); ++i) {
            QCOMPARE(message(failures[i]), QString("<no error>"));
            QCOMPARE(contents(*tables[i]), contentsBefore[i]);
        }
        // The session opened for the reads went with them: the connection keeps its own.
        auto count = admin->query("SELECT count(*) FROM pg_stat_activity WHERE usename = 'orvane_two'");
        std::vector<Column> columns;
        columns.emplace_back(count->columns().at(0));
        count->fetch(columns, 1);
        QCOMPARE(columns[0].value(0).toInt64(), qint64(1));
    }

    // A table missing from the company, and another whose filter names no field of it: each fails
    // with what its own open says, in its place, and the three others open with their rows.
    void oneFailingTable_data() { addBackendRows(); }
    void oneFailingTable()
    {
        m_db->open()->execute("DROP TABLE \"ORCT\"");
        auto connection = m_db->connection();
        auto tables = companyTables(*connection);
        tables[4]->setFilter("NoSuchField=1");

        auto alone = m_db->connection();
        auto expected = companyTables(*alone);
        expected[4]->setFilter("NoSuchField=1");
        const QString missing = errorOf([&] { expected[2]->open(); });
        const QString badFilter = errorOf([&] { expected[4]->open(); });
        QVERIFY(missing != "<no error>");
        QVERIFY(badFilter.startsWith("ADOTable5: "));

        const auto failures = TADOTable::openTogether(pointers(tables));
        QCOMPARE(message(failures[2]), missing);
        QCOMPARE(message(failures[4]), badFilter);
        for (const std::size_t i : {0u, 1u, 3u}) {
            QCOMPARE(message(failures[i]), QString("<no error>"));
            expected[i]->open();
            QCOMPARE(contents(*tables[i]), contents(*expected[i]));
        }
        QVERIFY(!tables[2]->active() && !tables[4]->active());
        // A table already open is left as it is; the one still closed is tried again.
        tables[4]->setFilter(QString());
        const auto again = TADOTable::openTogether(pointers(tables));
        QCOMPARE(message(again[0]), QString("<no error>"));
        QCOMPARE(message(again[2]), missing);
        QVERIFY(tables[4]->active());
    }

    // The start-up's progress window says each table's rows as they come, a line a table.
    void progressLineEachTable_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("no server") << "none";
    }
    void progressLineEachTable()
    {
        TADOTable invoices, lines;
        LoadProgress progress;
        progress.readingTogether({{&invoices, "facturas"}, {&lines, "líneas de factura"}});
        const QLabel *text = progress.findChild<QLabel *>();
        QCOMPARE(text->text(), QString("Leyendo facturas...\nLeyendo líneas de factura..."));
        QTest::qWait(120); // the window repaints at most every 100 ms
        emit lines.readProgress(600);
        QTest::qWait(120);
        emit invoices.readProgress(300);
        QCOMPARE(text->text(), QString("Leyendo facturas: 300 filas\nLeyendo líneas de factura: 600 filas"));
        // A table read on its own since: the others' counts no longer reach the window.
        progress.reading(&lines, "líneas de factura");
        QTest::qWait(120);
        emit invoices.readProgress(900);
        QCOMPARE(text->text(), QString("Leyendo líneas de factura..."));
    }

    // Work queued behind other work on its session's thread, abandoned before its turn: it never
    // starts, since whoever set it up may be gone, and it fails as a given-up wait does.
    void abandonedBeforeItStarted_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << "sqlite";
    }
    void abandonedBeforeItStarted()
    {
        SessionGate gate(std::shared_ptr<Backend>(m_db->open()));
        gate.abandon();
        bool ran = false;
        gate.run([&](Backend &) { ran = true; });
        QVERIFY(!ran);
        QVERIFY(gate.abandoned());
        QVERIFY(errorOf([&] { gate.rethrow(); }) != "<no error>");
    }

    // Five reads that never end: "Cancelar" in the wait window ends every one of them, each failing
    // with the words of a given-up read of its own table, and the connection serves the next read.
    void cancelEndsEveryReader_data() { addBackendRows(); }
    void cancelEndsEveryReader()
    {
        QFETCH(QString, backend);
        if (backend == "mssql")
            QSKIP("the endless view is written for SQLite and PostgreSQL");
        auto setup = m_db->open();
        QStringList names;
        for (int i = 1; i <= 5; ++i) {
            const QString name = QString("ENDLESS%1").arg(i);
            names << name;
            // The server's database outlives the run: a view left by an earlier one goes first.
            setup->execute(QString("DROP VIEW IF EXISTS \"%1\"").arg(name));
            setup->execute(backend == "sqlite"
                               ? QString("CREATE VIEW \"%1\" AS WITH RECURSIVE r(n) AS (SELECT 1 "
                                         "UNION ALL SELECT n + 1 FROM r) SELECT n FROM r WHERE n < 0")
                                     .arg(name)
                               : QString("CREATE VIEW \"%1\" AS SELECT pg_sleep(600)::text AS n").arg(name));
        }
        ThreadWaiter waiter;
        auto connection = m_db->connection();
        connection->setWaiter(&waiter);
        std::vector<std::unique_ptr<TADOTable>> tables;
        for (int i = 0; i < 5; ++i)
            tables.push_back(makeTable(*connection, QString("ADOTable%1").arg(i + 1), names[i]));
        CancelWhenShown watcher;
        QElapsedTimer clock;
        clock.start();
        const auto failures = TADOTable::openTogether(pointers(tables));
        QVERIFY(watcher.pressed);
        // Well before any statement's own time-out: the cancel ended them, not the server.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(message(failures[std::size_t(i)]), cancelledMessage({ServerTask::Read, names[i]}));
            QVERIFY(!tables[std::size_t(i)]->active());
        }
        // Every statement took its cancel: none was abandoned, which would have dropped the session.
        QVERIFY(connection->connected());
        QVERIFY(!connection->busy());
        auto invoices = makeTable(*connection, "ADOTable6", "OINV");
        invoices->open();
        QCOMPARE(invoices->recordCount(), 300);
    }
};

ORVANE_TEST_MAIN(TestParallelTables)
#include "tst_paralleltables.moc"
