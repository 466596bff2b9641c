#include "value.h"

#include "errors.h"

#include <charconv>
#include <cmath>
#include <string>

namespace orvane {

namespace {

// 10^38 is the largest power of ten a signed 128-bit integer holds (the limit is about 1.7 *
// 10^38). The same bound serves for the scale and for the count of significant digits.
constexpr int kMaxScale = 38;

const Int128 *powersOfTen()
{
    // A function-local static: filled once, on the first call, even when several threads arrive
    // together.
    static const auto table = [] {
        static Int128 t[kMaxScale + 1];
        t[0] = 1;
        for (int i = 1; i <= kMaxScale; ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    return table;
}

// No range check: n must lie in 0 to kMaxScale, so a Decimal's scale has to stay in that range
// before it gets here.
Int128 pow10(int n) { return powersOfTen()[n]; }

// Char is a UTF-16 unit or a plain char, so both public overloads share one grammar. The text must
// be consumed to its end: blanks or trailing characters give nullopt.
template <typename Char>
std::optional<Decimal> parseDecimal(const Char *p, const Char *end)
{
    if (p == end)
        return std::nullopt;
    // Most amounts are short plain digits with a point: 64-bit arithmetic is enough for them.
    if (end - p <= 18) {
        // Works on a copy of the position: when the short path gives up, as at the 'e' of "1.5e3",
        // the general path starts again from the untouched p.
        const Char *q = p;
        const bool negative = *q == '-';
        if (negative || *q == '+')
            ++q;
        qint64 units = 0;
        // -1 means no point seen yet. The point sets it to 0 and later digits count up, so "12.50"
        // ends as units 1250 with 2, and a second point is refused.
        int fraction = -1;
        bool plain = true, anyDigit = false;
        for (; q != end; ++q) {
            if (*q >= '0' && *q <= '9') {
                anyDigit = true;
                units = units * 10 + (*q - '0');
                if (fraction >= 0)
                    ++fraction;
            } else if (*q == '.' && fraction < 0) {
                fraction = 0;
            } else {
                plain = false;
                break;
            }
        }
        if (plain && anyDigit)
            return Decimal{negative ? -units : units, std::max(fraction, 0)};
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    Int128 units = 0;
    int digits = 0, fraction = 0;
    bool anyDigit = false, inFraction = false;
    for (; p != end; ++p) {
        const auto c = *p;
        if (c >= '0' && c <= '9') {
            // Set for zeros too, which the digit count skips when they lead: "000" is a number
            // although it has no significant digit.
            anyDigit = true;
            if (units != 0 || c != '0')
                ++digits;
            // Checked before the digit is added, so units stays below 10^38 and the multiplication
            // by ten cannot overflow.
            if (digits > kMaxScale)
                return std::nullopt;
            units = units * 10 + (c - '0');
            if (inFraction)
                ++fraction;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        if (p == end)
            return std::nullopt;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            exponent = exponent * 10 + (*p - '0');
            // Stops a long run of exponent digits from overflowing the int. It applies to zero as
            // well: "0e401" is refused.
            if (exponent > 400)
                return std::nullopt;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (p != end)
        return std::nullopt;
    // The exponent just moves the point. "12.5e-2" has units 125, fraction 1, exponent -2, hence
    // scale 3: 0.125. "1.5e3" gives scale -2, which the next step turns into units 1500 at scale
    // 0.
    int scale = fraction - exponent;
    if (scale < 0) {
        // Zero stays zero whatever its exponent ("0E+50"): only other values can outgrow 38 digits.
        if (units != 0) {
            const auto widened = -scale > kMaxScale ? std::nullopt : checkedMul(units, pow10(-scale));
            // The product may fit 128 bits and still have 39 digits; this holds it to the same 38
            // digits as a number written out in full.
            if (!widened || *widened >= pow10(kMaxScale))
                return std::nullopt;
            units = *widened;
        }
        scale = 0;
    }
    while (scale > kMaxScale) { // only exact when the dropped digits are zeros
        if (units % 10 != 0)
            return std::nullopt;
        units /= 10;
        --scale;
    }
    return Decimal{negative ? -units : units, scale};
}

QString int128ToString(Int128 v)
{
    // Room for the longest value, a sign and 39 digits. No terminator is needed, since the length
    // comes from the end pointer.
    char buf[40];
    return QString::fromLatin1(buf, toChars(buf, v) - buf);
}

// Division truncates toward zero, then the remainder decides whether to step one away from zero.
// At scale 1, units 25 give q 2 and a tie, and 2 is even, so it stays; 35 gives 4 and -35 gives
// -4.
std::optional<qint64> roundHalfEven(Int128 units, int scale)
{
    const Int128 divisor = pow10(scale);
    Int128 q = units / divisor;
    const Int128 r = units % divisor;
    // Compared as r against divisor - r: twice r overflows 128 bits at scale 38.
    const Int128 rest = r < 0 ? -r : r, beyond = divisor - rest;
    if (rest > beyond || (rest == beyond && q % 2 != 0))
        q += units < 0 ? -1 : 1;
    if (q < std::numeric_limits<qint64>::min() || q > std::numeric_limits<qint64>::max())
        return std::nullopt;
    return qint64(q);
}

// days from 1970-01-01 for a proleptic Gregorian date, and back (H. Hinnant's civil algorithms)
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts years from March, which puts the leap day at the very end of a year: January and
    // February belong to the year before.
    y -= m <= 2;
    // Floors the division for negative years, so that the year within the 400-year era stays in 0
    // to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count at 1970-01-01: that date gives era 4, year
    // of era 369 and day of era 135080, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, int &year, int &month, int &day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365; otherwise the last days of a
    // long run of years would fall into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(qint64(yoe) + era * 400 + (month <= 2));
}

constexpr qint64 kMsecsPerDay = 86400000;

} // namespace

// Strips blanks and full stops from the end in any mixture, so "Disk full. \r\n" becomes "Disk
// full". Stops inside the text stay.
QString trimProviderMessage(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && (text[n - 1].isSpace() || text[n - 1] == u'.'))
        --n;
    text.truncate(n);
    return text;
}

void throwConversionError(const QString &from, const QString &to)
{
    // The two-argument arg() fills both places in one pass, so a '%1' inside the first name would
    // not be replaced by the second.
    throw ConversionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(from, to));
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    return parseDecimal(text.utf16(), text.utf16() + text.size());
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    return parseDecimal(text.data(), text.data() + text.size());
}

QString Decimal::toString() const
{
    // Formats the magnitude and puts the sign on last, so that the '-' is not counted as a digit
    // when the point is placed.
    QString digits = int128ToString(units < 0 ? -units : units);
    if (scale > 0) {
        // Pads until one digit stands before the point: units 5 at scale 3 becomes "0005", then
        // "0.005".
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        qsizetype end = digits.size();
        const qsizetype point = digits.size() - scale;
        // Stops at the point, so zeros of the integer part survive: 1500 at scale 2 gives "15",
        // and 1000 at scale 0 stays "1000".
        while (end > point && digits[end - 1] == u'0')
            --end;
        digits.truncate(end);
        if (end > point)
            digits.insert(point, u'.');
    }
    if (units < 0)
        digits.prepend(u'-');
    return digits;
}

double Decimal::toDouble() const
{
    const QByteArray text = toString().toLatin1();
    double d = 0;
    // from_chars ignores the locale and rounds once, from the exact digits; dividing units by a
    // power of ten could round more than once.
    std::from_chars(text.constData(), text.constData() + text.size(), d);
    return d;
}

std::optional<Decimal> Decimal::rescaled(int newScale) const
{
    if (newScale < 0 || newScale > kMaxScale)
        return std::nullopt;
    // Widening can fail only by overflow, narrowing only by a non-zero digit lost: 150 at scale 2
    // becomes 15 at scale 1, while 155 gives nullopt.
    if (newScale >= scale) {
        const auto out = checkedMul(units, pow10(newScale - scale));
        if (!out)
            return std::nullopt;
        return Decimal{*out, newScale};
    }
    const Int128 divisor = pow10(scale - newScale);
    if (units % divisor != 0)
        return std::nullopt;
    return Decimal{units / divisor, newScale};
}

std::optional<qint64> Decimal::roundToInt64() const { return roundHalfEven(units, scale); }

// Orders by numeric value, not by representation: 1.5 and 1.50 compare equal, and so does the
// operator== built on this.
std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.scale == b.scale)
        return a.units <=> b.units;
    // Integer parts first, then the fractions at the common scale: no step can overflow.
    const Int128 ia = a.units / pow10(a.scale), ib = b.units / pow10(b.scale);
    if (ia != ib)
        return ia <=> ib;
    const int s = std::max(a.scale, b.scale);
    // The remainder keeps the sign of its units, so -0.5 and 0.5, both with integer part 0, still
    // order correctly as -5 and 5.
    const Int128 fa = (a.units % pow10(a.scale)) * pow10(s - a.scale);
    const Int128 fb = (b.units % pow10(b.scale)) * pow10(s - b.scale);
    return fa <=> fb;
}

// Works at the wider scale: 1.5 - 0.25 becomes 150 - 25, giving 125 at scale 2. Gives nullopt when
// an operand does not fit at that scale, even if the difference itself would be small.
std::optional<Decimal> subtract(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.scale, b.scale);
    const auto ra = a.rescaled(s), rb = b.rescaled(s);
    if (!ra || !rb)
        return std::nullopt;
    const auto out = checkedSub(ra->units, rb->units);
    if (!out)
        return std::nullopt;
    return Decimal{*out, s};
}

// Checks nothing: the parser validates the parts first, and other callers must pass a real date
// and time. Dates before 1970 give negative milliseconds.
DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    return {days * kMsecsPerDay + ((hour * 60 + minute) * 60 + second) * qint64(1000) + msec};
}

namespace {

bool validDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes the table.
    if (m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Hand-rolled because it runs once per loaded cell of SQLite date columns.
template <typename Char>
std::optional<DateTime> parseDateTime(const Char *text, std::size_t size)
{
    // What SQLite columns nearly always hold, "yyyy-MM-dd HH:mm:ss", read at its fixed places.
    if (size == 19 && text[4] == '-' && text[7] == '-' && (text[10] == ' ' || text[10] == 'T') && text[13] == ':' &&
        text[16] == ':') {
        static constexpr std::size_t kDigitAt[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        unsigned v[14];
        bool digits = true;
        for (std::size_t k = 0; k < 14; ++k) {
            v[k] = unsigned(text[kDigitAt[k]]) - unsigned('0'); // wraps past 9 for any other character
            digits = digits && v[k] <= 9;
        }
        const int y = int(((v[0] * 10 + v[1]) * 10 + v[2]) * 10 + v[3]), mo = int(v[4] * 10 + v[5]),
                  d = int(v[6] * 10 + v[7]), h = int(v[8] * 10 + v[9]), mi = int(v[10] * 10 + v[11]),
                  s = int(v[12] * 10 + v[13]);
        // The digits test comes first because the numbers above are meaningless if a character was
        // not a digit; being unsigned until the final cast, their wrapping does no harm.
        if (!digits || !validDate(y, mo, d) || h > 23 || mi > 59 || s > 59)
            return std::nullopt;
        return DateTime::fromParts(y, mo, d, h, mi, s);
    }
    std::size_t pos = 0;
    // Reads exactly `width` digits and moves on only if all are there. The length test comes
    // before any character is read.
    auto number = [&](int width, int &out) {
        if (pos + std::size_t(width) > size)
            return false;
        out = 0;
        for (int i = 0; i < width; ++i) {
            const auto c = text[pos + std::size_t(i)];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + int(c - '0');
        }
        pos += std::size_t(width);
        return true;
    };
    auto expect = [&](char c) {
        if (pos < size && text[pos] == Char(c)) {
            ++pos;
            return true;
        }
        return false;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!number(4, y) || !expect('-') || !number(2, mo) || !expect('-') || !number(2, d))
        return std::nullopt;
    // A date alone is complete and means midnight. Once anything follows, hours and minutes are
    // required; seconds are optional, and a fraction is accepted only after seconds.
    if (pos < size) {
        if (!(expect(' ') || expect('T')) || !number(2, h) || !expect(':') || !number(2, mi))
            return std::nullopt;
        if (expect(':')) {
            if (!number(2, s))
                return std::nullopt;
            if (expect('.')) {
                int scale = 100;
                const std::size_t start = pos;
                for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
                    ms += int(text[pos] - '0') * scale;
                    // Falls 100, 10, 1, then 0, so digits past the third are read but add nothing:
                    // ".5" is 500 ms and ".1239" is 123 ms, cut off rather than rounded.
                    scale /= 10;
                }
                if (pos == start)
                    return std::nullopt;
            }
        }
        if (pos != size)
            return std::nullopt;
    }
    if (!validDate(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return DateTime::fromParts(y, mo, d, h, mi, s, ms);
}

} // namespace

std::optional<DateTime> DateTime::parse(QStringView text)
{
    return parseDateTime(text.utf16(), std::size_t(text.size()));
}

std::optional<DateTime> DateTime::parse(std::string_view text) { return parseDateTime(text.data(), text.size()); }

void DateTime::toParts(int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec) const
{
    qint64 days = msecs / kMsecsPerDay;
    qint64 rest = msecs % kMsecsPerDay;
    // Division truncates toward zero, so a moment before 1970 needs a day borrowed: -1 ms becomes
    // day -1 with 86399999 ms left, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsecsPerDay;
        --days;
    }
    civilFromDays(days, year, month, day);
    msec = int(rest % 1000);
    rest /= 1000;
    second = int(rest % 60);
    rest /= 60;
    minute = int(rest % 60);
    hour = int(rest / 60);
}

QString DateTime::toIsoString() const
{
    int y, mo, d, h, mi, s, ms;
    toParts(y, mo, d, h, mi, s, ms);
    QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                       .arg(y, 4, 10, QLatin1Char('0'))
                       .arg(mo, 2, 10, QLatin1Char('0'))
                       .arg(d, 2, 10, QLatin1Char('0'))
                       .arg(h, 2, 10, QLatin1Char('0'))
                       .arg(mi, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'));
    if (ms != 0)
        text += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
    return text;
}

QString kindName(FieldKind kind)
{
    // Indexed by the enum's value, so the order must match FieldKind; a kind added there needs its
    // name at the same place here.
    static const char *const names[] = {"Int64", "Decimal", "Currency", "Double", "Date", "String"};
    return QString::fromLatin1(names[int(kind)]);
}

QString Value::typeName() const { return isNull() ? QStringLiteral("Null") : kindName(kind()); }

double Value::toDouble() const
{
    // The cases are positions in Value's variant: 1 to 6 follow FieldKind plus one, and 0 is null.
    // Null and date-times match no case and reach the throw.
    switch (m_v.index()) {
    case 1:
        return double(asInteger());
    case 2:
        return asDecimal().toDouble();
    case 3:
        return double(asFixed4().units) / 10000.0;
    case 4:
        return asFloat();
    case 6:
        // Trimmed here because Decimal::parse refuses blanks.
        if (const auto d = Decimal::parse(QStringView(asText()).trimmed()))
            return d->toDouble();
        break;
    }
    throwConversionError(typeName(), QStringLiteral("Double"));
}

qint64 Value::toInt64() const
{
    std::optional<qint64> result;
    switch (m_v.index()) {
    case 1:
        return asInteger();
    case 2:
        result = asDecimal().roundToInt64();
        break;
    case 3:
        result = roundHalfEven(asFixed4().units, 4);
        break;
    case 4: {
        const double r = std::nearbyint(asFloat()); // the default rounding mode: ties to even
        // The upper bound is exclusive: it is 2^63, one more than the largest qint64, which a
        // double cannot represent. NaN fails both comparisons, so it ends in the exception like
        // any value out of range.
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0)
            result = qint64(r);
        break;
    }
    case 6:
        if (const auto d = Decimal::parse(QStringView(asText()).trimmed()))
            result = d->roundToInt64();
        break;
    }
    if (!result)
        throwConversionError(typeName(), QStringLiteral("Int64"));
    return *result;
}

std::optional<Decimal> Value::toDecimal() const
{
    switch (m_v.index()) {
    case 1:
        return Decimal::fromInteger(asInteger());
    case 2:
        return asDecimal();
    case 3:
        return Decimal{asFixed4().units, 4};
    case 6:
        return Decimal::parse(QStringView(asText()).trimmed());
    }
    return std::nullopt;
}

QString Value::toString() const
{
    switch (m_v.index()) {
    case 1:
        return QString::number(asInteger());
    case 2:
        return asDecimal().toString();
    case 3:
        return Decimal{asFixed4().units, 4}.toString();
    case 4:
        // Seventeen significant digits are enough to read back the same double, at the price of
        // showing 0.1 as 0.10000000000000001.
        return QString::number(asFloat(), 'g', 17);
    case 5:
        return asDateTime().toIsoString();
    case 6:
        return asText();
    }
    return {};
}

} // namespace orvane
