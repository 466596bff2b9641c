#pragma once

#include "backend.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

// Lets the user's thread stop waiting for a piece of work that the server never lets end, without
// that work ever touching its caller's state again.
//
// Threading contract: run() is called once, on the worker thread; abandon() and the accessors on
// the user's thread. The worker holds the gate whenever it runs the caller's code, and lets go of
// it only while it waits inside a call to the server. abandon() takes the gate, so it returns once
// the worker is inside such a call (or done), and from then on every call to the server fails the
// moment it returns: the worker only unwinds its own stack, and what the caller owns is left alone.
// What a result set fetches into must therefore be the work's own (a local of the work), as it is
// for every reader here.
class SessionGate
{
public:
    explicit SessionGate(std::shared_ptr<Backend> session);
    ~SessionGate();
    SessionGate(const SessionGate &) = delete;
    SessionGate &operator=(const SessionGate &) = delete;

    // Worker thread: runs the work on the gated session, unless it was abandoned before it started;
    // what it throws is kept for rethrow().
    void run(const std::function<void(Backend &)> &work);

    // User's thread.
    void abandon();
    bool abandoned() const;
    // What the work threw, once it has ended; nothing when it succeeded.
    void rethrow() const;

private:
    class GatedBackend;
    class GatedResultSet;
    // Worker thread: lets go of the gate around a call to the server, takes it back after, and fails
    // then when the work was abandoned meanwhile.
    template <typename Call>
    decltype(auto) outside(Call &&call);
    void retake();

    std::shared_ptr<Backend> m_session;
    std::unique_ptr<GatedBackend> m_gated;
    mutable std::mutex m_gate;
    std::unique_lock<std::mutex> m_held; // the worker's hold; only the worker touches it
    bool m_abandoned = false;            // guarded by m_gate
    std::exception_ptr m_failure;        // written by the worker before it ends; read after
};

} // namespace orvane
