// A table that reads at open only the columns in use: it must answer every caller as one that read
// every column, read a late column onto the right rows, and say so when rows went or came on the
// server in between.

#include "errors.h"
#include "invoicebrowser.h"
#include "testmain.h"
#include "testsupport.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }

const DateTime kStamp = DateTime::fromParts(2026, 3, 15, 10, 30, 0);

// Six lines of three documents, inserted out of key order, so that the server's order is not the
// key's:
//   Doc Line Name Qty  Amount    Note     Flag
//   3   0    c0   5    1.5       gamma    Y
//   1   1    a1   1    NULL      beta     N
//   2   0    b0   3    -2        alpha    N
//   1   0    a0   NULL 10        delta    Y
//   3   1    c1   7    0.000001  NULL     N
//   2   1    b1   2    3         epsilon  N
void createWide(Backend &db, const QString &table)
{
    recreate(db, table,
             QStringLiteral("\"Doc\" int NOT NULL, \"Line\" int NOT NULL, \"Name\" %1, \"Qty\" int, \"Amount\" %2, "
                            "\"Note\" %3, \"Flag\" %4 DEFAULT 'N', \"Stamp\" %5, PRIMARY KEY (\"Doc\", \"Line\")")
                 .arg(sqlType(db, "nvarchar(40)"), sqlType(db, "numeric(19,6)"), sqlType(db, "nvarchar(60)"),
                      sqlType(db, "char(1)"), sqlType(db, "datetime")));
    struct Row {
        int doc, line;
        const char *name;
        Value qty, amount;
        const char *note, *flag;
    };
    const Row rows[] = {{3, 0, "c0", 5, dec("1.5"), "gamma", "Y"},      {1, 1, "a1", 1, Value(), "beta", "N"},
                        {2, 0, "b0", 3, dec("-2"), "alpha", "N"},       {1, 0, "a0", Value(), dec("10"), "delta", "Y"},
                        {3, 1, "c1", 7, dec("0.000001"), nullptr, "N"}, {2, 1, "b1", 2, dec("3"), "epsilon", "N"}};
    for (const Row &r : rows)
        db.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(db.quoteIdentifier(table)),
                   {{FieldKind::Integer, r.doc},
                    {FieldKind::Integer, r.line},
                    {FieldKind::Text, QString::fromLatin1(r.name)},
                    {FieldKind::Integer, r.qty},
                    {FieldKind::Decimal, r.amount},
                    {FieldKind::Text, r.note ? Value(QString::fromLatin1(r.note)) : Value()},
                    {FieldKind::Text, QString::fromLatin1(r.flag)},
                    {FieldKind::DateTime, kStamp}});
}

QString shown(const Value &v) { return v.typeName() + u'(' + v.toString() + u')'; }

// Everything a caller can see of the table: its fields, where it stands, and every value of every
// row it shows, row by row.
QStringList snapshot(TADOTable &t)
{
    QStringList out;
    for (int i = 0; i < t.fieldCount(); ++i)
        out << t.field(i).name + u' ' + kindName(t.field(i).kind);
    out << QStringLiteral("rows %1, at %2, bof %3, eof %4").arg(t.rowCount()).arg(t.recNo()).arg(t.bof()).arg(t.eof());
    for (int p = 0; p < t.rowCount(); ++p) {
        QStringList row;
        for (int i = 0; i < t.fieldCount(); ++i)
            row << shown(t.valueAt(p, i));
        out << row.join(u", ");
    }
    return out;
}

// One field of every row shown, by the row's key.
QMap<QString, Value> byKey(TADOTable &t, const QString &field)
{
    QMap<QString, Value> out;
    const int doc = t.fieldIndex(u"Doc"), line = t.fieldIndex(u"Line"), i = t.fieldIndex(field);
    for (int p = 0; p < t.rowCount(); ++p)
        out[QStringLiteral("%1/%2").arg(t.valueAt(p, doc).toInt64()).arg(t.valueAt(p, line).toInt64())] =
            t.valueAt(p, i);
    return out;
}

// The same, as the server holds it now.
QMap<QString, Value> serverByKey(Backend &db, const QString &table, const QString &field)
{
    const std::vector<Column> c = readAll(*db.query(QStringLiteral("SELECT \"Doc\", \"Line\", %1 FROM %2")
                                                        .arg(db.quoteIdentifier(field), db.quoteIdentifier(table))));
    QMap<QString, Value> out;
    for (std::size_t r = 0; r < c[0].size(); ++r)
        out[QStringLiteral("%1/%2").arg(c[0].value(r).toInt64()).arg(c[1].value(r).toInt64())] = c[2].value(r);
    return out;
}

QList<bool> readFlags(const TADOTable &t)
{
    QList<bool> out;
    for (int i = 0; i < t.fieldCount(); ++i)
        out << t.fieldRead(i);
    return out;
}

} // namespace

class TestLazyColumns : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_other; // another user's session
    std::unique_ptr<TADOConnection> m_connection;

    std::unique_ptr<TADOTable> openWide(const QString &table, const QStringList &inUse)
    {
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable1"), table);
        t->useFields(inUse);
        t->open();
        return t;
    }

private slots:
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        ORVANE_INIT_BACKEND_CASE(m_db, {
            m_other = m_db->open();
            createWide(*m_other, QStringLiteral("WIDE"));
            m_connection = m_db->connection();
        });
    }

    void cleanup()
    {
        m_connection.reset();
        m_other.reset();
        m_db.reset();
    }

    // Two copies of the same rows, one table reading every column and one reading only Name (and
    // its key): the same steps on each must leave them showing the same.
    void sameAsReadWhole_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("values") << "";
        QTest::newRow("filter on an unread field") << "filter Qty>2";
        QTest::newRow("filter with no match") << "filter Qty=42";
        QTest::newRow("locate an unread number") << "locate Qty 7";
        QTest::newRow("locate an unread text, partly") << "locate Note eps";
        QTest::newRow("locate a missing value") << "locate Note zeta";
        QTest::newRow("edit unread fields") << "edit";
        QTest::newRow("edit a read field only") << "edit name";
        QTest::newRow("edit, then a filter") << "edit; filter Qty>2";
        QTest::newRow("insert") << "insert";
        QTest::newRow("insert, then a filter") << "insert; filter Qty>2";
        QTest::newRow("cancelled edit") << "cancel";
        QTest::newRow("seen while editing") << "editing";
        QTest::newRow("delete") << "delete";
        QTest::newRow("refresh after another user's change") << "refresh";
    }
    void sameAsReadWhole()
    {
        QFETCH(QString, steps);
        createWide(*m_other, QStringLiteral("WIDE_B"));
        auto whole = openWide(QStringLiteral("WIDE"), {});
        auto lazy = openWide(QStringLiteral("WIDE_B"), {QStringLiteral("Name")});
        QCOMPARE(readFlags(*lazy), (QList<bool>{true, true, true, false, false, false, false, false}));
        QStringList results;
        for (const QString &step : steps.split(u';', Qt::SkipEmptyParts)) {
            const QStringList words = step.trimmed().split(u' ');
            for (TADOTable *t : {whole.get(), lazy.get()}) {
                const QString op = words[0];
                if (op == "filter") {
                    t->setFilter(words[1]);
                } else if (op == "locate") {
                    const bool found = t->Locate(words[1], Value(words[2]), loPartialKey);
                    results << QStringLiteral("%1 found %2 at %3").arg(t->tableName()).arg(found).arg(t->recNo());
                } else if (op == "editing") {
                    t->moveTo(3);
                    t->edit();
                    t->setFieldValue(QStringLiteral("Name"), QStringLiteral("typed"));
                    results << shown(t->FieldValues(QStringLiteral("Note")));
                } else if (op == "edit" || op == "cancel") {
                    t->moveTo(2);
                    t->edit();
                    if (words.value(1) == "name") {
                        t->setFieldValue(QStringLiteral("Name"), QStringLiteral("renamed"));
                    } else {
                        t->setFieldValue(QStringLiteral("Qty"), 99);
                        t->setFieldValue(QStringLiteral("Note"), QStringLiteral("changed"));
                    }
                    if (op == "cancel")
                        t->cancel();
                    else
                        t->post();
                } else if (op == "insert") {
                    t->insert();
                    t->setFieldValue(QStringLiteral("Doc"), 4);
                    t->setFieldValue(QStringLiteral("Line"), 0);
                    t->setFieldValue(QStringLiteral("Name"), QStringLiteral("d0"));
                    t->post(); // Flag takes the server's default
                } else if (op == "delete") {
                    t->moveTo(1);
                    t->deleteRecord();
                } else if (op == "refresh") {
                    (void)t->FieldValues(QStringLiteral("Note")); // read late, then held
                    m_other->execute(QStringLiteral("UPDATE %1 SET \"Note\" = 'later', \"Qty\" = 40 WHERE \"Doc\" = 2")
                                         .arg(m_other->quoteIdentifier(t->tableName())));
                    t->refresh();
                }
            }
        }
        // Each table's own name differs; what each found must not.
        for (QString &r : results)
            r.remove(QStringLiteral("WIDE_B")).remove(QStringLiteral("WIDE"));
        for (int i = 0; i + 1 < results.size(); i += 2)
            QCOMPARE(results[i + 1], results[i]);
        QCOMPARE(snapshot(*lazy), snapshot(*whole));
    }

    // Only a key ties a value read later to its row: the rows come in whatever order the server
    // likes, which another user's rewrite of a row changes.
    void lateColumnOnTheRightRows()
    {
        auto lazy = openWide(QStringLiteral("WIDE"), {QStringLiteral("Name")});
        m_other->execute("DELETE FROM \"WIDE\" WHERE \"Doc\" = 3 AND \"Line\" = 0");
        m_other->execute("INSERT INTO \"WIDE\" (\"Doc\", \"Line\", \"Name\", \"Note\") VALUES (3, 0, 'c0', 'again')");
        m_other->execute("UPDATE \"WIDE\" SET \"Note\" = 'moved' WHERE \"Doc\" = 1 AND \"Line\" = 1");
        const int note = lazy->fieldIndex(u"Note");
        QVERIFY(!lazy->fieldRead(note));
        QCOMPARE(byKey(*lazy, QStringLiteral("Note")), serverByKey(*m_other, QStringLiteral("WIDE"), "Note"));
        QVERIFY(lazy->fieldRead(note));
        QCOMPARE(byKey(*lazy, QStringLiteral("Amount")), serverByKey(*m_other, QStringLiteral("WIDE"), "Amount"));
        QCOMPARE(lazy->recordCount(), 6);
    }

    // Rows another user deleted since the open get NULL in a column read later, and the read says so
    // once; rows added since stay out until a refresh.
    void rowsChangedSinceOpen_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<int>("rowsAfterRefresh");
        const QString one = "ADOTable1: A row of WIDE was deleted by another user, or its key changed, since the "
                            "table was read: its Note shows empty until the table is refreshed";
        QTest::newRow("deleted") << QStringList{"DELETE FROM \"WIDE\" WHERE \"Doc\" = 2 AND \"Line\" = 0"} << one
                                 << QStringList{"2/0"} << 5;
        QTest::newRow("key changed")
            << QStringList{"UPDATE \"WIDE\" SET \"Line\" = 5 WHERE \"Doc\" = 1 AND \"Line\" = 0"} << one
            << QStringList{"1/0"} << 6;
        QTest::newRow("two deleted") << QStringList{"DELETE FROM \"WIDE\" WHERE \"Doc\" = 3"}
                                     << "ADOTable1: 2 rows of WIDE were deleted by another user, or their keys "
                                        "changed, since the table was read: their Note shows empty until the table "
                                        "is refreshed"
                                     << QStringList{"3/0", "3/1"} << 4;
        QTest::newRow("added") << QStringList{"INSERT INTO \"WIDE\" (\"Doc\", \"Line\", \"Note\") VALUES (0, 0, 'new')",
                                              "INSERT INTO \"WIDE\" (\"Doc\", \"Line\", \"Note\") VALUES (9, 9, 'new')"}
                               << "<no error>" << QStringList{} << 8;
    }
    void rowsChangedSinceOpen()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, error);
        QFETCH(QStringList, emptied);
        QFETCH(int, rowsAfterRefresh);
        auto lazy = openWide(QStringLiteral("WIDE"), {QStringLiteral("Name")});
        const QMap<QString, Value> before = serverByKey(*m_other, QStringLiteral("WIDE"), "Note");
        for (const QString &sql : statements)
            m_other->execute(sql);

        QCOMPARE(errorOf([&] { lazy->FieldValues(QStringLiteral("Note")); }), error);
        QCOMPARE(errorOf([&] { lazy->FieldValues(QStringLiteral("Note")); }), QStringLiteral("<no error>")); // once
        QMap<QString, Value> expected = before;
        for (const QString &key : emptied)
            expected[key] = Value();
        QCOMPARE(byKey(*lazy, QStringLiteral("Note")), expected);
        QCOMPARE(lazy->recordCount(), 6);

        lazy->refresh();
        QCOMPARE(lazy->recordCount(), rowsAfterRefresh);
        QCOMPARE(byKey(*lazy, QStringLiteral("Note")), serverByKey(*m_other, QStringLiteral("WIDE"), "Note"));
        QCOMPARE(byKey(*lazy, QStringLiteral("Qty")), serverByKey(*m_other, QStringLiteral("WIDE"), "Qty"));
    }

    // What a table reads at open: the fields in use, its key and its filter's field; everything when
    // nothing is declared, when everything is, or when it has no key to match a later read by.
    void readAtOpen_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QStringList>("inUse");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("read"); // one letter a field: Doc Line Name Qty Amount Note Flag Stamp
        QTest::newRow("nothing declared") << true << QStringList{} << ""
                                          << "11111111";
        QTest::newRow("a few, any case") << true << QStringList{"note", "FLAG"} << ""
                                         << "11000110";
        QTest::newRow("names it lacks") << true << QStringList{"Nope"} << ""
                                        << "11000000";
        QTest::newRow("filter's field") << true << QStringList{"Name"} << "Qty>0"
                                        << "11110000";
        QTest::newRow("every one") << true
                                   << QStringList{"Doc", "Line", "Name", "Qty", "Amount", "Note", "Flag", "Stamp"} << ""
                                   << "11111111";
        QTest::newRow("no key") << false << QStringList{"Name"} << ""
                                << "11111111";
    }
    void readAtOpen()
    {
        QFETCH(bool, keyed);
        QFETCH(QStringList, inUse);
        QFETCH(QString, filter);
        QFETCH(QString, read);
        if (!keyed) {
            recreate(*m_other, "LOOSE",
                     "\"Doc\" int, \"Line\" int, \"Name\" " + sqlType(*m_other, "nvarchar(40)") +
                         ", \"Qty\" int, \"Amount\" int, \"Note\" int, \"Flag\" int, \"Stamp\" int");
            m_other->execute("INSERT INTO \"LOOSE\" VALUES (1, 0, 'x', 1, 2, 3, 4, 5)");
        }
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable1"), keyed ? "WIDE" : "LOOSE");
        t->useFields(inUse);
        t->setFilter(filter);
        t->open();
        QString flags;
        for (const bool r : readFlags(*t))
            flags += r ? u'1' : u'0';
        QCOMPARE(flags, read);
        QCOMPARE(t->fieldCount(), 8);
        QCOMPARE(errorOf([&] { t->FieldValues(QStringLiteral("Nope")); }),
                 QStringLiteral("ADOTable1: Field 'Nope' not found"));
    }

    // A column that would fail to read (a value SQLite lets into an int column) fails nothing until
    // something asks for it: proof that it was not read at open.
    void unusedColumnIsNotRead()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend != "sqlite")
            QSKIP("only SQLite lets a column hold a value of another type");
        m_other->execute("UPDATE \"WIDE\" SET \"Qty\" = 'many' WHERE \"Doc\" = 2 AND \"Line\" = 1");
        const QString bad = "Column 'Qty' holds a value that is not a valid Int64";
        QCOMPARE(errorOf([&] { openWide(QStringLiteral("WIDE"), {}); }), bad);
        auto lazy = openWide(QStringLiteral("WIDE"), {QStringLiteral("Name")});
        QCOMPARE(lazy->FieldValues(QStringLiteral("Name")), Value(QStringLiteral("c0")));
        QCOMPARE(errorOf([&] { lazy->FieldValues(QStringLiteral("Qty")); }), bad);
        QVERIFY(!lazy->fieldRead(lazy->fieldIndex(u"Qty")));
    }

    // Fields declared to an open table are read at once, in one go; the rest stay unread.
    void declaredWhenOpen()
    {
        auto lazy = openWide(QStringLiteral("WIDE"), {QStringLiteral("Name")});
        lazy->useFields({QStringLiteral("Amount"), QStringLiteral("stamp")});
        QCOMPARE(readFlags(*lazy), (QList<bool>{true, true, true, false, true, false, false, true}));
        QCOMPARE(byKey(*lazy, QStringLiteral("Amount")), serverByKey(*m_other, QStringLiteral("WIDE"), "Amount"));
        lazy->useAllFields();
        QCOMPARE(readFlags(*lazy), QList<bool>(8, true));
    }

    // The browsing logic declares what it reads: a search and the details it refreshes read nothing
    // late, and the columns nobody uses stay unread.
    void browserDeclaresWhatItReads()
    {
        makeCompany(*m_other, DemoOptions{});
        std::vector<std::unique_ptr<TADOTable>> tables;
        int n = 1;
        for (const char *name : {"OINV", "INV1", "ORCT", "ORIN", "OITR"})
            tables.push_back(makeTable(*m_connection, QStringLiteral("ADOTable%1").arg(n++), name));
        tables[0]->setFilter("receiptnum>0");
        PlainTextBox net, folio;
        InvoiceBrowser browser({*tables[0], *tables[1], *tables[2], *tables[3], *tables[4]}, net, folio);
        browser.useFields();
        for (auto &t : tables)
            t->open();
        QList<QList<bool>> atOpen;
        for (auto &t : tables)
            atOpen << readFlags(*t);
        folio.setText("1002");
        browser.searchFolio();
        QCOMPARE(net.text(), QStringLiteral("1222.22"));
        for (std::size_t i = 0; i < tables.size(); ++i)
            QCOMPARE(readFlags(*tables[i]), atOpen[qsizetype(i)]);
        QVERIFY(atOpen[0].contains(false));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestLazyColumns)
#include "tst_lazycolumns.moc"
