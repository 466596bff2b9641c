// The whole program on the offscreen platform: start-up and its error boxes, the first show, the
// navigator and the search as the window wires them, the error box's rules, centring, closing.

#include "application.h"
#include "dbedit.h"
#include "dbgrid.h"
#include "errorbox.h"
#include "errors.h"
#include "form1.h"
#include "programtesting.h"
#include "relay.h"
#include "testmain.h"
#include "testsupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

const QString kNullToDouble = "Could not convert variant of type (Null) into type (Double)";
// The error boxes' caption: the title of the running executable, this test's own, whatever name the
// fixture's argv[0] gives.
const QString kCaption = "tst_window: ";

// The format and text of the message box that `show` puts up, which is then closed.
std::pair<Qt::TextFormat, QString> shownBox(const std::function<void()> &show)
{
    std::pair<Qt::TextFormat, QString> seen{Qt::AutoText, "<no box>"};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (const auto *label = box->findChild<QLabel *>("qt_msgbox_label"))
                seen = {label->textFormat(), label->text()};
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(10);
    show();
    return seen;
}

// The window as a start leaves it on the demo company, and nothing saying the server is away.
void asAfterAStart(TForm1 *form)
{
    QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
    QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString("1000"));
    QCOMPARE(form->part<TADOTable>("ADOTable1")->Filter(), QString("receiptnum>0"));
    QCOMPARE(form->part<TADOTable>("ADOTable2")->Filter(), QString("DocEntry=1"));
    QCOMPARE(form->part<TADOTable>("ADOTable3")->Filter(),
             QString("DocEntry=%1").arg(form->part<TADOTable>("ADOTable1")->FieldValues("ReceiptNum").toInt64()));
    QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString());
    QVERIFY(form->part<TDBNavigator>("DBNavigator1")->button(nbNext)->isEnabled());
    QVERIFY(form->part<TDBGrid>("DBGrid1")->model()->rowCount() > 0);
    QVERIFY(!form->part<QLabel>("Label13")->isVisible());
    QVERIFY(!form->reopenAction()->isEnabled());
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
    // Named unlike this executable, so that a caption taken from the command line would show.
    ProgramFixture m_program{"/opt/orvane/ORVANE.EXE"};

    static void typeInto(QWidget *w, const QString &text)
    {
        w->setFocus();
        QTest::keyClicks(w, text);
    }

private slots:
    void cleanup() { m_program.reset(); }

    // Six error boxes, one for each opening; then the first refresh's; then the window, empty.
    void unreachableServer()
    {
        m_program.writeSettings("[Database]\nServer=127.0.0.1\nPort=1\nPassword=secreto\n");
        TForm1 *form = m_program.start();
        QCOMPARE(m_program.boxes().size(), 6);
        for (const QString &box : m_program.boxes()) {
            QVERIFY2(box.startsWith(kCaption) && box.endsWith('.'), qPrintable(box));
            QVERIFY(!box.contains("secreto"));
        }
        QVERIFY(!form->isVisible());
        form->showFirstTime();
        QCOMPARE(m_program.boxes().size(), 7);
        QCOMPARE(m_program.boxes().last(), kCaption + QString("ADOTable1: Field 'DocTotal' not found."));
        QVERIFY(form->isVisible());
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString());
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString());
        QVERIFY(!form->part<TDBNavigator>("DBNavigator1")->button(nbNext)->isEnabled());

        typeInto(form->part<QLineEdit>("Edit2"), "1001");
        QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(m_program.boxes().size(), 8);
        QCOMPARE(m_program.boxes().last(),
                 kCaption + QString("ADOTable1: Cannot perform this operation on a closed dataset."));
    }

    // What the window shows of a company: every edit box, the net amount and every grid's cells.
    static QStringList shown(TForm1 *form)
    {
        QStringList texts;
        for (TDBEdit *box :
             {form->part<TDBEdit>("DBEdit1"), form->part<TDBEdit>("DBEdit2"), form->part<TDBEdit>("DBEdit3"),
              form->part<TDBEdit>("DBEdit4"), form->part<TDBEdit>("DBEdit5"), form->part<TDBEdit>("DBEdit6"),
              form->part<TDBEdit>("DBEdit7")})
            texts << box->objectName() + ": " + box->text();
        texts << "Edit1: " + form->part<QLineEdit>("Edit1")->text();
        for (TDBGrid *grid : {form->part<TDBGrid>("DBGrid1"), form->part<TDBGrid>("DBGrid2"),
                              form->part<TDBGrid>("DBGrid3"), form->part<TDBGrid>("DBGrid4")}) {
            const QAbstractItemModel *model = grid->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < model->columnCount(); ++column)
                    cells << model->index(row, column).data().toString();
                texts << QString("%1 row %2: %3").arg(grid->objectName()).arg(row).arg(cells.join(" | "));
            }
        }
        return texts;
    }

    // A company as wide as a real one (hundreds of columns a table) shows, invoice after invoice and
    // after a search, exactly what the narrow company with the same rows shows, while its tables hold
    // only a few of their columns.
    void fullWidthCompany_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }
    void fullWidthCompany()
    {
        QFETCH(QString, backend);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
        QStringList seen[2];
        for (const bool wide : {false, true}) {
            DemoOptions company;
            company.invoices = 200;
            company.fullWidth = wide;
            ORVANE_FIXTURE(makeCompany(*m_program.makeDatabase(backend).open(), company));
            m_program.nameDatabaseInSettings();
            TForm1 *form = m_program.start();
            form->showFirstTime();
            QStringList &texts = seen[wide];
            for (int step = 0; step < 12; ++step) {
                texts << shown(form);
                QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
            }
            typeInto(form->part<QLineEdit>("Edit2"), "1150");
            QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
            texts << shown(form);
            texts << m_program.boxes();
            if (wide) {
                for (TADOTable *table : {form->part<TADOTable>("ADOTable1"), form->part<TADOTable>("ADOTable2"),
                                         form->part<TADOTable>("ADOTable3"), form->part<TADOTable>("ADOTable4")}) {
                    int read = 0;
                    for (int i = 0; i < table->fieldCount(); ++i)
                        read += table->fieldRead(i) ? 1 : 0;
                    QVERIFY2(table->fieldCount() >= 150 && read <= 12, qPrintable(QString("%1: %2 of %3 fields read")
                                                                                      .arg(table->tableName())
                                                                                      .arg(read)
                                                                                      .arg(table->fieldCount())));
                }
            }
            cleanup();
        }
        QCOMPARE(seen[1].size(), seen[0].size());
        for (int i = 0; i < seen[0].size(); ++i)
            QCOMPARE(seen[1][i], seen[0][i]);
        // The walk did show invoices and their lines, not blanks on both sides.
        const QString all = seen[0].join('\n');
        QVERIFY(all.contains("DBEdit1: 1150"));
        QVERIFY(all.contains(QRegularExpression("DBGrid1 row 0: [^ |]")));
        QVERIFY(all.contains(QRegularExpression("DBGrid2 row 0: [^ |]")));
    }

    // No invoice to show: one conversion error, shown as it stands, and the window, whose detail
    // grids show no rows rather than every invoice's; the reconciliations, which only a search ties,
    // are all listed.
    void emptyInvoiceTable()
    {
        m_program.useDemoCompany();
        m_program.database().open()->execute("DELETE FROM \"OINV\"");
        TForm1 *form = m_program.start();
        QVERIFY(m_program.boxes().isEmpty());
        form->showFirstTime();
        QCOMPARE(m_program.boxes(), QStringList{kCaption + kNullToDouble});
        QVERIFY(form->isVisible());
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString());
        for (TDBGrid *grid :
             {form->part<TDBGrid>("DBGrid1"), form->part<TDBGrid>("DBGrid2"), form->part<TDBGrid>("DBGrid3")})
            QCOMPARE(grid->dataModel()->tableRows(), 0);
        QVERIFY(form->part<TDBGrid>("DBGrid4")->dataModel()->tableRows() > 0);
    }

    void firstShowAndNext()
    {
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(m_program.boxes().isEmpty());
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString("1000"));
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->part<TDBEdit>("DBEdit1")));

        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1002"));
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString("1222.22"));
        QCOMPARE(form->part<TADOTable>("ADOTable2")->Filter(), QString("DocEntry=2"));
        const qint64 receipt = form->part<TADOTable>("ADOTable1")->FieldValues("ReceiptNum").toInt64();
        QCOMPARE(form->part<TADOTable>("ADOTable3")->Filter(), QString("DocEntry=%1").arg(receipt));
        QCOMPARE(form->part<TADOTable>("ADOTable4")->Filter(), QString("ReceiptNum=%1").arg(receipt));
        // The lines grid shows the second invoice's lines.
        QCOMPARE(form->part<TDBGrid>("DBGrid1")->model()->rowCount(),
                 form->part<TADOTable>("ADOTable2")->recordCount());
        QVERIFY(form->part<TADOTable>("ADOTable2")->recordCount() > 0);
    }

    // Holding "Next" refreshes at every step; the step whose refresh fails ends the repetition, its
    // error shown once. Invoices 3 and 4 are hidden; invoice 5's payment is missing.
    void holdingNextStopsAtAFailingRefresh()
    {
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QToolButton *next = form->part<TDBNavigator>("DBNavigator1")->button(nbNext);
        next->setAutoRepeatDelay(5);
        next->setAutoRepeatInterval(5);
        QTest::mousePress(next, Qt::LeftButton);
        QTRY_COMPARE(m_program.boxes().size(), 1);
        QCOMPARE(m_program.boxes().first(),
                 kCaption + QString("Could not convert variant of type (Null) into type (Int64)"));
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1005"));
        QVERIFY(!next->isDown());
        QTest::mouseRelease(next, Qt::LeftButton);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1005"));
        QCOMPARE(m_program.boxes().size(), 1);
    }

    // Enter in the search box, or in any data-bound edit box, runs the search; the focus stays.
    void searchByEnter_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("search box") << "Edit2" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("read-only folio box") << "DBEdit1" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("net amount box") << "Edit1" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter, search box") << "Edit2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("keypad Enter, folio box") << "DBEdit1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void searchByEnter()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->part<QLineEdit>("Edit2")->setText("1007");
        auto *w = form->part<QWidget>(control);
        w->setFocus();
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1007"));
        QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString("InitObjAbs=7"));
        QCOMPARE(QApplication::focusWidget(), w);
    }

    void searchThatFindsNothing()
    {
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        for (const char *folio : {"99999", "abc", "12 OR 1=1"}) {
            form->part<QLineEdit>("Edit2")->setText(folio);
            QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
            QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
            QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString("InitObjAbs=1"));
        }
        QVERIFY(m_program.boxes().isEmpty());
        // An empty box does nothing at all.
        form->part<QLineEdit>("Edit2")->clear();
        form->part<TADOTable>("ADOTable5")->setFilter(QString());
        QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString());
    }

    // A folio not found says so under the search box and on it until the next keystroke there; one
    // that names an invoice the window hides for want of a payment says that instead. One found says
    // nothing. Either way the rest of the window is as a search leaves it.
    void folioMiss_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QString>("said");
        QTest::newRow("receipt number zero") << "1003"
                                             << "El folio 1003 no tiene pago registrado";
        QTest::newRow("no receipt number") << " 1004"
                                           << "El folio 1004 no tiene pago registrado";
        QTest::newRow("payment missing, shown") << "1005" << QString();
        QTest::newRow("no such folio") << "99999"
                                       << "Folio no encontrado";
        QTest::newRow("not a number") << "abc"
                                      << "Folio no encontrado";
        QTest::newRow("found") << "1007" << QString();
    }
    void folioMiss()
    {
        QFETCH(QString, folio);
        QFETCH(QString, said);
        const bool found = said.isEmpty();
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QLineEdit *box = form->part<QLineEdit>("Edit2");
        const QColor plain = box->palette().color(QPalette::Base);
        auto hinted = [&] {
            return !box->toolTip().isEmpty() || !box->accessibleDescription().isEmpty() ||
                   box->palette().color(QPalette::Base) != plain;
        };
        QLabel *message = form->part<QLabel>("Label14");
        typeInto(box, folio);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), folio);
        if (found) {
            QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), folio);
            QVERIFY(!hinted());
            QVERIFY(!message->isVisible());
            return;
        }
        QVERIFY(m_program.boxes().isEmpty());
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), said);
        QCOMPARE(box->toolTip(), said);
        QCOMPARE(box->accessibleDescription(), said);
        QVERIFY(box->palette().color(QPalette::Base) != plain);
        QCOMPARE(box->selectedText(), folio);
        QCOMPARE(QApplication::focusWidget(), box);
        // Enter again on the same miss: still hinted, and still cleared by the next key.
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(hinted());
        QCOMPARE(box->selectedText(), folio);
        // Typing over the selected folio: the hint goes with the first key.
        QTest::keyClick(box, '1');
        QCOMPARE(box->text(), QString("1"));
        QVERIFY(!hinted());
        QVERIFY(!message->isVisible());
        // The same miss again, by the button, and a key that changes nothing: gone as well.
        box->setText(folio);
        QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(hinted());
        QTest::keyClick(box, Qt::Key_Right);
        QVERIFY(!hinted());
        QVERIFY(!message->isVisible());
        // A miss of the other kind after this one says its own words.
        box->setText(said.startsWith("Folio") ? "1003" : "99999");
        QTest::mouseClick(form->part<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(message->isVisible());
        QVERIFY2(message->text() != said && box->toolTip() == message->text(), qPrintable(message->text()));
    }

    // ReadOnly=true in the settings: no key, click or navigator button starts an edit, and a write
    // asked of a table directly is refused before it reaches the server. Without it the same
    // steps do edit, so that the test shows what the setting changes.
    void readOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("ReadOnly=true") << true;
        QTest::newRow("no setting") << false;
    }
    void readOnly()
    {
        QFETCH(bool, readOnly);
        m_program.useDemoCompany(readOnly ? "ReadOnly=true\n" : "");
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(m_program.boxes().isEmpty());
        const QList<TADOTable *> tables{form->part<TADOTable>("ADOTable1"), form->part<TADOTable>("ADOTable2"),
                                        form->part<TADOTable>("ADOTable3"), form->part<TADOTable>("ADOTable4"),
                                        form->part<TADOTable>("ADOTable5")};
        auto anyEditing = [&] {
            return std::any_of(tables.begin(), tables.end(), [](TADOTable *t) { return t->editing(); });
        };
        for (TADOTable *table : tables)
            QCOMPARE(table->canModify(), !readOnly);
        QCOMPARE(form->part<QLabel>("Label12")->isVisible(), readOnly);
        QCOMPARE(form->part<QLabel>("Label12")->text(), QString("Solo consulta"));
        for (TNavigateBtn button : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel}) {
            QToolButton *b = form->part<TDBNavigator>("DBNavigator1")->button(button);
            if (button != nbPost && button != nbCancel)
                QCOMPARE(b->isEnabled(), !readOnly);
            if (readOnly) {
                QTest::mouseClick(b, Qt::LeftButton);
                QVERIFY(!anyEditing());
            }
        }
        // The receipt box and the payment grid are the window's editable controls.
        typeInto(form->part<TDBEdit>("DBEdit4"), "7");
        QCOMPARE(form->part<TDBEdit>("DBEdit4")->isReadOnly(), readOnly);
        QCOMPARE(anyEditing(), !readOnly);
        if (!readOnly)
            return;
        typeInto(form->part<QLineEdit>("Edit1"), "5");
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString("1000"));
        TDBGrid *grid = form->part<TDBGrid>("DBGrid2");
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_F2, Qt::NoModifier},
                                             {Qt::Key_5, Qt::NoModifier},
                                             {Qt::Key_Insert, Qt::NoModifier},
                                             {Qt::Key_Delete, Qt::ControlModifier},
                                             {Qt::Key_Down, Qt::NoModifier}})
            QTest::keyClick(grid, key, modifiers);
        QVERIFY(!anyEditing());
        QCOMPARE(form->part<TADOTable>("ADOTable3")->recordCount(), 1);
        QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));

        // Below the controls: a table told it may write still refuses, with the reason.
        TADOTable *payments = form->part<TADOTable>("ADOTable3");
        payments->setReadOnly(false);
        const QString refusal = "ADOTable3: Cannot modify a read-only dataset: the settings open this connection "
                                "for reading only";
        for (const auto &write : std::initializer_list<std::function<void()>>{
                 [&] { payments->edit(); }, [&] { payments->insert(); }, [&] { payments->deleteRecord(); }}) {
            try {
                write();
                QFAIL("a write went through");
            } catch (const DatabaseError &e) {
                QCOMPARE(e.message(), refusal);
            }
        }
        QVERIFY(!anyEditing());
    }

    // "Mostrar también facturas sin pago": every invoice in the navigator, an unpaid one with its lines
    // and neither payment nor credit notes, without an error; the search finds it. The choice goes
    // into the settings file, the rest of the file as it was, and the next start opens as it was
    // left. Off again, the unpaid invoices hide.
    void showUnpaidInvoices()
    {
        m_program.useDemoCompany("; escrito a mano\n");
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QAction *unpaid = form->showUnpaidAction();
        QVERIFY(!unpaid->isChecked());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->Filter(), QString("receiptnum>0"));
        const int paid = form->part<TADOTable>("ADOTable1")->recordCount();
        unpaid->trigger();
        QVERIFY(unpaid->isChecked());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->Filter(), QString());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->recordCount(), paid + 2);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QCOMPARE(form->part<QLineEdit>("Edit1")->text(), QString("1000"));
        for (const char *folio : {"1002", "1003", "1004"}) {
            QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
            QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString(folio));
        }
        auto unpaidShown = [&] {
            QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
            QVERIFY(form->part<TADOTable>("ADOTable2")->recordCount() > 0);
            QCOMPARE(form->part<TADOTable>("ADOTable3")->recordCount(), 0);
            QCOMPARE(form->part<TADOTable>("ADOTable4")->recordCount(), 0);
            QCOMPARE(form->part<TDBGrid>("DBGrid2")->model()->index(0, 1).data().toString(), QString());
            QCOMPARE(form->part<TDBEdit>("DBEdit7")->text(), QString());
        };
        unpaidShown();                                    // 1004, without a receipt number
        typeInto(form->part<QLineEdit>("Edit2"), "1003"); // receipt number zero
        QTest::keyClick(form->part<QLineEdit>("Edit2"), Qt::Key_Return);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1003"));
        QVERIFY(!form->part<QLabel>("Label14")->isVisible());
        unpaidShown();
        QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString("InitObjAbs=3"));
        // The next paid invoice ties its payment again.
        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1006"));
        QCOMPARE(m_program.boxes().size(), 1); // 1005's payment is missing, as before
        QCOMPARE(form->part<TADOTable>("ADOTable3")->recordCount(), 1);

        auto settings = [&] {
            QFile file(m_program.settingsFile());
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QVERIFY2(settings().contains("; escrito a mano\n") &&
                     settings().contains("\n[Window]\nShowUnpaidInvoices=true\n"),
                 qPrintable(settings()));
        form = m_program.start();
        form->showFirstTime();
        QVERIFY(form->showUnpaidAction()->isChecked());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->recordCount(), paid + 2);
        for (int step = 0; step < 2; ++step)
            QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1003"));
        // Off while on an unpaid invoice: the window moves to the first invoice shown, with its details.
        form->showUnpaidAction()->trigger();
        QVERIFY(!form->showUnpaidAction()->isChecked());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->Filter(), QString("receiptnum>0"));
        QCOMPARE(form->part<TADOTable>("ADOTable1")->recordCount(), paid);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1001"));
        QCOMPARE(form->part<TADOTable>("ADOTable2")->Filter(), QString("DocEntry=1"));
        QCOMPARE(form->part<TADOTable>("ADOTable3")->recordCount(), 1);
        QVERIFY2(settings().contains("ShowUnpaidInvoices=false") && !settings().contains("=true"),
                 qPrintable(settings()));

#ifndef Q_OS_WIN
        // A file that cannot be written again (here one others may change) leaves everything as it was.
        // (Qt's permission bits do not reach a Windows access list; the suite of the settings file
        // grants others write there through the system.)
        QFile(m_program.settingsFile())
            .setPermissions(QFile::permissions(m_program.settingsFile()) | QFileDevice::WriteOther);
        const QString before = settings();
        form->showUnpaidAction()->trigger();
        QCOMPARE(m_program.boxes().size(), 2);
        QVERIFY2(m_program.boxes().last().contains("chmod go-w"), qPrintable(m_program.boxes().last()));
        QVERIFY(!form->showUnpaidAction()->isChecked());
        QCOMPARE(form->part<TADOTable>("ADOTable1")->Filter(), QString("receiptnum>0"));
        QCOMPARE(settings(), before);
#endif
    }

    // A server down at start-up: six boxes, the window empty and "Sin conexión con el servidor". F5
    // while it is still down says so once and opens nothing; once it answers, F5 (or "Volver a
    // conectar") brings the window to where a start leaves it.
    void reopenOnceTheServerIsBack_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("F5") << false;
        QTest::newRow("Volver a conectar") << true;
    }
    void reopenOnceTheServerIsBack()
    {
        QFETCH(bool, byMenu);
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        ORVANE_FIXTURE(makeCompany(*m_program.makeDatabase("postgres").open(), DemoOptions{}));
        Relay relay(quint16(qEnvironmentVariableIntValue("ORVANE_TEST_PG_PORT")), Relay::Mode::Down);
        m_program.writeSettings(relay.settings(m_program.database().iniFile()));
        TForm1 *form = m_program.start();
        QCOMPARE(m_program.boxes().size(), 6);
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(m_program.boxes().size(), 7);
        QVERIFY(form->part<QLabel>("Label13")->isVisible());
        QCOMPARE(form->part<QLabel>("Label13")->text(), QString("Sin conexión con el servidor"));
        QVERIFY(!form->part<TDBNavigator>("DBNavigator1")->button(nbNext)->isEnabled());
        QVERIFY(form->reopenAction()->isEnabled());
        auto reopen = [&] {
            // The progress window came and went: the window is active again for the next key.
            QVERIFY(QTest::qWaitForWindowActive(form));
            if (byMenu)
                form->reopenAction()->trigger();
            else
                QTest::keyClick(form->part<TDBEdit>("DBEdit1"), Qt::Key_F5);
        };
        reopen();
        QCOMPARE(m_program.boxes().size(), 8);
        QVERIFY(!form->part<TADOTable>("ADOTable1")->active());
        QVERIFY(form->part<QLabel>("Label13")->isVisible());

        relay.setMode(Relay::Mode::Up);
        reopen();
        QVERIFY2(m_program.boxes().size() == 8, qPrintable(m_program.boxes().join('\n')));
        asAfterAStart(form);
        // With everything open, F5 does nothing, nor does asking the window directly.
        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        reopen();
        form->reopenDatabase();
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1002"));
    }

    // A table that could not be read (here, missing from the company) while the others opened: the
    // server answered, so nothing says it is away, but reopening is offered; once the table is there
    // F5 reads it with the others.
    void reopenAfterATableFailed()
    {
        m_program.useDemoCompany();
        const auto db = m_program.database().open();
        db->execute("ALTER TABLE \"OITR\" RENAME TO \"OITR_aparte\"");
        TForm1 *form = m_program.start();
        QCOMPARE(m_program.boxes().size(), 1);
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(form->part<TADOTable>("ADOTable1")->active() && !form->part<TADOTable>("ADOTable5")->active());
        QVERIFY(!form->part<QLabel>("Label13")->isVisible());
        QVERIFY(form->reopenAction()->isEnabled());
        db->execute("ALTER TABLE \"OITR_aparte\" RENAME TO \"OITR\"");
        QTest::keyClick(form->part<TDBEdit>("DBEdit1"), Qt::Key_F5);
        QVERIFY2(m_program.boxes().size() == 1, qPrintable(m_program.boxes().join('\n')));
        QVERIFY(form->part<TADOTable>("ADOTable5")->active());
        asAfterAStart(form);
    }

    // Two tables that cannot be read: one box each, in the tables' order, whether the start-up reads
    // the tables at once or one after another; the three others open.
    void failingTablesSaidInOrder_data()
    {
        QTest::addColumn<QString>("parallelReads");
        QTest::newRow("at once") << "true";
        QTest::newRow("one after another") << "false";
    }
    void failingTablesSaidInOrder()
    {
        QFETCH(QString, parallelReads);
        m_program.useDemoCompany("ParallelReads=" + parallelReads + "\n");
        const auto db = m_program.database().open();
        db->execute("ALTER TABLE \"INV1\" RENAME TO \"INV1_aparte\"");
        db->execute("ALTER TABLE \"OITR\" RENAME TO \"OITR_aparte\"");
        TForm1 *form = m_program.start();
        const QStringList boxes = m_program.boxes();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[0].contains("INV1") && boxes[1].contains("OITR"), qPrintable(boxes.join('\n')));
        const std::vector<TADOTable *> &tables = form->tables();
        QVERIFY(tables[0]->active() && tables[2]->active() && tables[3]->active());
        QVERIFY(!tables[1]->active() && !tables[4]->active());
    }

    // A session lost while the window browses: the failing call says so in its box, and "Sin conexión
    // con el servidor" stays while the window moves through its copy, until a call to the server
    // succeeds again. Reopening is offered meanwhile, but not over a change it would lose.
    void offlineLine()
    {
        if (!postgresAvailable())
            QSKIP("no test PostgreSQL server (tools/run-tests.sh starts one)");
        ORVANE_FIXTURE(makeCompany(*m_program.makeDatabase("postgres").open(), DemoOptions{}));
        Relay relay(quint16(qEnvironmentVariableIntValue("ORVANE_TEST_PG_PORT")));
        m_program.writeSettings(relay.settings(m_program.database().iniFile()));
        TForm1 *form = m_program.start();
        form->showFirstTime();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(m_program.boxes().isEmpty());
        asAfterAStart(form);

        relay.setMode(Relay::Mode::Down);
        QToolButton *refresh = form->part<TDBNavigator>("DBNavigator1")->button(nbRefresh);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(m_program.boxes().size(), 1);
        QVERIFY2(m_program.boxes().last().contains("The connection to the server was lost"),
                 qPrintable(m_program.boxes().last()));
        QVERIFY(form->part<QLabel>("Label13")->isVisible());
        QVERIFY(form->reopenAction()->isEnabled());
        QTest::mouseClick(form->part<TDBNavigator>("DBNavigator1")->button(nbNext), Qt::LeftButton);
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1002"));
        QVERIFY(form->part<QLabel>("Label13")->isVisible());
        // Still down: a call that cannot connect leaves the line.
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(m_program.boxes().size(), 2);
        QVERIFY(form->part<QLabel>("Label13")->isVisible());

        // A receipt number typed and not saved: reopening would lose it, and says so instead.
        typeInto(form->part<TDBEdit>("DBEdit4"), "7");
        QTest::keyClick(form->part<TDBEdit>("DBEdit1"), Qt::Key_F5);
        QCOMPARE(m_program.boxes().size(), 3);
        QVERIFY2(m_program.boxes().last().contains("Hay cambios sin guardar"), qPrintable(m_program.boxes().last()));
        QVERIFY(form->part<TADOTable>("ADOTable1")->hasPendingChange());
        QCOMPARE(form->part<TDBEdit>("DBEdit1")->text(), QString("1002"));
        form->part<TADOTable>("ADOTable1")->cancel();

        relay.setMode(Relay::Mode::Up);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY2(m_program.boxes().size() == 3, qPrintable(m_program.boxes().join('\n')));
        QVERIFY(!form->part<QLabel>("Label13")->isVisible());
        QVERIFY(!form->reopenAction()->isEnabled());

        // Lost once more, after a search: reopening reads everything again and forgets the search, as a
        // start would have it.
        typeInto(form->part<QLineEdit>("Edit2"), "1007");
        QTest::keyClick(form->part<QLineEdit>("Edit2"), Qt::Key_Return);
        QCOMPARE(form->part<TADOTable>("ADOTable5")->Filter(), QString("InitObjAbs=7"));
        relay.setMode(Relay::Mode::Down);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(m_program.boxes().size(), 4);
        relay.setMode(Relay::Mode::Up);
        QTest::keyClick(form->part<TDBEdit>("DBEdit1"), Qt::Key_F5);
        QVERIFY2(m_program.boxes().size() == 4, qPrintable(m_program.boxes().join('\n')));
        asAfterAStart(form);
    }

    // What closing asks: nothing when nothing is pending; save, discard or cancel otherwise. The
    // question itself answers Enter with saving and Esc with cancelling. A save the server refuses
    // keeps the window open, with the change.
    void closing_data()
    {
        QTest::addColumn<QString>("typedInto"); // empty: nothing pending
        QTest::addColumn<int>("answer");        // given by the question, or
        QTest::addColumn<int>("key");           // the key that answers the program's own question
        QTest::addColumn<bool>("otherUser");    // changes the invoice first, to 88
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("box"); // what an error box says
        const int none = 0;
        QTest::newRow("nothing pending") << "" << int(QMessageBox::NoButton) << none << false << true << ""
                                         << "";
        QTest::newRow("save") << "DBEdit4" << int(QMessageBox::Save) << none << false << true << "77"
                              << "";
        QTest::newRow("discard") << "DBEdit4" << int(QMessageBox::Discard) << none << false << true << ""
                                 << "";
        QTest::newRow("cancel") << "DBEdit4" << int(QMessageBox::Cancel) << none << false << false << ""
                                << "";
        QTest::newRow("typed into a payment cell, cancel")
            << "DBGrid2" << int(QMessageBox::Cancel) << none << false << false << ""
            << "";
        QTest::newRow("save refused, another user changed the invoice")
            << "DBEdit4" << int(QMessageBox::Save) << none << true << false << "88"
            << "changed or deleted by another user";
        QTest::newRow("Enter saves") << "DBEdit4" << int(QMessageBox::NoButton) << int(Qt::Key_Return) << false << true
                                     << "77"
                                     << "";
        QTest::newRow("Esc cancels") << "DBEdit4" << int(QMessageBox::NoButton) << int(Qt::Key_Escape) << false << false
                                     << ""
                                     << "";
    }
    void closing()
    {
        QFETCH(QString, typedInto);
        QFETCH(int, answer);
        QFETCH(int, key);
        QFETCH(bool, otherUser);
        const bool pending = !typedInto.isEmpty();
        QFETCH(bool, closes);
        QFETCH(QString, stored);
        QFETCH(QString, box);
        m_program.useDemoCompany();
        TForm1 *form = m_program.start();
        form->showFirstTime();
        const Value before = form->part<TADOTable>("ADOTable1")->FieldValues("ReceiptNum");
        int asked = 0;
        QTimer answering; // the program's own question, answered from the keyboard once it shows
        QString asking;
        bool stuck = false;
        if (key) {
            connect(&answering, &QTimer::timeout, this, [&] {
                auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!question || !question->isVisible())
                    return;
                answering.stop();
                ++asked;
                asking = question->text();
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && question->isAncestorOf(focus) ? focus : question, Qt::Key(key));
                QTimer::singleShot(5000, question, [&stuck, question] { // a key that answers nothing fails
                    stuck = true;
                    question->done(QMessageBox::Cancel);
                });
            });
            answering.start(10);
        } else {
            form->setCloseQuestion([&](QWidget *) {
                ++asked;
                return QMessageBox::StandardButton(answer);
            });
        }
        if (typedInto == "DBEdit4") {
            form->part<TDBEdit>("DBEdit4")->setFocus();
            form->part<TDBEdit>("DBEdit4")->selectAll();
            QTest::keyClicks(form->part<TDBEdit>("DBEdit4"), "77");
        } else if (typedInto == "DBGrid2") {
            form->part<TDBGrid>("DBGrid2")->setFocus();
            form->part<TDBGrid>("DBGrid2")->setCurrentIndex(
                form->part<TDBGrid>("DBGrid2")->model()->index(0, 1)); // the payment's DocNum
            QTest::keyClicks(form->part<TDBGrid>("DBGrid2"), "5");
            QVERIFY(form->part<TADOTable>("ADOTable3")->hasPendingChange());
        }
        if (otherUser)
            m_program.database().open()->execute("UPDATE \"OINV\" SET \"ReceiptNum\" = 88 WHERE \"DocEntry\" = 1");
        QCOMPARE(form->close(), closes);
        QCOMPARE(asked, pending ? 1 : 0);
        QVERIFY(!stuck);
        if (key)
            QCOMPARE(asking, QString("Hay cambios sin guardar. ¿Desea guardarlos antes de salir?"));
        if (box.isEmpty()) {
            QVERIFY2(m_program.boxes().isEmpty(), qPrintable(m_program.boxes().join('\n')));
        } else {
            QCOMPARE(m_program.boxes().size(), 1);
            QVERIFY2(m_program.boxes()[0].contains(box), qPrintable(m_program.boxes()[0]));
        }
        QCOMPARE(form->isVisible(), !closes);
        if (!closes && pending)
            QVERIFY(form->part<TADOTable>("ADOTable1")->hasPendingChange() ||
                    form->part<TADOTable>("ADOTable3")->hasPendingChange());
        auto db = m_program.database().open();
        auto result = db->query("SELECT \"ReceiptNum\" FROM \"OINV\" WHERE \"DocEntry\" = 1");
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        while (result->fetch(columns, 10) > 0) {
        }
        QCOMPARE(columns[0].value(0), stored.isEmpty() ? before : Value(stored.toInt()));
    }

    // The error box: the innermost message, a full stop only after a character past ".", and the
    // caption made from the executable's name.
    void errorBoxRules_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Login failed"
                                << "Login failed.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("closing parenthesis") << kNullToDouble << kNullToDouble;
        QTest::newRow("quote") << "Field 'x' not found'"
                               << "Field 'x' not found'";
        QTest::newRow("exclamation mark") << "Stop!"
                                          << "Stop!";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("blank") << "trailing "
                               << "trailing ";
        QTest::newRow("line break") << "two\nlines\n"
                                    << "two\nlines\n";
        QTest::newRow("slash comes after the full stop") << "a/"
                                                         << "a/.";
        QTest::newRow("digit") << "code 42"
                               << "code 42.";
        QTest::newRow("accent") << "acción"
                                << "acción.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxRules()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(std::make_exception_ptr(DatabaseError(message))), shown);
    }

    void innermostMessage()
    {
        try {
            try {
                throw DatabaseError("inner cause");
            } catch (...) {
                std::throw_with_nested(DatabaseError("outer"));
            }
        } catch (...) {
            QCOMPARE(errorBoxText(std::current_exception()), QString("inner cause."));
        }
        try {
            try {
                throw DatabaseError("");
            } catch (...) {
                std::throw_with_nested(DatabaseError("outer"));
            }
        } catch (...) {
            QCOMPARE(errorBoxText(std::current_exception()), QString("outer."));
        }
    }

    // Started through a link of another name (argv[0] here), the program keeps the title of the file
    // that runs.
    void captionOfTheRunningFile()
    {
        char link[] = "/usr/local/bin/facturas";
        char *argv[] = {link, nullptr};
        int argc = 1;
        TApplication app(argc, argv);
        QCOMPARE(app.Title(), QString("tst_window"));
    }

    void captions_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("Windows name") << "C:/Programas/ORVANE.EXE"
                                      << "Orvane";
        QTest::newRow("Linux name") << "/usr/bin/orvane"
                                    << "orvane";
        QTest::newRow("cut at the first dot") << "/opt/My.Tool.exe"
                                              << "My";
        QTest::newRow("first letter kept") << "eCONTA.exe"
                                           << "econta";
        QTest::newRow("accents") << "ÉXITO.EXE"
                                 << "Éxito";
    }
    void captions()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(applicationTitle(executable), title);
    }

    // A server's or a trigger's words are shown as they stand: markup in them is text, never a link.
    void errorBoxesShowPlainText()
    {
        const QString message = "<a href=\"https://example.invalid/\">Pulse aqu\u00ed</a><img src=x>";
        const auto error = std::make_exception_ptr(ProviderError(message, "42000", 50000));
        char program[] = "/opt/orvane/ORVANE.EXE";
        char *argv[] = {program, nullptr};
        int argc = 1;
        TApplication app(argc, argv); // no presenter: the real box
        const auto box = shownBox([&] { app.handleError(error); });
        QCOMPARE(int(box.first), int(Qt::PlainText));
        QCOMPARE(box.second, message + '.');

        const auto last = shownBox([&] { runEntry(argc, argv, [&] { std::rethrow_exception(error); }); });
        QCOMPARE(int(last.first), int(Qt::PlainText));
        QVERIFY2(last.second.contains("\n" + message + ".\n"), qPrintable(last.second));
    }

    // Qt's own texts (the standard buttons, the print preview, the file dialogs) speak the user's
    // language while the program runs: from Qt's translations, or else from the "translations" folder
    // beside the program, as the Windows installer ships them. A language Qt has no translation for
    // leaves them in English, and the program gone, they are as before.
    void qtTextsInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        // Qt's catalog of this language put beside the program as the locale's own; empty for none.
        QTest::addColumn<QString>("besideProgram");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Spanish") << "es_ES" << QString() << "Cancelar";
        QTest::newRow("Spanish of Mexico") << "es_MX" << QString() << "Cancelar";
        QTest::newRow("German") << "de_DE" << QString() << "Abbrechen";
        QTest::newRow("English") << "en_US" << QString() << "Cancel";
        QTest::newRow("no translation") << "eu_ES" << QString() << "Cancel";
        QTest::newRow("only beside the program") << "eu_ES"
                                                 << "es"
                                                 << "Cancelar";
    }
    void qtTextsInTheUsersLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, besideProgram);
        QFETCH(QString, cancel);
        const auto cancelText = [] {
            return QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().remove(u'&');
        };
        QCOMPARE(cancelText(), QString("Cancel"));
        const QLocale before;
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale(locale));
        const QDir appDir(QCoreApplication::applicationDirPath());
        const QString beside = appDir.filePath("translations/qtbase_" + QLocale().name().section('_', 0, 0) + ".qm");
        const auto removeCopy = qScopeGuard([&] {
            if (!besideProgram.isEmpty() && QFile::remove(beside))
                appDir.rmdir("translations");
        });
        if (!besideProgram.isEmpty()) {
            const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + besideProgram + ".qm";
            QVERIFY(appDir.mkpath("translations"));
            QFile::remove(beside);
            QVERIFY2(QFile::copy(qt, beside), qPrintable(qt));
        }

        m_program.begin();
        QCOMPARE(cancelText(), cancel);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        m_program.reset();
        QCOMPARE(cancelText(), QString("Cancel"));
    }

    void applicationErrorText()
    {
        const QString text =
            orvane::applicationErrorText(std::make_exception_ptr(ConfigurationError("Bad layout")), "orvane", 0xabc123);
        QCOMPARE(text, QString("Exception ConfigurationError in module orvane at 00ABC123.\nBad layout.\n"));
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("one screen") << QRect(0, 0, 1280, 1024) << QSize(714, 606) << QPoint(283, 209);
        QTest::newRow("odd sizes truncate") << QRect(0, 0, 1281, 1023) << QSize(715, 607) << QPoint(283, 208);
        QTest::newRow("second screen on the left")
            << QRect(-1920, 0, 3840, 1080) << QSize(714, 606) << QPoint(-357, 237);
        QTest::newRow("larger than the desktop") << QRect(0, 0, 640, 480) << QSize(714, 606) << QPoint(0, 0);
        QTest::newRow("desktop not at the origin") << QRect(100, 50, 800, 600) << QSize(200, 100) << QPoint(400, 300);
    }
    void centring()
    {
        QFETCH(QRect, desktop);
        QFETCH(QSize, window);
        QFETCH(QPoint, place);
        QCOMPARE(centredPosition(desktop, window), place);
    }
};

ORVANE_TEST_MAIN(TestWindow)
#include "tst_window.moc"
