#pragma once

#include "adotable.h"

#include <QObject>
#include <QPointer>

namespace orvane {

class TDataSource;

// One control's binding to a data source, in the way of QDataWidgetMapper: the control sets its data
// source here and connects once, in its constructor, to these signals, which say what it does on each
// notification of the table. The link follows the data source from table to table, and keeps the
// control's typed text (a FieldEditor, when it has one) registered with the table it shows now and with
// no other, until the link goes.
//
// The data source tells its links before anyone connected to its own signals: an observer of the data
// source finds every bound control already showing the table's new state, whenever it connected.
class DataLink : public QObject
{
    Q_OBJECT
public:
    explicit DataLink(FieldEditor *editor = nullptr);
    ~DataLink() override;

    // Not owned; a data source that goes unbinds its links.
    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    // The data source's table; null without one.
    TADOTable *table() const;

    // What a control calls before it changes a value (TDataSource::edit); false without a data source.
    bool edit();

    // The fields the control shows, declared in use to every table the link follows (now, and before
    // the control hears of a new table), so that the table reads them with its rows. A table already
    // open reads them at once, and a failure to read propagates.
    void setFields(const QStringList &names);

signals:
    // Another table, or none: the data source was set, changed its table or went, or the table went.
    void tableChanged();
    // The table's own notifications (see TADOTable).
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
    friend class TDataSource;

    // From the data source.
    void tableReplaced();
    void sourceGone();
    template <typename... Args>
    void pass(void (DataLink::*notification)(Args...), Args... args)
    {
        (this->*notification)(args...);
    }

    void declareFields();

    TDataSource *m_source = nullptr;
    FieldEditor *m_editor;
    QStringList m_fields;
    QPointer<TADOTable> m_registeredWith;
};

} // namespace orvane
