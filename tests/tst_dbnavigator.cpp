// The navigator bar on the small company: its buttons, when they apply, what a press does and when
// the click event reaches the program, the delete question and the repetition of Prior and Next.

#include "datasource.h"
#include "dbnavigator.h"
#include "testmain.h"
#include "widgettesting.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

namespace {

// These tests press the buttons of a real, shown TDBNavigator and read the outcome from four
// places: the enabled buttons, the table, the rows on the server and the recorded errors or click
// signals. The bar reaches the table through a TDataSource, and the table is opened from a
// SmallCompany. Qt Test calls init and cleanup around each test function and each data row, so no
// test sees rows or edits left by another. This array gives the bar's order, and the helpers index
// by int(b), so the enum values must run from 0 to 9 in the same order.
const TNavigateBtn kAll[] = {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};

// The enabled buttons as their initials in bar order, "." for a disabled one: "FPNLIDEPCR" is all.
QString enabledButtons(const TDBNavigator &nav)
{
    // Indexed by the enum value: nbDelete is 5 and gives 'D'. A table just opened on its first row
    // reads "..NLIDE..R": no way back, and nothing to post or cancel.
    const QString initials = QStringLiteral("FPNLIDEPCR");
    QString out;
    for (const TNavigateBtn b : kAll)
        out += nav.button(b)->isEnabled() ? initials[int(b)] : u'.';
    return out;
}

// The click goes through Qt's mouse handling, so pressing a disabled button does nothing, as for a
// user.
void press(TDBNavigator &nav, TNavigateBtn b) { QTest::mouseClick(nav.button(b), Qt::LeftButton); }

// Converted to QImage because a QPixmap has no comparison of its pixels.
QImage picture(const QToolButton *b, QIcon::Mode mode) { return b->icon().pixmap(QSize(16, 16), mode).toImage(); }

} // namespace

class TestDBNavigator : public QObject
{
    Q_OBJECT
    std::unique_ptr<SmallCompany> m_company;
    std::unique_ptr<TADOTable> m_table;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<TDBNavigator> m_nav;
    ErrorRecorder m_errors;
    int m_asked = 0;

    // m_table keeps ownership and the source gets a bare pointer. Calling it again, as enabling
    // does after init, swaps the table under the same bar.
    void bind(const QString &table, bool readOnly = false)
    {
        m_table = m_company->open(table, readOnly);
        m_source->setDataSet(m_table.get());
    }

private slots:
    void init()
    {
        m_company = std::make_unique<SmallCompany>();
        m_source = std::make_unique<TDataSource>();
        m_nav = std::make_unique<TDBNavigator>();
        m_nav->setDataSource(m_source.get());
        m_nav->setErrorHandler(&m_errors);
        // One test object serves the whole run, so the members that init does not rebuild must be
        // emptied by hand.
        m_errors.messages.clear();
        m_asked = 0;
        bind(QStringLiteral("DOCS"));
        m_nav->show();
        // A failure here makes Qt Test skip the test function, so no mouse event is sent to a
        // window that never appeared.
        QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));
    }

    void cleanup()
    {
        // Users go before what they use: the bar points to the source, the source to the table,
        // and the table was opened from the company.
        m_nav.reset();
        m_source.reset();
        m_table.reset();
        m_company.reset();
    }

    void tenRaisedButtonsWithoutGapsOrFocus()
    {
        QCOMPARE(m_nav->sizeHint(), QSize(240, 25));
        m_nav->resize(240, 25);
        const char *names[] = {"First",  "Prior", "Next", "Last",   "Insert",
                               "Delete", "Edit",  "Post", "Cancel", "Refresh"};
        QSet<QByteArray> pictures;
        for (const TNavigateBtn b : kAll) {
            const QToolButton *button = m_nav->button(b);
            QCOMPARE(button->accessibleName(), QLatin1String(names[int(b)]));
            // Ten buttons of 24 pixels fill the 240 exactly: Delete, 5, starts at 120, and
            // Refresh, 9, starts at 216 and ends at the edge.
            QCOMPARE(button->geometry(), QRect(24 * int(b), 0, 24, 25));
            QVERIFY(!button->autoRaise());
            QVERIFY(button->toolTip().isEmpty());
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            // A picture of its own, and a different, greyed one when disabled.
            const QImage normal = picture(button, QIcon::Normal);
            QVERIFY(!normal.isNull());
            QVERIFY(normal != picture(button, QIcon::Disabled));
            // The bytes are copied, since the image dies with this pass of the loop. Equal
            // pictures would merge in the set and leave fewer than ten.
            pictures.insert(QByteArray(reinterpret_cast<const char *>(normal.constBits()), normal.sizeInBytes()));
        }
        QCOMPARE(pictures.size(), 10);
        QCOMPARE(m_nav->focusPolicy(), Qt::NoFocus);
        press(*m_nav, nbNext);
        QCOMPARE(QApplication::focusWidget(), nullptr);
    }

    void enabling_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("readOnly");
        // Pressed in order after the table is opened; the next column is the expected result in
        // the form enabledButtons returns.
        QTest::addColumn<QList<TNavigateBtn>>("presses");
        QTest::addColumn<QString>("enabled");
        using L = QList<TNavigateBtn>;
        const QString many = QStringLiteral("DOCS"), one = QStringLiteral("ONE"), none = QStringLiteral("NONE");
        QTest::newRow("rows, opened") << many << false << L{} << "..NLIDE..R";
        QTest::newRow("rows, after Next") << many << false << L{nbNext} << "FPNLIDE..R";
        QTest::newRow("rows, after Last") << many << false << L{nbLast} << "FP..IDE..R";
        // Last goes to row 2 and switches off Next and Last; Prior then lands on row 1, in the
        // middle, where all four moves apply.
        QTest::newRow("rows, Last then Prior") << many << false << L{nbLast, nbPrior} << "FPNLIDE..R";
        QTest::newRow("rows, after First") << many << false << L{nbNext, nbFirst} << "..NLIDE..R";
        QTest::newRow("rows, editing") << many << false << L{nbEdit} << "..NLID.PCR";
        QTest::newRow("rows, inserting") << many << false << L{nbInsert} << "FPNLID.PCR";
        QTest::newRow("rows, edit posted") << many << false << L{nbEdit, nbPost} << "..NLIDE..R";
        // Next and Last stay enabled on the only row, because the end counts as reached only once
        // a move has run into it. Next does that in the row below, and Prior then runs into the
        // beginning.
        QTest::newRow("single row, opened") << one << false << L{} << "..NLIDE..R";
        QTest::newRow("single row, after Next") << one << false << L{nbNext} << "FP..IDE..R";
        QTest::newRow("single row, Next then Prior") << one << false << L{nbNext, nbPrior} << "..NLIDE..R";
        QTest::newRow("empty") << none << false << L{} << "....I.E..R";
        // With no row to edit, Edit leaves the same buttons enabled as an insert does.
        QTest::newRow("empty, Edit inserts") << none << false << L{nbEdit} << "FPNLID.PCR";
        QTest::newRow("empty, insert cancelled") << none << false << L{nbInsert, nbCancel} << "....I.E..R";
        // Read-only takes away Refresh too, not just the buttons that change data.
        QTest::newRow("read-only table") << many << true << L{} << "..NL......";
    }
    void enabling()
    {
        QFETCH(QString, table);
        QFETCH(bool, readOnly);
        QFETCH(QList<TNavigateBtn>, presses);
        QFETCH(QString, enabled);
        bind(table, readOnly);
        for (const TNavigateBtn b : presses)
            press(*m_nav, b);
        // Checked before the buttons, so that a failed press shows its error text and not just a
        // puzzling pattern of letters.
        QCOMPARE(m_errors.messages, QStringList());
        QCOMPARE(enabledButtons(*m_nav), enabled);
    }

    void allDisabledWhileClosed()
    {
        m_table->close();
        QCOMPARE(enabledButtons(*m_nav), QStringLiteral(".........."));
        m_table->open();
        QCOMPARE(enabledButtons(*m_nav), QStringLiteral("..NLIDE..R"));
        // Without a dataset the bar looks as it does with a closed one, though the table itself is
        // still open.
        m_source->setDataSet(nullptr);
        QCOMPARE(enabledButtons(*m_nav), QStringLiteral(".........."));
    }

    void clickFollowsTheAction()
    {
        // Rows count from 0, so -1 shows that the handler never ran.
        int recNoSeen = -1;
        QList<TNavigateBtn> clicks;
        // The lambda holds locals by reference, so nothing may press the bar after this function
        // returns; cleanup destroys the bar and the connection with it.
        connect(m_nav.get(), &TDBNavigator::click, this, [&](TNavigateBtn b) {
            clicks << b;
            recNoSeen = m_table->recNo();
        });
        press(*m_nav, nbNext);
        QCOMPARE(clicks, QList<TNavigateBtn>{nbNext});
        QCOMPARE(recNoSeen, 1); // the handler sees the table already moved
        press(*m_nav, nbLast);
        press(*m_nav, nbRefresh);
        QCOMPARE(clicks, (QList<TNavigateBtn>{nbNext, nbLast, nbRefresh}));
        QCOMPARE(m_table->recNo(), 2); // refresh stays on its row
        QCOMPARE(m_errors.messages, QStringList());
    }

    void declinedDeleteStillClicks()
    {
        // Stands in for the message box, which would block the test in its own event loop.
        m_nav->setDeleteConfirmation([this](QWidget *) {
            ++m_asked;
            return false;
        });
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        press(*m_nav, nbDelete);
        QCOMPARE(m_asked, 1);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks[0][0].value<TNavigateBtn>(), nbDelete);
        QCOMPARE(m_table->recordCount(), 3);
        QCOMPARE(m_company->serverRows(QStringLiteral("DOCS")), 3);
    }

    void acceptedDeleteDeletesOnTheServer()
    {
        m_nav->setDeleteConfirmation([this](QWidget *) {
            ++m_asked;
            return true;
        });
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        // Moves to the middle row first, so that the delete has a row on either side: DocEntry 2
        // goes and 3 becomes current.
        press(*m_nav, nbNext);
        press(*m_nav, nbDelete);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(m_company->serverRows(QStringLiteral("DOCS")), 2);
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("DocNum"), 2),
                 Value(QStringLiteral("<no such row>")));
        QCOMPARE(m_table->FieldValues(QStringLiteral("DocEntry")), Value(3)); // the next row is current

        m_nav->setConfirmDelete(false);
        press(*m_nav, nbDelete);
        QCOMPARE(m_asked, 1); // not asked again
        QCOMPARE(m_company->serverRows(QStringLiteral("DOCS")), 1);
    }

    void failedPostRaisesNoClick()
    {
        // Watching starts before Edit, so the count runs to 1 with Edit, stays there through the
        // failed Post and reaches 2 with Cancel.
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        press(*m_nav, nbEdit);
        m_table->setFieldValue(QStringLiteral("ReceiptNum"), Value(-1)); // the server refuses it
        press(*m_nav, nbPost);
        QCOMPARE(m_errors.messages.size(), 1);
        QVERIFY2(m_errors.messages[0].contains(QLatin1String("CHECK constraint failed")),
                 qPrintable(m_errors.messages[0]));
        QCOMPARE(clicks.count(), 1); // Edit's, not Post's
        QCOMPARE(clicks[0][0].value<TNavigateBtn>(), nbEdit);
        // The failed post leaves the edit open with Post and Cancel enabled, so the value can be
        // corrected or dropped. Cancel brings back the 5.
        QCOMPARE(m_table->state(), DataSetState::Edit);
        QCOMPARE(enabledButtons(*m_nav), QStringLiteral("..NLID.PCR"));

        press(*m_nav, nbCancel);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(m_table->FieldValues(QStringLiteral("ReceiptNum")), Value(5));
    }

    void priorAndNextRepeat()
    {
        for (const TNavigateBtn b : kAll) {
            const QToolButton *button = m_nav->button(b);
            const bool repeats = b == nbPrior || b == nbNext;
            QCOMPARE(button->autoRepeat(), repeats);
            if (repeats) {
                QCOMPARE(button->autoRepeatDelay(), 400);
                QCOMPARE(button->autoRepeatInterval(), 100);
            }
        }
    }

    void heldNextRepeatsToTheEnd()
    {
        // Faster timers, so that the test need not wait; the bar's own are checked above.
        QToolButton *next = m_nav->button(nbNext);
        next->setAutoRepeatDelay(1);
        next->setAutoRepeatInterval(1);
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        QTest::mousePress(next, Qt::LeftButton);
        // Waits with the event loop running, which the repeat timer needs. The press alone does
        // not click; each timer tick does.
        QTRY_VERIFY(m_table->eof());
        QVERIFY(!next->isEnabled()); // at the end the button gives up, and with it the repetition
        // The button is disabled by now, so the release adds no fourth click.
        QTest::mouseRelease(next, Qt::LeftButton);
        QCOMPARE(clicks.count(), 3); // rows 2 and 3, then the move that found no row
        for (const QList<QVariant> &c : clicks)
            QCOMPARE(c[0].value<TNavigateBtn>(), nbNext);
    }

    void releaseAddsALastClick()
    {
        // Starts on row 2: the single repeat moves to row 1 and the release to row 0, which gives
        // the two clicks.
        press(*m_nav, nbLast);
        QToolButton *prior = m_nav->button(nbPrior);
        prior->setAutoRepeatDelay(1);
        // An hour, far beyond the wait below, so a second tick cannot disturb the count.
        prior->setAutoRepeatInterval(60 * 60 * 1000); // one repeat only, within the test
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        QTest::mousePress(prior, Qt::LeftButton);
        QTRY_COMPARE(clicks.count(), 1);
        QTest::mouseRelease(prior, Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(m_table->recNo(), 0);
    }

    void failureStopsTheRepetition()
    {
        QToolButton *next = m_nav->button(nbNext);
        next->setAutoRepeatDelay(1);
        next->setAutoRepeatInterval(1);
        press(*m_nav, nbEdit);
        // The value is only pending here; Next has to post it before it can move, and that is
        // where the error arises.
        m_table->setFieldValue(QStringLiteral("ReceiptNum"), Value(-1)); // every move fails to post it
        QSignalSpy clicks(m_nav.get(), &TDBNavigator::click);
        QTest::mousePress(next, Qt::LeftButton);
        QTRY_COMPARE(m_errors.messages.size(), 1);
        // A button still down would click once more on release, and the failed post would be
        // reported a second time.
        QVERIFY(!next->isDown());
        QTest::mouseRelease(next, Qt::LeftButton);
        QCOMPARE(m_errors.messages.size(), 1);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(m_table->recNo(), 0);
    }

    void theDeleteQuestion_data()
    {
        QTest::addColumn<int>("answer"); // a key, or 0 to close the box
        QTest::addColumn<bool>("deletes");
        QTest::newRow("Enter: OK is the default") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("closed") << 0 << false;
    }
    void theDeleteQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, deletes);
        QString text, title;
        QStringList buttons;
        // Queued beforehand because askDeleteRecord does not return until the box is answered; the
        // timer fires inside the box's event loop. The captured locals are still alive then.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            // The '&' marks a shortcut letter and may differ by platform, as may the order of the
            // buttons, hence the sort before comparing.
            for (const QAbstractButton *b : box->buttons())
                buttons << b->text().remove(u'&');
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            // No key has the value 0, so it can stand for closing the window, which must count as
            // a refusal, just like Esc.
            if (answer)
                QTest::keyClick(box, Qt::Key(answer));
            else
                box->close();
        });
        QCOMPARE(askDeleteRecord(m_nav.get()), deletes);
        QCOMPARE(text, QStringLiteral("Delete record?"));
        QCOMPARE(title, QStringLiteral("Confirm"));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
    }
};

ORVANE_TEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
