/*
 * Presents the table followed by a data link as rows and columns for a view, reading each cell
 * from the table on demand. The table's "about to" and "done" notifications become the begin and
 * end calls of QAbstractTableModel, so the two halves of a pair must agree. Each reset resolves
 * the columns to field numbers, and painting, editing flags and headers work from that result. Row
 * counts come in two forms: tableRows counts real rows, while rowCount counts what the view sees,
 * blank row included.
 */
#include "datagridmodel.h"

#include "adotable.h"
#include "fieldtext.h"

namespace orvane {

DataGridModel::DataGridModel(QObject *parent, FieldEditor *editor) : QAbstractTableModel(parent), m_link(editor)
{
    connect(&m_link, &DataLink::tableChanged, this, &DataGridModel::reset);
    m_link.follow(&TADOTable::rowsAboutToBeReplaced, this, &DataGridModel::beginResetModel);
    // The fields are resolved before the reset ends, because views ask for columns and cells as
    // soon as it does.
    m_link.follow(&TADOTable::rowsReplaced, [this] {
        resolveFields();
        endResetModel();
    });
    m_link.follow(&TADOTable::rowAboutToBeInserted, this, &DataGridModel::rowAboutToBeInserted);
    m_link.follow(&TADOTable::rowInserted, this, &DataGridModel::rowInserted);
    m_link.follow(&TADOTable::rowAboutToBeRemoved, this, &DataGridModel::rowAboutToBeRemoved);
    m_link.follow(&TADOTable::rowRemoved, this, &DataGridModel::rowRemoved);
    m_link.follow(&TADOTable::rowChanged, this, &DataGridModel::rowChanged);
    m_link.follow(&TADOTable::currentChanged, this, &DataGridModel::indicatorMoved);
    m_link.follow(&TADOTable::stateChanged, this, &DataGridModel::indicatorMoved);
}

int DataGridModel::tableRows() const
{
    const TADOTable *t = table();
    return t && t->active() ? t->rowCount() : 0;
}

void DataGridModel::setDataSource(TDataSource *source) { m_link.setDataSource(source); }

void DataGridModel::setColumns(const QList<GridColumn> &columns)
{
    QStringList names;
    for (const GridColumn &c : columns)
        names << c.fieldName;
    // Comes before the reset begins: reading the fields may throw, and the model then keeps its
    // old columns with no reset left open.
    m_link.setFields(names);
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void DataGridModel::setRegionalFormats(const RegionalFormats &formats)
{
    m_formats = formats;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void DataGridModel::reset()
{
    beginResetModel();
    resolveFields();
    endResetModel();
}

void DataGridModel::resolveFields()
{
    TADOTable *t = table();
    const bool open = t && t->active();
    // m_columns stays as it was set; columns made up from one table's fields live only in m_shown
    // and are worked out anew for the next.
    m_shown = m_columns;
    if (m_shown.isEmpty() && open) {
        t->useAllFields(); // read now, not one column at a time as the cells are painted
        for (int i = 0; i < t->fieldCount(); ++i)
            m_shown.append({t->field(i).name, QString(), 64});
    }
    m_fields.clear();
    for (const GridColumn &c : std::as_const(m_shown))
        m_fields.push_back(open ? t->fieldIndex(c.fieldName) : -1);
    // The reset makes views read the headers again, so the indicator is stored without a signal;
    // indicatorMoved compares against these values.
    m_indicatorRow = indicatorRow();
    m_indicator = indicator();
}

int DataGridModel::fieldIndex(int column) const
{
    // Column -1, which an invalid index has, gives -1 too: data asks here before it checks the
    // index.
    return column >= 0 && std::size_t(column) < m_fields.size() ? m_fields[std::size_t(column)] : -1;
}

int DataGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : std::max(1, tableRows()); }

int DataGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    const int field = fieldIndex(index.column());
    if (!index.isValid() || field < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A field whose read failed when the grid was bound stays blank: a paint must not go to the
        // server, nor throw.
        if (index.row() >= tableRows() || !table()->fieldRead(field))
            return QString();
        return displayText(table()->valueAt(index.row(), field), m_formats);
    // Needs the field's kind and no row, so the blank row is aligned like the others.
    case Qt::TextAlignmentRole:
        return int(displayAlignment(table()->field(field).kind));
    default:
        return QVariant();
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return QVariant();
        const GridColumn &c = m_shown[section];
        return c.title.isEmpty() ? c.fieldName : c.title;
    }
    if (role == IndicatorRole)
        return section == m_indicatorRow ? m_indicator : NoIndicator;
    return QVariant();
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (fieldIndex(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

void DataGridModel::rowAboutToBeInserted(int position)
{
    // Decided before the row arrives. Going from 0 to 1 table rows, rowCount stays 1, so
    // announcing an insertion would make the view count two; rowInserted reports a change instead.
    // Going from 3 to 4 is a real insertion.
    m_blankRowTaken = tableRows() == 0;
    if (!m_blankRowTaken)
        beginInsertRows(QModelIndex(), position, position);
}

void DataGridModel::rowInserted(int position)
{
    if (m_blankRowTaken) {
        m_blankRowTaken = false;
        rowChanged(position);
    } else {
        endInsertRows();
    }
}

void DataGridModel::rowAboutToBeRemoved(int position)
{
    // The reverse case: from 1 table row to 0, rowCount stays 1, and rowRemoved repaints row 0 as
    // blank.
    m_blankRowLeft = tableRows() == 1;
    if (!m_blankRowLeft)
        beginRemoveRows(QModelIndex(), position, position);
}

void DataGridModel::rowRemoved(int position)
{
    if (m_blankRowLeft) {
        m_blankRowLeft = false;
        rowChanged(0);
    } else {
        endRemoveRows();
    }
    Q_UNUSED(position);
}

void DataGridModel::rowChanged(int position)
{
    if (position >= 0 && position < rowCount() && columnCount() > 0)
        emit dataChanged(index(position, 0), index(position, columnCount() - 1));
}

int DataGridModel::indicatorRow() const
{
    const TADOTable *t = table();
    return t && t->active() ? t->recNo() : -1;
}

DataGridModel::Indicator DataGridModel::indicator() const
{
    const TADOTable *t = table();
    if (!t || indicatorRow() < 0)
        return NoIndicator;
    switch (t->state()) {
    case DataSetState::Edit:
        return EditIndicator;
    case DataSetState::Insert:
        return InsertIndicator;
    default:
        return BrowseIndicator;
    }
}

void DataGridModel::indicatorMoved()
{
    const int before = m_indicatorRow;
    const Indicator was = m_indicator;
    m_indicatorRow = indicatorRow();
    m_indicator = indicator();
    if (before == m_indicatorRow && was == m_indicator)
        return;
    // Moving from row 2 to row 5 refreshes both, clearing the old mark and drawing the new. The
    // old row may no longer exist, hence the range check.
    for (const int row : {before, m_indicatorRow})
        if (row >= 0 && row < rowCount())
            emit headerDataChanged(Qt::Vertical, row, row);
}

} // namespace orvane
