#pragma once

#include "adotable.h"
#include "datasource.h"
#include "firstreceivers.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <vector>

namespace orvane {

// One control's binding to a data source, in the way of QDataWidgetMapper: the control names here, once,
// in its constructor, what it does on each notification of the table (follow), and the link connects
// those handlers to whichever table the data source names, from table to table, until the link goes.
// The link also declares the control's fields to that table, and keeps the control's typed text (a
// FieldEditor, when it has one) registered with the table it shows now and with no other.
//
// The handlers go among the table's bound controls (TADOTable::boundControls) and the link among the
// data source's bound links, which run ahead of anyone connected to the table's or the data source's
// signals: an observer finds every bound control already following, whenever it connected.
class DataLink : public QObject
{
    Q_OBJECT
public:
    explicit DataLink(FieldEditor *editor = nullptr);
    ~DataLink() override;

    // Not owned; a data source that goes leaves the link on no table.
    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    // The table the link follows: its data source's; null without one.
    TADOTable *table() const { return m_table; }

    // What a control calls before it changes a value (TDataSource::edit); false without a data source.
    bool edit();

    // The fields the control shows, declared in use to every table the link follows (now, and before
    // the control hears of a new table), so that the table reads them with its rows. A table already
    // open reads them at once, and a failure to read propagates.
    void setFields(const QStringList &names);

    // What the control does on one of the table's notifications: the handler, taking the signal's
    // arguments or none, runs on every table the link follows from now on. A control's handlers run in
    // the order it named them, and the controls bound to one table in the order they were bound.
    template <typename... Args, typename Handler>
    void follow(void (TADOTable::*notification)(Args...), Handler handler)
    {
        m_follows.push_back([notification, handler](FirstReceivers<TADOTable> &controls) {
            return controls.add(notification, handler);
        });
        if (m_table)
            m_handlers.push_back(m_follows.back()(m_table->boundControls()));
    }
    template <typename... Args, typename Control, typename Slot>
    void follow(void (TADOTable::*notification)(Args...), Control *control, Slot slot)
    {
        if constexpr (std::is_invocable_v<Slot, Control *, Args...>)
            follow(notification, [control, slot](Args... args) { std::invoke(slot, control, args...); });
        else
            follow(notification, [control, slot] { std::invoke(slot, control); });
    }

signals:
    // Another table, or none: the data source was set, changed its table or went, or the table went.
    void tableChanged();

private:
    using Follow = std::function<FirstReceivers<TADOTable>::Id(FirstReceivers<TADOTable> &)>;

    void rebind();
    void unfollow();
    void declareFields();

    QPointer<TDataSource> m_source;
    FirstReceivers<TDataSource>::Id m_sourceHandler = 0;
    QMetaObject::Connection m_sourceGone;
    FieldEditor *m_editor;
    QStringList m_fields;
    std::vector<Follow> m_follows;
    QPointer<TADOTable> m_table;
    std::vector<FirstReceivers<TADOTable>::Id> m_handlers; // m_follows' among m_table's bound controls
};

} // namespace orvane
