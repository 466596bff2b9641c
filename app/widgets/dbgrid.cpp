#include "dbgrid.h"

#include "errorhandler.h"
#include "fieldtext.h"
#include "gridcopy.h"
#include "gridheaders.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace orvane {

namespace {

constexpr int kIndicatorWidth = 11;
constexpr int kDefaultColumnWidth = 64;

// The keys that a cell editor leaves to its grid: they move between cells and rows or act on the row.
bool isGridKey(const QKeyEvent *k)
{
    const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Insert:
        return m == Qt::NoModifier;
    case Qt::Key_Delete:
        return m == Qt::ControlModifier;
    default:
        return false;
    }
}

// The wheel over the bar moves the table as over the rows, a row a notch.
class PositionScrollBar : public QScrollBar
{
public:
    PositionScrollBar(QWidget *parent, std::function<void(QWheelEvent *)> wheel)
        : QScrollBar(Qt::Vertical, parent), m_wheel(std::move(wheel))
    {
    }

protected:
    void wheelEvent(QWheelEvent *event) override { m_wheel(event); }

private:
    std::function<void(QWheelEvent *)> m_wheel;
};

} // namespace

// Cell editors: line edits with the field's character filter, whose text the grid itself writes
// into the field (writeCell), so that a refused text keeps its editor open instead of being lost.
class TDBGrid::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        editor->setReadOnly(!m_grid->editable());
        const TADOTable *t = m_grid->activeTable();
        const int field = m_grid->m_model->fieldIndex(index.column());
        if (t && field >= 0 && hasCharacterFilter(t->field(field).kind))
            editor->setValidator(new FieldCharacterValidator(
                t->field(field).kind, m_grid->m_model->regionalFormats().decimalSeparator, editor));
        connect(editor, &QLineEdit::textEdited, m_grid, [grid = m_grid] { grid->cellTextEdited(); });
        connect(editor, &QLineEdit::inputRejected, editor, [] { QApplication::beep(); });
        m_grid->m_editor = editor;
        m_grid->m_editorIndex = index;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        if (!e->isModified()) // typed text stays until it is written or discarded
            e->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_grid->m_editor == editor)
            m_grid->m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && isGridKey(static_cast<QKeyEvent *>(event))) {
            m_grid->keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            m_grid->leaveIfFocusLeft();
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid *m_grid;
};

// The view's current cell, which stands on the table's row. Every cell the view asks for (a click, a
// drag, a key, setCurrentIndex) passes here and is a request to the table; the view then stands where
// the table does, whatever it answered. The one selected cell is the current one.
class TDBGrid::CurrentCell : public QItemSelectionModel
{
public:
    explicit CurrentCell(TDBGrid *grid) : QItemSelectionModel(grid->model(), grid), m_grid(grid) {}

    void setCurrentIndex(const QModelIndex &index, SelectionFlags) override { place(m_grid->requestCell(index)); }

    void select(const QItemSelection &, SelectionFlags command) override
    {
        if (command != NoUpdate)
            QItemSelectionModel::select(QItemSelection(currentIndex(), currentIndex()), ClearAndSelect);
    }
    using QItemSelectionModel::select;

    // Where the table stands, without asking it anything.
    void place(const QModelIndex &index) { QItemSelectionModel::setCurrentIndex(index, ClearAndSelect); }

private:
    TDBGrid *m_grid;
};

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataGridModel(this, this)), m_delegate(new CellDelegate(this)),
      m_positionBar(new PositionScrollBar(this, [this](QWheelEvent *e) { wheelEvent(e); }))
{
    setVerticalHeader(new IndicatorHeader(this));
    setHorizontalHeader(new TitleHeader(this));
    setModel(m_model);
    QItemSelectionModel *plain = selectionModel();
    m_currentCell = new CurrentCell(this);
    setSelectionModel(m_currentCell);
    delete plain;
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems); // with single selection, titles select nothing
    setCornerButtonEnabled(false);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem); // whole rows at the top, whatever the style says

    verticalHeader()->setFixedWidth(kIndicatorWidth);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    updateRowHeights();

    // The view's own vertical bar keeps scrolling the rows, out of sight; in its place the position bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->hide();
    addScrollBarWidget(m_positionBar, Qt::AlignTop);
    m_positionBar->setRange(kThumbTop, kThumbBottom);
    m_positionBar->setPageStep(1);
    m_positionBar->setTracking(false);
    m_positionBar->setFocusPolicy(Qt::NoFocus);
    connect(m_positionBar, &QAbstractSlider::actionTriggered, this, &TDBGrid::positionBarAction);

    // The table's notifications move the view, once the model has taken them: the grid follows the
    // table through the model's binding, whose own handlers came first; so do the table's rows coming
    // and going, once the model and the view have taken them.
    DataLink &link = m_model->link();
    connect(&link, &DataLink::tableChanged, this, &TDBGrid::rebind);
    link.follow(&TADOTable::currentChanged, this, &TDBGrid::followTable);
    link.follow(&TADOTable::stateChanged, this, &TDBGrid::followTable);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDBGrid::followTable);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TDBGrid::followTable);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::followTable);
    rebind();
}

TDBGrid::~TDBGrid()
{
    // The model goes later, among the base class's children: its binding must not keep this class's
    // handlers and typed text on the table once this part is gone.
    m_model->setDataSource(nullptr);
    // A cell editor still open is deleted among the base class's children, after this class's part is
    // gone: its focus-out must not reach the delegate's filter, which calls back into the grid.
    if (m_editor)
        m_editor->removeEventFilter(itemDelegate());
}

void TDBGrid::setDataSource(TDataSource *source) { m_model->setDataSource(source); }

void TDBGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        horizontalHeader()->resizeSection(i, columns[i].width);
}

void TDBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    if (m_editor)
        m_editor->setReadOnly(!editable());
}

void TDBGrid::setRegionalFormats(const RegionalFormats &formats) { m_model->setRegionalFormats(formats); }

TADOTable *TDBGrid::activeTable() const
{
    TADOTable *t = m_model->table();
    return t && t->active() ? t : nullptr;
}

bool TDBGrid::editable() const
{
    const TADOTable *t = activeTable();
    return !m_readOnly && t && t->canModify();
}

int TDBGrid::visibleRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

void TDBGrid::rebind()
{
    setReadOnly(m_readOnly);
    followTable();
}

int TDBGrid::tableRow() const
{
    const TADOTable *t = activeTable();
    return t && t->recNo() >= 0 ? t->recNo() : 0;
}

// The view's current cell goes to the table's current row, keeping its column, and the thumb to where
// the table stands.
void TDBGrid::followTable()
{
    m_positionBar->setValue(positionPlace());
    const int column = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
    const QModelIndex target = m_model->index(tableRow(), column);
    if (target.isValid() && target != currentIndex())
        m_currentCell->place(target);
}

bool TDBGrid::requestRow(int row)
{
    TADOTable *t = activeTable();
    if (t && row != t->recNo() && row < t->rowCount())
        runGuarded(m_errorHandler, [t, row] { t->moveTo(row); });
    return tableRow() == row;
}

// Where the view's current cell goes when the view asks for a cell: the typed text goes into its field
// before its cell is left, then a cell of another row asks the table to move. When the table does not
// stand on that row (it refused, or went elsewhere), the view keeps its column on the table's row. A
// view that stands nowhere yet (after a reset) takes the table's row without asking.
QModelIndex TDBGrid::requestCell(const QModelIndex &wanted)
{
    if (!wanted.isValid())
        return wanted;
    if (!currentIndex().isValid())
        return m_model->index(tableRow(), wanted.column());
    if (m_editor && m_editor->isModified() && wanted != m_editorIndex &&
        !runGuarded(m_errorHandler, [this] { writeCell(); }))
        return currentIndex();
    return requestRow(wanted.row()) ? wanted : m_model->index(tableRow(), currentIndex().column());
}

void TDBGrid::setCurrentColumn(int column)
{
    const QModelIndex target = m_model->index(currentIndex().isValid() ? currentIndex().row() : 0, column);
    if (target.isValid())
        setCurrentIndex(target);
}

void TDBGrid::updateRowHeights()
{
    const int height = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeights();
}

// Rows going take the current cell with them, and the table says where it goes once they have gone.
// Left on them, the view would pick a neighbour itself: a request to the table in the middle of its change.
void TDBGrid::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (currentIndex().row() >= start && currentIndex().row() <= end)
        m_currentCell->clearCurrentIndex();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TDBGrid::updateRecord() { writeCell(); }

void TDBGrid::writeCell()
{
    TADOTable *t = activeTable();
    const int field = m_model->fieldIndex(m_editorIndex.column());
    if (!m_editor || !m_editor->isModified() || !t || field < 0)
        return;
    try {
        const Value value = parseFieldText(m_editor->text(), t->field(field), m_model->regionalFormats());
        m_editor->setModified(false);
        t->setFieldValue(field, value);
    } catch (...) {
        if (m_editor) {
            m_editor->setModified(true);
            m_editor->selectAll();
            m_editor->setFocus();
        }
        throw;
    }
}

void TDBGrid::closeCellEditor()
{
    if (QLineEdit *editor = m_editor) {
        editor->setModified(false);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::cellTextEdited()
{
    TADOTable *t = activeTable();
    if (!m_editor || (t && t->editing()))
        return;
    bool editing = false;
    runGuarded(m_errorHandler, [&] { editing = m_model->link().edit(); });
    if (!editing && m_editor) { // refused: so is the change
        m_editor->setText(m_editorIndex.data(Qt::EditRole).toString());
        m_editor->setModified(false);
    }
}

void TDBGrid::leaveIfFocusLeft()
{
    // Only a move to another control of the window: not the cell editor, a menu, or another window
    // such as the error box.
    const QWidget *next = QApplication::focusWidget();
    if (!next || next == this || isAncestorOf(next) || next->window() != window())
        return;
    if (m_editor) {
        if (!runGuarded(m_errorHandler, [this] { writeCell(); }))
            return;
        closeCellEditor();
    }
    TADOTable *t = activeTable();
    if (t && t->state() == DataSetState::Insert && !t->modified())
        runGuarded(m_errorHandler, [t] { t->cancel(); });
}

void TDBGrid::copyCell()
{
    if (m_model->tableRows() > 0 && currentIndex().isValid())
        QApplication::clipboard()->setMimeData(cellMimeData(*m_model, currentIndex()).release());
}

void TDBGrid::copyRow()
{
    if (m_model->tableRows() > 0 && currentIndex().isValid())
        QApplication::clipboard()->setMimeData(
            rowsMimeData(*m_model, currentIndex().row(), currentIndex().row(), false).release());
}

void TDBGrid::copyAll()
{
    QApplication::clipboard()->setMimeData(rowsMimeData(*m_model, 0, m_model->tableRows() - 1, true).release());
}

void TDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button has already asked the table for the row under it (mousePressEvent); the menu's
    // commands act on wherever the table stands.
    QMenu menu(this);
    const bool rows = m_model->tableRows() > 0;
    QAction *cell = menu.addAction(QStringLiteral("Copiar celda"), this, &TDBGrid::copyCell);
    cell->setShortcut(QKeySequence::Copy);
    cell->setEnabled(rows);
    menu.addAction(QStringLiteral("Copiar fila"), this, &TDBGrid::copyRow)->setEnabled(rows);
    menu.addAction(QStringLiteral("Copiar todo"), this, &TDBGrid::copyAll)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    if (!actions().isEmpty()) {
        menu.addSeparator();
        menu.addActions(actions());
    }
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
    menu.exec(at);
    event->accept();
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    leaveIfFocusLeft();
}

} // namespace orvane
