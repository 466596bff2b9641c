// The detail refresh and the folio search on the demo company, whose first ten invoices are the
// cases that matter (DocEntry n has folio 1000 + n):
//   1 total 1160, tax 160          2 total 1234.56, tax 12.34    3 receipt 0 (hidden)
//   4 receipt NULL (hidden)        5 payment missing             6 no lines
//   7 and 8 share one payment      9 negative amount            10 zero total

#include "errors.h"
#include "invoicebrowser.h"
#include "testmain.h"
#include "testsupport.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

// netAmountKinds passes Value through its data columns, which needs the type registered with Qt.
Q_DECLARE_METATYPE(orvane::Value)

namespace {

const QString kNullToInt64 = "Could not convert variant of type (Null) into type (Int64)";
const QString kNullToDouble = "Could not convert variant of type (Null) into type (Double)";
const char *const kSessionsEnded = "sessions ended";

} // namespace

class TestInvoiceBrowser : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // A second connection for changing rows without going through the tables under test. Tests
    // that use it call openTables again afterwards to read the new rows.
    std::unique_ptr<Backend> m_other;
    std::unique_ptr<TADOConnection> m_connection;
    std::vector<std::unique_ptr<TADOTable>> m_tables;
    PlainTextBox m_edit1, m_edit2;
    std::unique_ptr<InvoiceBrowser> m_browser;

    // Numbered from 1, like the ADOTable names: 1 invoices, 2 lines, 3 payments, 4 credit notes, 5
    // reconciliations.
    TADOTable &table(int n) { return *m_tables[std::size_t(n - 1)]; }
    qint64 invoice() { return table(1).FieldValues("DocEntry").toInt64(); }

    void openTables()
    {
        m_connection = m_db->connection();
        m_tables.clear();
        int n = 1;
        for (const char *name : {"OINV", "INV1", "ORCT", "ORIN", "OITR"})
            m_tables.push_back(makeTable(*m_connection, QString("ADOTable%1").arg(n++), name));
        table(1).setFilter("receiptnum>0");
        for (auto &t : m_tables)
            t->open();
        makeBrowser();
    }

    void makeBrowser()
    {
        m_browser = std::make_unique<InvoiceBrowser>(DocumentTables{table(1), table(2), table(3), table(4), table(5)},
                                                     m_edit1, m_edit2);
    }

    // Errors from the search pass straight through. Tests that expect one fill the box first and
    // wrap only searchFolio in errorOf.
    void search(const QString &folio)
    {
        m_edit2.setText(folio);
        m_browser->searchFolio();
    }

    // Rows of the detail tables that are not the current invoice's: its lines, its payment, that
    // payment's credit notes and, when asked, its reconciliations. Every row is foreign to a new row.
    QStringList foreignRows(bool withReconciliations)
    {
        const Value entry = table(1).FieldValues("DocEntry"), receipt = table(1).FieldValues("ReceiptNum");
        const struct {
            int table;
            const char *field;
            Value owner;
        } links[] = {
            {2, "DocEntry", entry}, {3, "DocEntry", receipt}, {4, "ReceiptNum", receipt}, {5, "InitObjAbs", entry}};
        QStringList foreign;
        for (int i = 0; i < (withReconciliations ? 4 : 3); ++i) {
            TADOTable &t = table(links[i].table);
            const int field = t.fieldIndex(QString(links[i].field));
            for (int p = 0; p < t.recordCount(); ++p)
                if (links[i].owner.isNull() || t.valueAt(p, field) != links[i].owner)
                    foreign << QString("%1 row %2: %3").arg(t.objectName()).arg(p).arg(t.valueAt(p, field).toString());
        }
        return foreign;
    }

    // What the action names: a folio searched ("search 1005"), the invoice table moved to a folio and
    // refreshed as after a navigator move ("move 1005"), a new row inserted and refreshed, or a refresh.
    void act(const QString &action)
    {
        const QString folio = action.section(' ', 1);
        if (action.startsWith("search")) {
            search(folio);
            return;
        }
        if (action.startsWith("move"))
            QVERIFY(table(1).Locate("DocNum", Value(folio), {}));
        else if (action == "insert")
            table(1).insert();
        m_browser->RefreshInvoiceDetails();
    }

    // The server going away under the tables, as serverGone_data says: the table dropped by another
    // session, or (PostgreSQL only) every session of this user but the other's ended, as a restart or
    // a dropped network does.
    void breakServer(const char *tableName)
    {
        QFETCH(bool, sessionsEnded);
        if (sessionsEnded)
            m_other->execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                             "AND datname = current_database() AND usename = current_user");
        else
            m_other->execute(QString("DROP TABLE \"%1\"").arg(tableName));
    }

private slots:
    // Global data: the whole set of tests runs once for each backend row.
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
        if (qstrcmp(QTest::currentDataTag(), kSessionsEnded) == 0 && backend != "postgres")
            QSKIP("ending another session's server process is PostgreSQL's");
        ORVANE_FIXTURE({
            m_db = std::make_unique<TestDatabase>(backend);
            m_other = m_db->open();
            makeCompany(*m_other, DemoOptions{});
            m_edit1.setText(QString());
            m_edit2.setText(QString());
            openTables();
        });
    }

    void cleanup()
    {
        // Users go before what they use: the browser before its tables, the tables before their
        // connection, and both connections before the database.
        m_browser.reset();
        m_tables.clear();
        m_connection.reset();
        m_other.reset();
        m_db.reset();
    }

    void firstRefresh()
    {
        QCOMPARE(invoice(), 1);
        m_browser->RefreshInvoiceDetails();
        QCOMPARE(m_edit1.text(), QString("1000"));
        QCOMPARE(table(2).Filter(), QString("DocEntry=1"));
        // The receipt number leads from the invoice to the payment, whose DocEntry equals it, and
        // on to the credit notes, which carry it as ReceiptNum.
        const qint64 receipt = table(1).FieldValues("ReceiptNum").toInt64();
        QCOMPARE(table(3).Filter(), QString("DocEntry=%1").arg(receipt));
        QCOMPARE(table(3).FieldValues("DocEntry").toInt64(), receipt);
        QCOMPARE(table(4).Filter(), QString("ReceiptNum=%1").arg(receipt));
        QVERIFY(table(4).recordCount() > 0);    // the demo gives this payment a credit note
        QCOMPARE(table(5).Filter(), QString()); // only the search ties the reconciliations
    }

    void netAmounts_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("net");
        QTest::newRow("1160 less 160") << "1001"
                                       << "."
                                       << "1000";
        QTest::newRow("1234.56 less 12.34") << "1002"
                                            << "."
                                            << "1222.22";
        QTest::newRow("comma separator") << "1002"
                                         << ","
                                         << "1222,22";
        QTest::newRow("negative") << "1009"
                                  << "."
                                  << "-100";
        QTest::newRow("zero") << "1010"
                              << "."
                              << "0";
    }
    void netAmounts()
    {
        QFETCH(QString, folio);
        QFETCH(QString, separator);
        QFETCH(QString, net);
        // The separator has to be set before the search, since the search is what writes the net
        // amount into the box.
        m_browser->setDecimalSeparator(separator.at(0));
        search(folio);
        // A search that finds nothing keeps the current invoice and still refreshes, so the row
        // itself is checked before its amount.
        QCOMPARE(table(1).FieldValues("DocNum"), Value(folio.toInt()));
        QCOMPARE(m_edit1.text(), net);
    }

    void netAmountKinds_data()
    {
        QTest::addColumn<Value>("total");
        QTest::addColumn<Value>("tax");
        QTest::addColumn<double>("net");
        const auto dec = [](const char *t) { return Value(*Decimal::parse(std::string_view(t))); };
        // 0.3 - 0.1 in binary floating point is 0.19999999999999998: exact kinds must not go that way.
        QTest::newRow("exact decimals") << dec("0.3") << dec("0.1") << 0.2;
        // Fixed4 counts ten-thousandths: 3000 is 0.3 and 1000 is 0.1.
        QTest::newRow("four-decimal values") << Value(Fixed4{3000}) << Value(Fixed4{1000}) << 0.2;
        QTest::newRow("floats") << Value(0.3) << Value(0.1) << 0.3 - 0.1;
        QTest::newRow("integers") << Value(1160) << Value(160) << 1000.0;
    }
    void netAmountKinds()
    {
        QFETCH(Value, total);
        QFETCH(Value, tax);
        QFETCH(double, net);
        QCOMPARE(netAmount(total, tax), net);
        // A null on either side is an error and does not count as zero, whatever kind the other
        // amount has.
        QCOMPARE(errorOf([&] { netAmount(total, Value()); }), kNullToDouble);
        QCOMPARE(errorOf([&] { netAmount(Value(), tax); }), kNullToDouble);
    }

    // A refresh that fails ends at the failing step with its error, the steps before it done; the
    // table that step could not tie, and each after it, pass no row rather than keep those of the
    // invoice shown before. The reconciliations are one of them only in a search, which ties them;
    // a move leaves them on the last search's invoice. The next refresh that succeeds ties them all.
    void failedStepLeavesNoForeignRows_data()
    {
        QTest::addColumn<QString>("change"); // made on the server before the tables open
        QTest::addColumn<QString>("before"); // the folio searched first
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("untied"); // the tables left passing no row
        const QString noTotal = "UPDATE \"OINV\" SET \"DocTotal\" = NULL WHERE \"DocEntry\" = 2";
        // 1009 is another customer's, with a credit note; 1005's payment is missing.
        QTest::newRow("payment missing, searched")
            << QString() << "1009"
            << "search 1005" << kNullToInt64 << QStringList{"ADOTable4", "ADOTable5"};
        QTest::newRow("payment missing, moved to") << QString() << "1009"
                                                   << "move 1005" << kNullToInt64 << QStringList{"ADOTable4"};
        QTest::newRow("no lines, searched") << QString() << "1001"
                                            << "search 1006" << kNullToInt64 << QStringList{"ADOTable5"};
        QTest::newRow("no total, searched")
            << noTotal << "1001"
            << "search 1002" << kNullToDouble << QStringList{"ADOTable2", "ADOTable3", "ADOTable4", "ADOTable5"};
        QTest::newRow("no total, moved to")
            << noTotal << "1001"
            << "move 1002" << kNullToDouble << QStringList{"ADOTable2", "ADOTable3", "ADOTable4"};
        // A new invoice has no details yet: no other invoice's show under it.
        QTest::newRow("new invoice row") << QString() << "1001"
                                         << "insert" << kNullToDouble
                                         << QStringList{"ADOTable2", "ADOTable3", "ADOTable4"};
        // No invoice at all: no details, rather than every invoice's.
        QTest::newRow("no invoice") << "DELETE FROM \"OINV\"" << QString() << "refresh" << kNullToDouble
                                    << QStringList{"ADOTable2", "ADOTable3", "ADOTable4"};
    }

    // After a miss: whether the folio is an invoice the master filter hides. Only the hidden ones are;
    // a folio shown, one of no invoice, text that is no number and an empty box are not.
    void folioHidden_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("receipt number zero") << "1003" << true;
        QTest::newRow("receipt number NULL, blanks around") << " 1004 " << true;
        QTest::newRow("shown, payment missing") << "1005" << false;
        QTest::newRow("shown") << "1007" << false;
        QTest::newRow("no such invoice") << "99999" << false;
        QTest::newRow("not a number") << "abc" << false;
        QTest::newRow("empty") << "" << false;
    }
    void folioHidden()
    {
        QFETCH(QString, folio);
        QFETCH(bool, hidden);
        m_edit2.setText(folio);
        QCOMPARE(m_browser->folioHidden(), hidden);
        QCOMPARE(invoice(), 1); // asking moves nothing
        QVERIFY(!table(1).hiddenMatch("NoSuchField", Value(folio), loPartialKey));
        // With every invoice shown, nothing is hidden; nor in a closed table.
        table(1).setFilter(QString());
        QVERIFY(!m_browser->folioHidden());
        table(1).setFilter("receiptnum>0");
        table(1).close();
        QVERIFY(!m_browser->folioHidden());
    }

    // With the master filter off, an invoice without a payment (receipt number zero or NULL) shows its
    // lines and neither payment nor credit notes, without an error; the search ties its
    // reconciliations as for any other.
    void unpaidInvoiceShown_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::newRow("receipt number zero") << "1003";
        QTest::newRow("receipt number NULL") << "1004";
    }
    void unpaidInvoiceShown()
    {
        QFETCH(QString, folio);
        table(1).setFilter(QString());
        m_browser->setShowUnpaid(true);
        search("1001");
        table(4).setFilter(QString()); // every credit note, so that an empty list shows the link
        QVERIFY(!table(3).isEmpty() && !table(4).isEmpty());
        search(folio);
        const qint64 entry = folio.toInt() - 1000;
        QCOMPARE(invoice(), entry);
        QCOMPARE(table(2).Filter(), QString("DocEntry=%1").arg(entry));
        QVERIFY(!table(2).isEmpty());
        QVERIFY(table(3).isEmpty());
        QVERIFY(table(4).isEmpty());
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=%1").arg(entry));
        // The next paid invoice finds its payment and credit notes again.
        search("1007");
        QCOMPARE(table(3).Filter(), QString("DocEntry=%1").arg(table(1).FieldValues("ReceiptNum").toInt64()));
        QCOMPARE(table(3).recordCount(), 1);
    }

    void failedStepLeavesNoForeignRows()
    {
        QFETCH(QString, change);
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, error);
        QFETCH(QStringList, untied);
        if (!change.isEmpty()) {
            m_other->execute(change);
            openTables();
        }
        if (!before.isEmpty())
            search(before);
        const QString reconciliations = table(5).Filter();
        m_edit1.setText("kept");
        QCOMPARE(errorOf([&] { act(action); }), error);
        if (error == kNullToDouble)
            QCOMPARE(m_edit1.text(), QString("kept")); // the net amount is the failing step's own box
        const bool searched = action.startsWith("search");
        for (int n = 2; n <= 5; ++n) {
            const bool left = untied.contains(table(n).objectName());
            QCOMPARE(table(n).Filter() == FilterExpression::noRows(), left);
            if (left)
                QCOMPARE(table(n).recordCount(), 0);
        }
        if (!searched)
            QCOMPARE(table(5).Filter(), reconciliations);
        QCOMPARE(foreignRows(searched), QStringList());

        if (table(1).isEmpty())
            return;
        table(1).cancel();
        search("1001");
        QCOMPARE(table(2).Filter(), QString("DocEntry=1"));
        QCOMPARE(table(4).Filter(), QString("ReceiptNum=1"));
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=1"));
        QVERIFY(table(4).recordCount() > 0 && table(5).recordCount() > 0);
        QCOMPARE(foreignRows(true), QStringList());
    }

    void serverGone_data()
    {
        QTest::addColumn<bool>("sessionsEnded");
        QTest::newRow("table dropped") << false;
        QTest::newRow(kSessionsEnded) << true;
    }

    // The server gone in the middle of a refresh, as a table reads a column it had not needed yet:
    // the refresh ends with the driver's error, and that table passes no row rather than every
    // invoice's. Nothing more goes to the server on the way out.
    void readFailsMidRefresh_data() { serverGone_data(); }
    void readFailsMidRefresh()
    {
        // Credit notes that read at open only what they show: the link's column comes when filtered by.
        m_tables[3] = makeTable(*m_connection, "ADOTable4", "ORIN");
        table(4).useFields({"DocNum"});
        table(4).open();
        makeBrowser();
        QVERIFY(!table(4).fieldRead(table(4).fieldIndex(u"ReceiptNum")));
        QVERIFY(table(4).recordCount() > 1);
        breakServer("ORIN");
        const QString error = errorOf([&] { m_browser->RefreshInvoiceDetails(); });
        QVERIFY2(error != "<no error>" && !error.contains("Could not convert"), qPrintable(error));
        QCOMPARE(table(3).Filter(), QString("DocEntry=1"));
        QCOMPARE(table(4).Filter(), FilterExpression::noRows());
        QCOMPARE(table(4).recordCount(), 0);
        QCOMPARE(foreignRows(false), QStringList());
    }

    // The server gone as a table must save the user's change before it is filtered: the refresh ends
    // with the driver's error, the tables after it pass no row, and the change is kept, in sight,
    // rather than lost or written on the way out. A printed copy still finds the invoice's own
    // payment and credit notes.
    void saveFailsMidRefresh_data() { serverGone_data(); }
    void saveFailsMidRefresh()
    {
        search("1001");
        table(3).edit();
        table(3).setFieldValue("DocNum", Value(4242));
        breakServer("ORCT");
        table(1).next(); // the navigator's move: the invoice table has nothing to save
        QCOMPARE(invoice(), 2);
        const QString error = errorOf([&] { m_browser->RefreshInvoiceDetails(); });
        QVERIFY2(error != "<no error>" && !error.contains("Could not convert"), qPrintable(error));
        QCOMPARE(table(2).Filter(), QString("DocEntry=2"));
        QCOMPARE(int(table(3).state()), int(DataSetState::Edit));
        QCOMPARE(table(3).FieldValues("DocNum"), Value(4242));
        QCOMPARE(table(3).Filter(), QString("DocEntry=1"));
        QCOMPARE(table(4).Filter(), FilterExpression::noRows());
        const InvoiceBrowser::Links links = m_browser->links();
        QCOMPARE(links.payments, std::optional<QString>("DocEntry=2"));
        QCOMPARE(links.creditNotes, std::optional<QString>("ReceiptNum=2"));
    }

    // The links a printed copy ties to the invoice shown, worked out from the rows whatever the
    // tables show now (the reconciliations after a move, the tables a failed refresh left passing no
    // row); none where a value is missing. Working them out changes no table.
    void linksOfTheInvoiceShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("action");    // after a search of 1001
        QTest::addColumn<QStringList>("links"); // lines, payments, credit notes, reconciliations; "" none
        QTest::newRow("searched") << QString() << "search 1001"
                                  << QStringList{"DocEntry=1", "DocEntry=1", "ReceiptNum=1", "InitObjAbs=1"};
        QTest::newRow("moved after a search")
            << QString() << "move 1002" << QStringList{"DocEntry=2", "DocEntry=2", "ReceiptNum=2", "InitObjAbs=2"};
        QTest::newRow("payment missing") << QString() << "search 1005"
                                         << QStringList{"DocEntry=5", "DocEntry=900005", "", "InitObjAbs=5"};
        QTest::newRow("no lines") << QString() << "move 1006"
                                  << QStringList{"DocEntry=6", "DocEntry=3", "ReceiptNum=3", ""};
        QTest::newRow("no total") << "UPDATE \"OINV\" SET \"DocTotal\" = NULL WHERE \"DocEntry\" = 2"
                                  << "move 1002"
                                  << QStringList{"DocEntry=2", "DocEntry=2", "ReceiptNum=2", "InitObjAbs=2"};
        QTest::newRow("new invoice row") << QString() << "insert" << QStringList{"", "", "", ""};
    }
    void linksOfTheInvoiceShown()
    {
        QFETCH(QString, change);
        QFETCH(QString, action);
        QFETCH(QStringList, links);
        if (!change.isEmpty()) {
            m_other->execute(change);
            openTables();
        }
        search("1001");
        errorOf([&] { act(action); }); // some fail, as the case before says
        QStringList filters;
        for (int n = 2; n <= 5; ++n)
            filters << table(n).Filter();
        const InvoiceBrowser::Links got = m_browser->links();
        QCOMPARE((QStringList{got.lines.value_or(""), got.payments.value_or(""), got.creditNotes.value_or(""),
                              got.reconciliations.value_or("")}),
                 links);
        for (int n = 2; n <= 5; ++n)
            QCOMPARE(table(n).Filter(), filters[n - 2]);
    }

    void closedTables()
    {
        // What an unreachable server leaves: tables without fields.
        TADOConnection nowhere;
        std::vector<std::unique_ptr<TADOTable>> closed;
        for (int n = 1; n <= 5; ++n)
            closed.push_back(makeTable(nowhere, QString("ADOTable%1").arg(n), "OINV"));
        PlainTextBox net, folio;
        InvoiceBrowser browser({*closed[0], *closed[1], *closed[2], *closed[3], *closed[4]}, net, folio);
        // The two calls fail at different points: the refresh when it looks up its first field,
        // the search when it tries to locate a row. The folio box must hold text for the second,
        // because an empty one ends the search before it touches a table.
        QCOMPARE(errorOf([&] { browser.RefreshInvoiceDetails(); }), QString("ADOTable1: Field 'DocTotal' not found"));
        folio.setText("1001");
        QCOMPARE(errorOf([&] { browser.searchFolio(); }),
                 QString("ADOTable1: Cannot perform this operation on a closed dataset"));
    }

    void searchIsAnExactNumber()
    {
        m_other->execute("UPDATE \"OINV\" SET \"DocNum\" = 12 WHERE \"DocEntry\" = 11");
        m_other->execute("UPDATE \"OINV\" SET \"DocNum\" = 120 WHERE \"DocEntry\" = 12");
        openTables();
        // Invoice 12 becomes current first, so the search for 12 has to leave 120, which begins
        // with the same digits, and move to invoice 11.
        search("120");
        QCOMPARE(invoice(), 12);
        search("12");
        QCOMPARE(invoice(), 11);
        search("1"); // no folio 1: the invoice stays, and is refreshed and tied all the same
        QCOMPARE(invoice(), 11);
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=11"));
    }

    void missKeepsInvoiceAndRefreshes()
    {
        search("1002");
        // Both results of the earlier search are spoiled on purpose; finding them right again
        // shows that a search without a match runs the refresh and the reconciliation filter too.
        m_edit1.setText("stale");
        table(5).setFilter(QString());
        search("abc");
        QCOMPARE(invoice(), 2);
        QCOMPARE(m_edit1.text(), QString("1222.22"));
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=2"));
    }

    void emptyBoxDoesNothing()
    {
        const Value receipt = table(1).FieldValues("ReceiptNum");
        table(1).edit();
        // The row is left in edit state with an unchanged value, so the state alone tells whether
        // a search posted it.
        table(1).setFieldValue("ReceiptNum", receipt); // typed again: modified, same value
        m_edit1.setText("untouched");
        search(QString());
        QCOMPARE(int(table(1).state()), int(DataSetState::Edit)); // not even posted
        QCOMPARE(m_edit1.text(), QString("untouched"));
        QCOMPARE(table(2).Filter(), QString());
        // Blanks are a folio like any other: they find nothing, and the rest runs.
        search("  ");
        // Pending edits are posted even when the folio is not found, and invoice 1 stays current
        // for the refresh.
        QCOMPARE(int(table(1).state()), int(DataSetState::Browse));
        QCOMPARE(table(2).Filter(), QString("DocEntry=1"));
    }

    void typedReceiptReachesServerBeforeMove()
    {
        table(1).edit(); // as the receipt-number box does on the first key
        table(1).setFieldValue("ReceiptNum", Value(QString("31337")));
        // Moving to another invoice must post the pending edit first, or the typed receipt number
        // would be lost.
        search("1002");
        QCOMPARE(invoice(), 2);
        // A new connection and table read the row back, so the number cannot come from rows the
        // edited table holds in memory. It went in as text and comes out as an integer.
        auto connection = m_db->connection();
        auto check = makeTable(*connection, "ADOTable1", "OINV");
        check->open();
        QVERIFY(check->Locate("DocEntry", Value(1), {}));
        QCOMPARE(check->FieldValues("ReceiptNum"), Value(31337));
    }

    void reconciliationsFollowOnlyTheSearch()
    {
        search("1001");
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=1"));
        const int reconciliations = table(5).recordCount();
        QVERIFY(reconciliations > 0);
        // Moving and refreshing without a search leaves table 5 on the invoice last searched for,
        // so it can differ from the current one.
        table(1).next();
        m_browser->RefreshInvoiceDetails();
        QCOMPARE(invoice(), 2);
        QCOMPARE(table(5).Filter(), QString("InitObjAbs=1"));
        QCOMPARE(table(5).recordCount(), reconciliations);
    }

    void sharedPaymentLeavesPaymentsAlone()
    {
        search("1007");
        table(3).moveTo(0);
        // The spy starts after the first search and so counts only reloads caused by the second.
        // Invoices 7 and 8 lead to the same payment filter, and setting an equal filter must not
        // replace the rows.
        QSignalSpy payments(&table(3), &TADOTable::rowsReplaced);
        search("1008");
        QCOMPARE(invoice(), 8);
        QCOMPARE(payments.count(), 0);
        // Searching twice for the same folio changes no filter either.
        QSignalSpy lines(&table(2), &TADOTable::rowsReplaced);
        search("1008");
        // Counts cannot be negative, so a sum of zero means that neither table was reloaded.
        QCOMPARE(lines.count() + payments.count(), 0);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestInvoiceBrowser)
#include "tst_invoicebrowser.moc"
