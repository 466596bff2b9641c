#pragma once

#include <QChar>
#include <QString>

namespace orvane {

// The general number form, as the net amount and floating field values read: 15 significant digits
// (rounded half up from the leading 18), positional for magnitudes from 1E-4 up to below 1E15,
// otherwise "d.dddE[-]x"; no group separators; "0" for both zeros. The separator is the user's
// regional decimal separator.
QString formatGeneral(double value, QChar decimalSeparator = u'.');

} // namespace orvane
