#pragma once

#include <QtGlobal>

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace orvane {

// A signed 128-bit integer in standard C++, for exact decimals of up to 38 digits: not every
// compiler has a native 128-bit type. It behaves as a native one does: +, - and * wrap modulo 2^128
// (the checked forms below report overflow instead), division truncates toward zero, a remainder
// takes the dividend's sign, >> keeps the sign, shift counts run from 0 to 127, and a conversion to a
// narrower integer keeps the low bits. Dividing by zero, or the smallest value by -1, is as undefined
// as it is natively.
class Int128
{
public:
    constexpr Int128() = default;
    template <std::integral T>
    constexpr Int128(T v) // implicit, as a native integer widens
        : m_low(std::uint64_t(v)), m_high(std::is_signed_v<T> && v < 0 ? ~std::uint64_t(0) : 0)
    {
    }
    static constexpr Int128 fromParts(std::int64_t high, std::uint64_t low)
    {
        Int128 r;
        r.m_high = std::uint64_t(high);
        r.m_low = low;
        return r;
    }
    static constexpr Int128 max() { return fromParts(INT64_MAX, ~std::uint64_t(0)); }
    static constexpr Int128 min() { return fromParts(INT64_MIN, 0); }

    constexpr std::int64_t high() const { return std::int64_t(m_high); }
    constexpr std::uint64_t low() const { return m_low; }
    constexpr bool isNegative() const { return std::int64_t(m_high) < 0; }

    template <std::integral T>
    explicit constexpr operator T() const
    {
        if constexpr (std::is_same_v<T, bool>)
            return (m_low | m_high) != 0;
        else
            return T(m_low);
    }

    friend constexpr Int128 operator+(Int128 a, Int128 b)
    {
        Int128 r;
        r.m_low = a.m_low + b.m_low;
        r.m_high = a.m_high + b.m_high + (r.m_low < a.m_low ? 1 : 0);
        return r;
    }
    friend constexpr Int128 operator-(Int128 a, Int128 b)
    {
        Int128 r;
        r.m_low = a.m_low - b.m_low;
        r.m_high = a.m_high - b.m_high - (a.m_low < b.m_low ? 1 : 0);
        return r;
    }
    friend constexpr Int128 operator-(Int128 a) { return Int128() - a; }
    friend constexpr Int128 operator*(Int128 a, Int128 b)
    {
        Int128 r = multiplyWide(a.m_low, b.m_low);
        r.m_high += a.m_low * b.m_high + a.m_high * b.m_low;
        return r;
    }
    friend Int128 operator/(Int128 a, Int128 b);
    friend Int128 operator%(Int128 a, Int128 b);
    friend constexpr Int128 operator<<(Int128 a, int n)
    {
        if (n == 0)
            return a;
        Int128 r;
        if (n >= 64) {
            r.m_high = a.m_low << (n - 64);
        } else {
            r.m_high = (a.m_high << n) | (a.m_low >> (64 - n));
            r.m_low = a.m_low << n;
        }
        return r;
    }
    friend constexpr Int128 operator>>(Int128 a, int n) // arithmetic: the sign fills in
    {
        if (n == 0)
            return a;
        const std::uint64_t fill = a.isNegative() ? ~std::uint64_t(0) : 0;
        Int128 r;
        if (n >= 64) {
            r.m_high = fill;
            r.m_low = n == 64 ? a.m_high : (a.m_high >> (n - 64)) | (fill << (128 - n));
        } else {
            r.m_high = (a.m_high >> n) | (fill << (64 - n));
            r.m_low = (a.m_low >> n) | (a.m_high << (64 - n));
        }
        return r;
    }

    constexpr Int128 &operator+=(Int128 b) { return *this = *this + b; }
    constexpr Int128 &operator-=(Int128 b) { return *this = *this - b; }
    constexpr Int128 &operator*=(Int128 b) { return *this = *this * b; }
    Int128 &operator/=(Int128 b) { return *this = *this / b; }
    Int128 &operator%=(Int128 b) { return *this = *this % b; }

    friend constexpr bool operator==(const Int128 &a, const Int128 &b) = default;
    friend constexpr std::strong_ordering operator<=>(Int128 a, Int128 b)
    {
        if (a.m_high != b.m_high)
            return std::int64_t(a.m_high) <=> std::int64_t(b.m_high);
        return a.m_low <=> b.m_low;
    }

    // The full product of two 64-bit words, in 32-bit pieces: no compiler extension needed.
    static constexpr Int128 multiplyWide(std::uint64_t a, std::uint64_t b)
    {
        constexpr std::uint64_t kHalf = 0xffffffff;
        const std::uint64_t a0 = a & kHalf, a1 = a >> 32, b0 = b & kHalf, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & kHalf) + (p10 & kHalf); // below 3 * 2^32
        Int128 r;
        r.m_low = (middle << 32) | (p00 & kHalf);
        r.m_high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
        return r;
    }

private:
    // Both halves unsigned, so that every step above wraps as the standard defines.
    std::uint64_t m_low = 0;
    std::uint64_t m_high = 0;
};

// The decimal digits of v, with a '-' before them when negative, written from `first` (at most 40
// characters); returns the end of what was written.
char *toChars(char *first, Int128 v);

// Exact results, or nullopt where the true result does not fit.
std::optional<Int128> checkedAdd(Int128 a, Int128 b);
std::optional<Int128> checkedSub(Int128 a, Int128 b);
std::optional<Int128> checkedMul(Int128 a, Int128 b);
std::optional<qint64> checkedAdd(qint64 a, qint64 b);
std::optional<qint64> checkedSub(qint64 a, qint64 b);
std::optional<qint64> checkedMul(qint64 a, qint64 b);

} // namespace orvane
