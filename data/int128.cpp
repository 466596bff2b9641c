#include "int128.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace orvane {

namespace {

constexpr std::uint64_t kDigitBase = std::uint64_t(1) << 32;
constexpr std::uint64_t kDigitMask = kDigitBase - 1;

bool fitsInt64(Int128 v) { return v.high() == (std::int64_t(v.low()) < 0 ? -1 : 0); }

// The value's distance from zero as an unsigned bit pattern: 2^127 for the smallest value.
Int128 magnitude(Int128 v) { return v.isNegative() ? -v : v; }

bool unsignedLess(Int128 a, Int128 b)
{
    const auto ah = std::uint64_t(a.high()), bh = std::uint64_t(b.high());
    return ah != bh ? ah < bh : a.low() < b.low();
}

// (high:low) / divisor where high < divisor, so that the quotient fits 64 bits: Knuth's long
// division on 32-bit digits, with the divisor shifted until its top bit is set so that each
// estimated quotient digit is at most two too large.
std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor, std::uint64_t &remainder)
{
    const int shift = std::countl_zero(divisor);
    divisor <<= shift;
    const std::uint64_t d1 = divisor >> 32, d0 = divisor & kDigitMask;
    const std::uint64_t n32 = (high << shift) | (shift == 0 ? 0 : low >> (64 - shift));
    const std::uint64_t n10 = low << shift;
    const std::uint64_t n1 = n10 >> 32, n0 = n10 & kDigitMask;

    std::uint64_t q1 = n32 / d1, rest = n32 - q1 * d1;
    while (q1 >= kDigitBase || q1 * d0 > kDigitBase * rest + n1) {
        --q1;
        rest += d1;
        if (rest >= kDigitBase)
            break;
    }
    const std::uint64_t n21 = n32 * kDigitBase + n1 - q1 * divisor; // wraps to the true, smaller value
    std::uint64_t q0 = n21 / d1;
    rest = n21 - q0 * d1;
    while (q0 >= kDigitBase || q0 * d0 > kDigitBase * rest + n0) {
        --q0;
        rest += d1;
        if (rest >= kDigitBase)
            break;
    }
    remainder = (n21 * kDigitBase + n0 - q0 * divisor) >> shift;
    return q1 * kDigitBase + q0;
}

// Unsigned division of the two bit patterns.
void divideMagnitudes(Int128 u, Int128 v, Int128 &quotient, Int128 &remainder)
{
    const auto uh = std::uint64_t(u.high()), vh = std::uint64_t(v.high());
    const std::uint64_t ul = u.low(), vl = v.low();
    if (vh == 0) {
        if (uh == 0) {
            quotient = Int128(ul / vl);
            remainder = Int128(ul % vl);
            return;
        }
        std::uint64_t r = 0;
        const std::uint64_t qh = uh / vl;
        const std::uint64_t ql = divideWide(uh % vl, ul, vl, r);
        quotient = Int128::fromParts(std::int64_t(qh), ql);
        remainder = Int128(r);
        return;
    }
    if (unsignedLess(u, v)) {
        quotient = 0;
        remainder = u;
        return;
    }
    // A divisor of 2^64 or more leaves a quotient of at most 64 bits. Estimated from the divisor's top
    // 64 bits and half the dividend (so that the estimate cannot overflow), it is exact or one short.
    const int shift = std::countl_zero(vh);
    const std::uint64_t top = shift == 0 ? vh : (vh << shift) | (vl >> (64 - shift));
    std::uint64_t ignored = 0;
    std::uint64_t q = divideWide(uh >> 1, (ul >> 1) | (uh << 63), top, ignored) >> (63 - shift);
    if (q != 0)
        --q;
    Int128 r = u - Int128(q) * v;
    if (!unsignedLess(r, v)) {
        ++q;
        r -= v;
    }
    quotient = Int128(q);
    remainder = r;
}

} // namespace

Int128 operator/(Int128 a, Int128 b)
{
    // Amounts mostly fit 64 bits, where the processor divides in one step.
    if (fitsInt64(a) && fitsInt64(b) && !(a == INT64_MIN && b == -1))
        return Int128(std::int64_t(a.m_low) / std::int64_t(b.m_low));
    Int128 q, r;
    divideMagnitudes(magnitude(a), magnitude(b), q, r);
    return a.isNegative() != b.isNegative() ? -q : q;
}

Int128 operator%(Int128 a, Int128 b)
{
    if (fitsInt64(a) && fitsInt64(b) && !(a == INT64_MIN && b == -1))
        return Int128(std::int64_t(a.m_low) % std::int64_t(b.m_low));
    Int128 q, r;
    divideMagnitudes(magnitude(a), magnitude(b), q, r);
    return a.isNegative() ? -r : r;
}

char *toChars(char *first, Int128 v)
{
    char digits[40];
    char *p = std::end(digits);
    Int128 rest = magnitude(v);
    // Nineteen digits at a time while the rest needs more than 64 bits.
    constexpr std::uint64_t kChunk = 10000000000000000000u;
    while (rest.high() != 0) {
        Int128 q, r;
        divideMagnitudes(rest, Int128(kChunk), q, r);
        std::uint64_t chunk = r.low();
        for (int i = 0; i < 19; ++i, chunk /= 10)
            *--p = char('0' + chunk % 10);
        rest = q;
    }
    std::uint64_t last = rest.low();
    do {
        *--p = char('0' + last % 10);
        last /= 10;
    } while (last != 0);
    if (v.isNegative())
        *--p = '-';
    return std::copy(p, std::end(digits), first);
}

std::optional<Int128> checkedAdd(Int128 a, Int128 b)
{
    const Int128 r = a + b;
    if (a.isNegative() == b.isNegative() && r.isNegative() != a.isNegative())
        return std::nullopt;
    return r;
}

std::optional<Int128> checkedSub(Int128 a, Int128 b)
{
    const Int128 r = a - b;
    if (a.isNegative() != b.isNegative() && r.isNegative() != a.isNegative())
        return std::nullopt;
    return r;
}

std::optional<Int128> checkedMul(Int128 a, Int128 b)
{
    const bool negative = a.isNegative() != b.isNegative();
    Int128 x = magnitude(a), y = magnitude(b);
    if (x.high() != 0 && y.high() != 0) // both at least 2^64
        return std::nullopt;
    if (x.high() == 0)
        std::swap(x, y); // y now fits 64 bits
    const Int128 low = Int128::multiplyWide(x.low(), y.low());
    const Int128 upper = Int128::multiplyWide(std::uint64_t(x.high()), y.low()); // times 2^64
    if (upper.high() != 0)
        return std::nullopt;
    const std::uint64_t high = std::uint64_t(low.high()) + upper.low();
    if (high < upper.low())
        return std::nullopt;
    const Int128 product = Int128::fromParts(std::int64_t(high), low.low());
    if (product.isNegative() && !(negative && product == Int128::min())) // past 2^127 - 1, or past 2^127
        return std::nullopt;
    return negative ? -product : product;
}

std::optional<qint64> checkedAdd(qint64 a, qint64 b)
{
    const auto r = qint64(quint64(a) + quint64(b));
    if (((a ^ r) & (b ^ r)) < 0) // the sum's sign differs from both
        return std::nullopt;
    return r;
}

std::optional<qint64> checkedSub(qint64 a, qint64 b)
{
    const auto r = qint64(quint64(a) - quint64(b));
    if (((a ^ b) & (a ^ r)) < 0) // signs differed and the difference took b's
        return std::nullopt;
    return r;
}

std::optional<qint64> checkedMul(qint64 a, qint64 b)
{
    const Int128 p = Int128(a) * Int128(b);
    if (!fitsInt64(p))
        return std::nullopt;
    return qint64(p);
}

} // namespace orvane
