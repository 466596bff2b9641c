#pragma once

#include <functional>

class QWidget;

namespace orvane {

// Asks the user whether the current row is to be deleted; true to delete. The navigator and the grids
// call one of these before every delete, so that a test, or a window that asks differently, can answer.
using DeleteConfirmation = std::function<bool(QWidget *parent)>;

// The question box: "Delete record?" captioned "Confirm", "OK" (the default) and "Cancel"; Esc and
// closing the box answer "Cancel".
bool askDeleteRecord(QWidget *parent);

} // namespace orvane
