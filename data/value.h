#pragma once

#include "int128.h"

#include <QString>
#include <QtGlobal>

#include <compare>
#include <cstdint>
#include <optional>
#include <variant>

namespace orvane {

// What a column holds, decided once from its SQL type when the table opens.
enum class FieldKind : std::uint8_t { Integer, Decimal, Fixed4, Float, DateTime, Text };

// An exact decimal: units / 10^scale. Amounts never pass through binary floating point.
struct Decimal {
    Int128 units = 0;
    int scale = 0;

    // Accepts what drivers and users write: optional sign, digits, optional fraction, optional
    // exponent (SQLite renders large REALs that way). Nothing else, no blanks.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(std::string_view text);
    static Decimal fromInteger(qint64 v) { return {v, 0}; }

    QString toString() const; // plain digits, trailing fractional zeros dropped
    double toDouble() const;  // through the decimal text, so the double is the nearest to the value
    std::optional<Decimal> rescaled(int newScale) const; // exact only; nullopt if digits would be lost
    std::optional<qint64> roundToInt64() const;          // ties to even; nullopt outside 64 bits

    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);
    friend bool operator==(const Decimal &a, const Decimal &b) { return (a <=> b) == 0; }
};
std::optional<Decimal> subtract(const Decimal &a, const Decimal &b);

// A fixed four-decimal value (money and small decimals): units of 1/10000.
struct Fixed4 {
    qint64 units = 0;
    auto operator<=>(const Fixed4 &) const = default;
};

// A naive calendar date-time, milliseconds from 1970-01-01 00:00:00 with no time zone attached.
struct DateTime {
    qint64 msecs = 0;
    auto operator<=>(const DateTime &) const = default;

    static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    static std::optional<DateTime> parse(QStringView text); // "yyyy-MM-dd[ HH:mm[:ss[.zzz]]]", also 'T'
    static std::optional<DateTime> parse(std::string_view text);
    void toParts(int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec) const;
    QString toIsoString() const; // "yyyy-MM-dd HH:mm:ss[.zzz]"
};

// A field value: one of the kinds above, or null (SQL NULL, or no current row).
class Value
{
public:
    Value() = default;
    Value(qint64 v) : m_v(v) {}
    Value(int v) : m_v(qint64(v)) {}
    Value(Decimal v) : m_v(v) {}
    Value(Fixed4 v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(DateTime v) : m_v(v) {}
    Value(QString v) : m_v(std::move(v)) {}
    Value(const char *) = delete; // say QStringLiteral: the encoding of a text must be explicit

    bool isNull() const { return m_v.index() == 0; }
    // Only when not null (asserted in debug builds).
    FieldKind kind() const
    {
        Q_ASSERT_X(!isNull(), "Value::kind", "a null value has no kind");
        return FieldKind(m_v.index() - 1);
    }

    // Each only for a value of its kind: asserted in debug builds, std::bad_variant_access otherwise.
    qint64 asInteger() const { return std::get<1>(checked(FieldKind::Integer)); }
    const Decimal &asDecimal() const { return std::get<2>(checked(FieldKind::Decimal)); }
    Fixed4 asFixed4() const { return std::get<3>(checked(FieldKind::Fixed4)); }
    double asFloat() const { return std::get<4>(checked(FieldKind::Float)); }
    DateTime asDateTime() const { return std::get<5>(checked(FieldKind::DateTime)); }
    const QString &asText() const { return std::get<6>(checked(FieldKind::Text)); }

    // The conversions the browsing logic uses. Null and unconvertible values throw ConversionError
    // with "Could not convert variant of type (%s) into type (%s)".
    double toDouble() const;
    qint64 toInt64() const; // integers exactly; others rounded to nearest, ties to even
    // The exact value of an integer, decimal or four-decimal value, or of a text holding a number;
    // nullopt for null, floats, date-times and other texts.
    std::optional<Decimal> toDecimal() const;

    // The name of the value's kind in conversion messages: "Null", "Int64", "Decimal", ...
    QString typeName() const;
    // Plain text for messages and tests: digits, ISO date-times, the text itself; "" for null.
    QString toString() const;

    friend bool operator==(const Value &a, const Value &b) { return a.m_v == b.m_v; }

private:
    using Storage = std::variant<std::monostate, qint64, Decimal, Fixed4, double, DateTime, QString>;
    const Storage &checked(FieldKind wanted) const
    {
        Q_ASSERT_X(m_v.index() == std::size_t(wanted) + 1, "Value", "read as a kind it does not hold");
        return m_v;
    }

    Storage m_v;
};

// The name of a kind in conversion messages: "Int64", "Decimal", "Currency", "Double", "Date", "String".
QString kindName(FieldKind kind);

[[noreturn]] void throwConversionError(const QString &from, const QString &to);

} // namespace orvane
