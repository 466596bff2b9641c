#pragma once

#include "datalink.h"
#include "regionalformats.h"

#include <QAbstractTableModel>

#include <vector>

namespace orvane {

// One column of a grid: the field it shows, its title (the field's name when empty) and its width in
// pixels.
struct GridColumn {
    QString fieldName;
    QString title;
    int width = 64;
};

// The rows of a data source's table, as they pass its filter, for a grid. Nothing is copied: every
// cell is read from the table when the view asks, so a table of a million rows costs what one of a
// hundred does. The table's notifications say exactly which rows came, went or changed.
//
// There is always at least one row: an empty or closed table shows one blank row, where typing
// starts a new row. A column whose field the table lacks stays blank and cannot be edited. Without
// columns of its own the grid shows every field of the table.
//
// The fields of the columns are declared in use to the table (TADOTable::useFields), so that it reads
// them with its rows; a grid without columns on an open table has it read every field. Set the
// columns before binding to an open table that reads only the fields in use.
class DataGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Vertical header data: how the row is marked in the indicator column.
    static constexpr int IndicatorRole = Qt::UserRole + 1;
    enum Indicator { NoIndicator, BrowseIndicator, EditIndicator, InsertIndicator };

    // The editor, when given, is the grid's typed text (DataLink).
    explicit DataGridModel(QObject *parent = nullptr, FieldEditor *editor = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_link.dataSource(); }
    TADOTable *table() const { return m_link.table(); }
    // The binding that the grid showing the model follows the table by too: its handlers, named after
    // the model's own (in its constructor), run once the model has taken each notification.
    DataLink &link() { return m_link; }
    void setColumns(const QList<GridColumn> &columns);
    // The columns shown: those set, or one for each field of the table.
    const QList<GridColumn> &columns() const { return m_shown; }
    void setRegionalFormats(const RegionalFormats &formats);
    const RegionalFormats &regionalFormats() const { return m_formats; }

    // The table's field that a column shows; -1 when there is none.
    int fieldIndex(int column) const;
    // Rows the table shows (the blank row of an empty table is not one of them).
    int tableRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void reset();
    void resolveFields();
    void rowAboutToBeInserted(int position);
    void rowInserted(int position);
    void rowAboutToBeRemoved(int position);
    void rowRemoved(int position);
    void rowChanged(int position);
    void indicatorMoved();
    int indicatorRow() const;
    Indicator indicator() const;

    DataLink m_link;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_shown;
    std::vector<int> m_fields; // per shown column
    RegionalFormats m_formats = RegionalFormats::system();
    int m_indicatorRow = -1;
    Indicator m_indicator = NoIndicator;
    bool m_blankRowTaken = false; // the first row of an empty table takes the blank row's place
    bool m_blankRowLeft = false;  // the last row going leaves the blank row in its place
};

} // namespace orvane
