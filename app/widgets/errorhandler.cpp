/*
 * Passes a caught error to the window's handler, or to the log when the handler is missing or
 * itself throws.
 */
#include "errorhandler.h"

#include "errors.h"

#include <QtGlobal>

namespace orvane {

ErrorHandler::~ErrorHandler() = default;

void reportError(ErrorHandler *handler, std::exception_ptr error) noexcept
{
    if (handler) {
        try {
            handler->handleError(error);
            return;
        } catch (...) { // the handler's own failure must not escape either
        }
    }
    // Rethrowing gives the catch clauses the exception's type, which the pointer alone hides.
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        qWarning("%s", qPrintable(e.message()));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("An unknown error occurred");
    }
}

} // namespace orvane
