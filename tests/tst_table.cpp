// The client-side table against real databases: what it reads, how it filters, locates and moves,
// and what reaches the server when it writes.

#include "errors.h"
#include "testmain.h"
#include "testsupport.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Midnight, as no time is given. Every DOCS row carries this date, so no case can tell the rows
// apart by it.
const DateTime kMarch15 = DateTime::fromParts(2026, 3, 15);

// Dereferenced without a check: the text must parse as a decimal.
Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }
// Names go through UTF-8 explicitly, because many of them carry accents that the comparisons
// depend on.
Value str(const char *utf8) { return QString::fromUtf8(utf8); }

// Six documents small enough to hold in one's head; server order is DocEntry order.
//   DocEntry DocNum ReceiptNum CardName   DocTotal
//   1        120    5          Ángel      100
//   2        12     0          Beto       200
//   3        7      NULL       Carla      300
//   4        12     5          Ñoño       400
//   5        30     -1         ángela     500
//   6        45     8          Beatriz    NULL
void createDocs(Backend &db)
{
    // The three types are filled in by number, not by position: %1 is the name's, %2 the date's
    // and %3 the total's, although the total stands before the date.
    recreate(db, QStringLiteral("DOCS"),
             QStringLiteral("\"DocEntry\" int NOT NULL PRIMARY KEY, \"DocNum\" int, \"ReceiptNum\" int, "
                            "\"CardName\" %1, \"DocTotal\" %3, \"DocDate\" %2")
                 .arg(sqlType(db, "nvarchar(60)"), sqlType(db, "datetime"), sqlType(db, "numeric(19,6)")));
    const QString insert = QStringLiteral("INSERT INTO \"DOCS\" VALUES (?, ?, ?, ?, ?, ?)");
    // The receipt and the total are Values and not plain numbers, because one row of each is NULL.
    struct Row {
        int entry, num;
        Value receipt;
        const char *name;
        Value total;
    };
    const Row rows[] = {{1, 120, 5, "Ángel", dec("100")},     {2, 12, 0, "Beto", dec("200")},
                        {3, 7, Value(), "Carla", dec("300")}, {4, 12, 5, "Ñoño", dec("400")},
                        {5, 30, -1, "ángela", dec("500")},    {6, 45, 8, "Beatriz", Value()}};
    // Each parameter carries its kind beside its value, so a NULL receipt or total is still bound
    // as an integer or a decimal.
    for (const Row &r : rows)
        db.execute(insert, {{FieldKind::Integer, r.entry},
                            {FieldKind::Integer, r.num},
                            {FieldKind::Integer, r.receipt},
                            {FieldKind::Text, str(r.name)},
                            {FieldKind::Decimal, r.total},
                            {FieldKind::DateTime, kMarch15}});
}

// Lists the visible rows in view order by standing on each in turn. It therefore moves the table,
// which posts a modified row, and ends on the first row; callers that need another row must go
// there again.
QList<qint64> entries(TADOTable &t)
{
    QList<qint64> out;
    for (int p = 0; p < t.recordCount(); ++p) {
        t.moveTo(p);
        out << t.FieldValues(QStringLiteral("DocEntry")).asInteger();
    }
    // Without a visible row there is nowhere to return to, and the list stays empty.
    if (t.recordCount() > 0)
        t.first();
    return out;
}

// Reads what the server holds through a session of its own, past the table's local copy. The whole
// table is fetched, value first and key second, and the key is looked up here, so no order is
// needed.
Value serverValue(Backend &db, const QString &column, int key, const QString &table = QStringLiteral("DOCS"),
                  const QString &keyColumn = QStringLiteral("DocEntry"))
{
    const int docEntry = key;
    auto result =
        db.query(QStringLiteral("SELECT %1, %2 FROM %3")
                     .arg(db.quoteIdentifier(column), db.quoteIdentifier(keyColumn), db.quoteIdentifier(table)));
    std::vector<Column> columns;
    for (const auto &info : result->columns())
        columns.emplace_back(info);
    while (result->fetch(columns, 100) > 0) {
    }
    for (std::size_t r = 0; r < columns[1].size(); ++r)
        if (columns[1].value(r) == Value(docEntry))
            return columns[0].value(r);
    // A missing row answers with this text and not with NULL, so a deleted row cannot be mistaken
    // for one whose column is NULL.
    return QStringLiteral("<no such row>");
}

} // namespace

// Every case starts from the same six documents, opened in m_docs through m_connection, while
// m_other plays the other user: it prepares tables, changes rows behind the table's back and
// checks what arrived.
class TestTable : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Kept apart from m_connection, so what it reads has reached the database and is not just the
    // table's own copy.
    std::unique_ptr<Backend> m_other; // another user's session
    std::unique_ptr<TADOConnection> m_connection;
    std::unique_ptr<TADOTable> m_docs;

private slots:
    // Rows added here are global data: Qt Test repeats every case for each of them, and
    // QFETCH_GLOBAL tells a case which backend it is on.
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        // The order matters: DOCS must exist before m_docs opens, because the rows are copied at
        // that moment. After the open the table stands on DocEntry 1.
        ORVANE_INIT_BACKEND_CASE(m_db, {
            m_other = m_db->open();
            createDocs(*m_other);
            m_connection = m_db->connection();
            m_docs = makeTable(*m_connection, QStringLiteral("ADOTable1"), QStringLiteral("DOCS"));
            m_docs->open();
        });
    }

    void cleanup()
    {
        // Taken down from the user to the used: table, connection, other session, database. Some
        // cases have already reset the table or the connection; resetting an empty pointer does
        // nothing.
        m_docs.reset();
        m_connection.reset();
        m_other.reset();
        m_db.reset();
    }

    // Writes one row of ordinary values, one of negatives, one of NULLs and one of large, zero and
    // empty values, then checks both the kind of each field and the exact value read.
    void kindsAndValues()
    {
        recreate(*m_other, QStringLiteral("KINDS"),
                 QStringLiteral("\"Id\" int NOT NULL PRIMARY KEY, \"Small\" smallint, \"Whole\" numeric(9,0), "
                                "\"Amount\" %3, \"Price\" %4, \"Ratio\" float, \"Stamp\" %1, "
                                "\"Name\" %2")
                     .arg(sqlType(*m_other, "datetime"), sqlType(*m_other, "nvarchar(60)"),
                          sqlType(*m_other, "numeric(19,6)"), sqlType(*m_other, "numeric(12,2)")));
        // Fixed4 counts ten-thousandths, so 123400 is a price of 12.34. The last row's empty text
        // must stay apart from the NULL name in the row before it.
        const std::vector<std::vector<Value>> rows = {
            {1, 7, 123456789, dec("1160"), Fixed4{123400}, 0.1, kMarch15, str("Compañía Ñandú, Güémez")},
            {2, -3, -5, dec("-0.000001"), Fixed4{-999900}, -2.5e10, DateTime::fromParts(2026, 12, 31, 23, 59, 58),
             str("plain")},
            {3, Value(), Value(), Value(), Value(), Value(), Value(), Value()},
            {4, 0, 0, dec("9999999999999.999999"), Fixed4{99999999999900}, 0.0,
             DateTime::fromParts(1999, 1, 1, 0, 0, 1), str("")},
        };
        // Used twice, as the kinds to bind with and as the kinds expected back. A numeric without
        // decimals reads as an integer, one with two as Fixed4 and one with six as a decimal.
        const FieldKind kinds[] = {FieldKind::Integer, FieldKind::Integer, FieldKind::Integer,  FieldKind::Decimal,
                                   FieldKind::Fixed4,  FieldKind::Float,   FieldKind::DateTime, FieldKind::Text};
        for (const auto &row : rows) {
            std::vector<Parameter> params;
            for (std::size_t i = 0; i < row.size(); ++i)
                params.push_back({kinds[i], row[i]});
            m_other->execute(QStringLiteral("INSERT INTO \"KINDS\" VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), params);
        }

        auto kindsTable = makeTable(*m_connection, QStringLiteral("ADOTable2"), QStringLiteral("KINDS"));
        kindsTable->open();
        QCOMPARE(kindsTable->fieldCount(), 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(kindsTable->field(i).kind), int(kinds[i]));
        QCOMPARE(kindsTable->recordCount(), 4);
        // The table opens on its first row, and the rows were inserted in key order, so moving
        // along with next() pairs each one with its source.
        for (const auto &row : rows) {
            for (int i = 0; i < 8; ++i)
                QCOMPARE(kindsTable->fieldValue(i), row[std::size_t(i)]);
            kindsTable->next();
        }
    }

    void fieldNames()
    {
        // DocNum is found although it is asked for in small letters.
        QCOMPARE(m_docs->FieldValues(QStringLiteral("docnum")), Value(120)); // any case
        QCOMPARE(errorOf([&] { m_docs->FieldValues(QStringLiteral("Nope")); }),
                 QStringLiteral("ADOTable1: Field 'Nope' not found"));
        // A table that was never opened has no fields yet, so the complaint is about the field and
        // not about a closed dataset.
        auto closed = makeTable(*m_connection, QStringLiteral("ADOTable3"), QStringLiteral("DOCS"));
        QCOMPARE(errorOf([&] { closed->FieldValues(QStringLiteral("DocEntry")); }),
                 QStringLiteral("ADOTable3: Field 'DocEntry' not found"));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty passes all") << QString() << QList<qint64>{1, 2, 3, 4, 5, 6};
        // Receipts 5, 5 and 8 pass; 0, -1 and the NULL of DocEntry 3 do not.
        QTest::newRow("master filter, any case") << QStringLiteral("receiptnum>0") << QList<qint64>{1, 4, 6};
        QTest::newRow("link") << QStringLiteral("ReceiptNum=5") << QList<qint64>{1, 4};
        QTest::newRow("zero") << QStringLiteral("RECEIPTNUM=0") << QList<qint64>{2};
        QTest::newRow("negative") << QStringLiteral("ReceiptNum=-1") << QList<qint64>{5};
        // The receipts 0, -1 and 8 differ from 5. DocEntry 3 has none, and a comparison with NULL
        // is not true, as in SQL.
        QTest::newRow("NULL never passes") << QStringLiteral("ReceiptNum<>5") << QList<qint64>{2, 5, 6};
        // The total is stored with up to six decimals and the filter has none; they must compare
        // as numbers.
        QTest::newRow("exact decimal") << QStringLiteral("DocTotal=300") << QList<qint64>{3};
        QTest::newRow("decimal range skips NULL") << QStringLiteral("DocTotal>250") << QList<qint64>{3, 4, 5};
        QTest::newRow("no match") << QStringLiteral("DocEntry=99") << QList<qint64>{};
        QTest::newRow("no row") << FilterExpression::noRows() << QList<qint64>{};
        // The text that passes no row is recognised with blanks around and inside it.
        QTest::newRow("no row, blanks") << QStringLiteral(" 1 = 0 ") << QList<qint64>{};
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, expected);
        m_docs->setFilter(filter);
        QCOMPARE(entries(*m_docs), expected);
        // The text is kept as it was given, in its own case and with its blanks, whatever is made
        // of it inside.
        QCOMPARE(m_docs->Filter(), filter);
    }

    // An empty message asks only that the error name the table; otherwise the whole text must
    // match.
    void rejectedFilterKeepsTextAndRows_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown column") << QStringLiteral("Nope=1")
                                        << QStringLiteral("ADOTable1: Field 'Nope' not found");
        // A filter is one column compared with one number. Letters, a second condition, a text
        // column and a number beyond the column's range all fall outside that.
        QTest::newRow("not a number") << QStringLiteral("DocEntry=abc") << QString();
        QTest::newRow("more than one comparison") << QStringLiteral("DocEntry=1 OR 1=1") << QString();
        QTest::newRow("text column") << QStringLiteral("CardName=1") << QString();
        QTest::newRow("out of range") << QStringLiteral("DocEntry=99999999999999999999") << QString();
        // Of comparisons without a column, only the one that passes no row.
        QTest::newRow("every row") << QStringLiteral("1=1") << QString();
        QTest::newRow("other numbers") << QStringLiteral("0=1") << QString();
        QTest::newRow("no row, other operator") << QStringLiteral("1<>0") << QString();
    }
    void rejectedFilterKeepsTextAndRows()
    {
        QFETCH(QString, filter);
        QFETCH(QString, message);
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        // The table now stands on DocEntry 4, the second of the two rows with receipt 5. A filter
        // applied by mistake would show as another position or another count.
        m_docs->next();
        // Created after the valid filter was set, so it counts only what the refused one sends.
        QSignalSpy changed(m_docs.get(), &TADOTable::rowsReplaced);
        const QString error = errorOf([&] { m_docs->setFilter(filter); });
        QVERIFY(error.startsWith(QStringLiteral("ADOTable1: ")));
        if (!message.isEmpty())
            QCOMPARE(error, message);
        QCOMPARE(m_docs->Filter(), QStringLiteral("ReceiptNum=5"));
        QCOMPARE(m_docs->recordCount(), 2);
        QCOMPARE(m_docs->recNo(), 1);
        QCOMPARE(changed.count(), 0);
        // Nor is a pending change posted for a text that is then refused.
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("CardName"), str("pending"));
        // The new text must be checked before the pending change is posted. The other way round,
        // the name would reach the server even though the filter is then refused.
        QVERIFY(errorOf([&] { m_docs->setFilter(filter); }) != QStringLiteral("<no error>"));
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 4), str("Ñoño"));
        // Drops the pending name, which is otherwise still waiting to be posted.
        m_docs->cancel();
    }

    void unchangedFilterDoesNothing()
    {
        // Two rows pass, and next() leaves the first, so a filter that went back to the start
        // would show.
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        m_docs->next();
        QSignalSpy data(m_docs.get(), &TADOTable::rowsReplaced);
        QSignalSpy current(m_docs.get(), &TADOTable::currentChanged);
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        QCOMPARE(m_docs->recNo(), 1);
        QCOMPARE(data.count() + current.count(), 0);
        // Only an exact repeat counts as unchanged: another spelling re-applies and goes back to the first row.
        m_docs->setFilter(QStringLiteral("receiptnum=5"));
        QCOMPARE(m_docs->recNo(), 0);
        // The same spy has been counting since before the exact repeat, so 1 means that only the
        // other spelling replaced the rows.
        QCOMPARE(data.count(), 1);
    }

    void closedTableOnlyStoresFilter()
    {
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable2"), QStringLiteral("DOCS"));
        // The table comes with filtering switched on; with that off, a stored filter would have no
        // effect on open().
        QVERIFY(t->Filtered());
        t->setFilter(QStringLiteral("Whatever=1")); // not checked until it can be applied
        QCOMPARE(t->Filter(), QStringLiteral("Whatever=1"));
        // Replaced before the table opens, so the unknown column of the first text is never looked
        // up.
        t->setFilter(QStringLiteral("receiptnum>0"));
        t->open();
        QCOMPARE(entries(*t), (QList<qint64>{1, 4, 6}));
    }

    // The filter that passes no row names no column: a table takes it closed, opens with no row, and
    // a row written under it, whatever its values, does not pass it once the rows are read again.
    void noRowsFilter()
    {
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable2"), QStringLiteral("DOCS"));
        // Asks for DocNum alone, and the filter needs no column either, so ReceiptNum must still
        // be unread after the open.
        t->useFields({QStringLiteral("DocNum")});
        t->setFilter(FilterExpression::noRows());
        t->open();
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(!t->fieldRead(t->fieldIndex(u"ReceiptNum")));
        t->insert();
        // Values like the text's own numbers: none of them makes the row pass.
        t->setFieldValue(QStringLiteral("DocEntry"), 7);
        t->setFieldValue(QStringLiteral("DocNum"), 1);
        t->setFieldValue(QStringLiteral("ReceiptNum"), 0);
        t->post();
        QCOMPARE(t->recordCount(), 1); // in sight until the rows are filtered again
        // The row was really written, although the filter in force would hide it.
        QCOMPARE(serverValue(*m_other, QStringLiteral("DocNum"), 7), Value(1));
        // Reading again puts the new row through the filter, and it goes out of sight while
        // staying on the server.
        t->refresh();
        QCOMPARE(t->recordCount(), 0);
        QCOMPARE(t->Filter(), FilterExpression::noRows());
    }

    // What a filter would show, for a copy of other rows: the table's own filter, current row and
    // pending change stay, nothing is posted and no signal goes out. A field not read yet is read for
    // it; a closed table has no row to give.
    void rowsPassingLeavesTheTable()
    {
        using Rows = std::vector<std::vector<Value>>;
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        m_docs->next();
        m_docs->edit();
        // The row being edited is DocEntry 4, which the second query below also returns, so the
        // pending name has its chance to leak into the answer.
        m_docs->setFieldValue(QStringLiteral("CardName"), str("pending"));
        QSignalSpy replaced(m_docs.get(), &TADOTable::rowsReplaced);
        QSignalSpy current(m_docs.get(), &TADOTable::currentChanged);
        const int entry = m_docs->fieldIndex(u"DocEntry"), name = m_docs->fieldIndex(u"CardName");
        // Each row comes back with its values in the order of the indexes asked for. An index of
        // -1 gives a NULL in its place, so the caller keeps the number and order of its columns.
        QCOMPARE(m_docs->rowsPassing(QStringLiteral("ReceiptNum<>5"), {entry, -1}),
                 (Rows{{2, Value()}, {5, Value()}, {6, Value()}}));
        // DocEntry 4 answers with its stored name and not with the pending one.
        QCOMPARE(m_docs->rowsPassing(QStringLiteral("ReceiptNum=5"), {name, entry}),
                 (Rows{{str("Ángel"), 1}, {str("Ñoño"), 4}}));
        QCOMPARE(m_docs->rowsPassing(FilterExpression::noRows(), {entry}), Rows{});
        QCOMPARE(errorOf([&] { m_docs->rowsPassing(QStringLiteral("Nope=1"), {entry}); }),
                 QStringLiteral("ADOTable1: Field 'Nope' not found"));
        QCOMPARE(m_docs->Filter(), QStringLiteral("ReceiptNum=5"));
        QCOMPARE(m_docs->recNo(), 1);
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("pending"));
        // Counted across all four calls, the refused one included.
        QCOMPARE(replaced.count() + current.count(), 0);
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 4), str("Ñoño"));

        auto lazy = makeTable(*m_connection, QStringLiteral("ADOTable2"), QStringLiteral("DOCS"));
        // Neither DocTotal, which the filter compares, nor CardName, which is asked for, is in
        // this list. Both have to be read for the answer.
        lazy->useFields({QStringLiteral("DocNum")});
        lazy->open();
        QCOMPARE(lazy->rowsPassing(QStringLiteral("DocTotal>250"), {lazy->fieldIndex(u"CardName")}),
                 (Rows{{str("Carla")}, {str("Ñoño")}, {str("ángela")}}));
        lazy->close();
        // A closed table answers with no rows instead of an error, unlike the moves and Locate().
        QCOMPARE(lazy->rowsPassing(QStringLiteral("DocEntry=1"), {0}), Rows{});
        // The first column is no different when it is not the key.
        recreate(*m_other, QStringLiteral("NOTES"),
                 QStringLiteral("\"Note\" %1, \"Id\" int NOT NULL PRIMARY KEY").arg(sqlType(*m_other, "nvarchar(20)")));
        m_other->execute(QStringLiteral("INSERT INTO \"NOTES\" VALUES ('uno', 1), ('dos', 2)"));
        auto notes = makeTable(*m_connection, QStringLiteral("ADOTable3"), QStringLiteral("NOTES"));
        // The key is the second column here, and Note, at index 0, is left unread. A rule that
        // took the first column to be present already would fail on it.
        notes->useFields({QStringLiteral("Id")});
        notes->open();
        QVERIFY(!notes->fieldRead(0));
        QCOMPARE(notes->rowsPassing(QStringLiteral("Id=2"), {0}), Rows{{str("dos")}});
    }

    void filterSeesPostedValues()
    {
        // The filter's index must not answer with values from before an edit.
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        // The filter before has already looked receipts up, and the row in hand is DocEntry 1.
        // Once it holds 9 it must be found under 9 and no longer under 5.
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("ReceiptNum"), 9);
        m_docs->post();
        m_docs->setFilter(QStringLiteral("ReceiptNum=9"));
        QCOMPARE(entries(*m_docs), (QList<qint64>{1}));
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        QCOMPARE(entries(*m_docs), (QList<qint64>{4}));
    }

    void pendingChangeBeforeFilter()
    {
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("CardName"), str("Ángel Núñez"));
        // The filter hides DocEntry 1, the row just modified, so its change has to go out before
        // the view changes.
        m_docs->setFilter(QStringLiteral("ReceiptNum=0")); // posts the modified row first
        QCOMPARE(int(m_docs->state()), int(DataSetState::Browse));
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 1), str("Ángel Núñez"));

        // The row in hand is now DocEntry 2, the only one with receipt 0.
        m_docs->edit(); // an untouched edit is dropped, not written
        m_other->execute(QStringLiteral("UPDATE \"DOCS\" SET \"CardName\" = ? WHERE \"DocEntry\" = 2"),
                         {{FieldKind::Text, str("someone else")}});
        m_docs->setFilter(QString());
        QCOMPARE(int(m_docs->state()), int(DataSetState::Browse));
        // Had the untouched edit been written, the copy's old name would have replaced the other
        // user's.
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 2), str("someone else"));
    }

    // A key is always given as text, the way it would be typed. Numbers have to match as a whole
    // even with the partial option, and only texts can match by their beginning.
    void locate_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("options");
        QTest::addColumn<qint64>("found"); // DocEntry, 0 for not found
        const int partial = loPartialKey;
        // DocEntry 1 comes first and its number, 120, begins with 12. The search has to pass over
        // it and stop at DocEntry 2.
        QTest::newRow("exact number, not a prefix") << QString() << "Docnum"
                                                    << "12" << partial << qint64(2);
        QTest::newRow("longer number") << QString() << "Docnum"
                                       << "120" << partial << qint64(1);
        QTest::newRow("a prefix of a number is no match") << QString() << "Docnum"
                                                          << "1" << partial << qint64(0);
        // DocEntry 2 also has number 12, but its receipt is 0 and the filter hides it, so the next
        // one, DocEntry 4, is the answer.
        QTest::newRow("first visible of equal numbers") << "receiptnum>0"
                                                        << "Docnum"
                                                        << "12" << partial << qint64(4);
        // Number 45 belongs to DocEntry 6, whose receipt is 8. The filter leaves only receipt 5,
        // so nothing is found.
        QTest::newRow("hidden rows are searched") << "ReceiptNum=5"
                                                  << "Docnum"
                                                  << "45" << partial << qint64(0);
        QTest::newRow("blanks around the number") << QString() << "Docnum"
                                                  << " 7 " << partial << qint64(3);
        QTest::newRow("letters") << QString() << "Docnum"
                                 << "abc" << partial << qint64(0);
        QTest::newRow("blanks alone") << QString() << "Docnum"
                                      << "   " << partial << qint64(0);
        QTest::newRow("an expression is only a value") << QString() << "Docnum"
                                                       << "12 OR 1=1" << partial << qint64(0);
        // A NUL sits between 12 and 0. The key must neither be cut to 12 there nor read as 120,
        // both of which exist.
        QTest::newRow("a NUL ends no number")
            << QString() << "Docnum" << QString("12") + QChar(0) + "0" << partial << qint64(0);
        // A field that does not exist makes the search fail quietly, where a filter on it raises
        // an error.
        QTest::newRow("unknown field") << QString() << "Nope"
                                       << "12" << partial << qint64(0);
        // Beto comes first in the table but Beatriz comes first by name. The lowest name wins
        // here, not the first row.
        QTest::newRow("text prefix, ascending order") << QString() << "CardName"
                                                      << "Be" << partial << qint64(6);
        QTest::newRow("text exact") << QString() << "CardName"
                                    << "Beto" << 0 << qint64(2);
        QTest::newRow("text prefix needs the option") << QString() << "CardName"
                                                      << "Be" << 0 << qint64(0);
        // Both Ángel and ángela begin with án once case is ignored; DocEntry 1 is expected of the
        // two.
        QTest::newRow("case-insensitive accents") << QString() << "CardName"
                                                  << "án" << (partial | loCaseInsensitive) << qint64(1);
        // Trailing zeros do not matter, as the key is compared as a number.
        QTest::newRow("decimal") << QString() << "DocTotal"
                                 << "400.000" << 0 << qint64(4);
    }
    void locate()
    {
        QFETCH(QString, filter);
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(int, options);
        QFETCH(qint64, found);
        m_docs->setFilter(filter);
        // Starting from the end, where eof is set, makes a failed search visible: it must leave
        // the position and eof alone.
        m_docs->last();
        const Value before = m_docs->FieldValues(QStringLiteral("DocEntry"));
        QSignalSpy moved(m_docs.get(), &TADOTable::currentChanged);
        const bool result = m_docs->Locate(field, Value(key), TLocateOptions(options));
        QCOMPARE(result, found != 0);
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), found ? Value(found) : before);
        // One signal for each success, even when the row found is the current one. The prefix Be
        // with no filter finds DocEntry 6, where last() had already put the table, and eof is
        // still cleared.
        QCOMPARE(moved.count(), found ? 1 : 0);
        // A found row is neither the beginning nor the end, whatever the table stood on before.
        QCOMPARE(m_docs->eof(), !found);
        // This holds for DocEntry 1 as well: bof tells how the table got to a row, not where the
        // row lies.
        QVERIFY(!m_docs->bof());
    }

    void locateInALargeView()
    {
        // Past a few thousand visible rows the table maps rows to positions instead of searching;
        // the map must follow deletes and filters.
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("the same local logic on either backend: once is enough");
        DemoOptions company;
        // Enough invoices that more than 4,096 still pass the filter, as checked below.
        company.invoices = 6000;
        makeCompany(*m_other, company);
        auto invoices = makeTable(*m_connection, "ADOTable1", "OINV");
        invoices->setFilter("receiptnum>0");
        invoices->open();
        QVERIFY(invoices->recordCount() > 4096);
        // Answers with the DocEntry found, or 0 for nothing. A success also moves the table, and
        // the recNo() checks rely on that.
        auto docEntryAt = [&](const char *folio) {
            return invoices->Locate("Docnum", Value(QString(folio)), loPartialKey)
                       ? invoices->FieldValues("DocEntry").toInt64()
                       : qint64(0);
        };
        // Folios here are the DocEntry plus 1,000, so 7000 is the last invoice, 6000, and stands
        // in the last position.
        QCOMPARE(docEntryAt("7000"), qint64(6000));
        QCOMPARE(invoices->recNo(), invoices->recordCount() - 1);
        QCOMPARE(docEntryAt("1003"), qint64(0)); // receipt number 0: hidden
        QCOMPARE(docEntryAt("1002"), qint64(2));
        QCOMPARE(invoices->recNo(), 1);
        invoices->first();
        // Removes DocEntry 1. Folio 1002 was at position 1 and must now be found at 0; a map kept
        // from before the delete would land one row too far.
        invoices->deleteRecord(); // every later row moves up one place
        QCOMPARE(docEntryAt("1002"), qint64(2));
        QCOMPARE(invoices->recNo(), 0);
        QCOMPARE(docEntryAt("1001"), qint64(0));
        invoices->setFilter("DocEntry>4000");
        QCOMPARE(docEntryAt("1002"), qint64(0));
        // DocEntry 4001 is the first to pass the new filter. Its position drops to 0, so the map
        // has to be made again for each view.
        QCOMPARE(docEntryAt("5001"), qint64(4001));
        QCOMPARE(invoices->recNo(), 0);
    }

    void locateErrors()
    {
        // A pending change is posted first; a refused post is the locate's error.
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("DocEntry"), 2); // the key of another row
        // The folio 7 exists, so the only thing that can go wrong is the post that comes before
        // the search.
        QVERIFY(errorOf([&] { m_docs->Locate(QStringLiteral("Docnum"), Value(QStringLiteral("7")), loPartialKey); }) !=
                QStringLiteral("<no error>"));
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        m_docs->cancel();

        // No field is looked up on a closed table: the first complaint is that it is closed,
        // unlike FieldValues(), which misses the field.
        auto closed = makeTable(*m_connection, QStringLiteral("ADOTable1"), QStringLiteral("DOCS"));
        QCOMPARE(errorOf([&] { closed->Locate(QStringLiteral("Docnum"), Value(QStringLiteral("7")), loPartialKey); }),
                 QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
    }

    // Each step names the action and what recNo(), bof() and eof() give after it. Steps build on
    // each other, all on one table.
    void navigation_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("steps"); // "action:position,bof,eof"
        // Reaching the last row does not set eof. The next() after it does, and the position stays
        // at 2. In the same way prior() on the first row only sets bof, while first() and last()
        // set their flag at once.
        QTest::newRow("three rows") << QStringLiteral("receiptnum>0")
                                    << QStringList{"open:0,1,0",  "next:1,0,0",  "next:2,0,0",  "next:2,0,1",
                                                   "prior:1,0,0", "first:0,1,0", "prior:0,1,0", "last:2,0,1"};
        // With a single row the position cannot change, so the flags alone tell which way the last
        // move went.
        QTest::newRow("one row") << QStringLiteral("ReceiptNum=0")
                                 << QStringList{"open:0,1,0", "next:0,0,1", "prior:0,1,0", "last:0,0,1"};
        // Without rows the position is -1 and the table is at both ends at once, whatever move is
        // tried.
        QTest::newRow("no row") << QStringLiteral("DocEntry=99")
                                << QStringList{"open:-1,1,1", "next:-1,1,1", "prior:-1,1,1", "last:-1,1,1"};
    }
    void navigation()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, steps);
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable1"), QStringLiteral("DOCS"));
        // Set while the table is closed, so the open step already shows the filtered rows.
        t->setFilter(filter);
        for (const QString &step : steps) {
            const QString action = step.section(u':', 0, 0);
            if (action == QLatin1String("open"))
                t->open();
            if (action == QLatin1String("next"))
                t->next();
            if (action == QLatin1String("prior"))
                t->prior();
            if (action == QLatin1String("first"))
                t->first();
            if (action == QLatin1String("last"))
                t->last();
            const QString got = QStringLiteral("%1,%2,%3").arg(t->recNo()).arg(int(t->bof())).arg(int(t->eof()));
            // The step is rebuilt with the values found and compared whole, so a failure shows the
            // action beside both results.
            QCOMPARE(action + u':' + got, step);
        }
        // Reading a field with no current row gives NULL and no error.
        if (t->isEmpty())
            QVERIFY(t->FieldValues(QStringLiteral("DocNum")).isNull());
    }

    // Every move first posts a modified row, and drops an untouched edit without writing anything.
    void movesPostFirst_data()
    {
        QTest::addColumn<QString>("move");
        for (const char *move : {"first", "prior", "next", "last", "moveTo"})
            QTest::newRow(move) << QString(move);
    }
    void movesPostFirst()
    {
        QFETCH(QString, move);
        // Applies the move under test, both after a modified row and after an untouched one.
        auto doMove = [&] {
            if (move == "first")
                m_docs->first();
            if (move == "prior")
                m_docs->prior();
            if (move == "next")
                m_docs->next();
            if (move == "last")
                m_docs->last();
            if (move == "moveTo")
                m_docs->moveTo(4);
        };
        // A row in the middle, so that each of the five moves really leaves it.
        m_docs->moveTo(2); // DocEntry 3
        m_docs->edit();
        m_docs->setFieldValue("CardName", str("movida"));
        doMove();
        QCOMPARE(int(m_docs->state()), int(DataSetState::Browse));
        QCOMPARE(serverValue(*m_other, "CardName", 3), str("movida"));

        m_docs->moveTo(2);
        m_docs->edit();
        // Changes the row while the table has it open for editing with nothing typed. If the move
        // wrote the row anyway, the name would go back to an older one.
        m_other->execute("UPDATE \"DOCS\" SET \"CardName\" = 'otro usuario' WHERE \"DocEntry\" = 3");
        doMove();
        QCOMPARE(int(m_docs->state()), int(DataSetState::Browse));
        QCOMPARE(serverValue(*m_other, "CardName", 3), str("otro usuario"));
    }

    void disconnectRollsBack()
    {
        auto session = m_db->open();
        session->beginTransaction();
        session->execute("UPDATE \"DOCS\" SET \"CardName\" = 'half done' WHERE \"DocEntry\" = 1");
        // The session ends with its transaction open and no commit, so the update must vanish with
        // it.
        session.reset();
        QCOMPARE(serverValue(*m_other, "CardName", 1), str("Ángel"));
    }

    // A commit the server refuses (a deferred constraint) says why, undoes the write, and leaves the
    // session usable.
    void refusedCommit()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "postgres")
            QSKIP("a constraint checked at commit: PostgreSQL's deferrable unique");
        // With the check deferred, the UPDATE itself succeeds and only the COMMIT fails. An error
        // handled for the statement alone would be missed here.
        recreate(*m_other, "DEFERRED", "\"Id\" int PRIMARY KEY, \"Code\" int UNIQUE DEFERRABLE INITIALLY DEFERRED");
        m_other->execute("INSERT INTO \"DEFERRED\" VALUES (1, 10), (2, 20)");
        auto t = makeTable(*m_connection, "ADOTable2", "DEFERRED");
        t->open();
        t->edit();
        // Code 20 already belongs to row 2.
        t->setFieldValue("Code", 20);
        const QString error = errorOf([&] { t->post(); });
        QVERIFY2(error.contains("duplicate key"), qPrintable(error));
        QCOMPARE(int(t->state()), int(DataSetState::Edit));
        QCOMPARE(serverValue(*m_other, "Code", 1, "DEFERRED", "Id"), Value(10));
        // The same session must take a new write, so the failed commit cannot have left a broken
        // transaction behind. The row is still in Edit, and only the code is typed again.
        t->setFieldValue("Code", 11);
        t->post();
        QCOMPARE(serverValue(*m_other, "Code", 1, "DEFERRED", "Id"), Value(11));
    }

    // A cancelled new row puts the table back where it stood, beginning and end included.
    void cancelledInsertRestoresPlace()
    {
        // An opened table is at its beginning.
        QVERIFY(m_docs->bof() && !m_docs->eof());
        m_docs->insert();
        m_docs->cancel();
        QVERIFY(m_docs->bof() && !m_docs->eof());
        // The second round starts with eof set, the opposite of the first.
        m_docs->last();
        m_docs->insert();
        m_docs->cancel();
        QVERIFY(!m_docs->bof() && m_docs->eof());
    }

    void pendingChangeDroppedWithTheTable()
    {
        m_docs->edit();
        m_docs->setFieldValue("CardName", str("never posted"));
        // Destroying the table in the middle of an edit neither posts the change nor asks
        // anything.
        m_docs.reset();
        QCOMPARE(serverValue(*m_other, "CardName", 1), str("Ángel"));
    }

    // Refusals carry the server's own words, exactly as the server says them to anyone.
    void refusalsInTheServersWords()
    {
        // The reference from CHILD makes the server refuse to delete document 1.
        recreate(*m_other, "CHILD",
                 "\"Id\" int NOT NULL PRIMARY KEY, \"DocEntry\" int NOT NULL REFERENCES \"DOCS\" (\"DocEntry\")");
        m_other->execute("INSERT INTO \"CHILD\" VALUES (1, 1)");
        // The same act by plain SQL in the other session gives the text to expect. The table must
        // pass it on whole, without putting its own name in front.
        const QString refusedDelete = errorOf([&] { m_other->execute("DELETE FROM \"DOCS\" WHERE \"DocEntry\" = 1"); });
        QVERIFY(refusedDelete != "<no error>");
        QCOMPARE(errorOf([&] { m_docs->deleteRecord(); }), refusedDelete);
        QCOMPARE(m_docs->recordCount(), 6);

        const QString clash =
            errorOf([&] { m_other->execute("UPDATE \"DOCS\" SET \"DocEntry\" = 2 WHERE \"DocEntry\" = 3"); });
        QVERIFY(clash != "<no error>");
        // Position 2 is DocEntry 3, the row the plain UPDATE above tried to renumber.
        m_docs->moveTo(2);
        m_docs->edit();
        m_docs->setFieldValue("DocEntry", 2);
        QCOMPARE(errorOf([&] { m_docs->post(); }), clash);
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        m_docs->cancel();
        // A server such as PostgreSQL refuses to drop a table that others refer to, so CHILD goes
        // before DOCS has to be created again.
        m_other->execute("DROP TABLE \"CHILD\"");
    }

    // The key learnt for one table must never name the rows of another.
    void keyFollowsTheTable()
    {
        // All three lines share DocEntry 1 and only LineNum tells them apart. A write that still
        // named rows by DocEntry alone, as in DOCS, would reach every one of them.
        recreate(*m_other, "LINES",
                 "\"DocEntry\" int NOT NULL, \"LineNum\" int NOT NULL, \"Item\" " + sqlType(*m_other, "nvarchar(20)") +
                     ", PRIMARY KEY (\"DocEntry\", \"LineNum\")");
        m_other->execute("INSERT INTO \"LINES\" VALUES (1, 0, 'a'), (1, 1, 'b'), (1, 2, 'c')");
        m_docs->edit();
        m_docs->setFieldValue("DocNum", 121); // learns DOCS's key by writing
        m_docs->post();
        m_docs->close();
        // The name can be changed only while the table is closed; the last check of this case
        // tries it on the open one.
        m_docs->setTableName("LINES");
        m_docs->open();
        m_docs->moveTo(1);
        m_docs->edit();
        m_docs->setFieldValue("Item", str("B"));
        m_docs->post();
        // Read back in full, since the neighbours of the changed line matter as much as the line
        // itself.
        auto result = m_other->query("SELECT \"Item\" FROM \"LINES\" ORDER BY \"LineNum\"");
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        while (result->fetch(columns, 10) > 0) {
        }
        QList<Value> items;
        for (std::size_t r = 0; r < columns[0].size(); ++r)
            items << columns[0].value(r);
        QCOMPARE(items, (QList<Value>{str("a"), str("B"), str("c")}));
        QCOMPARE(errorOf([&] { m_docs->setTableName("DOCS"); }),
                 QString("ADOTable1: Cannot perform this operation on an open dataset"));
    }

    // A write touches exactly one row or none: duplicates without a key are refused, not changed together.
    void writesTouchOneRow()
    {
        // No key is declared, so a row can be told from others only by its values, and the twins
        // have the same ones.
        recreate(*m_other, "DUPS", "\"Code\" int, \"Name\" " + sqlType(*m_other, "nvarchar(20)"));
        m_other->execute("INSERT INTO \"DUPS\" VALUES (1, 'twin'), (1, 'twin'), (2, 'single')");
        auto dups = makeTable(*m_connection, "ADOTable2", "DUPS");
        dups->open();
        dups->edit();
        dups->setFieldValue("Name", str("changed"));
        // The statement would reach both twins. The edit stays open with what was typed, and
        // nothing may remain of the write.
        QCOMPARE(errorOf([&] { dups->post(); }),
                 QString("The row was not saved: 2 rows would change with it, and a change may touch only one"));
        QCOMPARE(int(dups->state()), int(DataSetState::Edit));
        dups->cancel();
        QCOMPARE(errorOf([&] { dups->deleteRecord(); }),
                 QString("The row was not deleted: 2 rows would change with it, and a change may touch only one"));
        // A fresh table reads the server again, so this checks the stored rows and not the first
        // table's copy.
        auto again = makeTable(*m_connection, "ADOTable3", "DUPS");
        again->open();
        QCOMPARE(again->recordCount(), 3);
        for (int p = 0; p < 2; ++p) {
            again->moveTo(p);
            QCOMPARE(again->FieldValues("Name"), str("twin"));
        }
        // The single row is written as usual.
        dups->last();
        // The values of this row are found once, so the same table without a key can edit it and
        // then delete it.
        dups->edit();
        dups->setFieldValue("Name", str("solo"));
        dups->post();
        dups->deleteRecord();
        QCOMPARE(dups->recordCount(), 2);
    }

    // A file's triggers run with the write: the rows they change count towards the one a write may
    // touch, and a refused write leaves nothing of theirs behind.
    void fileTriggersCountTowardsTheOneRow_data()
    {
        // The second column is the word the error message uses; an insert is reported as "saved",
        // like an edit.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("verb");
        QTest::newRow("edit") << "UPDATE"
                              << "saved";
        QTest::newRow("insert") << "INSERT"
                                << "saved";
        QTest::newRow("delete") << "DELETE"
                                << "deleted";
    }
    void fileTriggersCountTowardsTheOneRow()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("a file's own code, on SQLite; a server's triggers are its owner's");
        QFETCH(QString, event);
        QFETCH(QString, verb);
        // The trigger changes documents 5 and 6 after each write, so with the written row the
        // total is three, the number in the expected message.
        m_other->execute("CREATE TRIGGER \"DOCS_spread\" AFTER " + event +
                         " ON \"DOCS\" BEGIN UPDATE \"DOCS\" SET \"CardName\" = 'by the trigger' "
                         "WHERE \"DocEntry\" IN (5, 6); END");
        const QString error = errorOf([&] {
            if (event == "UPDATE") {
                m_docs->edit();
                m_docs->setFieldValue("CardName", str("typed"));
            } else if (event == "INSERT") {
                m_docs->insert();
                m_docs->setFieldValue("DocEntry", 7);
                m_docs->setFieldValue("CardName", str("typed"));
            } else {
                // A delete takes effect at once and leaves before the post(), which belongs to the
                // other two.
                return m_docs->deleteRecord();
            }
            m_docs->post();
        });
        QCOMPARE(error, "The row was not " + verb + ": 3 rows would change with it, and a change may touch only one");
        // A refused edit or insert stays open with its values and has to be cancelled before the
        // rows are counted; a refused delete leaves nothing pending.
        if (m_docs->state() != DataSetState::Browse)
            m_docs->cancel();
        QCOMPARE(m_docs->recordCount(), 6);
        const char *names[] = {"Ángel", "Beto", "Carla", "Ñoño", "ángela", "Beatriz"};
        // All six names are checked, because what must be undone includes the trigger's changes to
        // rows 5 and 6 as well as the row typed.
        for (int entry = 1; entry <= 6; ++entry)
            QCOMPARE(serverValue(*m_other, "CardName", entry), str(names[entry - 1]));
        QCOMPARE(serverValue(*m_other, "CardName", 7), Value(QString("<no such row>")));
    }

    // Code in a file gets no more than plain SQL does: it cannot read the session through a pragma's
    // table in a view, and no statement can rewrite the schema behind SQLite's back.
    void fileCodeIsNotTrusted()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("a file's own code, on SQLite");
        // The view is created without complaint; it is opening it that SQLite refuses.
        m_other->execute("CREATE VIEW \"PEEK\" AS SELECT * FROM pragma_database_list");
        auto peek = makeTable(*m_connection, "ADOTable2", "PEEK");
        const QString unsafe = errorOf([&] { peek->open(); });
        QVERIFY2(unsafe.contains("unsafe use of virtual table"), qPrintable(unsafe));

        auto db = m_db->open();
        const QString rewrite = errorOf([&] {
            db->execute("PRAGMA writable_schema = ON");
            db->execute("UPDATE sqlite_master SET sql = 'CREATE TABLE \"DOCS\" (\"Other\" int)' WHERE name = 'DOCS'");
        });
        QVERIFY2(rewrite.contains("may not be modified"), qPrintable(rewrite));
        auto again = makeTable(*m_connection, "ADOTable3", "DOCS");
        // Opened afresh, so the columns come from the schema as it stands now: six, and not the
        // single one of the attempt.
        again->open();
        QCOMPARE(again->fieldCount(), 6);
    }

    // A row being edited or inserted when its table turns read-only is not written by the post: the
    // last check before the server refuses it, the typed values stay, and the server is untouched.
    void postRefusedOnceReadOnly_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("edit") << false;
        QTest::newRow("insert") << true;
    }
    void postRefusedOnceReadOnly()
    {
        QFETCH(bool, inserting);
        if (inserting) {
            m_docs->insert();
            m_docs->setFieldValue("DocEntry", 7);
        } else {
            m_docs->edit();
        }
        m_docs->setFieldValue("CardName", str("typed"));
        // Only now, because edit() already refuses a read-only table. This order is what leaves a
        // change pending for post() to refuse.
        m_docs->setReadOnly(true);
        QCOMPARE(errorOf([&] { m_docs->post(); }), QString("ADOTable1: Cannot modify a read-only dataset"));
        QCOMPARE(int(m_docs->state()), int(inserting ? DataSetState::Insert : DataSetState::Edit));
        QCOMPARE(m_docs->FieldValues("CardName"), str("typed"));
        // Both rows are looked at in either case: the edit would have changed document 1, the
        // insert would have added 7.
        QCOMPARE(serverValue(*m_other, "CardName", 1), str("Ángel"));
        QCOMPARE(serverValue(*m_other, "CardName", 7), Value(QString("<no such row>")));
    }

    // A column the file declares ON CONFLICT REPLACE would let an edit or insert delete the row in
    // its way, unseen by the one-row count: the write fails instead and both rows stay.
    void conflictReplaceDeletesNothing()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("a file's own conflict rule, on SQLite");
        m_other->execute("CREATE TABLE \"PAYS\" (\"DocEntry\" int PRIMARY KEY, "
                         "\"Folio\" int UNIQUE ON CONFLICT REPLACE)");
        // Each folio is taken once. The edit gives row 1 the folio of row 2, and the insert asks
        // for the one of row 1.
        m_other->execute("INSERT INTO \"PAYS\" VALUES (1, 5002), (2, 5003)");
        auto pays = makeTable(*m_connection, "ADOTable3", "PAYS");
        pays->open();
        const QString edited = errorOf([&] {
            pays->edit();
            pays->setFieldValue("Folio", 5003);
            pays->post();
        });
        // SQLite's usual failure of a unique column, which the declared rule would have replaced
        // by a silent delete of row 2.
        QVERIFY2(edited.contains("UNIQUE constraint failed"), qPrintable(edited));
        pays->cancel();
        const QString inserted = errorOf([&] {
            pays->insert();
            pays->setFieldValue("DocEntry", 3);
            pays->setFieldValue("Folio", 5002);
            pays->post();
        });
        QVERIFY2(inserted.contains("UNIQUE constraint failed"), qPrintable(inserted));
        pays->cancel();
        QCOMPARE(serverValue(*m_other, "Folio", 1, "PAYS"), Value(5002));
        QCOMPARE(serverValue(*m_other, "Folio", 2, "PAYS"), Value(5003));
        QCOMPARE(serverValue(*m_other, "Folio", 3, "PAYS"), Value(QString("<no such row>")));
    }

    // ReadOnly=true changes nothing in the file, not even by rolling back the journal a crashed
    // writer left beside it.
    void readOnlyLeavesAHotJournal()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("a file's journal, on SQLite");
        m_other->execute("CREATE TABLE \"BIG\" (\"Id\" int PRIMARY KEY, \"Text\" text)");
        // One transaction for all 2,000 rows, which hold about 400,000 characters of text.
        m_other->beginTransaction();
        for (int i = 0; i < 2000; ++i)
            m_other->execute("INSERT INTO \"BIG\" VALUES (?, ?)",
                             {{FieldKind::Integer, i}, {FieldKind::Text, QString(200, u'a')}});
        m_other->commit();
        // A writer whose changes outgrow its cache writes them into the file before it commits; a
        // copy taken then is what a crash would leave.
        QTemporaryDir crashed;
        const QString file = crashed.filePath("company.sqlite");
        // Ten pages are far less than the update needs, so changed pages go to the file before the
        // commit, with the old ones in the journal.
        m_other->execute("PRAGMA cache_size = 10");
        m_other->beginTransaction();
        m_other->execute("UPDATE \"BIG\" SET \"Text\" = ?", {{FieldKind::Text, QString(200, u'b')}});
        // Both files are copied while the transaction is open. The rollback below ends the
        // transaction and with it the journal's use, so it has to come after.
        QVERIFY(QFile::copy(m_db->filePath("company.sqlite"), file));
        QVERIFY(QFile::copy(m_db->filePath("company.sqlite-journal"), file + "-journal"));
        m_other->rollback();
        // A missing file gives the marker and not an empty array, so a deleted journal differs
        // from one that was emptied.
        auto bytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<gone>");
        };
        const QByteArray fileBefore = bytes(file), journalBefore = bytes(file + "-journal");
        // Makes sure that there is a journal of some size beside the copy; without one the case
        // would prove nothing.
        QVERIFY(journalBefore.size() > 512);

        TADOConnection readOnly;
        readOnly.setObjectName("ADOConnection1");
        readOnly.setConfigurationFile(
            writeIni(crashed, "[Database]\nBackend=sqlite\nFile=" + file + "\nReadOnly=true\n"));
        auto big = makeTable(readOnly, "ADOTable1", "BIG");
        errorOf([&] { big->open(); }); // refused, or read as the file stands: either way, unchanged
        big.reset();
        // Table and connection are closed before the bytes are compared, so anything written on
        // closing would be noticed too.
        readOnly.close();
        QVERIFY(bytes(file) == fileBefore);
        QVERIFY(bytes(file + "-journal") == journalBefore);
    }

    // After a post the copy holds what the server stored: its defaults, its generated key, its
    // rounding; and a new row can be edited and deleted at once.
    void postedRowsAsStored()
    {
        QFETCH_GLOBAL(QString, backend);
        // Each backend has its own way to say that the server numbers the rows; the rest of the
        // table is common to all.
        const QString id = backend == "sqlite"  ? "\"Id\" INTEGER PRIMARY KEY AUTOINCREMENT"
                           : backend == "mssql" ? "\"Id\" int IDENTITY(1,1) PRIMARY KEY"
                                                : "\"Id\" int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        recreate(*m_other, "AUTO",
                 id + ", \"Name\" " + sqlType(*m_other, "nvarchar(20)") + ", \"Status\" " +
                     sqlType(*m_other, "char(1)") + " DEFAULT 'O', \"Amount\" " + sqlType(*m_other, "numeric(19,6)") +
                     " DEFAULT 0");
        // Takes Id 1 and position 0, so the row inserted through the table must come back with Id
        // 2 at position 1.
        m_other->execute("INSERT INTO \"AUTO\" (\"Name\") VALUES ('first')");
        auto t = makeTable(*m_connection, "ADOTable2", "AUTO");
        t->open();
        t->insert();
        t->setFieldValue("Name", str("nueva"));
        // Seven decimals, one more than the column declares, to tell the value stored from the
        // value typed.
        t->setFieldValue("Amount", dec("1.2345678"));
        t->post();
        QCOMPARE(t->FieldValues("Id"), Value(2));
        QCOMPARE(t->FieldValues("Status"), str("O"));
        // PostgreSQL rounds to the column's six decimals; SQLite keeps the digits as given.
        QCOMPARE(t->FieldValues("Amount"), dec(backend == "sqlite" ? "1.2345678" : "1.234568"));
        QCOMPARE(t->recNo(), 1);
        // Works straight after the insert only if the copy already has the generated key to name
        // the row by.
        t->edit();
        t->setFieldValue("Status", str("C"));
        t->post();
        QCOMPARE(serverValue(*m_other, "Status", 2, "AUTO", "Id"), str("C"));
        t->deleteRecord();
        QCOMPARE(serverValue(*m_other, "Status", 2, "AUTO", "Id"), Value(QString("<no such row>")));
        QCOMPARE(t->recordCount(), 1);
        // A row with nothing typed takes every default.
        t->insert();
        t->post();
        // Id 2 was deleted, yet the next number is 3, as these generated keys do not hand out the
        // last one again.
        QCOMPARE(t->FieldValues("Id"), Value(3));
        QCOMPARE(t->FieldValues("Amount"), dec("0"));
    }

    // A table without row ids cannot say which row an insert made: the row is read back by its key.
    void insertWithoutRowIds()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("SQLite's tables without row ids");
        m_other->execute("CREATE TABLE \"KEYED\" (\"Code\" int PRIMARY KEY, \"Status\" char(1) DEFAULT 'O') "
                         "WITHOUT ROWID");
        auto t = makeTable(*m_connection, "ADOTable2", "KEYED");
        t->open();
        t->insert();
        // The key is the only value typed. Status can come only from the server, so finding O in
        // the copy shows that the row was read back.
        t->setFieldValue("Code", 7);
        t->post();
        QCOMPARE(t->FieldValues("Status"), str("O"));
        QCOMPARE(serverValue(*m_other, "Status", 7, "KEYED", "Code"), str("O"));
    }

    // Bound views are told exactly what changed, and in time: "about to" before, the change after.
    void notifications()
    {
        // A view hearing of the rows of an opening table can read them.
        auto again = makeTable(*m_connection, "ADOTable2", "DOCS");
        // Starts at -1, and the handler leaves -1 if the table is not active yet when it signals.
        // Only rows that can be read at that moment give 6.
        int seen = -1;
        connect(again.get(), &TADOTable::rowsReplaced, this,
                [&] { seen = again->active() ? again->recordCount() : -1; });
        again->open();
        QCOMPARE(seen, 6);

        QStringList log;
        auto record = [&](const char *what) {
            // The log is captured by reference but the word by value, as the parameter is gone by
            // the time the signal arrives.
            return [&log, what](int p) { log << QString("%1 %2").arg(what).arg(p); };
        };
        // The count must still be 6 here and already 7 in the next handler. A failed comparison
        // returns from the handler before it logs, so the final list would miss that entry as
        // well.
        connect(m_docs.get(), &TADOTable::rowAboutToBeInserted, this, [&](int p) {
            QCOMPARE(m_docs->rowCount(), 6);
            record("about to insert")(p);
        });
        connect(m_docs.get(), &TADOTable::rowInserted, this, [&](int p) {
            QCOMPARE(m_docs->rowCount(), 7);
            record("inserted")(p);
        });
        connect(m_docs.get(), &TADOTable::rowAboutToBeRemoved, this, record("about to remove"));
        connect(m_docs.get(), &TADOTable::rowRemoved, this, record("removed"));
        connect(m_docs.get(), &TADOTable::rowChanged, this, record("changed"));
        connect(m_docs.get(), &TADOTable::rowsAboutToBeReplaced, this, [&] { log << "about to replace"; });
        connect(m_docs.get(), &TADOTable::rowsReplaced, this, [&] { log << "replaced"; });

        // New rows go to the end, here position 6 after the six documents, and become current.
        m_docs->insert();
        QCOMPARE(m_docs->recNo(), 6);
        m_docs->setFieldValue("DocEntry", 9);
        QCOMPARE(m_docs->valueAt(6, 0), Value(9));
        m_docs->cancel();
        m_docs->moveTo(1);
        m_docs->edit();
        m_docs->setFieldValue("DocNum", 13);
        m_docs->post();
        m_docs->deleteRecord();
        m_docs->setFilter("DocEntry=4");
        // In order: the insert, the typed key, its cancel, the typed number, its post, the delete,
        // the filter. Typing and posting each report the row as changed, while moveTo() and edit()
        // report nothing.
        QCOMPARE(log, (QStringList{"about to insert 6", "inserted 6", "changed 6", "about to remove 6", "removed 6",
                                   "changed 1", "changed 1", "about to remove 1", "removed 1", "about to replace",
                                   "replaced"}));
    }

    // A table without a connection says so on every operation that needs the server.
    void withoutConnection()
    {
        m_docs->edit();
        m_docs->setFieldValue("CardName", str("pending"));
        // The table outlives its connection and has to notice, not reach for what is gone.
        m_connection.reset(); // the connection component is gone; the table and its copy stay
        const QString missing = "ADOTable1: Missing Connection or ConnectionString";
        QCOMPARE(errorOf([&] { m_docs->post(); }), missing);
        m_docs->cancel();
        QCOMPARE(errorOf([&] { m_docs->deleteRecord(); }), missing);
        QCOMPARE(errorOf([&] { m_docs->refresh(); }), missing);
        // Starting a row is local work and succeeds without a connection; posting it is what
        // fails.
        m_docs->insert();
        QCOMPARE(errorOf([&] { m_docs->post(); }), missing);
        m_docs->cancel();
        // Closing needs no server either, and the open() after it fails with the same words as the
        // rest.
        m_docs->close();
        QCOMPARE(errorOf([&] { m_docs->open(); }), missing);
    }

    void longTexts()
    {
        QFETCH_GLOBAL(QString, backend);
        recreate(*m_other, "NOTES", "\"Id\" int NOT NULL PRIMARY KEY, \"Body\" " + sqlType(*m_other, "nvarchar(max)"));
        // Eight characters repeated 10,000 times. With accents and the euro sign the UTF-8 form is
        // longer still, 120,000 bytes.
        const QString big = QString::fromUtf8("ñandú € ").repeated(10000); // 80,000 characters, past 64 KB
        // An empty text and a NULL stand side by side and must not be taken for each other.
        const std::vector<Value> bodies = {Value(big), Value(QString("")), Value(), str("Güémez")};
        for (std::size_t i = 0; i < bodies.size(); ++i)
            m_other->execute("INSERT INTO \"NOTES\" VALUES (?, ?)",
                             {{FieldKind::Integer, int(i)}, {FieldKind::Text, bodies[i]}});
        auto notes = makeTable(*m_connection, "ADOTable2", "NOTES");
        notes->open();
        QCOMPARE(notes->recordCount(), 4);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            notes->moveTo(int(i));
            QCOMPARE(notes->FieldValues("Body"), bodies[i]);
        }
    }

    // Names the server could misread are quoted as identifiers whatever they hold.
    void awkwardNames()
    {
        // The table name is passed plain, while inside SQL text a quote is doubled: the column is
        // really called col"umn], with one quote and a closing bracket.
        recreate(*m_other, "we\"ird]",
                 "\"Id\" int NOT NULL PRIMARY KEY, \"col\"\"umn]\" " + sqlType(*m_other, "nvarchar(20)"));
        m_other->execute("INSERT INTO \"we\"\"ird]\" VALUES (1, 'x')");
        auto t = makeTable(*m_connection, "ADOTable2", "we\"ird]");
        t->open();
        t->edit();
        // The table is given the plain names for both, and has to quote them itself in what it
        // sends.
        t->setFieldValue("col\"umn]", str("y"));
        t->post();
        // Reading again proves that the value was stored and that the SELECT quotes the names as
        // well as the UPDATE does.
        t->refresh();
        QCOMPARE(t->FieldValues("col\"umn]"), str("y"));
    }

    // What SQL Server is documented to do with the types and keys of the company schema.
    void sqlServerSpecifics()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "mssql")
            QSKIP("SQL Server only");
        recreate(*m_other, "SRV",
                 "\"Id\" int IDENTITY(1,1) PRIMARY KEY, \"Small\" smallint, \"Amount\" numeric(19,6), "
                 "\"Cash\" money, \"Stamp\" datetime, \"Name\" nvarchar(30), \"Memo\" nvarchar(max), "
                 "\"Flag\" char(1) DEFAULT 'N'");
        auto t = makeTable(*m_connection, "ADOTable2", "SRV");
        t->open();
        // Money arrives as Fixed4, and nvarchar(max) and char(1) both as texts.
        const FieldKind kinds[] = {FieldKind::Integer,  FieldKind::Integer, FieldKind::Decimal, FieldKind::Fixed4,
                                   FieldKind::DateTime, FieldKind::Text,    FieldKind::Text,    FieldKind::Text};
        QCOMPARE(t->fieldCount(), 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(t->field(i).kind), int(kinds[i]));
        // The table's own session with QUOTED_IDENTIFIER off: its bracketed names still work.
        m_connection->run(ServerWait{}, [](Backend &db) { db.execute("SET QUOTED_IDENTIFIER OFF"); });
        t->insert();
        t->setFieldValue("Small", -7);
        t->setFieldValue("Amount", dec("1234.5678915")); // rounded by the server to six decimals
        // Minus 1,234.5678, which uses all four decimals.
        t->setFieldValue("Cash", Value(Fixed4{-12345678}));
        t->setFieldValue("Stamp", DateTime::fromParts(2026, 3, 15, 13, 45, 10));
        t->setFieldValue("Name", str("Ñandú € ü"));
        t->setFieldValue("Memo", Value(QString::fromUtf8("á").repeated(70000)));
        t->post();
        QCOMPARE(t->FieldValues("Id"), Value(1)); // the identity, read back through OUTPUT INSERTED
        QCOMPARE(t->FieldValues("Flag"), str("N"));
        QCOMPARE(t->FieldValues("Amount"), dec("1234.567892"));
        QCOMPARE(t->FieldValues("Cash"), Value(Fixed4{-12345678}));
        t->edit();
        t->setFieldValue("Name", str("cambiado"));
        t->post();
        // After the refresh the long text, the stamp and the new name come from the server and not
        // from what was typed.
        t->refresh();
        QCOMPARE(t->FieldValues("Name"), str("cambiado"));
        QCOMPARE(t->FieldValues("Memo").asText().size(), 70000);
        QCOMPARE(t->FieldValues("Stamp"), Value(DateTime::fromParts(2026, 3, 15, 13, 45, 10)));
        // A duplicate key is SQLSTATE 23000, in the server's words.
        try {
            // Explicit identity values have to be switched on first, otherwise the statement would
            // fail for that and not for the duplicate. Id 1 is the row inserted above.
            m_other->execute("SET IDENTITY_INSERT \"SRV\" ON; INSERT INTO \"SRV\" (\"Id\") VALUES (1)");
            QFAIL("a duplicate key was accepted");
        } catch (const ProviderError &e) {
            QCOMPARE(e.sqlState(), QString("23000"));
            QVERIFY2(e.message().contains("PRIMARY KEY"), qPrintable(e.message()));
        }
        t->deleteRecord();
        QVERIFY(t->isEmpty());

        // A table with a trigger takes no OUTPUT clause, and a trigger that does not silence its row
        // counts reports them before the statement's own.
        recreate(*m_other, "TRIGLOG", "\"Id\" int IDENTITY(1,1) PRIMARY KEY, \"What\" nvarchar(20)");
        recreate(*m_other, "TRIG", "\"Id\" int IDENTITY(1,1) PRIMARY KEY, \"Name\" nvarchar(20)");
        // Each write logs two rows with identities of their own. After the first insert the latest
        // number in the session is 2, from TRIGLOG, while the row's own Id is 1.
        m_other->execute("CREATE TRIGGER \"TRIG_log\" ON \"TRIG\" AFTER INSERT, UPDATE AS "
                         "INSERT INTO \"TRIGLOG\" (\"What\") VALUES ('one'), ('two')");
        auto trig = makeTable(*m_connection, "ADOTable3", "TRIG");
        trig->open();
        trig->insert();
        trig->setFieldValue("Name", str("con disparador"));
        trig->post();
        QCOMPARE(trig->FieldValues("Id"), Value(1));
        // The edit changes one row, but the trigger's count of two comes first. Taking that for
        // the statement's own would refuse a valid write.
        trig->edit();
        trig->setFieldValue("Name", str("cambiado"));
        trig->post();
        QCOMPARE(serverValue(*m_other, "Name", 1, "TRIG", "Id"), str("cambiado"));
    }

    // A batch's result sets one after another, whatever their shapes: fixed and long values, rows
    // left unread, counts between them; the batch's own is then found by its column names.
    void resultSetsOfABatch()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend == "sqlite")
            QSKIP("SQLite runs one statement at a time");
        recreate(*m_other, "MEMO", "\"Id\" int, \"Body\" " + sqlType(*m_other, "nvarchar(max)"));
        // Twelve thousand characters, a NULL and a short text, so lengths change from one row to
        // the next.
        const std::vector<Value> bodies = {QString::fromUtf8("ñandú ").repeated(2000), Value(), str("Güémez")};
        for (std::size_t i = 0; i < bodies.size(); ++i) // long texts: read one row at a time, piece by piece
            m_other->execute("INSERT INTO \"MEMO\" VALUES (?, ?)",
                             {{FieldKind::Integer, int(i)}, {FieldKind::Text, bodies[i]}});
        // Five statements and four result sets: the UPDATE gives only a count, which must not show
        // up as a set of its own.
        const QString batch = "SELECT 1 AS \"x\"; "
                              "SELECT \"Body\" FROM \"MEMO\" ORDER BY \"Id\"; "
                              "UPDATE \"DOCS\" SET \"DocNum\" = \"DocNum\" WHERE \"DocEntry\" = 1; "
                              "SELECT \"DocEntry\", \"CardName\", \"DocTotal\" FROM \"DOCS\" ORDER BY \"DocEntry\"; "
                              "SELECT 4 AS \"Inserted\", 5 AS \"Made\"";
        auto results = m_other->query(batch);
        std::vector<Column> read = readAll(*results);
        QCOMPARE(read.size(), std::size_t(1));
        QCOMPARE(read[0].value(0), Value(1));
        QVERIFY(results->nextResult());
        read = readAll(*results);
        QCOMPARE(read[0].name(), QString("Body"));
        QCOMPARE(read[0].size(), bodies.size());
        for (std::size_t i = 0; i < bodies.size(); ++i)
            QCOMPARE(read[0].value(i), bodies[i]);
        // The first call to answer with the wide set, whose three columns must replace the single
        // one of the set before.
        QVERIFY(results->nextResult()); // past the UPDATE's count
        QCOMPARE(results->columns().size(), std::size_t(3));
        std::vector<Column> some;
        for (const ColumnInfo &info : results->columns())
            some.emplace_back(info);
        // Only two of the six documents are read, and the rest are left pending on purpose.
        QCOMPARE(results->fetch(some, 2), std::size_t(2));
        QCOMPARE(some[1].value(1), str("Beto"));
        QCOMPARE(some[2].value(0), dec("100"));
        QVERIFY(results->nextResult()); // the four rows left are dropped
        read = readAll(*results);
        QCOMPARE(read.size(), std::size_t(2));
        QCOMPARE(read[1].value(0), Value(5));
        // At the end the columns are empty, and asking once more still answers no instead of
        // failing.
        QVERIFY(!results->nextResult());
        QVERIFY(results->columns().empty());
        QVERIFY(!results->nextResult());

        // The batch is sent again, since the first answer has been read to its end. The set is
        // picked by its two column names and not by its place.
        const auto own = lastResultNamed(*m_other->query(batch), {"Inserted", "Made"});
        QVERIFY(own);
        QCOMPARE((*own)[0].value(0), Value(4));
        QCOMPARE((*own)[1].value(0), Value(5));
    }

    // A table with triggers takes no OUTPUT clause, and its triggers may return rows of their own
    // before the insert's batch answers: the row read back is still the one the insert made.
    void insertBesideTriggerRows_data()
    {
        QTest::addColumn<QString>("triggerSelect");
        QTest::newRow("one column") << "SELECT 1 AS x";
        // Another shape than the insert's own answer, and more than one row of it.
        QTest::newRow("two columns, two rows") << "SELECT 7 AS a, N'b' AS b UNION ALL SELECT 8, N'c'";
        // The hardest of the three: the trigger's set has the very names the batch looks for, so a
        // search that stopped at the first match would take 99 for the key.
        QTest::newRow("the batch's own names") << "SELECT 5 AS [Inserted], CAST(99 AS bigint) AS [Made]";
    }
    void insertBesideTriggerRows()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "mssql")
            QSKIP("SQL Server only");
        QFETCH(QString, triggerSelect);
        recreate(*m_other, "TRIGROWS", "\"Id\" int IDENTITY(1,1) PRIMARY KEY, \"Name\" nvarchar(20)");
        // Two rows come first so that the new one gets Id 3, a number that none of the trigger's
        // answers contains.
        m_other->execute("INSERT INTO \"TRIGROWS\" (\"Name\") VALUES ('uno'), ('dos')");
        m_other->execute("CREATE TRIGGER \"TRIGROWS_answer\" ON \"TRIGROWS\" AFTER INSERT AS " + triggerSelect);
        auto t = makeTable(*m_connection, "ADOTable2", "TRIGROWS");
        // The table is opened with the trigger already in place.
        t->open();
        t->insert();
        t->setFieldValue("Name", str("tres"));
        t->post();
        QCOMPARE(t->FieldValues("Id"), Value(3));
        QCOMPARE(t->FieldValues("Name"), str("tres"));
        QCOMPARE(serverValue(*m_other, "Name", 3, "TRIGROWS", "Id"), str("tres"));
        QCOMPARE(t->recordCount(), 3);
    }

    // A result set hands over no more rows than asked, whatever its driver fetches at a time.
    void blockSizeHonoured()
    {
        auto result = m_other->query("SELECT * FROM \"DOCS\"");
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        QList<std::size_t> blocks;
        // Six rows asked for four at a time give 4, then 2, and the 0 after them ends the loop.
        while (const std::size_t n = result->fetch(columns, 4))
            blocks << n;
        QCOMPARE(blocks, (QList<std::size_t>{4, 2}));
        // Blocks add to the same columns, so row 5 is the sixth document although it came in the
        // second block.
        QCOMPARE(columns[0].value(5), Value(6));
    }

    void editReachesServer()
    {
        // Number 7 is document 3, whose receipt is NULL. The post must cope with an old value that
        // is NULL.
        QVERIFY(m_docs->Locate(QStringLiteral("DocNum"), Value(QStringLiteral("7")), {}));
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("ReceiptNum"), Value(QStringLiteral("9"))); // as typed into a box
        m_docs->setFieldValue(QStringLiteral("CardName"), str("Compañía Ñandú Güémez"));
        m_docs->setFieldValue(QStringLiteral("DocTotal"), dec("1234.567891"));
        m_docs->post();
        // The typed text 9 has become the integer 9 on the server.
        QCOMPARE(serverValue(*m_other, QStringLiteral("ReceiptNum"), 3), Value(9));
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 3), str("Compañía Ñandú Güémez"));
        QCOMPARE(serverValue(*m_other, QStringLiteral("DocTotal"), 3), dec("1234.567891"));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("Compañía Ñandú Güémez"));
        // A fresh read gives back exactly what went in.
        auto again = makeTable(*m_connection, QStringLiteral("ADOTable2"), QStringLiteral("DOCS"));
        again->open();
        // The second table found its rows on the server and shares no copy with the first.
        QVERIFY(again->Locate(QStringLiteral("DocEntry"), Value(3), {}));
        QCOMPARE(again->FieldValues(QStringLiteral("CardName")), str("Compañía Ñandú Güémez"));
    }

    void insertThenDelete()
    {
        m_docs->setFilter(QStringLiteral("ReceiptNum=5"));
        m_docs->insert();
        // A new row begins with NULLs and not with the values of the row the table stood on.
        QVERIFY(m_docs->FieldValues(QStringLiteral("DocEntry")).isNull());
        m_docs->setFieldValue(QStringLiteral("DocEntry"), 7);
        m_docs->setFieldValue(QStringLiteral("DocNum"), 70);
        // Receipt 5 keeps the row inside the filter, so it remains in the list once posted.
        m_docs->setFieldValue(QStringLiteral("ReceiptNum"), 5);
        m_docs->setFieldValue(QStringLiteral("CardName"), str("Nueva Ñ"));
        m_docs->setFieldValue(QStringLiteral("DocTotal"), dec("12.5"));
        m_docs->setFieldValue(QStringLiteral("DocDate"), kMarch15);
        m_docs->post();
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), Value(7));
        QCOMPARE(entries(*m_docs), (QList<qint64>{1, 4, 7}));
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 7), str("Nueva Ñ"));
        QCOMPARE(serverValue(*m_other, QStringLiteral("DocDate"), 7), Value(kMarch15));

        // entries() went back to the first row, so the new one has to be found again before the
        // delete.
        QVERIFY(m_docs->Locate(QStringLiteral("DocNum"), Value(QStringLiteral("70")), {}));
        m_docs->deleteRecord();
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 7), Value(QStringLiteral("<no such row>")));
        QCOMPARE(entries(*m_docs), (QList<qint64>{1, 4}));
        // The row after a deleted one becomes current; the rest of the copy is intact.
        m_docs->first();
        m_docs->deleteRecord();
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), Value(4));
        m_docs->setFilter(QString());
        // The copy loses document 1 for good; taking the filter away does not bring it back.
        QCOMPARE(entries(*m_docs), (QList<qint64>{2, 3, 4, 5, 6}));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("Beto"));
    }

    void refusedPostKeepsTypedValues()
    {
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("DocEntry"), 2); // primary key taken by another row
        m_docs->setFieldValue(QStringLiteral("CardName"), str("typed"));
        // Document 1 cannot take key 2, which exists. The refusal must cost nothing that was
        // typed.
        QVERIFY(errorOf([&] { m_docs->post(); }) != QStringLiteral("<no error>"));
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("typed"));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), Value(2));
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 1), str("Ángel"));
        m_docs->cancel(); // the local copy was never touched
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), Value(1));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("Ángel"));
    }

    void concurrentChangeIsNotOverwritten()
    {
        // Changed after m_docs was opened, so its copy still says 5.
        m_other->execute(QStringLiteral("UPDATE \"DOCS\" SET \"ReceiptNum\" = 77 WHERE \"DocEntry\" = 1"));
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("ReceiptNum"), 6);
        const QString error = errorOf([&] { m_docs->post(); });
        // The post compares the receipt it read, 5, with the one stored, 77, and gives up instead
        // of writing 6 over it.
        QVERIFY2(error.contains(QStringLiteral("changed or deleted by another user")), qPrintable(error));
        // The message comes without the component's name in front, unlike the table's own errors.
        QVERIFY(!error.startsWith(QStringLiteral("ADOTable1")));
        QCOMPARE(serverValue(*m_other, QStringLiteral("ReceiptNum"), 1), Value(77));
        QCOMPARE(int(m_docs->state()), int(DataSetState::Edit));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("ReceiptNum")), Value(6));

        // A change to another column of the row is no conflict.
        m_docs->cancel();
        // The copy now differs from the server in both DocNum and ReceiptNum. Only the column
        // being written is compared, so a new name still goes through.
        m_other->execute(QStringLiteral("UPDATE \"DOCS\" SET \"DocNum\" = 121 WHERE \"DocEntry\" = 1"));
        m_docs->edit();
        m_docs->setFieldValue(QStringLiteral("CardName"), str("Ángel B"));
        m_docs->post();
        QCOMPARE(serverValue(*m_other, QStringLiteral("CardName"), 1), str("Ángel B"));

        // Nor is a row deleted by someone else deleted twice.
        m_other->execute(QStringLiteral("DELETE FROM \"DOCS\" WHERE \"DocEntry\" = 1"));
        QVERIFY(errorOf([&] { m_docs->deleteRecord(); }).contains(QStringLiteral("another user")));
        // A refused delete leaves the row in the copy, even though the server no longer has it.
        QCOMPARE(m_docs->recordCount(), 6);
    }

    void refreshRereadsAndStays()
    {
        m_docs->setFilter(QStringLiteral("receiptnum>0"));
        // Moves to document 4, the second of the three in view, so that staying in place differs
        // from going back to the start.
        m_docs->next();
        m_other->execute(QStringLiteral("UPDATE \"DOCS\" SET \"CardName\" = ? WHERE \"DocEntry\" = 4"),
                         {{FieldKind::Text, str("Ñoño renovado")}});
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("Ñoño")); // a copy, until refreshed
        // Reads all rows again and finds its way back to document 4, under the same filter.
        m_docs->refresh();
        QCOMPARE(m_docs->FieldValues(QStringLiteral("DocEntry")), Value(4));
        QCOMPARE(m_docs->FieldValues(QStringLiteral("CardName")), str("Ñoño renovado"));
    }

    void refusedOperations()
    {
        // No document has this key, so the view is empty although the table is open.
        m_docs->setFilter(QStringLiteral("DocEntry=99"));
        QCOMPARE(errorOf([&] { m_docs->deleteRecord(); }),
                 QStringLiteral("ADOTable1: Cannot perform this operation on an empty dataset"));
        m_docs->edit(); // on an empty table, edit starts a new row
        QCOMPARE(int(m_docs->state()), int(DataSetState::Insert));
        // Cancelling the only row in view leaves the table empty again.
        m_docs->cancel();
        // Refused as soon as edit() is called, before anything can be typed.
        m_docs->setReadOnly(true);
        QCOMPARE(errorOf([&] { m_docs->edit(); }), QStringLiteral("ADOTable1: Cannot modify a read-only dataset"));
        m_docs->close();
        QCOMPARE(errorOf([&] { m_docs->next(); }),
                 QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset"));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
