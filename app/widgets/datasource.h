#pragma once

#include "adotable.h"

#include <QObject>
#include <QPointer>

namespace orvane {

// Binds one table to the controls that show it. Controls bind to the data source, never to the table,
// so that the table can be swapped or destroyed under them: the data source passes every notification
// of its table on and announces a change of table with dataSetChanged.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);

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
    QPointer<TADOTable> m_table;
    bool m_autoEdit = true;
};

// Keeps a control that holds typed text registered with the table it shows now, and with no other:
// a control follows its data source from table to table, and leaves the last one when it goes.
class FieldEditorRegistration
{
public:
    explicit FieldEditorRegistration(FieldEditor *editor) : m_editor(editor) {}
    ~FieldEditorRegistration() { follow(nullptr); }
    FieldEditorRegistration(const FieldEditorRegistration &) = delete;
    FieldEditorRegistration &operator=(const FieldEditorRegistration &) = delete;

    void follow(TADOTable *table);

private:
    FieldEditor *m_editor;
    QPointer<TADOTable> m_table;
};

} // namespace orvane
