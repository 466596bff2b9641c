#pragma once

#include <QIcon>

namespace orvane {

// The pictures of the navigator's buttons, drawn at whatever size and pixel ratio the button asks
// for, black when enabled and greyed (embossed grey) when disabled.
enum class NavigatorGlyph {
    BarLeftTriangle,  // First
    LeftTriangle,     // Prior
    RightTriangle,    // Next
    RightTriangleBar, // Last
    Plus,             // Insert
    Minus,            // Delete
    UpTriangle,       // Edit
    Check,            // Post
    Cross,            // Cancel
    CircularArrow,    // Refresh
};

QIcon navigatorIcon(NavigatorGlyph glyph);

} // namespace orvane
