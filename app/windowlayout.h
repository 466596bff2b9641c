#pragma once

#include <span>

namespace orvane {

// What the main window is built from: its controls, the grids' columns and what a screen reader says
// for each control, as tables of rows the window walks once while it is built. Every loop of the window
// over its boxes, grids or controls goes over the controls built from these rows, so that a row added
// here is placed, bound, in the tab order and given the regional formats with nothing else to change.
enum class ControlKind { Label, Navigator, DBEdit, Edit, Button, DBGrid };

// One control, pixels at 96 dots per inch.
struct ControlSpec {
    const char *name; // the control's objectName, by which the window gives it out
    ControlKind kind;
    int left, top, width, height;
    const char *text; // a label's or button's caption; a bound edit box's field
    int dataSource;   // data-bound controls: 1 to 5, the row of the window's table list they show
    bool readOnly;
};

struct ColumnSpec {
    const char *grid, *field, *title; // no title: the field's name shows
    int width;
};

// What a screen reader says for a control: the label beside it, or the control's own name.
struct NameSpec {
    const char *control, *label, *accessibleName;
};

// Labels first, then the controls in tab order. The rows are read while the window is built and not
// kept, so they need outlive only the window's constructor.
struct WindowLayout {
    std::span<const ControlSpec> controls;
    std::span<const ColumnSpec> columns;
    std::span<const NameSpec> names;

    // The program's own window.
    static WindowLayout program();
};

} // namespace orvane
