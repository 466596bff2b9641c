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

Q_DECLARE_METATYPE(orvane::Value)

namespace {

const QString kNullToInt64 = "Could not convert variant of type (Null) into type (Int64)";
const QString kNullToDouble = "Could not convert variant of type (Null) into type (Double)";

} // namespace

class TestInvoiceBrowser : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Backend> m_other;
    std::unique_ptr<TADOConnection> m_connection;
    std::vector<std::unique_ptr<TADOTable>> m_tables;
    PlainTextBox m_edit1, m_edit2;
    std::unique_ptr<InvoiceBrowser> m_browser;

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
        m_browser = std::make_unique<InvoiceBrowser>(DocumentTables{table(1), table(2), table(3), table(4), table(5)},
                                                     m_edit1, m_edit2);
    }

    void search(const QString &folio)
    {
        m_edit2.setText(folio);
        m_browser->searchFolio();
    }

private slots:
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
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
        m_browser->setDecimalSeparator(separator.at(0));
        search(folio);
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
        QCOMPARE(errorOf([&] { netAmount(total, Value()); }), kNullToDouble);
        QCOMPARE(errorOf([&] { netAmount(Value(), tax); }), kNullToDouble);
    }

    void missingPaymentStopsAtCreditNotes()
    {
        search("1001");
        const QString creditNotes = table(4).Filter(), reconciliations = table(5).Filter();
        m_edit2.setText("1005");
        QCOMPARE(errorOf([&] { m_browser->searchFolio(); }), kNullToInt64);
        QCOMPARE(invoice(), 5);
        QCOMPARE(table(2).Filter(), QString("DocEntry=5"));
        QCOMPARE(table(3).Filter(), QString("DocEntry=900005"));
        QVERIFY(table(3).isEmpty());
        QCOMPARE(table(4).Filter(), creditNotes);
        QCOMPARE(table(5).Filter(), reconciliations); // the search stopped before it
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

    void invoiceWithoutLinesStopsAtReconciliations()
    {
        search("1001");
        const QString reconciliations = table(5).Filter();
        QCOMPARE(reconciliations, QString("InitObjAbs=1"));
        m_edit2.setText("1006");
        QCOMPARE(errorOf([&] { m_browser->searchFolio(); }), kNullToInt64);
        QCOMPARE(table(2).Filter(), QString("DocEntry=6"));
        QVERIFY(table(2).isEmpty());
        QCOMPARE(m_edit1.text(), QString("500"));
        QCOMPARE(table(5).Filter(), reconciliations);
    }

    void nothingCurrentChangesNothing()
    {
        m_browser->RefreshInvoiceDetails();
        const QStringList before = {table(2).Filter(), table(3).Filter(), table(4).Filter()};
        m_edit1.setText("kept");
        table(1).insert(); // a new empty row
        QCOMPARE(errorOf([&] { m_browser->RefreshInvoiceDetails(); }), kNullToDouble);
        QCOMPARE(m_edit1.text(), QString("kept"));
        QCOMPARE((QStringList{table(2).Filter(), table(3).Filter(), table(4).Filter()}), before);
        table(1).cancel();

        m_other->execute("DELETE FROM \"OINV\"");
        openTables();
        m_edit1.setText("kept");
        QCOMPARE(errorOf([&] { m_browser->RefreshInvoiceDetails(); }), kNullToDouble);
        QCOMPARE(m_edit1.text(), QString("kept"));
        QCOMPARE(table(2).Filter(), QString());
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
        table(1).setFieldValue("ReceiptNum", receipt); // typed again: modified, same value
        m_edit1.setText("untouched");
        search(QString());
        QCOMPARE(int(table(1).state()), int(DataSetState::Edit)); // not even posted
        QCOMPARE(m_edit1.text(), QString("untouched"));
        QCOMPARE(table(2).Filter(), QString());
        // Blanks are a folio like any other: they find nothing, and the rest runs.
        search("  ");
        QCOMPARE(int(table(1).state()), int(DataSetState::Browse));
        QCOMPARE(table(2).Filter(), QString("DocEntry=1"));
    }

    void typedReceiptReachesServerBeforeMove()
    {
        table(1).edit(); // as the receipt-number box does on the first key
        table(1).setFieldValue("ReceiptNum", Value(QString("31337")));
        search("1002");
        QCOMPARE(invoice(), 2);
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
        QSignalSpy payments(&table(3), &TADOTable::rowsReplaced);
        search("1008");
        QCOMPARE(invoice(), 8);
        QCOMPARE(payments.count(), 0);
        // Searching twice for the same folio changes no filter either.
        QSignalSpy lines(&table(2), &TADOTable::rowsReplaced);
        search("1008");
        QCOMPARE(lines.count() + payments.count(), 0);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestInvoiceBrowser)
#include "tst_invoicebrowser.moc"
