#pragma once

#include <QMetaMethod>
#include <QObject>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane {

// Receivers of an object's signals that hear each of them before every receiver connected with
// QObject::connect, whenever that one connected. The controls bound to a table or a data source are
// added here (a DataLink does it), so that anyone else who observes the object finds every bound
// control already following it.
//
// Qt calls a signal's receivers in the order they connected, and nobody can connect to an object
// before its constructor has run: the owner hands its signals to callFirst there, and this object
// then calls the receivers added for the signal, in the order they were added. An owner that would
// rather not have an exception of a receiver unwind through Qt calls call() itself before it emits.
//
// Asking observers to connect only after the controls are bound would leave the controls' correctness
// to the order of connect calls scattered over the window and its tests; here the order is the
// owner's, fixed in its constructor.
//
// A receiver added while a signal is being told hears from the next one on; one removed meanwhile
// (by a receiver before it) is not called.
template <typename Sender>
class FirstReceivers
{
public:
    // Names one receiver for remove; never 0.
    using Id = std::uint64_t;

    FirstReceivers() = default;
    FirstReceivers(const FirstReceivers &) = delete;
    FirstReceivers &operator=(const FirstReceivers &) = delete;

    // Only from the sender's constructor: later, someone may have connected first.
    template <typename... Signals>
    void callFirst(Sender *sender, Signals... notifications)
    {
        (relay(sender, notifications), ...);
    }

    // The handler takes the signal's arguments, or none.
    template <typename... Args, typename Handler>
    Id add(void (Sender::*signal)(Args...), Handler handler)
    {
        std::function<void(Args...)> call;
        if constexpr (std::is_invocable_v<Handler &, Args...>)
            call = std::move(handler);
        else
            call = [h = std::move(handler)](Args...) mutable { h(); };
        m_receivers.push_back(
            {++m_lastId, indexOf(signal), std::make_shared<std::function<void(Args...)>>(std::move(call))});
        return m_lastId;
    }

    void remove(Id id)
    {
        std::erase_if(m_receivers, [id](const Receiver &r) { return r.id == id; });
    }

    template <typename... Args>
    void call(void (Sender::*signal)(Args...), Args... args) const
    {
        const int index = indexOf(signal);
        std::vector<Receiver> due; // the handlers stay alive while they run, even once removed
        std::copy_if(m_receivers.begin(), m_receivers.end(), std::back_inserter(due),
                     [index](const Receiver &r) { return r.signal == index; });
        for (const Receiver &r : due)
            if (std::any_of(m_receivers.begin(), m_receivers.end(),
                            [&r](const Receiver &now) { return now.id == r.id; }))
                (*static_cast<std::function<void(Args...)> *>(r.handler.get()))(args...);
    }

private:
    struct Receiver {
        Id id;
        int signal;
        std::shared_ptr<void> handler; // a std::function of the signal's arguments
    };

    template <typename... Args>
    static int indexOf(void (Sender::*signal)(Args...))
    {
        return QMetaMethod::fromSignal(signal).methodIndex();
    }

    template <typename... Args>
    void relay(Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, sender, [this, signal](Args... args) { call(signal, args...); });
    }

    std::vector<Receiver> m_receivers;
    Id m_lastId = 0;
};

} // namespace orvane
