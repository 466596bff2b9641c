// Data-bound edit boxes on the small company, driven by keys: what read-only boxes allow, the
// character filter, AutoEdit, when typed text goes into the field, Esc, invalid text, and texts whose
// direction controls show visibly.

#include "datasource.h"
#include "dbedit.h"
#include "dbnavigator.h"
#include "fieldtext.h"
#include "testmain.h"
#include "widgettesting.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QToolButton>

using namespace orvane;
using namespace orvane::testing;

// Key and mouse events go to real boxes in a shown window, and the checks compare three places a
// value can be: the text in the box, the field of the table and the row on the server. One data
// source links the boxes and the navigator to the table, so replacing the table through bind()
// rebinds them together. init() builds that chain afresh before a test or data row and cleanup()
// takes it down from the window back to the company. Errors from the boxes and the navigator end
// up in one recorder, whose list is compared as a whole, so an extra message fails a test too.
class TestDBEdit : public QObject
{
    Q_OBJECT
    std::unique_ptr<SmallCompany> m_company;
    // Replaced by bind() in the middle of some tests, so a raw pointer or a signal spy on it lasts
    // only until the next bind().
    std::unique_ptr<TADOTable> m_table;
    std::unique_ptr<TDataSource> m_source;
    // Parent and owner of the navigator and the edit boxes: the raw pointers below dangle once it
    // is reset, until init() assigns them again.
    std::unique_ptr<QWidget> m_window;
    TDBEdit *m_docNum = nullptr;      // read-only, like the invoice number
    TDBEdit *m_receipt = nullptr;     // editable integer, like the receipt number
    TDBEdit *m_total = nullptr;       // read-only decimal
    QLineEdit *m_elsewhere = nullptr; // somewhere for the focus to go
    TDBNavigator *m_nav = nullptr;
    ErrorRecorder m_errors;
    // Counts the widgets placed so far, which gives the next one its row. With steps of 30 pixels
    // the navigator is at y = 8, m_docNum at 38, m_receipt at 68, m_total at 98 and m_elsewhere at
    // 128.
    int m_placed = 0;

    // Makes a box owned by the window and bound through the shared data source, with a decimal
    // comma whatever the machine's locale. A box made after init() has shown the window stays
    // hidden, as Qt does with late children, so a test that needs to focus it must call show()
    // first.
    TDBEdit *box(const char *field, bool readOnly)
    {
        auto *b = new TDBEdit(m_window.get());
        b->setErrorHandler(&m_errors);
        b->setRegionalFormats(formatsWith(u','));
        b->setDataSource(m_source.get());
        b->setDataField(QString::fromLatin1(field));
        b->setReadOnly(readOnly);
        place(b);
        return b;
    }

    // One under the other, in tab order.
    void place(QWidget *w) { w->setGeometry(8, 8 + 30 * m_placed++, 240, w->sizeHint().height()); }

    // The assignment destroys the previous table while the data source may still refer to it. That
    // works because a data source forgets a table that goes, which boxesOutliveTheirTable() relies
    // on too.
    void bind(const QString &table)
    {
        m_table = m_company->open(table);
        m_source->setDataSet(m_table.get());
    }

    // Waits in the event loop until the focus has really arrived, since keys and focus-out
    // handling mean nothing before that. Focusing another widget is also how the tests make a box
    // write its text.
    void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
    }

    // The company again on another backend, its DOCS bound in place of the first one's.
    void useBackend(const QString &backend)
    {
        // The table is detached and destroyed before the company it was opened from is replaced.
        // The boxes stay bound to the data source, so they show the new table without being made
        // again.
        m_source->setDataSet(nullptr);
        m_table.reset();
        m_company = std::make_unique<SmallCompany>(backend);
        bind(QStringLiteral("DOCS"));
    }

    // Selects the whole text first, so the typed characters replace it instead of being added to
    // it. The box must be visible and editable, and the text is left in the box, not yet written
    // to the field.
    void retype(TDBEdit *b, const QString &text)
    {
        focus(b);
        QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(b, text);
    }

private slots:
    // Qt Test runs this before each test function and each data row, all on the same object, so
    // the counter and the recorded errors have to be reset by hand. The boxes are bound while the
    // data source has no table yet and fill when bind() gives it one.
    void init()
    {
        m_company = std::make_unique<SmallCompany>();
        m_source = std::make_unique<TDataSource>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(260, 240);
        m_placed = 0;
        m_errors.messages.clear();
        m_nav = new TDBNavigator(m_window.get());
        m_nav->setDataSource(m_source.get());
        m_nav->setErrorHandler(&m_errors);
        place(m_nav);
        m_docNum = box("DocNum", true);
        m_receipt = box("receiptnum", false); // any case
        m_total = box("DocTotal", true);
        m_elsewhere = new QLineEdit(m_window.get());
        place(m_elsewhere);
        bind(QStringLiteral("DOCS"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // A widget has the focus only in the active window, so activation comes before the first
        // focus(). Tests then start from m_elsewhere, with no data box holding the focus.
        QApplication::setActiveWindow(m_window.get());
        focus(m_elsewhere);
    }

    // Users go before what they use: the widgets before the data source they are bound to, and the
    // table before the company that opened it.
    void cleanup()
    {
        m_window.reset();
        m_source.reset();
        m_table.reset();
        m_company.reset();
    }

    // Walks through the states in which a box has a row to show and those in which it has none: a
    // filter that matches nothing and a closed table both blank it.
    void showsTheCurrentRow()
    {
        QCOMPARE(m_docNum->text(), QStringLiteral("101"));
        QCOMPARE(m_receipt->text(), QStringLiteral("5"));
        QCOMPARE(m_total->text(), QStringLiteral("1160"));
        m_table->next();
        QCOMPARE(m_total->text(), QStringLiteral("185,6"));
        QCOMPARE(m_total->cursorPosition(), 0); // a text wider than its box shows its beginning
        m_table->setFilter(QStringLiteral("DocEntry=99"));
        QCOMPARE(m_docNum->text(), QString()); // no current row
        m_table->close();
        QCOMPARE(m_docNum->text(), QString());
        // The box was made with readOnly false, so isReadOnly() reports whether it can be changed
        // now, not just what was set on it.
        QVERIFY(m_receipt->isReadOnly());
    }

    void boundBeforeTheTableOpens()
    {
        m_table->close();
        QCOMPARE(m_receipt->text(), QString());
        m_table->open();
        QCOMPARE(m_docNum->text(), QStringLiteral("101"));
        QCOMPARE(m_receipt->text(), QStringLiteral("5"));
        QVERIFY(!m_receipt->isReadOnly());
        // Opening the table lifts only the read-only state that came from its being closed; the
        // one set on the box itself remains.
        QVERIFY(m_docNum->isReadOnly());
    }

    // Only the horizontal part of the alignment is compared, because a line edit's alignment
    // carries a vertical flag as well. The name box is never shown, as its alignment can be read
    // while it is hidden.
    void numbersRightAlignedUnlessFocused()
    {
        auto *name = box("CardName", true);
        QCOMPARE(name->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(m_total->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        focus(m_total);
        QCOMPARE(m_total->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        focus(m_elsewhere);
        QCOMPARE(m_total->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    // Characters that would show a text in another order than stored ("34-12" for "12-34") show as
    // U+FFFD. The box writes its text back only when typed into: a row posted for another box's
    // change, whether this box lost the focus or still holds it, keeps the stored text.
    void directionControlsShownNotWritten()
    {
        // Four invisible controls are stored: U+202E, U+202C and U+200F twice. Each becomes one
        // U+FFFD in the shown text, so writing the box's text back would damage the stored name.
        const QString stored = QString::fromUtf8("Beto \u202Eotla\u202C \u200F12\u200F-34");
        const QString shown = QString::fromUtf8("Beto \uFFFDotla\uFFFD \uFFFD12\uFFFD-34");
        m_company->setText(QStringLiteral("DOCS"), QStringLiteral("CardName"), 2, stored);
        // Opens the table again after the change made on the server, so that the row read holds
        // the new name.
        bind(QStringLiteral("DOCS"));
        auto *name = box("CardName", false);
        name->show();
        m_table->next();
        QCOMPARE(name->text(), shown);
        focus(name);
        // Focus in and out with nothing typed must not start an edit, although the text shown
        // differs from the text stored.
        focus(m_elsewhere);
        QCOMPARE(m_table->state(), DataSetState::Browse);
        retype(m_receipt, QStringLiteral("9"));
        // Leaving m_receipt puts 9 into its field, and the name box then holds the focus while the
        // row is posted. That is the second case: a focused box nobody typed into must not add its
        // own text to the post.
        focus(name);
        QTest::mouseClick(m_nav->button(nbPost), Qt::LeftButton);
        QCOMPARE(m_errors.messages, QStringList());
        QCOMPARE(m_table->state(), DataSetState::Browse);
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("ReceiptNum"), 2), Value(9));
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("CardName"), 2), Value(stored));
        QCOMPARE(name->text(), shown);
    }

    // The clipboard holds 999 beforehand, so a paste that got through would show in the box, and
    // finding 101 there at the end proves that the copy took place.
    void readOnlyBoxSelectsAndCopiesOnly()
    {
        QCOMPARE(m_docNum->focusPolicy(), Qt::StrongFocus);
        focus(m_docNum);
        QApplication::clipboard()->setText(QStringLiteral("999"));
        QTest::keyClicks(m_docNum, QStringLiteral("7"));
        QTest::keyClick(m_docNum, Qt::Key_Backspace);
        QTest::keyClick(m_docNum, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(m_docNum, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(m_docNum->text(), QStringLiteral("101"));
        QCOMPARE(m_table->state(), DataSetState::Browse);
        QTest::keyClick(m_docNum, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_docNum->selectedText(), QStringLiteral("101"));
        QTest::keyClick(m_docNum, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("101"));
        QCOMPARE(m_errors.messages, QStringList());
    }

    // The filter judges single characters, not the number they form: "+-7" passes here and would
    // fail only when written to the field. Digits other than 0 to 9 are refused even if Unicode
    // counts them as digits, so "4٣2" leaves "42" with one refusal.
    void integerBoxFiltersCharacters_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refused");
        QTest::newRow("digits") << "42"
                                << "42" << 0;
        QTest::newRow("signs") << "+-7"
                               << "+-7" << 0;
        QTest::newRow("letters") << "4a2"
                                 << "42" << 1;
        QTest::newRow("separators") << "1,5.0"
                                    << "150" << 2;
        QTest::newRow("blank") << " 9"
                               << "9" << 1;
        QTest::newRow("Arabic-Indic digit") << "4٣2"
                                            << "42" << 1;
        QTest::newRow("full-width digit") << "３"
                                          << "" << 1;
    }
    void integerBoxFiltersCharacters()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, refused);
        QSignalSpy beeps(m_receipt, &QLineEdit::inputRejected);
        focus(m_receipt);
        // Empties the box first, so that its final text consists only of the keys let through.
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_receipt, Qt::Key_Delete);
        typeText(m_receipt, keys);
        QCOMPARE(m_receipt->text(), text);
        QCOMPARE(beeps.count(), refused);
    }

    void firstChangeStartsTheEdit()
    {
        QSignalSpy states(m_table.get(), &TADOTable::stateChanged);
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_End);
        QTest::keyClicks(m_receipt, QStringLiteral("12"));
        QCOMPARE(m_table->state(), DataSetState::Edit);
        // Two characters were typed but the state changed once: the first starts the edit and the
        // second finds it already running.
        QCOMPARE(states.count(), 1);
        QCOMPARE(m_receipt->text(), QStringLiteral("512")); // the edit did not reload what was typed
        QVERIFY(m_receipt->isFieldModified());
        QCOMPARE(m_table->FieldValues(QStringLiteral("ReceiptNum")), Value(5)); // not yet in the field
    }

    // With no row to edit, the first typed character starts a new row, and the typed 3 survives
    // the switch to Insert.
    void firstChangeOnAnEmptyTableInserts()
    {
        bind(QStringLiteral("NONE"));
        focus(m_receipt);
        QTest::keyClicks(m_receipt, QStringLiteral("3"));
        QCOMPARE(m_table->state(), DataSetState::Insert);
        QCOMPARE(m_receipt->text(), QStringLiteral("3"));
    }

    // AutoEdit governs only whether typing may start an edit. Once code has put the table in Edit,
    // the same key is accepted and 5 becomes 59.
    void withoutAutoEditChangesAreRefused()
    {
        m_source->setAutoEdit(false);
        focus(m_receipt);
        QTest::keyClicks(m_receipt, QStringLiteral("9"));
        QCOMPARE(m_receipt->text(), QStringLiteral("5"));
        QCOMPARE(m_table->state(), DataSetState::Browse);
        m_table->edit(); // once the table edits, the box may change it
        QTest::keyClicks(m_receipt, QStringLiteral("9"));
        QCOMPARE(m_receipt->text(), QStringLiteral("59"));
    }

    // Leaving the box converts its text and sets the field, but does not post: the field holds 9
    // while the server still has 5. The box is then refilled from the field, which turns "+9" into
    // "9".
    void leavingTheBoxWritesTheField()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("+9"));
        focus(m_elsewhere);
        QCOMPARE(m_table->FieldValues(QStringLiteral("ReceiptNum")), Value(9));
        QCOMPARE(m_receipt->text(), QStringLiteral("9")); // as the field shows it
        QVERIFY(m_table->modified());
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("ReceiptNum"), 1), Value(5));
        QCOMPARE(m_errors.messages, QStringList());
    }

    // The text has not reached the field when Next is clicked, as the box never loses the focus.
    // The move has to collect it, post it to the row being left and only then go on: the first row
    // gets 8 and the box shows 6 from the second, whose recNo is 1 because counting starts at 0.
    void typedTextIsPostedBeforeAMove()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("8"));
        QTest::mouseClick(m_nav->button(nbNext), Qt::LeftButton); // the box keeps the focus
        QVERIFY(m_receipt->hasFocus());
        QCOMPARE(m_errors.messages, QStringList());
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("ReceiptNum"), 1), Value(8));
        QCOMPARE(m_table->recNo(), 1);
        QCOMPARE(m_receipt->text(), QStringLiteral("6"));
    }

    void typedTextIsPostedByPost()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("11"));
        QTest::mouseClick(m_nav->button(nbPost), Qt::LeftButton);
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("ReceiptNum"), 1), Value(11));
        QCOMPARE(m_table->state(), DataSetState::Browse);
    }

    // Once posted, the box shows what the server stored: a value it rounded to the column's scale
    // shows rounded. SQLite keeps every digit it is given.
    void postedValueShowsAsStored_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sqlite") << "sqlite"
                                << "1,2345678";
        QTest::newRow("postgres") << "postgres"
                                  << "1,234568";
        QTest::newRow("mssql") << "mssql"
                               << "1,234568";
    }
    // The seventh decimal is one more than numeric(19,6) keeps, so 1,2345678 is rounded up to
    // 1,234568 where the server applies the scale. Comparing the box with a separate read from the
    // server shows that it was refreshed after the post and does not merely keep the typed text.
    void postedValueShowsAsStored()
    {
        QFETCH(QString, backend);
        QFETCH(QString, shown);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
        ORVANE_FIXTURE(useBackend(backend));
        m_total->setReadOnly(false); // on numeric(19,6)
        retype(m_total, QStringLiteral("1,2345678"));
        QTest::mouseClick(m_nav->button(nbPost), Qt::LeftButton);
        QCOMPARE(m_errors.messages, QStringList());
        QCOMPARE(m_table->state(), DataSetState::Browse);
        QCOMPARE(m_total->text(), shown);
        QCOMPARE(displayText(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("DocTotal"), 1),
                             formatsWith(u',')),
                 shown);
    }

    // A number the column's type cannot hold is refused before anything is written, like any other
    // invalid text; the utmost one it can hold is written.
    void valuesOutsideTheColumnType_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // none: written
        for (const char *backend : {"sqlite", "postgres"}) {
            // Adds the backend as the first column and returns the row, so that each use goes on
            // with field, typed text and error in the order of the columns.
            auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s, %s", backend, what) << QString(backend);
            };
            row("int, beyond 32 bits") << "ReceiptNum"
                                       << "3000000000"
                                       << "'3000000000' is not a valid integer value for field 'ReceiptNum'";
            row("int, the largest") << "ReceiptNum"
                                    << "2147483647"
                                    << "";
            row("smallint, beyond 16 bits") << "GroupNum"
                                            << "32768"
                                            << "'32768' is not a valid integer value for field 'GroupNum'";
            row("smallint, the smallest") << "GroupNum"
                                          << "-32768"
                                          << "";
            // A precision of 19 with a scale of 6 leaves 13 whole digits. 10000000000000 has 14
            // and is refused, while thirteen nines with six decimal nines just fit.
            row("numeric(19,6), fourteen whole digits")
                << "DocTotal"
                << "10000000000000"
                << "'10000000000000' is not a valid decimal value for field 'DocTotal'";
            row("numeric(19,6), the largest") << "DocTotal"
                                              << "9999999999999,999999"
                                              << "";
        }
    }
    // The SQLite rows matter because SQLite itself does not enforce these declared sizes, so a
    // refusal there has to come from the program. A valid row ends at the early return; a refused
    // one must leave both the server and the field at the value read before typing.
    void valuesOutsideTheColumnType()
    {
        QFETCH(QString, backend);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
        ORVANE_FIXTURE(useBackend(backend));
        auto *b = box(field.toLatin1().constData(), false);
        b->show();
        const Value before = m_company->serverValue(QStringLiteral("DOCS"), field, 1);
        retype(b, typed);
        QTest::mouseClick(m_nav->button(nbPost), Qt::LeftButton);
        const Value stored = m_company->serverValue(QStringLiteral("DOCS"), field, 1);
        if (error.isEmpty()) {
            QCOMPARE(m_errors.messages, QStringList());
            QCOMPARE(displayText(stored, formatsWith(u',')), typed);
            return;
        }
        QCOMPARE(m_errors.messages, QStringList{error});
        QCOMPARE(stored, before);
        QCOMPARE(m_table->FieldValues(field), before);
        // The refused text stays in the box, selected as a whole, so the next key typed replaces
        // it.
        QCOMPARE(b->selectedText(), typed);
        QVERIFY(b->hasFocus());
    }

    void cancelDropsTypedText()
    {
        focus(m_receipt);
        QTest::keyClicks(m_receipt, QStringLiteral("7"));
        QTest::mouseClick(m_nav->button(nbCancel), Qt::LeftButton);
        QCOMPARE(m_receipt->text(), QStringLiteral("5"));
        QVERIFY(!m_receipt->isFieldModified());
        // A move posts whatever is pending, as typedTextIsPostedBeforeAMove() shows, so moving on
        // here proves that the cancel left nothing behind to reach the server.
        QTest::mouseClick(m_nav->button(nbNext), Qt::LeftButton);
        QCOMPARE(m_company->serverValue(QStringLiteral("DOCS"), QStringLiteral("ReceiptNum"), 1), Value(5));
    }

    void escapePutsTheFieldBack()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("77"));
        QTest::keyClick(m_receipt, Qt::Key_Escape);
        QCOMPARE(m_receipt->text(), QStringLiteral("5"));
        QCOMPARE(m_receipt->selectedText(), QStringLiteral("5"));
        // Leaving the box is what would write typed text, so this shows that Esc discarded the 77
        // and did not just hide it.
        focus(m_elsewhere);
        QCOMPARE(m_table->FieldValues(QStringLiteral("ReceiptNum")), Value(5));
        QVERIFY(!m_table->modified());
    }

    // Both signs pass the character filter, so the text fails only at conversion, when Tab leaves
    // the box. The focus may come back after the key event has returned, hence the check that
    // waits for it.
    void invalidTextFailsAndKeepsTheFocus()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("+-"));
        QTest::keyClick(m_window.get(), Qt::Key_Tab); // to the next box
        QCOMPARE(m_errors.messages,
                 QStringList{QStringLiteral("'+-' is not a valid integer value for field 'ReceiptNum'")});
        QTRY_VERIFY(m_receipt->hasFocus());
        QCOMPARE(m_receipt->selectedText(), QStringLiteral("+-"));
        QCOMPARE(m_table->FieldValues(QStringLiteral("ReceiptNum")), Value(5));
    }

    void invalidTextStopsAMove()
    {
        focus(m_receipt);
        QTest::keyClick(m_receipt, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_receipt, QStringLiteral("5-"));
        QSignalSpy clicks(m_nav, &TDBNavigator::click);
        QTest::mouseClick(m_nav->button(nbNext), Qt::LeftButton);
        QCOMPARE(m_errors.messages,
                 QStringList{QStringLiteral("'5-' is not a valid integer value for field 'ReceiptNum'")});
        // The navigator's click signal follows an action that went through, so a move stopped by
        // invalid text emits none and the table stays on its first row.
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(m_table->recNo(), 0);
        QCOMPARE(m_receipt->selectedText(), QStringLiteral("5-"));
        QVERIFY(m_receipt->hasFocus());
    }

    // An unknown field name is not reported as an error; the box stays blank and cannot be typed
    // into, although it was made editable.
    void aFieldTheTableLacksStaysEmpty()
    {
        auto *missing = box("NoSuchColumn", false);
        QCOMPARE(missing->text(), QString());
        QVERIFY(missing->isReadOnly());
        QCOMPARE(m_errors.messages, QStringList());
    }

    // Destroys the table under a focused box with typed text. The box blanks at once, and losing
    // the focus afterwards must neither try to write to the table that is gone nor report an
    // error.
    void boxesOutliveTheirTable()
    {
        focus(m_receipt);
        QTest::keyClicks(m_receipt, QStringLiteral("1"));
        m_table.reset(); // drops the pending change
        QCOMPARE(m_receipt->text(), QString());
        focus(m_elsewhere);
        QCOMPARE(m_errors.messages, QStringList());
    }
};

ORVANE_TEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
