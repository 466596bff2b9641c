#pragma once

#include <exception>
#include <utility>

namespace orvane {

// Where the controls hand the errors of the actions they perform on tables: the window's error box,
// or a recorder in tests. Nothing a control does on a table may unwind through Qt's event loop.
class ErrorHandler
{
public:
    virtual ~ErrorHandler();
    virtual void handleError(std::exception_ptr error) = 0;
};

// Hands the error to the handler; without one it is only logged, so that it still goes no further.
void reportError(ErrorHandler *handler, std::exception_ptr error) noexcept;

// Runs the action; any exception it throws goes to the handler. True when it completed.
template <typename Action>
bool runGuarded(ErrorHandler *handler, Action &&action) noexcept
{
    try {
        std::forward<Action>(action)();
        return true;
    } catch (...) {
        reportError(handler, std::current_exception());
        return false;
    }
}

} // namespace orvane
