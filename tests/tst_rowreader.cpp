// A table's reads on their own: which columns a read asks for and refuses an answer of another
// shape, that the key is asked of the server once however many reads use it, that the key and the
// columns come from one catalogue question once per connection (or from the key and a read of no
// rows where the catalogue does not know the table), and that the rows read so far are heard as
// they come, on the table's own thread when the read runs on a worker.

#include "adotable.h"
#include "errors.h"
#include "passingsession.h"
#include "rowreader.h"
#include "serverwait.h"
#include "tablekey.h"
#include "testmain.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QThread>

#include <mutex>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A session that passes everything on to a real one, counting the key's questions, and answering
// the read of rows (any query but a description's "WHERE 1=0") with the columns `answer` names,
// when it names any: a server, or someone between it and us, answering other than asked. Its
// catalogue knows no table unless told to pass the question on.
class Witness : public PassingSession
{
public:
    explicit Witness(Backend &db) : PassingSession(db) {}

    int keyAsks = 0;
    QStringList answer;
    QString table;
    bool catalogue = false;
    std::optional<ProviderError> catalogueFails; // what the catalogue question throws, if anything

    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params) override
    {
        if (answer.isEmpty() || sql.contains(QLatin1String("1=0")))
            return inner().query(sql, params);
        QStringList quoted;
        for (const QString &name : answer)
            quoted << inner().quoteIdentifier(name);
        return inner().query(
            QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(u", "), inner().quoteIdentifier(table)));
    }
    QStringList primaryKey(const QString &t) override
    {
        ++keyAsks;
        return inner().primaryKey(t);
    }
    std::optional<TableDescription> describeTable(const QString &t) override
    {
        if (catalogueFails)
            throw *catalogueFails;
        return catalogue ? inner().describeTable(t) : std::nullopt;
    }
};

// What the sessions of one connection were asked, step by step, as a server's log would show it.
struct Asked {
    QStringList questions; // "catalogue", "key", "description" (a read of no rows), "read", "write"
    // The catalogue knows the tables, does not, refuses the question, or describes the second column
    // (Name, read at open) otherwise than the driver does, in what `misdescribed` names, or cannot
    // say how the driver describes some column.
    enum { Knows, DoesNotKnow, Refuses, Misdescribes, Inexact } catalogue = Knows;
    QString misdescribed;  // kind, precision, scale or family
    bool loseNext = false; // the next statement finds the session lost
    std::mutex mutex;      // tables read at once ask on sessions of their own, each on its thread
};

// A session of its own that passes everything on, telling `asked` of each question.
class Counted : public PassingSession
{
public:
    Counted(std::unique_ptr<Backend> db, Asked &asked) : PassingSession(std::move(db)), m_asked(asked) {}

    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params) override
    {
        ask(sql.endsWith(QLatin1String("WHERE 1=0")) ? "description" : "read");
        return inner().query(sql, params);
    }
    qint64 execute(const QString &sql, const std::vector<Parameter> &params) override
    {
        ask("write");
        return inner().execute(sql, params);
    }
    QStringList primaryKey(const QString &t) override
    {
        ask("key");
        return inner().primaryKey(t);
    }
    std::optional<TableDescription> describeTable(const QString &t) override
    {
        ask("catalogue");
        if (m_asked.catalogue == Asked::Refuses)
            throw ProviderError(QStringLiteral("Incorrect syntax near 'INFORMATION_SCHEMA'"), QStringLiteral("42000"),
                                102);
        if (m_asked.catalogue == Asked::DoesNotKnow)
            return std::nullopt;
        std::optional<TableDescription> d = inner().describeTable(t);
        if (d && m_asked.catalogue == Asked::Inexact)
            d->typesExact = false;
        if (d && m_asked.catalogue == Asked::Misdescribes) {
            ColumnInfo &c = d->columns.at(1);
            if (m_asked.misdescribed == QLatin1String("kind"))
                c.kind = FieldKind::Integer;
            else if (m_asked.misdescribed == QLatin1String("precision"))
                c.precision += 1;
            else if (m_asked.misdescribed == QLatin1String("scale"))
                c.scale += 1;
            else
                c.family = SqlFamily::Money;
        }
        return d;
    }
    InsertedRow insertReturning(const QString &t, const QStringList &names,
                                const std::vector<Parameter> &params) override
    {
        ask("write");
        return inner().insertReturning(t, names, params);
    }

private:
    void ask(const char *what)
    {
        const std::lock_guard lock(m_asked.mutex);
        if (std::exchange(m_asked.loseNext, false))
            throw ProviderError(QStringLiteral("Communication link failure"), QStringLiteral("08S01"), 0, true);
        m_asked.questions << QString::fromLatin1(what);
    }

    Asked &m_asked;
};

// The questions asked, but the reads and writes of rows: what a step asked before it read.
QString beforeTheRead(const QStringList &questions)
{
    QStringList before;
    for (const QString &q : questions)
        if (q != QLatin1String("read") && q != QLatin1String("write"))
            before << q;
    return before.join(u'+');
}

// Runs each piece of work on a thread of its own and keeps the user's thread's events going meanwhile,
// as the program's waiter does.
class ThreadWaiter : public ServerWaiter
{
public:
    bool wait(const ServerWait &, std::function<void()> work, const std::function<void()> &,
              const std::function<void()> &) override
    {
        m_busy = true;
        std::unique_ptr<QThread> worker(QThread::create(std::move(work)));
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        m_busy = false;
        return false;
    }
    bool busy() const override { return m_busy; }

private:
    bool m_busy = false;
};

// PARTS, keyed by K:
//   K  Name   Qty  Note
//   2  beta   20   NULL
//   1  alpha  10   uno
//   3  gamma  NULL tres
void createParts(Backend &db)
{
    recreate(db, QStringLiteral("PARTS"),
             QStringLiteral("\"K\" int NOT NULL PRIMARY KEY, \"Name\" varchar(20), \"Qty\" int, \"Note\" varchar(20)"));
    db.execute(QStringLiteral("INSERT INTO \"PARTS\" VALUES (2, 'beta', 20, NULL), (1, 'alpha', 10, 'uno'), "
                              "(3, 'gamma', NULL, 'tres')"));
}

// BULK, keyed by N, with more rows than three blocks of a fetch hold.
constexpr int kBulkRows = 3 * 4096 + 5;
void createBulk(Backend &db)
{
    recreate(db, QStringLiteral("BULK"), QStringLiteral("\"N\" int NOT NULL PRIMARY KEY, \"V\" int"));
    for (int first = 0; first < kBulkRows; first += 500) {
        QStringList rows;
        for (int n = first; n < std::min(first + 500, kBulkRows); ++n)
            rows << QStringLiteral("(%1, %2)").arg(n).arg(n % 7);
        db.execute(QStringLiteral("INSERT INTO \"BULK\" VALUES ") + rows.join(u", "));
    }
}

QStringList namesOf(const std::vector<Column> &columns)
{
    QStringList names;
    for (const Column &c : columns)
        names << c.name();
    return names;
}

QString readFlags(const RowReader::TableRead &read)
{
    QString flags;
    for (const bool r : read.read)
        flags += r ? u'1' : u'0';
    return flags;
}

} // namespace

class TestRowReader : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_session;
    std::unique_ptr<Witness> m_witness;

private slots:
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        ORVANE_INIT_BACKEND_CASE(m_db, {
            m_session = m_db->open();
            createParts(*m_session);
            m_witness = std::make_unique<Witness>(*m_session);
            m_witness->table = QStringLiteral("PARTS");
        });
    }

    void cleanup()
    {
        m_witness.reset();
        m_session.reset();
        m_db.reset();
    }

    // Which columns a read of the whole table reads: the named ones with the key and the filter's
    // ("" in `read` for every column), each column kept in its place either way.
    void columnsAsked_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("read");
        QTest::newRow("nothing named: every column") << QStringList() << QString() << QString();
        QTest::newRow("one named, with the key") << QStringList{"Name"} << QString() << QString("1100");
        QTest::newRow("names in any case") << QStringList{"qty", "NOTE"} << QString() << QString("1011");
        QTest::newRow("the filter's column too") << QStringList{"Name"} << QString("Qty>5") << QString("1110");
        QTest::newRow("a filter the engine rejects adds nothing")
            << QStringList{"Name"} << QString("Qty>>5") << QString("1100");
        QTest::newRow("an unknown name adds nothing") << QStringList{"Name", "Missing"} << QString() << QString("1100");
        QTest::newRow("every column named: every column")
            << QStringList{"Name", "Qty", "Note"} << QString() << QString();
    }
    void columnsAsked()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, filter);
        QFETCH(QString, read);
        TableKey key;
        RowReader reader(*m_witness, QStringLiteral("PARTS"), key, QStringLiteral("ADOTable1"));
        const RowReader::TableRead got = reader.readTable(names, filter);
        QCOMPARE(namesOf(got.columns), (QStringList{"K", "Name", "Qty", "Note"}));
        QCOMPARE(readFlags(got), read);
        for (std::size_t i = 0; i < got.columns.size(); ++i)
            QCOMPARE(got.columns[i].size(), std::size_t(read.isEmpty() || read[int(i)] == u'1' ? 3 : 0));
        // Each row's values stay together, each in its own column.
        const std::size_t note = 3;
        if (!got.columns[note].size())
            return;
        QStringList rows;
        for (std::size_t r = 0; r < got.columns[0].size(); ++r)
            rows << got.columns[0].value(r).toString() + u'=' + got.columns[note].value(r).toString();
        rows.sort();
        QCOMPARE(rows, (QStringList{"1=uno", "2=", "3=tres"}));
    }

    // A table without a key is read whole whatever is named: nothing could match a column read later.
    void withoutKeyEveryColumn()
    {
        recreate(*m_session, QStringLiteral("LOOSE"), QStringLiteral("\"A\" int, \"B\" int"));
        m_session->execute(QStringLiteral("INSERT INTO \"LOOSE\" VALUES (1, 2)"));
        TableKey key;
        RowReader reader(*m_witness, QStringLiteral("LOOSE"), key, QStringLiteral("ADOTable1"));
        const RowReader::TableRead got = reader.readTable({QStringLiteral("A")}, {});
        QVERIFY(got.read.empty());
        QCOMPARE(got.columns.at(1).value(0), Value(2));
        QVERIFY(key.known());
        QCOMPARE(key.columns(), QStringList());
    }

    // Rows are stored by place, so an answer with other columns than asked (in another order, fewer,
    // more) is refused, whichever read asked.
    void answeredOtherThanAsked_data()
    {
        QTest::addColumn<bool>("late");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("open: as asked") << false << QStringList{"K", "Name"} << false << false;
        QTest::newRow("catalogue, open: as asked") << false << QStringList{"K", "Name"} << false << true;
        QTest::newRow("open: another order") << false << QStringList{"Name", "K"} << true << false;
        QTest::newRow("catalogue, open: another order") << false << QStringList{"Name", "K"} << true << true;
        QTest::newRow("open: one fewer") << false << QStringList{"K"} << true << false;
        QTest::newRow("catalogue, open: one fewer") << false << QStringList{"K"} << true << true;
        QTest::newRow("open: one more") << false << QStringList{"K", "Name", "Qty"} << true << false;
        QTest::newRow("catalogue, open: one more") << false << QStringList{"K", "Name", "Qty"} << true << true;
        QTest::newRow("late: as asked") << true << QStringList{"K", "Qty", "Note"} << false << false;
        QTest::newRow("catalogue, late: as asked") << true << QStringList{"K", "Qty", "Note"} << false << true;
        QTest::newRow("late: another order") << true << QStringList{"K", "Note", "Qty"} << true << false;
        QTest::newRow("catalogue, late: another order") << true << QStringList{"K", "Note", "Qty"} << true << true;
        QTest::newRow("late: without the key") << true << QStringList{"Qty", "Note"} << true << false;
        QTest::newRow("catalogue, late: without the key") << true << QStringList{"Qty", "Note"} << true << true;
        QTest::newRow("late: one more") << true << QStringList{"K", "Qty", "Note", "Name"} << true << false;
        QTest::newRow("catalogue, late: one more") << true << QStringList{"K", "Qty", "Note", "Name"} << true << true;
    }
    void answeredOtherThanAsked()
    {
        QFETCH(bool, late);
        QFETCH(QStringList, answer);
        QFETCH(bool, refused);
        QFETCH(bool, catalogue);
        m_witness->answer = answer;
        m_witness->catalogue = catalogue;
        TableKey key;
        RowReader reader(*m_witness, QStringLiteral("PARTS"), key, QStringLiteral("ADOTable1"));
        const QString error = errorOf([&] {
            if (late)
                QCOMPARE(namesOf(reader.readByKey({QStringLiteral("Qty"), QStringLiteral("Note")})), answer);
            else
                QCOMPARE(readFlags(reader.readTable({QStringLiteral("Name")}, {})), QString("1100"));
        });
        QCOMPARE(error, refused
                            ? QString("ADOTable1: The server answered the read of PARTS with other columns than asked")
                            : QString("<no error>"));
    }

    // The key is asked of the server the first time a read needs it, and never again for the same
    // TableKey, in this reader or a later one; a read of every column does not need it.
    void keyLearntOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("knownBefore");
        QTest::addColumn<int>("asks");
        QTest::newRow("a read of every column") << QStringList{"whole"} << false << 0;
        QTest::newRow("a read of some columns") << QStringList{"some"} << false << 1;
        QTest::newRow("a late read") << QStringList{"late"} << false << 1;
        QTest::newRow("every read, one reader") << QStringList{"some", "late", "key", "late"} << false << 1;
        QTest::newRow("every read, a reader each") << QStringList{"some", "new", "late", "new", "key"} << false << 1;
        QTest::newRow("known before") << QStringList{"some", "late", "key"} << true << 0;
    }
    void keyLearntOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, knownBefore);
        QFETCH(int, asks);
        TableKey key;
        if (knownBefore) {
            key.learn(*m_session, QStringLiteral("PARTS"));
            QVERIFY(key.known());
        }
        auto reader = std::make_unique<RowReader>(*m_witness, QStringLiteral("PARTS"), key, QStringLiteral("T"));
        for (const QString &step : steps) {
            if (step == QLatin1String("whole"))
                reader->readTable({}, {});
            else if (step == QLatin1String("some"))
                reader->readTable({QStringLiteral("Qty")}, {});
            else if (step == QLatin1String("late"))
                reader->readByKey({QStringLiteral("Name")});
            else if (step == QLatin1String("key"))
                QCOMPARE(reader->keyColumns(), QStringList{"K"});
            else
                reader = std::make_unique<RowReader>(*m_witness, QStringLiteral("PARTS"), key, QStringLiteral("T"));
        }
        QCOMPARE(m_witness->keyAsks, asks);
        QCOMPARE(key.known(), knownBefore || asks > 0);
    }

    // What a copy of the key learnt is kept by the key it was copied from, and only when that one
    // knew nothing: a key learnt for a table must not be replaced by a later copy's.
    void keptFromCopy()
    {
        TableKey owner;
        TableKey copy = owner;
        copy.learn(*m_witness, QStringLiteral("PARTS"));
        QVERIFY(!owner.known());
        owner.keep(copy);
        QCOMPARE(owner.columns(), QStringList{"K"});
        recreate(*m_session, QStringLiteral("LOOSE"), QStringLiteral("\"A\" int"));
        TableKey other;
        other.learn(*m_witness, QStringLiteral("LOOSE"));
        owner.keep(other);
        QCOMPARE(owner.columns(), QStringList{"K"});
        owner.forget();
        QVERIFY(!owner.known());
        QCOMPARE(m_witness->keyAsks, 2);
    }

    // A table's key and columns are asked once per connection, in one catalogue question, whatever
    // the number of tables that read it, and asked again once the session is gone. Where the catalogue
    // does not know the table, the key and a read of no rows stand in, learnt once as well. Either
    // way the rows, the fields and their descriptions are the driver's own, the unread ones too.
    void askedOncePerConnection_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("asked"); // before the read, step by step
        QTest::newRow("the first open asks the catalogue alone") << QStringList{"open A"} << QStringList{"catalogue"};
        QTest::newRow("the same table again asks nothing")
            << QStringList{"open A", "open A"} << QStringList{"catalogue", ""};
        QTest::newRow("another table of the same name asks nothing, to read or to write")
            << QStringList{"open A", "open B", "post B", "refresh B"} << QStringList{"catalogue", "", "", ""};
        QTest::newRow("a write first learns what the open needs")
            << QStringList{"open all B", "post B", "open A"} << QStringList{"", "catalogue", ""};
        // Read at once, each table on a session of its own, neither finds the other's answer: both ask.
        QTest::newRow("tables read at once ask the first time, then neither")
            << QStringList{"open together", "open together"} << QStringList{"catalogue+catalogue", ""};
        QTest::newRow("tables read at once after one open ask nothing")
            << QStringList{"open A", "open together"} << QStringList{"catalogue", ""};
        QTest::newRow("asked again once the connection closed")
            << QStringList{"open A", "close", "open A", "open B"} << QStringList{"catalogue", "", "catalogue", ""};
        QTest::newRow("asked again once the session was lost")
            << QStringList{"open A", "lose", "open B", "open A"} << QStringList{"catalogue", "", "catalogue", ""};
        QTest::newRow("a table the catalogue does not know: the key and a description, once")
            << QStringList{"no catalogue", "open A", "open B", "close", "open B"}
            << QStringList{"", "catalogue+key+description", "", "", "catalogue+key+description"};
        for (const char *what : {"kind", "precision", "scale", "family"})
            QTest::addRow("a catalogue that describes a column read otherwise (%s): the driver's description", what)
                << QStringList{QStringLiteral("misdescribing catalogue: ") + QLatin1String(what), "open A", "open B"}
                << QStringList{"", "catalogue+key+description", ""};
        QTest::newRow("a type the catalogue cannot describe: a description, the key kept")
            << QStringList{"inexact catalogue", "open A", "open B"} << QStringList{"", "catalogue+description", ""};
        QTest::newRow("a table keeps its key through a lost session")
            << QStringList{"open A", "lose", "post A"} << QStringList{"catalogue", "", ""};
        QTest::newRow("a catalogue that refuses the question: the same")
            << QStringList{"refusing catalogue", "open A", "open B"}
            << QStringList{"", "catalogue+key+description", ""};
    }
    void askedOncePerConnection()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, asked);
        // The driver's own description of every column, the one the table must show.
        const std::vector<ColumnInfo> driver = m_session->query("SELECT * FROM \"PARTS\" WHERE 1=0")->columns();
        Asked log;
        auto connection = m_db->connection();
        connection->setSessionOpener(
            [&](const ConnectionSettings &s) { return std::make_unique<Counted>(openBackend(s), log); });
        auto a = makeTable(*connection, "ADOTable1", "PARTS");
        auto b = makeTable(*connection, "ADOTable2", "PARTS");
        a->useFields({"Name"});
        b->useFields({"Name"});
        QStringList heard;
        for (const QString &step : steps) {
            log.questions.clear();
            TADOTable &t = step.endsWith(u'A') ? *a : *b;
            if (step == QLatin1String("open together")) {
                a->close();
                b->close();
                for (const std::exception_ptr &failure : TADOTable::openTogether({a.get(), b.get()}))
                    QVERIFY(!failure);
                QCOMPARE(a->recordCount(), 3);
                QVERIFY(b->Locate("K", Value(1), {}));
                QCOMPARE(b->FieldValues("Note"), Value(QStringLiteral("uno")));
            } else if (step.startsWith(QLatin1String("open"))) {
                t.close();
                if (step.startsWith(QLatin1String("open all")))
                    t.useAllFields();
                t.open();
                QCOMPARE(t.recordCount(), 3);
                QCOMPARE(t.fieldCount(), int(driver.size()));
                for (int i = 0; i < t.fieldCount(); ++i)
                    QVERIFY2(sameDescription(t.field(i), driver[std::size_t(i)]), qPrintable(t.field(i).name));
                QVERIFY(t.Locate("K", Value(1), {}));
                QCOMPARE(t.FieldValues("Name"), Value(QStringLiteral("alpha")));
                QCOMPARE(t.FieldValues("Note"), Value(QStringLiteral("uno")));
            } else if (step.startsWith(QLatin1String("post"))) {
                t.edit();
                t.setFieldValue("Qty", Value(11));
                t.post();
            } else if (step == QLatin1String("refresh B")) {
                b->refresh();
            } else if (step == QLatin1String("close")) {
                connection->close();
            } else if (step == QLatin1String("lose")) {
                log.loseNext = true;
                QVERIFY(errorOf([&] {
                            connection->run(ServerWait{}, [](Backend &db) { db.query("SELECT 1"); });
                        }).startsWith("Communication link failure"));
                QVERIFY(!connection->connected());
            } else if (step == QLatin1String("no catalogue")) {
                log.catalogue = Asked::DoesNotKnow;
            } else if (step == QLatin1String("refusing catalogue")) {
                log.catalogue = Asked::Refuses;
            } else if (step == QLatin1String("inexact catalogue")) {
                log.catalogue = Asked::Inexact;
            } else if (step.startsWith(QLatin1String("misdescribing catalogue: "))) {
                log.catalogue = Asked::Misdescribes;
                log.misdescribed = step.section(u' ', -1);
            }
            heard << beforeTheRead(log.questions);
        }
        QCOMPARE(heard, asked);
    }

    // What the catalogue says of a table is what the server answers about it apart: the key its own
    // question gives, the columns and their descriptions a read of no rows gives, each type as the
    // driver describes it. A name it does not find gives nothing.
    void catalogueAsTheDriver_data()
    {
        QTest::addColumn<QStringList>("types"); // per dialect, "sqlserver:" "postgres:" or "sqlite:" first
        QTest::addColumn<QString>("inexactOn"); // the dialects whose drivers describe some of them as set
        const QStringList whole{"int", "smallint", "bigint", "sqlserver:tinyint", "sqlserver:bit", "sqlite:integer"};
        const QStringList exact{"numeric(19,6)",   "numeric(9,0)",         "decimal(38,10)",           "numeric(5,2)",
                                "sqlserver:money", "sqlserver:smallmoney", "sqlite:numeric text(19,6)"};
        const QStringList dates{
            "sqlite:date",        "postgres:date",         "sqlserver:datetime",    "sqlserver:smalldatetime",
            "postgres:timestamp", "postgres:timestamp(3)", "postgres:timestamp(0)", "sqlite:datetime"};
        const QStringList texts{"varchar(20)",
                                "char(1)",
                                "sqlserver:nvarchar(40)",
                                "sqlserver:nchar(3)",
                                "postgres:varchar(1200)",
                                "sqlite:nvarchar(40)",
                                "sqlite:text"};
        QTest::newRow("whole numbers") << whole << QString();
        QTest::newRow("exact numbers") << exact << QString();
        QTest::newRow("dates") << dates << QString();
        QTest::newRow("texts") << texts << QString();
        // Their size, a boolean's type, the scale of an unsized numeric: as the driver's options say;
        // SQL Server's newer dates, as the version of TDS spoken does.
        QTest::newRow("texts of no length, booleans, unsized numbers, newer dates")
            << QStringList{"sqlserver:nvarchar(max)", "sqlserver:date",   "sqlserver:datetime2", "postgres:text",
                           "postgres:boolean",        "postgres:numeric", "sqlite:text"}
            << QString("sqlserver postgres");
    }

    void catalogueAsTheDriver()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, inexactOn);
        const QString prefix = m_session->dialect() == Dialect::SqlServer    ? "sqlserver:"
                               : m_session->dialect() == Dialect::PostgreSQL ? "postgres:"
                                                                             : "sqlite:";
        QStringList columns{"\"Id\" int NOT NULL", "\"Line\" int NOT NULL"};
        for (QString type : types) {
            if (type.contains(u':') && !type.startsWith(prefix))
                continue;
            type.remove(prefix);
            columns << QStringLiteral("\"C%1\" %2").arg(columns.size()).arg(type);
        }
        columns << "PRIMARY KEY (\"Line\", \"Id\")";
        recreate(*m_session, "Types", columns.join(", "));
        const std::optional<TableDescription> got = m_session->describeTable("Types");
        QVERIFY(got);
        QCOMPARE(got->key, m_session->primaryKey("Types"));
        QCOMPARE(got->key, (QStringList{"Line", "Id"}));
        const std::vector<ColumnInfo> driver = m_session->query("SELECT * FROM \"Types\" WHERE 1=0")->columns();
        QCOMPARE(got->columns.size(), driver.size());
        QCOMPARE(got->typesExact, !inexactOn.contains(prefix.chopped(1)));
        for (std::size_t i = 0; got->typesExact && i < driver.size(); ++i)
            QVERIFY2(sameDescription(got->columns[i], driver[i]),
                     qPrintable(QStringLiteral("%1: %2 %3,%4 against %5 %6,%7")
                                    .arg(driver[i].name, kindName(got->columns[i].kind))
                                    .arg(got->columns[i].precision)
                                    .arg(got->columns[i].scale)
                                    .arg(kindName(driver[i].kind))
                                    .arg(driver[i].precision)
                                    .arg(driver[i].scale)));
        QVERIFY(!m_session->describeTable("NoSuchTable"));
        QVERIFY(!m_session->describeTable("types ")); // no name but the table's own finds it
    }

    // A catalogue question the server refuses leaves the key and a read of no rows to stand in; one
    // that found the session lost, was cancelled or ran out of time fails the read as either of those
    // would have, with nothing more sent.
    void catalogueFails_data()
    {
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<qint64>("native");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("standsIn");
        QTest::newRow("a syntax the server lacks") << "42000" << qint64(102) << false << true;
        QTest::newRow("a session the server is ending") << "57P01" << qint64(0) << false << true;
        QTest::newRow("SQLite's plain error") << "" << qint64(1) << false << true;
        QTest::newRow("the session lost") << "08S01" << qint64(0) << true << false;
        QTest::newRow("cancelled") << "HY008" << qint64(0) << false << false;
        QTest::newRow("out of time") << "HYT00" << qint64(0) << false << false;
        QTest::newRow("out of time to connect") << "HYT01" << qint64(0) << false << false;
        QTest::newRow("PostgreSQL's time-out") << "57014" << qint64(0) << false << false;
        QTest::newRow("SQLite busy") << "" << qint64(5) << false << false;
        QTest::newRow("SQLite interrupted") << "" << qint64(9) << false << false;
    }
    void catalogueFails()
    {
        QFETCH(QString, sqlState);
        QFETCH(qint64, native);
        QFETCH(bool, lost);
        QFETCH(bool, standsIn);
        m_witness->catalogueFails = ProviderError("the catalogue failed", sqlState, native, lost);
        TableKey key;
        RowReader reader(*m_witness, QStringLiteral("PARTS"), key, QStringLiteral("ADOTable1"));
        const QString error = errorOf([&] { QCOMPARE(readFlags(reader.readTable({"Name"}, {})), QString("1100")); });
        QCOMPARE(error, standsIn ? QString("<no error>") : QString("the catalogue failed"));
        QCOMPARE(m_witness->keyAsks, standsIn ? 1 : 0);
    }

    // A shape learnt on a connection that no longer holds (the table changed since, by another
    // session) is found by the read, and the read is made again as a table the catalogue does not
    // know is: the open succeeds with the table as it is now.
    void shapeChangedSince_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("fieldCount");
        QTest::newRow("a column read dropped") << "DROP COLUMN \"Qty\"" << QStringList{"Qty"} << 3;
        QTest::newRow("a column added, every one named")
            << "ADD \"Extra\" int" << QStringList{"Name", "Qty", "Note"} << 5;
    }
    void shapeChangedSince()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, fields);
        QFETCH(int, fieldCount);
        Asked log;
        auto connection = m_db->connection();
        connection->setSessionOpener(
            [&](const ConnectionSettings &s) { return std::make_unique<Counted>(openBackend(s), log); });
        auto t = makeTable(*connection, "ADOTable1", "PARTS");
        t->useFields(fields);
        t->open();
        t->close();
        m_session->execute("ALTER TABLE \"PARTS\" " + change);
        log.questions.clear();
        t->open();
        QCOMPARE(beforeTheRead(log.questions), QString("key+description"));
        QCOMPARE(t->fieldCount(), fieldCount);
        QCOMPARE(t->recordCount(), 3);
        QVERIFY(t->Locate("K", Value(3), {}));
        QCOMPARE(t->FieldValues("Name"), Value(QStringLiteral("gamma")));
        log.questions.clear();
        t->close();
        t->open(); // what was learnt again is what the connection keeps
        QCOMPARE(beforeTheRead(log.questions), QString());
    }

    // Progress hears the rows read so far after each block, growing to every row; a late read does
    // not report.
    void progress()
    {
        createBulk(*m_session);
        TableKey key;
        RowReader reader(*m_witness, QStringLiteral("BULK"), key, QStringLiteral("ADOTable1"));
        std::vector<qint64> heard;
        const RowReader::TableRead read =
            reader.readTable({QStringLiteral("V")}, {}, [&](qint64 rows) { heard.push_back(rows); });
        QCOMPARE(read.columns.at(0).size(), std::size_t(kBulkRows));
        QVERIFY2(heard.size() >= 4, qPrintable(QString::number(heard.size())));
        QCOMPARE(heard.back(), qint64(kBulkRows));
        for (std::size_t i = 1; i < heard.size(); ++i)
            QVERIFY(heard[i] > heard[i - 1] && heard[i] - heard[i - 1] <= 4096);
        QCOMPARE(reader.readByKey({QStringLiteral("V")}).at(1).size(), std::size_t(kBulkRows));
    }

    // A table read on a worker thread tells its rows read on its own thread, whatever the listener's
    // connection, before or soon after the read ends, and the last count is every row.
    void tableProgressOnItsThread()
    {
        createBulk(*m_session);
        ThreadWaiter waiter;
        auto connection = m_db->connection();
        connection->setWaiter(&waiter);
        auto table = makeTable(*connection, QStringLiteral("ADOTable1"), QStringLiteral("BULK"));
        std::vector<qint64> heard;
        bool elsewhere = false;
        connect(
            table.get(), &TADOTable::readProgress, table.get(),
            [&](qint64 rows) {
                elsewhere = elsewhere || QThread::currentThread() != table->thread();
                heard.push_back(rows);
            },
            Qt::DirectConnection);
        table->open();
        QTRY_COMPARE(heard.empty() ? qint64(0) : heard.back(), qint64(kBulkRows));
        QVERIFY(!elsewhere);
        QCOMPARE(table->recordCount(), kBulkRows);
        table->close();
        connection->setWaiter(nullptr);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestRowReader)
#include "tst_rowreader.moc"
