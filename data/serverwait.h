#pragma once

#include <QString>

#include <functional>

namespace orvane {

// What a session waits for the server to do, so that a waiting user can be told in their words.
enum class ServerTask { Connect, Read, Save, Delete };

struct ServerWait {
    ServerTask task = ServerTask::Read;
    QString table; // empty for Connect
    // How long the work may go on by itself at the most (its login or statement time-out); 0 when
    // it has none. Bounds the wait for work left to end on its own when the program closes.
    int timeoutSeconds = 0;
};

// Runs the blocking part of a server operation so that the program stays alive while the server
// takes its time: the user's thread keeps painting, and the user may give up. The program installs
// one on its connection; without one, work simply runs where it is called.
class ServerWaiter
{
public:
    virtual ~ServerWaiter() = default;

    // Runs `work` to its end and rethrows what it threw, unless the user gave up first:
    //  - with a `cancel`, which asks the server to stop the work (it is copied and run on a thread
    //    of its own, since a server may take its time over a cancel too, so it must own what it
    //    touches), it still waits for the work to end, so that the work may touch what its caller
    //    owns; the work then usually fails, and when it succeeded all the same, it counts as done.
    //    When the work has not ended about two seconds after the cancel and an `abandon` is given,
    //    abandon is called on the user's thread (it must see to it that the work touches nothing of
    //    its caller's from its return on) and the wait stops: the work ends on its own;
    //  - without one, it stops waiting at once and leaves the work to end on its own, so such work
    //    must own everything it touches.
    // Returns true when the user gave up.
    virtual bool wait(const ServerWait &what, std::function<void()> work, const std::function<void()> &cancel,
                      const std::function<void()> &abandon = {}) = 0;

    // True while a wait is under way: what runs meanwhile on the user's thread (a timer, a queued
    // call) must not start another operation on the same session.
    virtual bool busy() const = 0;
};

// The messages a user reads when a wait ends without the work done. They say what did not happen
// and what is kept, since the user's typed values stay pending after either.
QString cancelledMessage(const ServerWait &what);
QString timedOutMessage(const ServerWait &what, int seconds);

} // namespace orvane
