// How the user's keys, clicks, wheel and scroll bar act on a grid's table: each is a request to the
// table, and the view follows the table (TDBGrid::followTable).

#include "dbgrid.h"

#include "errorhandler.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace orvane {

// An empty table is at its beginning and its end at once; since bof() is asked first, it shows the
// thumb at the top, as a closed one does.
int TDBGrid::positionPlace() const
{
    const TADOTable *t = activeTable();
    if (!t || t->bof())
        return kThumbTop;
    return t->eof() ? kThumbBottom : kThumbMiddle;
}

// QWidget::event treats Tab as a focus change before keyPressEvent sees it, so the key is caught
// here. With Ctrl or Alt held it goes on to the base class.
bool TDBGrid::event(QEvent *event)
{
    // Tab and Shift+Tab move between cells instead of leaving the grid.
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(k);
            return true;
        }
    }
    return QTableView::event(event);
}

// Keys come from two sides: the grid's own events, and CellDelegate::eventFilter, which passes on
// the keys that isGridKey names while a cell editor is open. The methods called here must
// therefore cope with an open m_editor.
void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    // Without this, keys of the numeric keypad would fail the exact modifier comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Asked before the switch because a platform may bind Copy to more than one key, Ctrl+Insert
    // for instance, which the Insert case would turn away.
    if (event->matches(QKeySequence::Copy)) {
        copyCell();
        return event->accept();
    }
    switch (event->key()) {
    case Qt::Key_C:
        if (modifiers != (Qt::ControlModifier | Qt::ShiftModifier))
            return QTableView::keyPressEvent(event);
        copyAll();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enter();
        break;
    case Qt::Key_Escape:
        escape();
        break;
    case Qt::Key_Tab:
        // Shift+Tab can arrive as Key_Tab with Shift or as Key_Backtab; both go backward.
        tab(!(modifiers & Qt::ShiftModifier));
        break;
    case Qt::Key_Backtab:
        tab(false);
        break;
    case Qt::Key_Up:
        up();
        break;
    case Qt::Key_Down:
        down();
        break;
    case Qt::Key_PageUp:
        moveBy(-visibleRows());
        break;
    case Qt::Key_PageDown:
        moveBy(visibleRows());
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Plain Home and End stay within the row, so the view handles them; only with Ctrl do they
        // ask the table for its first or last row.
        if (!(modifiers & Qt::ControlModifier))
            return QTableView::keyPressEvent(event);
        if (TADOTable *t = activeTable())
            runGuarded(m_errorHandler, [t, home = event->key() == Qt::Key_Home] { home ? t->first() : t->last(); });
        break;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return QTableView::keyPressEvent(event);
        insertRow();
        break;
    case Qt::Key_Delete:
        if (modifiers != Qt::ControlModifier)
            return QTableView::keyPressEvent(event);
        deleteRow();
        break;
    default:
        return QTableView::keyPressEvent(event);
    }
    event->accept();
}

void TDBGrid::enter()
{
    if (m_editor) {
        // With nothing typed, writeCell returns at once and the editor just closes. A refused text
        // throws, and the editor stays open with that text selected.
        if (runGuarded(m_errorHandler, [this] { writeCell(); }))
            closeCellEditor();
        return;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable))
        edit(current);
}

void TDBGrid::escape()
{
    // Esc works in two steps: the first drops the typed text, the next cancels the row's edit. The
    // test must precede closeCellEditor, which clears the modified flag.
    if (m_editor && m_editor->isModified()) {
        closeCellEditor();
        return;
    }
    closeCellEditor();
    if (TADOTable *t = activeTable())
        runGuarded(m_errorHandler, [t] { t->cancel(); });
}

void TDBGrid::tab(bool forward)
{
    if (m_editor) {
        if (!runGuarded(m_errorHandler, [this] { writeCell(); }))
            return;
        closeCellEditor();
    }
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    const QHeaderView *titles = horizontalHeader();
    // Steps follow the order on screen, so visual positions are converted back to logical columns
    // for the model.
    const int visual = currentIndex().isValid() ? titles->visualIndex(currentIndex().column()) : 0;
    if (forward && visual + 1 < columns)
        return setCurrentColumn(titles->logicalIndex(visual + 1));
    if (!forward && visual > 0)
        return setCurrentColumn(titles->logicalIndex(visual - 1));
    // Past the last cell: the next row, or a new one; before the first: the previous row.
    const TADOTable *t = activeTable();
    if (!t)
        return;
    // Remembered to tell whether the table really went elsewhere. The state counts too, in case a
    // new row has the same number. If neither changed, the column stays; otherwise, with 4
    // columns, Tab lands on visual column 0 and Shift+Tab on 3.
    const int row = t->recNo();
    const DataSetState state = t->state();
    if (forward)
        down();
    else
        runGuarded(m_errorHandler, [t = activeTable()] { t->prior(); });
    if (activeTable() && (activeTable()->recNo() != row || activeTable()->state() != state))
        setCurrentColumn(titles->logicalIndex(forward ? 0 : columns - 1));
}

void TDBGrid::up()
{
    TADOTable *t = activeTable();
    if (!t)
        return;
    // Up from a new row nobody typed into drops it, back on the row it was appended after.
    const bool untouchedNewRow =
        t->state() == DataSetState::Insert && !t->modified() && !(m_editor && m_editor->isModified());
    // Text still in the cell editor may not show in modified() yet, so it is checked separately;
    // otherwise cancel() would throw it away.
    runGuarded(m_errorHandler, [t, untouchedNewRow] { untouchedNewRow ? t->cancel() : t->prior(); });
}

void TDBGrid::down()
{
    TADOTable *t = activeTable();
    if (!t)
        return;
    // A new row nobody has typed into stays where it is: Down does not pile up empty rows.
    if (t->state() == DataSetState::Insert && !t->modified() && !(m_editor && m_editor->isModified()))
        return;
    // One guard covers both calls: if next() throws, no row is inserted. A grid that is not
    // editable just stops at the end.
    runGuarded(m_errorHandler, [this, t] {
        t->next();
        if (t->eof() && editable())
            t->insert();
    });
}

void TDBGrid::moveBy(int rows)
{
    TADOTable *t = activeTable();
    if (!t)
        return;
    runGuarded(m_errorHandler, [t, rows] {
        // Rows count from 0, so overshoots are clamped: in 100 records, 95 + 10 = 105 goes to the
        // last and 5 - 10 = -5 to the first.
        const int target = t->recNo() + rows;
        if (target >= t->recordCount())
            t->last();
        else if (target < 0)
            t->first();
        else
            t->moveTo(target);
    });
}

void TDBGrid::insertRow()
{
    if (TADOTable *t = activeTable(); t && editable())
        runGuarded(m_errorHandler, [t] { t->insert(); });
}

void TDBGrid::deleteRow()
{
    TADOTable *t = activeTable();
    if (!t || !editable() || (t->bof() && t->eof()))
        return;
    // Closing first discards the typed text, so it is not written into the row about to go. It is
    // gone even if the answer is no.
    closeCellEditor();
    if (m_confirmation(this))
        runGuarded(m_errorHandler, [t] { t->deleteRecord(); });
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    // The table moves first: when it does not stand on the row clicked (a row that will not post), the
    // click goes nowhere.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Moving may first write the open cell's text through updateRecord. Once the table stands on
    // the row, the base class has only the column left to request.
    if (index.isValid() && !requestRow(index.row())) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TDBGrid::wheelEvent(QWheelEvent *event)
{
    TADOTable *t = activeTable();
    if (!t || event->angleDelta().y() == 0)
        return QTableView::wheelEvent(event);
    // Fine-grained wheels send parts of a notch, which add up here: three turns of 50 make 150,
    // one prior() with 30 kept for the next event.
    m_wheelDelta += event->angleDelta().y();
    for (; m_wheelDelta >= 120; m_wheelDelta -= 120)
        if (!runGuarded(m_errorHandler, [t] { t->prior(); }))
            m_wheelDelta = 0;
    for (; m_wheelDelta <= -120; m_wheelDelta += 120)
        if (!runGuarded(m_errorHandler, [t] { t->next(); }))
            m_wheelDelta = 0;
    event->accept();
}

// Qt emits actionTriggered after moving the slider position but before taking it as the value, so
// the position set at the end replaces the bar's own step.
void TDBGrid::positionBarAction(int action)
{
    TADOTable *t = activeTable();
    if (t) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            // Unlike Down, this does not append a row at the end.
            runGuarded(m_errorHandler, [t] { t->next(); });
            break;
        case QAbstractSlider::SliderSingleStepSub:
            runGuarded(m_errorHandler, [t] { t->prior(); });
            break;
        case QAbstractSlider::SliderPageStepAdd:
            moveBy(visibleRows());
            break;
        case QAbstractSlider::SliderPageStepSub:
            moveBy(-visibleRows());
            break;
        case QAbstractSlider::SliderToMinimum:
            runGuarded(m_errorHandler, [t] { t->first(); });
            break;
        case QAbstractSlider::SliderToMaximum:
            runGuarded(m_errorHandler, [t] { t->last(); });
            break;
        case QAbstractSlider::SliderMove: // the thumb let go: only the ends mean anything
            // Tracking is off, so a drag reports once, on release. Let go at 1, 2 or 3, the thumb
            // asks nothing of the table and springs back.
            if (m_positionBar->sliderPosition() <= kThumbTop)
                runGuarded(m_errorHandler, [t] { t->first(); });
            else if (m_positionBar->sliderPosition() >= kThumbBottom)
                runGuarded(m_errorHandler, [t] { t->last(); });
            break;
        default:
            break;
        }
    }
    // The thumb rests only where the table stands.
    m_positionBar->setSliderPosition(positionPlace());
}

} // namespace orvane
