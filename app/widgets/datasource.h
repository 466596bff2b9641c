#pragma once

#include "adotable.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace orvane {

class DataLink;

// Binds one table to the controls that show it. Controls bind to the data source through their
// DataLink, never to the table, so that the table can be swapped or destroyed under them: the data
// source passes every notification of its table on and announces a change of table with
// dataSetChanged.
//
// Each notification reaches the links first, in the order they were bound, and then this object's
// signals: whoever connects to those finds every control already following the table, whether it
// connected before the controls were bound or after.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    // Unbinds its links: their controls show nothing.
    ~TDataSource() override;

    // The table is not owned; a destroyed table unbinds itself.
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

signals:
    void dataSetChanged();
    void rowsAboutToBeReplaced();
    void rowsReplaced();
    void rowAboutToBeInserted(int position);
    void rowInserted(int position);
    void rowAboutToBeRemoved(int position);
    void rowRemoved(int position);
    void rowChanged(int position);
    void currentChanged();
    void stateChanged();

private:
    friend class DataLink;
    void attach(DataLink *link);
    void detach(DataLink *link);
    template <typename Tell>
    void tellLinks(Tell tell);
    template <typename... Args>
    void relay(void (TADOTable::*notification)(Args...), void (DataLink::*toLinks)(Args...),
               void (TDataSource::*toObservers)(Args...));
    void tableReplaced();

    QPointer<TADOTable> m_table;
    bool m_autoEdit = true;
    std::vector<DataLink *> m_links;
};

} // namespace orvane
