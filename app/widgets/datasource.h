#pragma once

#include "adotable.h"
#include "firstreceivers.h"

#include <QObject>
#include <QPointer>

namespace orvane {

// Names the table that a group of controls shows, so that the table can be swapped or destroyed under
// them: each control's DataLink follows the data source's table, and connects the control to that
// table itself (TADOTable::boundControls), from table to table. The data source relays none of the
// table's notifications; it only announces a change of table.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);

    // The table is not owned; a destroyed table leaves none.
    void setDataSet(TADOTable *table);
    TADOTable *dataSet() const { return m_table; }

    // On (the default), the first change typed into a bound control puts the table's current row into
    // edit state; off, controls refuse changes while the table is browsing.
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    bool autoEdit() const { return m_autoEdit; }

    // What a bound control calls before it changes a value: starts the edit when AutoEdit allows (on an
    // empty table, a new row). True when the table is then in edit or insert state. Throws the table's
    // error.
    bool edit();

    // Where the bound links' handlers of dataSetChanged go: they run before the signal is emitted, so
    // that whoever is connected to it finds every bound control already on the new table. A failure of
    // theirs (a field the new table cannot read) propagates from setDataSet.
    FirstReceivers<TDataSource> &boundLinks() { return m_boundLinks; }

signals:
    // Another table, or none: set, or the table went (dataSet() then reads null).
    void dataSetChanged();

private:
    void tableReplaced();

    QPointer<TADOTable> m_table;
    bool m_autoEdit = true;
    FirstReceivers<TDataSource> m_boundLinks;
};

} // namespace orvane
