#pragma once

#include "adotable.h"
#include "datasource.h"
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
// The grid follows the table's current row and moves it: clicks, the arrow and page keys, the mouse
// wheel and the scroll bar act on the table, never on the view alone. The scroll bar only tells where
// the table stands (top at its beginning, bottom at its end, middle otherwise), since a filtered table
// has no row numbers to show. Enter, Tab and Shift+Tab belong to the grid. In an editable grid,
// typing starts the row's edit, Insert inserts, Down on the last row or Tab past the last cell
// appends, Ctrl+Delete deletes after confirmation, Esc drops the typed text or else the row's edit,
// and leaving the grid drops a new row nobody typed into. A read-only grid still opens its cell
// editor, which refuses every change.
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

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyboardSearch(const QString &) override {} // letters never jump between rows

private:
    class CellDelegate;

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
    void followTable();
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
    QScrollBar *m_positionBar;
    FieldEditorRegistration m_registration{this};
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editorIndex;
    ErrorHandler *m_errorHandler = nullptr;
    DeleteConfirmation m_confirmation = askDeleteRecord;
    bool m_readOnly = false;
    int m_syncing = 0; // the view's current cell is being put where the table stands
    int m_wheelDelta = 0;
};

} // namespace orvane
