// Decimal::parse on any text, as a driver or a user writes numbers: it accepts exactly the number
// grammar's texts whose value fits, both overloads read alike, and the value is the text's, so that
// toString, roundToInt64 and toDouble follow from it. Two numbers apart by a comma are also ordered
// and subtracted.

#include "fuzzsupport.h"
#include "value.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

// Ties to even, worked on the canonical digits; nullopt outside 64 bits.
std::optional<qint64> roundedByDigits(const DecimalReading &r)
{
    // An empty integer part stands for zero; it must become "0" here because whole.back() and the
    // carry below need at least one digit.
    std::string whole = r.integerDigits.empty() ? std::string("0") : r.integerDigits;
    const std::string &fraction = r.fractionDigits; // no trailing zeros: "5" alone is a tie
    // A tie goes up only from an odd last digit: 2.5 stays 2 and 3.5 becomes 4, while 2.51 is past
    // the tie and becomes 3.
    const bool up =
        !fraction.empty() &&
        (fraction[0] > '5' || (fraction[0] == '5' && (fraction.size() > 1 || (whole.back() - '0') % 2 == 1)));
    if (up) {
        std::size_t i = whole.size();
        // The carry runs leftwards through the nines: for 99.5 both turn to 0, i reaches 0, and a
        // 1 is put in front to give 100.
        while (i > 0 && whole[i - 1] == '9')
            whole[--i] = '0';
        if (i == 0)
            whole.insert(0, 1, '1');
        else
            ++whole[i - 1];
    }
    // The negative side reaches one further. Without leading zeros, the longer number is the
    // larger and equal lengths compare correctly as text, so the range is settled before stoull is
    // called.
    const std::string limit = r.negative ? "9223372036854775808" : "9223372036854775807";
    if (whole.size() > limit.size() || (whole.size() == limit.size() && whole > limit))
        return std::nullopt;
    const unsigned long long magnitude = std::stoull(whole);
    // The negation is done unsigned, where it wraps: 9223372036854775808 becomes the lowest qint64
    // without a signed overflow.
    return r.negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Orders two readings from their digits alone, as a check on Decimal's own ordering. It needs
// integer digits without leading zeros, fraction digits without trailing ones, and a zero that is
// not marked negative, since the sign is looked at first.
int compareReadings(const DecimalReading &a, const DecimalReading &b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int magnitude = 0;
    // More integer digits means a larger magnitude. Fractions compare from the left whatever their
    // length: "5" is above "25", as 0.5 is above 0.25.
    if (a.integerDigits.size() != b.integerDigits.size())
        magnitude = a.integerDigits.size() < b.integerDigits.size() ? -1 : 1;
    else if (const int c = a.integerDigits.compare(b.integerDigits); c != 0)
        magnitude = c < 0 ? -1 : 1;
    else if (const int f = a.fractionDigits.compare(b.fractionDigits); f != 0)
        magnitude = f < 0 ? -1 : 1;
    // Below zero the larger magnitude is the smaller number: -5 against -3 gives 1 by magnitude,
    // so -1.
    return a.negative ? -magnitude : magnitude;
}

// Gives the same -1, 0 and 1 as compareReadings, so that the two results can be compared directly.
int sign(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

QString describe(const std::optional<Decimal> &d)
{
    return d ? QStringLiteral("%1 (scale %2)").arg(d->toString()).arg(d->scale) : QStringLiteral("rejected");
}

// The checks on one text; the value when it was accepted, with its reading.
std::optional<std::pair<Decimal, DecimalReading>> checkOne(std::string_view bytes)
{
    // Latin-1 turns each byte into exactly one character, so both overloads get the same text even
    // where the bytes are not valid UTF-8.
    const QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    const auto fromBytes = Decimal::parse(bytes);
    const auto fromText = Decimal::parse(QStringView(text));
    // Units and scale are compared one by one: equality by value would let the overloads differ in
    // scale.
    if (fromBytes.has_value() != fromText.has_value() ||
        (fromBytes && (fromBytes->units != fromText->units || fromBytes->scale != fromText->scale)))
        fail("both overloads read a text alike",
             shown(text) + QStringLiteral(": bytes %1, text %2").arg(describe(fromBytes), describe(fromText)));

    const auto reading = readDecimal(text);
    const bool fits = reading && reading->fits();
    if (fromText.has_value() != fits)
        fail("a text is accepted exactly when it is a number that fits",
             shown(text) + QStringLiteral(" is %1 but was %2")
                               .arg(QLatin1String(!reading ? "no number"
                                                  : fits   ? "a number that fits"
                                                           : "too large"),
                                    describe(fromText)));
    if (!fromText)
        return std::nullopt;

    const Decimal d = *fromText;
    const QString canonical = d.toString();
    if (canonical != reading->canonical)
        fail("toString is the canonical text of the value",
             shown(text) + QStringLiteral(" gives %1, not %2").arg(canonical, reading->canonical));
    // The text read back may come out at another scale, so only its value and its own text have to
    // match.
    const auto again = Decimal::parse(QStringView(canonical));
    if (!again || !(*again == d) || again->toString() != canonical)
        fail("toString reads back as the same value",
             shown(text) + QStringLiteral(" -> ") + canonical + QStringLiteral(" -> ") + describe(again));

    const auto rounded = d.roundToInt64();
    const auto expectedRounded = roundedByDigits(*reading);
    // Two empty results also agree: both sides then say that the rounded value leaves 64 bits.
    if (rounded != expectedRounded)
        fail("roundToInt64 rounds ties to even and refuses what leaves 64 bits",
             shown(text) + QStringLiteral(": %1, not %2")
                               .arg(rounded ? QString::number(*rounded) : QStringLiteral("none"),
                                    expectedRounded ? QString::number(*expectedRounded) : QStringLiteral("none")));

    // strtod reads the same grammar and rounds correctly: the nearest double to the text's value.
    const double nearest = std::strtod(std::string(bytes).c_str(), nullptr);
    // There is no tolerance, because both sides should be the same correctly rounded double; 0.0
    // and -0.0 compare equal here.
    if (d.toDouble() != nearest)
        fail("toDouble is the double nearest to the value",
             shown(text) + QStringLiteral(": %1, not %2").arg(d.toDouble(), 0, 'g', 17).arg(nearest, 0, 'g', 17));
    return std::pair{d, *reading};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkOne(bytes);

    // Only the first comma splits the input; later ones stay in the second half. Each half goes
    // through all of checkOne's checks before the two are compared.
    const auto comma = bytes.find(',');
    if (comma == std::string_view::npos)
        return 0;
    const auto a = checkOne(bytes.substr(0, comma));
    const auto b = checkOne(bytes.substr(comma + 1));
    if (!a || !b)
        return 0;
    const int order = sign(a->first <=> b->first);
    if (order != compareReadings(a->second, b->second))
        fail("decimals order by value",
             QStringLiteral("%1 <=> %2 gave %3").arg(a->second.canonical, b->second.canonical).arg(order));
    // A subtraction without a result is passed over, not reported. Otherwise the difference must
    // have the sign of the order, and taking it from the first number must give the second: 1.5 -
    // 2 is -0.5, and 1.5 - -0.5 is 2 again.
    if (const auto difference = subtract(a->first, b->first)) {
        const auto back = subtract(a->first, *difference);
        if (sign(*difference <=> Decimal{}) != order || !back || !(*back == b->first))
            fail("subtract is exact", QStringLiteral("%1 - %2 gave %3")
                                          .arg(a->second.canonical, b->second.canonical, difference->toString()));
    }
    return 0;
}
