// The search by customer, on the demo company through the whole window: what the list shows for
// what is typed, its order, and landing on the chosen invoice as "Buscar" does.

#include "application.h"
#include "customerlist.h"
#include "dbedit.h"
#include "form1.h"
#include "programtesting.h"
#include "testmain.h"
#include "testsupport.h"
#include "widgettesting.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <set>

using namespace orvane;
using namespace orvane::testing;

// Every test runs the real program against the demo company and drives the search window with key
// presses and clicks. Most start through openSearch(); renamedCustomer() takes the same steps
// itself because it changes the database before the program starts. The tests reach the main
// window through the global Form1, and column() and shown() turn the list and the form into
// strings that can be compared whole. cleanup() resets the shared fixture after each test and each
// data row, so no position, sort order or typed text carries over.
class TestCustomerList : public QObject
{
    Q_OBJECT
    ProgramFixture m_program{"/opt/orvane/ORVANE.EXE"};

    // The demo company, shown, with the search window opened by Ctrl+F.
    CustomerSearchWindow *openSearch()
    {
        m_program.useDemoCompany();
        // A QtTest check that fails inside a helper returns from that helper alone, so the failure
        // has to be asked for here before going on. The callers check for the null pointer with
        // QVERIFY before they use the window.
        if (QTest::currentTestFailed() || !m_program.start())
            return nullptr;
        Form1->showFirstTime();
        if (!QTest::qWaitForWindowActive(Form1))
            return nullptr;
        // The key goes to a data box of the form, not to the form itself, so the search has to
        // open while the user stands in a field.
        QTest::keyClick(Form1->part<TDBEdit>("DBEdit1"), Qt::Key_F, Qt::ControlModifier);
        CustomerSearchWindow *search = Form1->customerSearch();
        // Null stands both for a window that was not created and for one that did not become
        // active in time.
        return search && QTest::qWaitForWindowActive(search) ? search : nullptr;
    }

    // What the window shows of the current invoice and what its details are tied to.
    static QStringList shown(TForm1 *form)
    {
        // Each text carries its object's name, so a failed comparison tells which box or table
        // differs. For the tables both the filter and the row count are kept: the same filter over
        // different rows still shows up.
        QStringList texts;
        // The element type is spelled out because the braces mix TDBEdit and QLineEdit pointers,
        // from which the loop could not deduce one type.
        for (QLineEdit *box : std::initializer_list<QLineEdit *>{
                 form->part<TDBEdit>("DBEdit1"), form->part<TDBEdit>("DBEdit2"), form->part<TDBEdit>("DBEdit3"),
                 form->part<TDBEdit>("DBEdit4"), form->part<TDBEdit>("DBEdit5"), form->part<TDBEdit>("DBEdit6"),
                 form->part<TDBEdit>("DBEdit7"), form->part<QLineEdit>("Edit1"), form->part<QLineEdit>("Edit2")})
            texts << box->objectName() + ": " + box->text();
        for (TADOTable *table : {form->part<TADOTable>("ADOTable2"), form->part<TADOTable>("ADOTable3"),
                                 form->part<TADOTable>("ADOTable4"), form->part<TADOTable>("ADOTable5")})
            texts << table->objectName() + ": " + table->Filter() + " " + QString::number(table->recordCount());
        return texts;
    }

    static QStringList column(const QAbstractItemModel *model, int c)
    {
        // Reads the display text from the top row down, so comparing two results checks the order
        // of the rows as well as their contents.
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, c).data().toString();
        return texts;
    }

private slots:
    void cleanup() { m_program.reset(); }

    // What is typed against the customers the list then shows; each of those with every invoice of
    // theirs the navigator can show, and nothing else.
    void filtering_data()
    {
        QTest::addColumn<QString>("typed");
        // The complete set of names expected, in QString's sort order, because filtering()
        // compares it with a sorted list.
        QTest::addColumn<QStringList>("customers");
        const QStringList tortilleria{"Tortillería Los Ángeles"};
        QTest::newRow("partial name") << "tortill" << tortilleria;
        QTest::newRow("without accents") << "tortilleria los angeles" << tortilleria;
        QTest::newRow("other case, accents") << "TORTILLERÍA" << tortilleria;
        QTest::newRow("spaces around") << "  ángeles " << tortilleria;
        QTest::newRow("part of several") << "s.a. de c.v."
                                         << QStringList{"Abarrotes Don Chuy S.A. de C.V.",
                                                        "Farmacias del Bajío S.A. de C.V."};
        QTest::newRow("ñ as n") << "nandu" << QStringList{"Comercializadora Ñandú S. de R.L."};
        QTest::newRow("code") << "c00004" << QStringList{"Panadería Santa Mónica"};
        QTest::newRow("tax number") << "PSM980405" << QStringList{"Panadería Santa Mónica"};
        QTest::newRow("tax number, accent dropped")
            << "cna120304ef3" << QStringList{"Comercializadora Ñandú S. de R.L."};
        // The code and the start of the name both belong to Panadería Santa Mónica, but a match
        // may not run from the end of one field into the next.
        QTest::newRow("across two fields") << "c00004panad" << QStringList{};
        QTest::newRow("nothing") << "zapatería" << QStringList{};
    }
    // The expected folios are gathered from the invoice table by exact customer name, without
    // using the typed text, so the check does not depend on the search's own matching.
    void filtering()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, customers);
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        // Watches the model while the text is typed and turns broken row counts, indexes or change
        // signals into test failures. It has to exist before the typing starts.
        QAbstractItemModelTester tester(search->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(search->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), search->box());
        // Nothing typed lists every invoice the navigator shows.
        TADOTable *invoices = Form1->part<TADOTable>("ADOTable1");
        QCOMPARE(search->model()->rowCount(), invoices->recordCount());

        typeText(search->box(), typed);
        QCOMPARE(search->box()->text(), typed);
        const QStringList names = column(search->model(), CustomerListModel::Customer);
        // A customer has a row for each invoice, so the repeated names are folded into one before
        // the comparison.
        const std::set<QString> unique(names.begin(), names.end());
        QStringList distinct(unique.begin(), unique.end());
        distinct.sort();
        QCOMPARE(distinct, customers);
        QStringList expected;
        const int name = invoices->fieldIndex(u"CardName");
        // Walks the table in its own order. With no header clicked, the list must show the folios
        // in that same order, not just the same ones.
        for (int position = 0; position < invoices->recordCount(); ++position)
            if (customers.contains(invoices->valueAt(position, name).asText()))
                expected << invoices->valueAt(position, invoices->fieldIndex(u"DocNum")).toString();
        QCOMPARE(column(search->model(), CustomerListModel::Folio), expected);
        QVERIFY(customers.isEmpty() || !expected.isEmpty());
        // Takes the label's first word as the count. A word that is not a number reads as 0, so it
        // passes only where no invoice is expected.
        QCOMPARE(search->findChild<QLabel *>("customerCount")->text().section(' ', 0, 0).toInt(), expected.size());
        QVERIFY(m_program.boxes().isEmpty());
    }

    // A customer renamed since some of its invoices were written: each invoice is found by the name
    // it carries, not by the one its customer code has elsewhere.
    void renamedCustomer()
    {
        m_program.useDemoCompany();
        auto db = m_program.database().open();
        // Renames a single invoice, the one with the lowest DocEntry among those with a receipt
        // number above 0. The customer's other invoices keep the old name, so the two searches
        // below must tell them apart.
        db->execute("UPDATE \"OINV\" SET \"CardName\" = 'Tortillería La Antigua' WHERE \"DocEntry\" = "
                    "(SELECT MIN(\"DocEntry\") FROM \"OINV\" WHERE \"CardName\" = 'Tortillería Los Ángeles' "
                    "AND \"ReceiptNum\" > 0)");
        // The test's own connection is let go before the program opens the same company.
        db.reset();
        QVERIFY(m_program.start());
        Form1->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1->part<TDBEdit>("DBEdit1"), Qt::Key_F, Qt::ControlModifier);
        CustomerSearchWindow *search = Form1->customerSearch();
        QVERIFY(search && QTest::qWaitForWindowActive(search));
        typeText(search->box(), "antigua");
        // Comparing the whole list also requires exactly one row, which is the one invoice
        // renamed.
        QCOMPARE(column(search->model(), CustomerListModel::Customer), QStringList{"Tortillería La Antigua"});
        search->box()->clear();
        typeText(search->box(), "los angeles");
        const QStringList names = column(search->model(), CustomerListModel::Customer);
        // Without this, the next check would also pass on an empty list.
        QVERIFY(!names.isEmpty());
        QVERIFY(!names.contains("Tortillería La Antigua"));
    }

    // A row shows the invoice as the window's boxes show it.
    void displayForms()
    {
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        const QAbstractItemModel *model = search->model();
        // The literal column numbers pin the order of the headers, apart from the names the model
        // gives its columns.
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Folio"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QString("Total"));
        // Row 0 can be compared with the boxes because the form stands on the first invoice after
        // the start and the list has not been sorted.
        QCOMPARE(model->index(0, CustomerListModel::Folio).data().toString(), Form1->part<TDBEdit>("DBEdit1")->text());
        QCOMPARE(model->index(0, CustomerListModel::Date).data().toString(), Form1->part<TDBEdit>("DBEdit2")->text());
        QCOMPARE(model->index(0, CustomerListModel::Customer).data().toString(),
                 Form1->part<TDBEdit>("DBEdit3")->text());
        QCOMPARE(model->index(0, CustomerListModel::Total).data().toString(), Form1->part<TDBEdit>("DBEdit6")->text());
        // The mask leaves out any vertical alignment stored with the horizontal one: right plus
        // vertically centred is 130, and 130 & 2 gives 2, the value of AlignRight.
        QCOMPARE(model->index(0, CustomerListModel::Total).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
    }

    // A click on a header orders the whole list by that column, a second click the other way; what is
    // typed afterwards keeps the order.
    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("folio") << int(CustomerListModel::Folio);
        QTest::newRow("date") << int(CustomerListModel::Date);
        QTest::newRow("customer") << int(CustomerListModel::Customer);
        QTest::newRow("total") << int(CustomerListModel::Total);
    }
    void sorting()
    {
        QFETCH(int, column);
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        // Fixes how dates and amounts are written, so that less() can read them back whatever the
        // machine's own regional settings are.
        search->setRegionalFormats(formatsWith('.'));
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Compares by the column's meaning, not as plain text: 10/01/2024 comes before 09/02/2024,
        // and 999 before 1000, though text order says the opposite. Dates count by their first ten
        // characters, so a time after them is ignored.
        auto less = [&](const QString &a, const QString &b) {
            switch (column) {
            case CustomerListModel::Customer:
                return collator.compare(a, b) < 0;
            case CustomerListModel::Date:
                return QDateTime::fromString(a.left(10), "dd/MM/yyyy") <
                       QDateTime::fromString(b.left(10), "dd/MM/yyyy");
            default:
                return QString(a).replace(',', '.').toDouble() < QString(b).replace(',', '.').toDouble();
            }
        };
        QHeaderView *header = search->list()->horizontalHeader();
        // The order of the two passes matters: the first click on the header sorts upwards, and
        // the second, on the same header, turns the order round.
        for (const bool ascending : {true, false}) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
            for (const QString &typed : {QString(), QString("s.a.")}) {
                search->box()->clear();
                typeText(search->box(), typed);
                const QStringList texts = TestCustomerList::column(search->model(), column);
                QVERIFY(texts.size() > 3);
                // Dates that cannot be read would make the comparisons below meaningless, so the
                // first one is tested. For the other columns the second half is true and the check
                // passes.
                QVERIFY(QDateTime::fromString(texts[0].left(10), "dd/MM/yyyy").isValid() ||
                        column != CustomerListModel::Date);
                // A column holding one repeated value would count as sorted in either direction,
                // so at least one pair of neighbours must differ.
                bool changes = false;
                for (int i = 1; i < texts.size(); ++i) {
                    // Equal neighbours are in order both ways. Going up, 200 followed by 150 fails
                    // because 150 is less than the row before it; going down, the same pair
                    // passes.
                    const bool outOfOrder = ascending ? less(texts[i], texts[i - 1]) : less(texts[i - 1], texts[i]);
                    QVERIFY2(!outOfOrder,
                             qPrintable(QString("row %1: %2 after %3").arg(i).arg(texts[i], texts[i - 1])));
                    changes = changes || texts[i] != texts[i - 1];
                }
                QVERIFY(changes);
            }
        }
    }

    // Enter on the current row, or a double click on a row, closes the list and makes that invoice
    // current with its details, exactly as "Buscar" with its folio does.
    void landing_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double click") << true;
    }
    void landing()
    {
        QFETCH(bool, doubleClick);
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        typeText(search->box(), "panaderia");
        QTest::keyClick(search->box(), Qt::Key_Down); // the second of the customer's invoices
        // Read while the list is still open, to be compared with the form after the landing.
        const QString folio = search->model()->index(1, CustomerListModel::Folio).data().toString();
        QVERIFY(!folio.isEmpty());
        // If the form already stood on this invoice, a list that closed without moving anywhere
        // would pass.
        QVERIFY(folio != Form1->part<TDBEdit>("DBEdit1")->text());
        if (doubleClick) {
            QTableView *list = search->list();
            const QRect cell = list->visualRect(search->model()->index(1, CustomerListModel::Customer));
            // As a real double click reaches a view: a click, then the second press as a double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(search->box(), Qt::Key_Return);
        }
        QVERIFY(!search->isVisible());
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
        QCOMPARE(Form1->part<TDBEdit>("DBEdit1")->text(), folio);
        QCOMPARE(Form1->part<TDBEdit>("DBEdit3")->text(), QString("Panadería Santa Mónica"));
        // Edit2 is among the boxes read, so both ways of reaching the invoice must also leave the
        // same text there.
        const QStringList landed = shown(Form1);

        // The same invoice found by its folio, from the first one.
        Form1->part<TADOTable>("ADOTable1")->first();
        Form1->part<QLineEdit>("Edit2")->setText(folio);
        QTest::mouseClick(Form1->part<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(shown(Form1), landed);
        // Makes sure the matching snapshots were not both taken with an empty detail table.
        QVERIFY(Form1->part<TADOTable>("ADOTable2")->recordCount() > 0);
    }

    // Esc closes the list and changes nothing in the window, wherever the list stood.
    void escapeChangesNothing()
    {
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        // Moves the form off the first invoice, so that a jump back to the start would show in the
        // comparison.
        QTest::mouseClick(Form1->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        // A text that is not the invoice picked from the list, so that overwriting this box would
        // be noticed too.
        Form1->part<QLineEdit>("Edit2")->setText("1003");
        const QStringList before = shown(Form1);
        Form1->searchCustomer();
        typeText(search->box(), "ferreter");
        // Moves the list off its first row, giving Esc a chosen invoice that it has to leave
        // alone.
        QTest::keyClick(search->box(), Qt::Key_Down);
        QTest::keyClick(search->box(), Qt::Key_Escape);
        QVERIFY(!search->isVisible());
        QCOMPARE(shown(Form1), before);
        QVERIFY(m_program.boxes().isEmpty());
    }

    // The search box's own menu: its usual entries, then the search by customer, reopening the company
    // and whether unpaid invoices show.
    void contextMenu()
    {
        CustomerSearchWindow *search = openSearch();
        QVERIFY(search);
        search->close();
        QString entries;
        // Queued before the event is sent, because the menu keeps sendEvent() waiting in an event
        // loop until it closes. The timer fires inside that loop, reads the entries, triggers one
        // and closes the menu. If no menu is up, the entries stay empty and the checks below fail.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // A separator has no text and adds just its bar, so it shows as a doubled one: "Volver
            // a conectar||Mostrar" means a separator between the two entries.
            for (QAction *action : menu->actions())
                entries += action->text() + '|';
            for (QAction *action : menu->actions())
                if (action->text() == "Buscar cliente…")
                    action->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                Form1->part<QLineEdit>("Edit2")->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(Form1->part<QLineEdit>("Edit2"), &event);
        QVERIFY2(entries.contains("&Copy") || entries.contains("Copy"), qPrintable(entries));
        QVERIFY2(entries.endsWith("||Buscar cliente…|Volver a conectar||Mostrar también facturas sin pago|"),
                 qPrintable(entries));
        // The same window object comes back after close(), and it is given time to appear once the
        // menu has gone.
        QTRY_VERIFY(search->isVisible());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output that follows has to be
// included after it for the test to link.
ORVANE_TEST_MAIN(TestCustomerList)
#include "tst_customerlist.moc"
