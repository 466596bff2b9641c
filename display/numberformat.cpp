#include "numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane {

QString formatGeneral(double value, QChar decimalSeparator)
{
    if (value == 0)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // The leading 18 significant digits, correctly rounded, as d.ddddddddddddddddde±x; printf's %g
    // rounds to nearest-even at the 15th digit and switches to exponents at other bounds.
    char buf[48];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17).ptr;
    char digits[19];
    digits[0] = buf[0];
    for (int i = 0; i < 17; ++i)
        digits[1 + i] = buf[2 + i];
    const char *e = std::find(buf, end, 'e');
    const char *exponent = e + 1 < end && e[1] == '+' ? e + 2 : e + 1; // from_chars takes no '+'
    int x = 0;
    std::from_chars(exponent, end, x); // the text is not NUL-terminated: read it only up to its end
    ++x;                               // the value is 0.d1d2... times ten to the x

    int n = 15;
    if (digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0) { // 999... rounded up to 1000...
            digits[0] = '1';
            ++x;
        } else {
            ++digits[i];
        }
    }
    while (n > 1 && digits[n - 1] == '0')
        --n;

    QString out;
    if (value < 0)
        out += u'-';
    if (x >= -3 && x <= 15) {
        if (x <= 0) {
            out += u'0';
            out += decimalSeparator;
            out += QString(-x, u'0');
            out += QString::fromLatin1(digits, n);
        } else {
            out += QString::fromLatin1(digits, std::min(n, x));
            if (n < x)
                out += QString(x - n, u'0');
            if (n > x) {
                out += decimalSeparator;
                out += QString::fromLatin1(digits + x, n - x);
            }
        }
    } else {
        out += QLatin1Char(digits[0]);
        if (n > 1) {
            out += decimalSeparator;
            out += QString::fromLatin1(digits + 1, n - 1);
        }
        out += u'E';
        out += QString::number(x - 1);
    }
    return out;
}

} // namespace orvane
