/*
 * Feeds a pair of operands to the portable operations and to their native counterparts, and turns
 * the first disagreement into a sentence a test can print. Operands cross over through toNative,
 * which reads only the two halves, so the comparison does not lean on the arithmetic being tested.
 * firstMismatch goes from wrapping and checked arithmetic through division, ordering, shifts,
 * narrowing and text to the 64-bit checks, and returns at the first group that fails. Without
 * __SIZEOF_INT128__ only the table of edge values is left, so callers must test
 * ORVANE_NATIVE_INT128 before using the rest.
 */
#pragma once

// The portable Int128 held against the compiler's own 128-bit integer, where it has one (GCC and
// Clang on 64-bit targets): the suite tst_int128 and the fuzz target fuzz_int128 share it.

#include "int128.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <initializer_list>

namespace orvane::testing {

// Where the halves meet, the 64-bit and 128-bit limits, and the decimal limits.
constexpr Int128 kInt128Edges[] = {
    0,
    1,
    -1,
    2,
    -2,
    10,
    -7,
    Int128(0xffffffffu),
    Int128(std::uint64_t(1) << 32),
    INT64_MAX,
    INT64_MIN,
    Int128(INT64_MAX) + 1,
    Int128(INT64_MIN) - 1,
    Int128(UINT64_MAX),
    Int128::fromParts(1, 0),
    Int128::fromParts(1, 1),
    Int128::fromParts(1, UINT64_MAX),
    Int128(INT64_MAX) + 2,
    Int128::fromParts(-1, 0),
    Int128::fromParts(-1, 1),
    Int128::fromParts(0x12345678, 0x9abcdef012345678),
    Int128(10000000000000000000u),
    Int128::fromParts(5421010862427522170, 0x098a223fffffffff),  // 10^38 - 1
    Int128::fromParts(-5421010862427522171, 0xf675ddc000000000), // -10^38
    Int128::max(),
    Int128::max() - 1,
    Int128::min(),
    Int128::min() + 1,
};

#ifdef __SIZEOF_INT128__
#define ORVANE_NATIVE_INT128 1

// Only here, and only to compare with: __extension__ keeps -pedantic-errors quiet about it.
__extension__ typedef __int128 NativeInt128;
__extension__ typedef unsigned __int128 NativeUInt128;

inline NativeInt128 toNative(Int128 v)
{
    // Joined as unsigned bits, so a negative high half shifts without trouble: high -1 and low 0
    // make 2^128 - 2^64, which converts to -2^64.
    return NativeInt128((NativeUInt128(std::uint64_t(v.high())) << 64) | v.low());
}

inline QString nativeText(NativeInt128 v)
{
    // The magnitude is taken unsigned because -2^127 has no positive signed counterpart; 0 - 2^127
    // wraps to exactly 2^127.
    NativeUInt128 u = v < 0 ? NativeUInt128(0) - NativeUInt128(v) : NativeUInt128(v);
    QString digits;
    // The body runs once even for zero, which therefore gives "0" and not an empty text.
    do {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    return v < 0 ? u'-' + digits : digits;
}

inline QString portableText(Int128 v)
{
    // Room for the longest value, -2^127: a sign and 39 digits. No terminator fits then, so the
    // length comes from the end pointer toChars returns.
    char buf[40];
    return QString::fromLatin1(buf, toChars(buf, v) - buf);
}

// The first operation on a and b whose portable result differs from the native one, described;
// empty when every one agrees. The native side wraps through unsigned arithmetic where a signed
// overflow would be undefined, and leaves out what is undefined for both.
inline QString firstMismatch(Int128 a, Int128 b)
{
    const NativeInt128 na = toNative(a), nb = toNative(b);
    const NativeUInt128 ua = NativeUInt128(na), ub = NativeUInt128(nb);
    // Written only for a failure: a run checks hundreds of thousands of pairs.
    const auto operands = [&] { return QStringLiteral("a = %1, b = %2: ").arg(nativeText(na), nativeText(nb)); };
    auto differs = [&](const char *op, Int128 portable, NativeInt128 native) {
        return toNative(portable) == native
                   ? QString()
                   : operands() + QStringLiteral("%1 is %2, natively %3")
                                      .arg(QLatin1String(op), nativeText(toNative(portable)), nativeText(native));
    };
    // Fails when only one side overflows, or when both fit but differ. When both overflow, the
    // wrapped value in native is ignored.
    auto checked = [&](const char *op, std::optional<Int128> portable, bool nativeOverflows, NativeInt128 native) {
        if (portable.has_value() == !nativeOverflows && (!portable || toNative(*portable) == native))
            return QString();
        return operands() + QStringLiteral("%1 gives %2, natively %3")
                                .arg(QLatin1String(op),
                                     portable ? nativeText(toNative(*portable)) : QStringLiteral("overflow"),
                                     nativeOverflows ? QStringLiteral("overflow") : nativeText(native));
    };
    // The list is built before this runs, so every operation in it is carried out even if the
    // first one differs; undefined cases must be kept out by the caller.
    auto firstOf = [](std::initializer_list<QString> results) {
        for (const QString &r : results)
            if (!r.isEmpty())
                return r;
        return QString();
    };

    NativeInt128 sum, difference, product;
    // The builtin returns true on overflow and still stores the wrapped result.
    const bool sumOverflows = __builtin_add_overflow(na, nb, &sum);
    const bool differenceOverflows = __builtin_sub_overflow(na, nb, &difference);
    const bool productOverflows = __builtin_mul_overflow(na, nb, &product);
    QString found = firstOf({
        differs("a + b", a + b, NativeInt128(ua + ub)),
        differs("a - b", a - b, NativeInt128(ua - ub)),
        differs("a * b", a * b, NativeInt128(ua * ub)),
        differs("-a", -a, NativeInt128(NativeUInt128(0) - ua)),
        checked("checkedAdd", checkedAdd(a, b), sumOverflows, sum),
        checked("checkedSub", checkedSub(a, b), differenceOverflows, difference),
        checked("checkedMul", checkedMul(a, b), productOverflows, product),
    });
    if (!found.isEmpty())
        return found;
    constexpr NativeInt128 kMin = NativeInt128(NativeUInt128(1) << 127);
    // Left out are a zero divisor and -2^127 / -1, whose quotient 2^127 does not fit; the
    // remainder is undefined for the same pairs.
    if (nb != 0 && !(na == kMin && nb == -1)) {
        if (QString r = firstOf({differs("a / b", a / b, na / nb), differs("a % b", a % b, na % nb)}); !r.isEmpty())
            return r;
    }
    // The order comes from < and > alone, so == and <= are compared separately below.
    const int order = a < b ? -1 : (a > b ? 1 : 0), nativeOrder = na < nb ? -1 : (na > nb ? 1 : 0);
    if (order != nativeOrder || (a == b) != (na == nb) || (a <= b) != (na <= nb))
        return operands() + QStringLiteral("compared as %1, natively %2").arg(order).arg(nativeOrder);
    // Counts on both sides of the 32-bit and 64-bit boundaries, up to 127, the largest defined
    // one. The right shift uses the signed na to carry the sign down: -1 >> 127 stays -1.
    for (const int n : {0, 1, 31, 32, 63, 64, 65, 96, 127})
        if (QString r = firstOf({differs("a << n", a << n, NativeInt128(ua << n)), differs("a >> n", a >> n, na >> n)});
            !r.isEmpty())
            return r + QStringLiteral(" (n = %1)").arg(n);
    // Integers keep the low bits but bool looks at both halves: 2^64 narrows to 0 and is still
    // true.
    if (qint64(a) != qint64(na) || quint64(a) != quint64(na) || int(a) != int(na) || bool(a) != bool(na))
        return operands() + QStringLiteral("narrowing a differs");
    if (portableText(a) != nativeText(na))
        return operands() + QStringLiteral("a is written %1").arg(portableText(a));

    // The 64-bit checks, on the operands' low halves.
    const auto a64 = qint64(na), b64 = qint64(nb);
    // Shared by the three builtins, so each result is copied into its Check64 before the next call
    // overwrites it.
    qint64 r64 = 0;
    struct Check64 {
        const char *op;
        std::optional<qint64> portable;
        bool overflows;
        qint64 native;
    };
    const bool addOverflows = __builtin_add_overflow(a64, b64, &r64);
    const Check64 add{"checkedAdd (64 bits)", checkedAdd(a64, b64), addOverflows, r64};
    const bool subOverflows = __builtin_sub_overflow(a64, b64, &r64);
    const Check64 sub{"checkedSub (64 bits)", checkedSub(a64, b64), subOverflows, r64};
    const bool mulOverflows = __builtin_mul_overflow(a64, b64, &r64);
    const Check64 mul{"checkedMul (64 bits)", checkedMul(a64, b64), mulOverflows, r64};
    // Equality here means disagreement, since one flag says the result fits and the other that it
    // overflows. The message shows the truncated operands.
    for (const Check64 &c : {add, sub, mul})
        if (c.portable.has_value() == c.overflows || (c.portable && *c.portable != c.native))
            return QStringLiteral("a = %1, b = %2: %3 gives %4, natively %5")
                .arg(a64)
                .arg(b64)
                .arg(QLatin1String(c.op), c.portable ? QString::number(*c.portable) : QStringLiteral("overflow"),
                     c.overflows ? QStringLiteral("overflow") : QString::number(c.native));
    return {};
}

#endif

} // namespace orvane::testing
