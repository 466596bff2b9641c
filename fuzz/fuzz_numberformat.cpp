// formatGeneral on any double, as the net amount shows it: 15 significant digits rounded half up
// from the leading 18, positional from 1E-4 up to below 1E15, "d.dddE[-]x" outside, no trailing
// zeros, the user's decimal separator. The reference below writes the same from printf's digits.
//
// Input: the double's eight bytes, then a byte whose low bit asks for a decimal comma.

#include "fuzzsupport.h"
#include "numberformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

QString reference(double value, QChar separator)
{
    if (value == 0)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value)); // d.ddddddddddddddddde[+-]x, correctly rounded
    std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 17);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1); // the value is d.ddd... times ten to this
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        int i = 14;
        while (i >= 0 && digits[std::size_t(i)] == '9')
            digits[std::size_t(i--)] = '0';
        if (i < 0) {
            digits.insert(0, 1, '1');
            digits.resize(15);
            ++exponent;
        } else {
            ++digits[std::size_t(i)];
        }
    }
    digits.erase(std::max<std::size_t>(digits.find_last_not_of('0') + 1, 1));

    std::string out = value < 0 ? "-" : "";
    const std::string sep = QString(separator).toStdString();
    if (exponent >= -4 && exponent <= 14) {
        if (exponent < 0) {
            out += "0" + sep + std::string(std::size_t(-exponent - 1), '0') + digits;
        } else {
            const std::size_t whole = std::size_t(exponent) + 1;
            if (digits.size() <= whole)
                out += digits + std::string(whole - digits.size(), '0');
            else
                out += digits.substr(0, whole) + sep + digits.substr(whole);
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += sep + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return QString::fromStdString(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QChar separator = size > sizeof value && (data[sizeof value] & 1) ? u',' : u'.';
    const QString text = formatGeneral(value, separator);
    const QString expected = reference(value, separator);
    if (text != expected)
        fail("the net amount's number form",
             QStringLiteral("%1 gives %2, not %3").arg(value, 0, 'g', 17).arg(text, expected));
    return 0;
}
