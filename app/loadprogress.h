#pragma once

#include "serverwaiter.h"

#include <QElapsedTimer>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace orvane {

class TADOTable;

// A small window that says which table is being read and how many rows so far, while the window's
// tables load at start-up on the user's thread. It appears at once when connecting to a server, else
// only when reading takes long enough to notice, and repaints at most every 100 ms between blocks of
// rows, so that it costs the load nothing. While the server keeps it waiting it offers "Cancelar".
class LoadProgress : public QWidget, public WaitDisplay
{
    Q_OBJECT
public:
    explicit LoadProgress(QWidget *parent = nullptr);

    // The table about to be read; its readProgress reports come here until the next one.
    void reading(TADOTable *table, const QString &description);
    // Tables about to be read at once, with what each is called: a line each, with its rows so far.
    void readingTogether(const QList<std::pair<TADOTable *, QString>> &tables);
    // Shows the window at once: connecting may take the whole login time-out.
    void connecting();

    void waitStarted(const QString &text) override;
    void waitLasted(int) override {}
    bool cancelRequested() const override { return m_cancelRequested; }
    void cancelling() override;
    void waitEnded() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rowsRead(std::size_t line, qint64 rows);
    void listen(TADOTable *table, std::size_t line);
    void say(bool force);

    QLabel *m_text;
    QPushButton *m_cancel;
    bool m_cancelRequested = false;
    QElapsedTimer m_started;
    QElapsedTimer m_painted;
    // A line for each table being read: what it is called, and its rows so far (none yet: -1).
    struct Line {
        QString table;
        qint64 rows = -1;
    };
    std::vector<Line> m_lines;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace orvane
