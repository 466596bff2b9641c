#pragma once

// What the fuzz targets share: a loud failure that names the property, and plain readings of the
// number and date grammars written apart from the parsers they judge, so that the two can disagree.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace orvane::fuzz {

// The text with everything but printable ASCII escaped, quoted, for a failure message; a long one
// cut short, with its length.
inline QString shown(QStringView text)
{
    constexpr qsizetype kShown = 200;
    QString out = QStringLiteral("\"");
    for (const QChar c : text.left(kShown)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    out += u'"';
    if (text.size() > kShown)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

// Aborts, so that libFuzzer keeps the input as a crash file; the message says which property broke.
[[noreturn]] inline void fail(const char *property, const QString &detail)
{
    std::fprintf(stderr, "\n*** property failed: %s\n    %s\n", property, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A number text read by its grammar, [+-]? (d+ [. d*] | . d+) ([eE] [+-]? d+)?, and its value
// written canonically: no leading zeros, no trailing fractional zeros, no "-0".
struct DecimalReading {
    QString canonical;
    std::string integerDigits;  // without leading zeros; empty for a zero integer part
    std::string fractionDigits; // without trailing zeros
    int significantDigits = 0;  // of the text, from its first non-zero digit
    long exponent = 0;          // magnitude, capped far above any limit
    bool negative = false;      // and not zero

    // What an exact decimal of at most 38 digits and 38 decimals holds, read from at most 38
    // digits with an exponent of at most 400.
    bool fits() const
    {
        return significantDigits <= 38 && exponent <= 400 && integerDigits.size() <= 38 && fractionDigits.size() <= 38;
    }
};

inline std::optional<DecimalReading> readDecimal(QStringView t)
{
    DecimalReading r;
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    std::string whole, fraction;
    for (; i < n && isDigit(t[i]); ++i)
        whole += char(t[i].unicode());
    if (i < n && t[i] == u'.')
        for (++i; i < n && isDigit(t[i]); ++i)
            fraction += char(t[i].unicode());
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    long exponent = 0;
    bool exponentNegative = false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            exponentNegative = t[i++] == u'-';
        const qsizetype start = i;
        for (; i < n && isDigit(t[i]); ++i)
            exponent = std::min(exponent * 10 + (t[i].unicode() - '0'), 1000000L);
        if (i == start)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    std::string digits = whole + fraction;
    const auto firstNonZero = digits.find_first_not_of('0');
    r.significantDigits = firstNonZero == std::string::npos ? 0 : int(digits.size() - firstNonZero);
    r.exponent = exponent;
    if (exponent > 400)
        return r; // no canonical text: it does not fit whatever its digits
    long point = long(whole.size()) + (exponentNegative ? -exponent : exponent);
    if (point < 0) {
        digits.insert(0, std::size_t(-point), '0');
        point = 0;
    }
    if (std::size_t(point) > digits.size())
        digits.append(std::size_t(point) - digits.size(), '0');
    r.integerDigits = digits.substr(0, std::size_t(point));
    r.integerDigits.erase(0, std::min(r.integerDigits.find_first_not_of('0'), r.integerDigits.size()));
    r.fractionDigits = digits.substr(std::size_t(point));
    r.fractionDigits.erase(std::min(r.fractionDigits.find_last_not_of('0') + 1, r.fractionDigits.size()));
    r.negative = negative && !(r.integerDigits.empty() && r.fractionDigits.empty());
    r.canonical = QString::fromLatin1(r.negative ? "-" : "") +
                  QString::fromStdString(r.integerDigits.empty() ? std::string("0") : r.integerDigits);
    if (!r.fractionDigits.empty())
        r.canonical += u'.' + QString::fromStdString(r.fractionDigits);
    return r;
}

// A date-time text read by its grammar, dddd-dd-dd[(' '|'T')dd:dd[:dd[.d+]]], with its parts in
// range: a real calendar day, hours to 23, minutes and seconds to 59.
struct DateReading {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;

    // Milliseconds from 1970-01-01 by Qt's own calendar, which has no year 0: its year -1 is the
    // proleptic year 0, leap like 2000.
    qint64 msecsSinceEpoch() const
    {
        return QDateTime(QDate(year == 0 ? -1 : year, month, day), QTime(hour, minute, second, msec), Qt::UTC)
            .toMSecsSinceEpoch();
    }
};

inline std::optional<DateReading> readDateTime(QStringView t)
{
    qsizetype i = 0;
    auto number = [&](int width, int &out) {
        out = 0;
        for (int k = 0; k < width; ++k, ++i) {
            if (i >= t.size() || !isDigit(t[i]))
                return false;
            out = out * 10 + (t[i].unicode() - '0');
        }
        return true;
    };
    auto literal = [&](char16_t c) { return i < t.size() && t[i] == c ? (++i, true) : false; };
    DateReading r;
    if (!number(4, r.year) || !literal(u'-') || !number(2, r.month) || !literal(u'-') || !number(2, r.day))
        return std::nullopt;
    if (i < t.size()) {
        if (!(literal(u' ') || literal(u'T')) || !number(2, r.hour) || !literal(u':') || !number(2, r.minute))
            return std::nullopt;
        if (literal(u':')) {
            if (!number(2, r.second))
                return std::nullopt;
            if (literal(u'.')) {
                const qsizetype start = i;
                for (; i < t.size() && isDigit(t[i]); ++i)
                    if (i - start < 3)
                        r.msec += (t[i].unicode() - '0') * (i - start == 0 ? 100 : i - start == 1 ? 10 : 1);
                if (i == start)
                    return std::nullopt;
            }
        }
        if (i != t.size())
            return std::nullopt;
    }
    const bool leap = r.year % 400 == 0 || (r.year % 4 == 0 && r.year % 100 != 0);
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > monthDays[r.month - 1] || r.hour > 23 || r.minute > 59 ||
        r.second > 59)
        return std::nullopt;
    return r;
}

} // namespace orvane::fuzz
