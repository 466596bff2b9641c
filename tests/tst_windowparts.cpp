// The window's parts as it gives them out by name, and a box added to its layout: one row more, and
// the window places it, binds it to its table and field, puts it in the tab order and gives it the
// regional formats, with nothing else to change.

#include "adotable.h"
#include "datasource.h"
#include "dbedit.h"
#include "dbgrid.h"
#include "form1.h"
#include "programtesting.h"
#include "testmain.h"
#include "widgettesting.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The payment's total under the receipt number, after the boxes of the header.
const ControlSpec kPaymentTotal = {"DBEdit8", ControlKind::DBEdit, 605, 136, 84, 21, "DocTotal", 3, true};

// The program's layout with one row more, right after the one named `after`.
std::vector<ControlSpec> programLayoutWith(const ControlSpec &added, const char *after)
{
    const WindowLayout program = WindowLayout::program();
    std::vector<ControlSpec> controls;
    for (const ControlSpec &c : program.controls) {
        controls.push_back(c);
        if (qstrcmp(c.name, after) == 0)
            controls.push_back(added);
    }
    return controls;
}

} // namespace

class TestWindowParts : public QObject
{
    Q_OBJECT
    ProgramFixture m_program;

    // The window on the demo company, laid out from `controls` and the program's columns and names.
    std::unique_ptr<TForm1> openWindow(std::span<const ControlSpec> controls = WindowLayout::program().controls)
    {
        m_program.useDemoCompany();
        const WindowLayout program = WindowLayout::program();
        return std::make_unique<TForm1>(&m_program.begin(), WindowLayout{controls, program.columns, program.names});
    }

    QTemporaryDir m_runtime;

private slots:
    // The program's start listens for a later one in the runtime folder: the suite's own.
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8()); }
    void cleanup() { m_program.reset(); }

    // Every part the program's code names, of the kind it is, and nothing under another kind or name.
    void partsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("label") << "Label14"
                               << "QLabel";
        QTest::newRow("navigator") << "DBNavigator1"
                                   << "orvane::TDBNavigator";
        QTest::newRow("bound box") << "DBEdit7"
                                   << "orvane::TDBEdit";
        QTest::newRow("plain box") << "Edit2"
                                   << "QLineEdit";
        QTest::newRow("button") << "Button1"
                                << "QPushButton";
        QTest::newRow("grid") << "DBGrid4"
                              << "orvane::TDBGrid";
        QTest::newRow("data source") << "DataSource5"
                                     << "orvane::TDataSource";
        QTest::newRow("table") << "ADOTable5"
                               << "orvane::TADOTable";
        QTest::newRow("connection") << "ADOConnection1"
                                    << "orvane::TADOConnection";
    }
    void partsByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const std::unique_ptr<TForm1> form = openWindow();
        QObject *part = form->part<QObject>(name);
        QVERIFY(part);
        QCOMPARE(part->objectName(), name);
        QCOMPARE(QString(part->metaObject()->className()), kind);
        QVERIFY(part->inherits(qPrintable(kind)));
        // A part asked for as another kind is not given out.
        QCOMPARE(form->part<QLabel>(name) != nullptr, kind == "QLabel");
        QCOMPARE(form->part<TADOTable>(name) != nullptr, kind == "orvane::TADOTable");
        QVERIFY(!form->part<QObject>(name + "0"));
        QVERIFY(!form->part<QObject>(name.toLower()));
    }

    void tablesInOpeningOrder()
    {
        const std::unique_ptr<TForm1> form = openWindow();
        QStringList names;
        for (const TADOTable *table : form->tables()) {
            names << table->objectName();
            QVERIFY(table->active());
        }
        QCOMPARE(names, QStringList({"ADOTable1", "ADOTable2", "ADOTable3", "ADOTable4", "ADOTable5"}));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(form->part<TDataSource>(QString("DataSource%1").arg(i))->dataSet(), form->tables()[i - 1]);
    }

    // The added box shows the payment of the invoice shown, follows the navigator, reads in the window's
    // regional formats and takes its place in the tab order.
    void addedBoxIsBound()
    {
        const std::vector<ControlSpec> controls = programLayoutWith(kPaymentTotal, "DBEdit7");
        const std::unique_ptr<TForm1> form = openWindow(controls);
        auto *box = form->part<TDBEdit>("DBEdit8");
        QVERIFY(box);
        QCOMPARE(box->dataSource(), form->part<TDataSource>("DataSource3"));
        QCOMPARE(box->dataField(), QString("DocTotal"));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->geometry(), QRect(605, 136, 84, 21));
        form->showFirstTime();
        auto *folio = form->part<TDBEdit>("DBEdit1");
        auto *payments = form->part<TADOTable>("ADOTable3");
        QCOMPARE(folio->text(), QString("1001"));
        QCOMPARE(payments->Filter(), QString("DocEntry=1"));
        QCOMPARE(box->text(), QString("1160"));

        auto *navigator = form->part<TDBNavigator>("DBNavigator1");
        QTest::mouseClick(navigator->button(nbNext), Qt::LeftButton);
        QCOMPARE(folio->text(), QString("1002"));
        QCOMPARE(box->text(), QString("1234.56"));
        form->setRegionalFormats(formatsWith(u','));
        QCOMPARE(box->text(), QString("1234,56"));
        // The grid of the same table reads it alike.
        QCOMPARE(form->part<TDBGrid>("DBGrid2")->model()->index(0, 2).data().toString(), QString("1234,56"));
        QTest::mouseClick(navigator->button(nbPrior), Qt::LeftButton);
        QCOMPARE(folio->text(), QString("1001"));
        QCOMPARE(box->text(), QString("1160"));
        QTest::mouseClick(navigator->button(nbNext), Qt::LeftButton);
        QCOMPARE(box->text(), QString("1234,56"));
        form->setRegionalFormats(formatsWith(u'.'));
        QCOMPARE(box->text(), QString("1234.56"));

        // In the tab order where its row stands: after the payment's entry, before the lines.
        auto *before = form->part<QWidget>("DBEdit7");
        before->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), form->part<QWidget>("DBGrid1"));
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), before);

        // Enter in it searches the folio typed, as in every other box, and it shows the found one's payment.
        form->part<QLineEdit>("Edit2")->setText("1007");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(folio->text(), QString("1007"));
        QCOMPARE(box->text(), QString("1029.73"));
        QVERIFY(m_program.boxes().isEmpty());
    }
};

ORVANE_TEST_MAIN(TestWindowParts)
#include "tst_windowparts.moc"
