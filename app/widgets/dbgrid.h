#pragma once

#include "adotable.h"
#include "datagridmodel.h"
#include "deleteconfirmation.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class QScrollBar;

namespace orvane {

class ErrorHandler;
class TDataSource;

// A grid of the rows of its data source's table, over a DataGridModel.
//
// The table owns the current row; the grid shows it and asks the table to move. Clicks, drags, the
// arrow and page keys, the mouse wheel, the scroll bar and setCurrentIndex are requests to the table
// (typed text goes into its field first), never moves of the view alone; the table's notifications
// then put the view's current cell on the table's row. A request the table refuses leaves the view
// where it was, on the table's row, and the one selected cell is always the current one.
//
// The scroll bar only tells where the table stands (top at its beginning, bottom at its end, middle
// otherwise), since a filtered table has no row numbers to show. Enter, Tab and Shift+Tab belong to
// the grid. In an editable grid, typing starts the row's edit, Insert inserts, Down on the last row or
// Tab past the last cell appends, Ctrl+Delete deletes after confirmation, Esc drops the typed text or
// else the row's edit, and leaving the grid drops a new row nobody typed into. A read-only grid still
// opens its cell editor, which refuses every change.
//
// Ctrl+C copies the current cell and Ctrl+Shift+C the whole grid. The right-click menu offers copying
// the cell, the row or the whole grid, then the actions the grid's owner added to it
// (QWidget::addAction); an open cell editor keeps its own menu and keys.
class TDBGrid : public QTableView, private FieldEditor
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_model->dataSource(); }
    // Columns in display order with their widths; without any, one column per field.
    void setColumns(const QList<GridColumn> &columns);
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    // Not owned; without one, errors are only logged.
    void setErrorHandler(ErrorHandler *handler) { m_errorHandler = handler; }
    // The question asked before Ctrl+Delete deletes; askDeleteRecord unless replaced.
    void setDeleteConfirmation(DeleteConfirmation confirmation) { m_confirmation = std::move(confirmation); }
    void setRegionalFormats(const RegionalFormats &formats);

    DataGridModel *dataModel() const { return m_model; }
    // The vertical scroll bar the user sees (the view's own scrolls out of sight).
    QScrollBar *positionBar() const { return m_positionBar; }
    // The open cell editor; null when none is open.
    QLineEdit *cellEditor() const { return m_editor; }

    // Onto the clipboard, as the grid shows them: the current cell's text; the current row's cells;
    // every row of the table's filtered view under the column titles. An empty table has no cell or
    // row to copy, and copies only the titles.
    void copyCell();
    void copyRow();
    void copyAll();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void keyboardSearch(const QString &) override {} // letters never jump between rows

private:
    class CellDelegate;
    class CurrentCell;

    // The scroll bar's thumb rests in one of three places on a scale of 0 to 4.
    static constexpr int kThumbTop = 0, kThumbMiddle = 2, kThumbBottom = 4;

    // FieldEditor: the open cell's typed text goes into its field before the table posts or moves.
    void updateRecord() override;
    bool hasTypedText() const override { return m_editor && m_editor->isModified(); }

    TADOTable *activeTable() const;
    // Whether cells may change and rows be added and deleted: not read-only, and the table allows it.
    bool editable() const;
    int visibleRows() const;
    void rebind();
    // The row the view shows: the table's current row, or the blank row of an empty or closed table.
    int tableRow() const;
    void followTable();
    // Asks the table to move to the row (it may refuse, or go elsewhere). True when it stands there.
    bool requestRow(int row);
    QModelIndex requestCell(const QModelIndex &wanted);
    void setCurrentColumn(int column);
    void updateRowHeights();

    void writeCell();
    void closeCellEditor();
    void cellTextEdited();
    void leaveIfFocusLeft();

    void enter();
    void escape();
    void tab(bool forward);
    void up();
    void down();
    void moveBy(int rows);
    void insertRow();
    void deleteRow();
    void positionBarAction(int action);
    int positionPlace() const;

    DataGridModel *m_model;
    CellDelegate *m_delegate;
    CurrentCell *m_currentCell;
    QScrollBar *m_positionBar;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editorIndex;
    ErrorHandler *m_errorHandler = nullptr;
    DeleteConfirmation m_confirmation = askDeleteRecord;
    bool m_readOnly = false;
    int m_wheelDelta = 0;
};

} // namespace orvane
