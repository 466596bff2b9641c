/*
 * Looks for a direction-changing character first, and only then replaces each one in a copy,
 * keeping the length.
 */
#include "visibletext.h"

#include <algorithm>

namespace orvane {

namespace {

bool reordersText(QChar c)
{
    const char16_t u = c.unicode();
    // Each of these is a single UTF-16 unit, so testing unit by unit finds them.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

} // namespace

QString visibleText(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), reordersText))
        return text; // shared, not copied: most texts hold none
    QString shown = text;
    std::replace_if(shown.begin(), shown.end(), reordersText, QChar(QChar::ReplacementCharacter));
    return shown;
}

} // namespace orvane
