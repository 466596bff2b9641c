/*
 * Passes a table's notifications on to the bound links and then to its own signals, and tells both
 * when the table is replaced. setDataSet() connects each table signal through relay(), which goes
 * through tellLinks() before it emits. m_links holds pointers it does not own, so a link has to
 * detach before it is destroyed, as DataLink's destructor does.
 */
#include "datasource.h"

#include "datalink.h"

#include <algorithm>
#include <utility>

namespace orvane {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

TDataSource::~TDataSource()
{
    // The list is emptied first, so a control that unbinds while it is told cannot change the
    // vector being walked.
    for (DataLink *link : std::exchange(m_links, {}))
        link->sourceGone();
}

template <typename Tell>
void TDataSource::tellLinks(Tell tell)
{
    // A control may unbind, or bind another, while it is told: each link bound when the notification
    // came hears it once, if it is still bound by then.
    const std::vector<DataLink *> links = m_links;
    // The pointer is looked up before it is used, so a link that an earlier one destroyed or
    // unbound is skipped.
    for (DataLink *link : links)
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
            tell(*link);
}

template <typename... Args>
void TDataSource::relay(void (TADOTable::*notification)(Args...), void (DataLink::*toLinks)(Args...),
                        void (TDataSource::*toObservers)(Args...))
{
    connect(m_table, notification, this, [this, toLinks, toObservers](Args... args) {
        tellLinks([&](DataLink &link) { link.pass(toLinks, args...); });
        (this->*toObservers)(args...);
    });
}

void TDataSource::tableReplaced()
{
    tellLinks([](DataLink &link) { link.tableReplaced(); });
    emit dataSetChanged();
}

void TDataSource::setDataSet(TADOTable *table)
{
    if (table == m_table)
        return;
    // The lambdas of relay() have this object as their context, so this drops them too, along with
    // the destroyed connection.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        relay(&TADOTable::rowsAboutToBeReplaced, &DataLink::rowsAboutToBeReplaced, &TDataSource::rowsAboutToBeReplaced);
        relay(&TADOTable::rowsReplaced, &DataLink::rowsReplaced, &TDataSource::rowsReplaced);
        relay(&TADOTable::rowAboutToBeInserted, &DataLink::rowAboutToBeInserted, &TDataSource::rowAboutToBeInserted);
        relay(&TADOTable::rowInserted, &DataLink::rowInserted, &TDataSource::rowInserted);
        relay(&TADOTable::rowAboutToBeRemoved, &DataLink::rowAboutToBeRemoved, &TDataSource::rowAboutToBeRemoved);
        relay(&TADOTable::rowRemoved, &DataLink::rowRemoved, &TDataSource::rowRemoved);
        relay(&TADOTable::rowChanged, &DataLink::rowChanged, &TDataSource::rowChanged);
        relay(&TADOTable::currentChanged, &DataLink::currentChanged, &TDataSource::currentChanged);
        relay(&TADOTable::stateChanged, &DataLink::stateChanged, &TDataSource::stateChanged);
        // By then the table is gone (dataSet() reads null): its controls only forget it.
        connect(table, &QObject::destroyed, this, &TDataSource::tableReplaced);
    }
    // Comes after the relays are connected, so that what the table sends while its links take it
    // up is passed on.
    tableReplaced();
}

void TDataSource::attach(DataLink *link) { m_links.push_back(link); }

void TDataSource::detach(DataLink *link) { std::erase(m_links, link); }

bool TDataSource::edit()
{
    if (!m_table)
        return false;
    if (m_autoEdit && m_table->state() == DataSetState::Browse)
        m_table->edit();
    // Asked of the table itself, so a row already being inserted gives true without another
    // edit().
    return m_table->editing();
}

} // namespace orvane
