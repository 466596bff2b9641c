#pragma once

#include "serverwait.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace orvane {

// Where a wait shows itself once it has lasted about a second: its own small window, or a window
// already on screen that says more (the start-up's progress).
class WaitDisplay
{
public:
    virtual ~WaitDisplay() = default;
    // The wait is long enough to say so: what it waits for, and whether the user may give up.
    virtual void waitStarted(const QString &text) = 0;
    virtual void waitLasted(int seconds) = 0;
    // True once the user asked to give up.
    virtual bool cancelRequested() const = 0;
    // The server was asked to stop; the work has yet to end.
    virtual void cancelling() = 0;
    virtual void waitEnded() = 0;
};

// The small window a long server operation shows: what it waits for, for how long, and "Cancelar"
// (Esc and the close button ask the same). Modal to the whole program, which it keeps painted.
class WaitWindow : public QDialog, public WaitDisplay
{
    Q_OBJECT
public:
    explicit WaitWindow(QWidget *parent = nullptr);

    void waitStarted(const QString &text) override;
    void waitLasted(int seconds) override;
    bool cancelRequested() const override { return m_cancelRequested; }
    void cancelling() override;
    void waitEnded() override;

    void reject() override; // never closes by itself: it asks to give up

private:
    QLabel *m_text;
    QLabel *m_elapsed;
    QPushButton *m_cancel;
    bool m_cancelRequested = false;
};

// Runs each server operation on a thread of its own while the user's thread keeps the program
// painted: a busy cursor at once, then, after about a second, a display saying what it waits for
// with "Cancelar". User input is held back until then, and the display is modal afterwards, so
// nothing the user does reaches the session meanwhile. A cancel is asked on a thread of its own, and
// work that the server has not let end about two seconds after it is abandoned (when its caller
// says how): the user's thread never waits for a server that stopped answering. Work left behind,
// a connection attempt given up or an abandoned statement, goes on by itself until its own
// time-out; the waiter waits for such work when it goes, but no longer than that time-out.
//
// Threads: every worker is a QThread (its thread-local storage is then Qt's to clean up on every
// platform) that touches only what its work owns or, while the user's thread waits for it, what
// its caller owns; nothing of it crosses back but its end and what it threw.
class ThreadWaiter : public ServerWaiter
{
public:
    ThreadWaiter();
    ~ThreadWaiter() override;
    ThreadWaiter(const ThreadWaiter &) = delete;
    ThreadWaiter &operator=(const ThreadWaiter &) = delete;

    bool wait(const ServerWait &what, std::function<void()> work, const std::function<void()> &cancel,
              const std::function<void()> &abandon = {}) override;
    bool busy() const override { return m_depth > 0; }

    // Shows waits there instead of in a window of their own, until reset with null. Not owned.
    void setDisplay(WaitDisplay *display) { m_display = display; }

    // What the display says while it waits for the operation.
    static QString describe(const ServerWait &what);

private:
    struct Job;
    static std::shared_ptr<Job> start(std::function<void()> work);
    void leaveBehind(std::shared_ptr<Job> job, int timeoutSeconds);
    std::vector<std::shared_ptr<Job>> m_abandoned;
    WaitDisplay *m_display = nullptr;
    int m_depth = 0;
};

} // namespace orvane
