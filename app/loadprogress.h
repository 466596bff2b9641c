#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

namespace orvane {

class TADOTable;

// A small window that says which table is being read and how many rows so far, while the window's
// tables load at start-up on the user's thread. It appears at once when connecting to a server, else
// only when reading takes long enough to notice, and repaints at most every 100 ms between blocks of
// rows, so that it costs the load nothing. It lets Qt paint (never take input) in the middle of a
// read: meant for start-up, when nothing else is queued that could touch the connection.
class LoadProgress : public QWidget
{
    Q_OBJECT
public:
    explicit LoadProgress(QWidget *parent = nullptr);

    // The table about to be read; its readProgress reports come here until the next one.
    void reading(TADOTable *table, const QString &description);
    // Shows the window at once: connecting may take the whole login time-out.
    void connecting();

private:
    void rowsRead(qint64 rows);
    void say(const QString &text, bool force);

    QLabel *m_text;
    QElapsedTimer m_started;
    QElapsedTimer m_painted;
    QString m_table;
    QMetaObject::Connection m_connection;
};

} // namespace orvane
