#pragma once

#include <QString>

namespace orvane {

// A stored text as windows and printed invoices show it. Characters that change the order in which
// the text around them is shown are shown as U+FFFD instead, so that a folio or a name reads in the
// order it is stored and the reader sees that something is there: the direction embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069), which turn "1007<RLO>xyz" into "1007zyx",
// and the direction marks (U+200E, U+200F, U+061C), which turn "12<RLM>-<RLM>34" into "34-12".
// Any other text is returned as it is.
QString visibleText(const QString &text);

} // namespace orvane
