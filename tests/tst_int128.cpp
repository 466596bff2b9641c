// The portable 128-bit integer under exact decimals: the same results as the compiler's own 128-bit
// integer on edge and random values where there is one, and known results everywhere.

#include "int128.h"
#include "int128native.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

using namespace orvane;

namespace {

// Digits with an optional '-', read with the type's own arithmetic.
Int128 parse(const QString &text)
{
    // The digits build up as a positive number and the sign goes on last, so the smallest value
    // depends on wrapping. Its 39 digits spell 2^127, one more than fits; the last step, times 10
    // plus 8, wraps to -2^127, and the negation below has to leave that unchanged. An empty text
    // gives 0.
    Int128 v = 0;
    for (const QChar c : QStringView(text).mid(text.startsWith(u'-') ? 1 : 0))
        v = v * 10 + (c.unicode() - u'0');
    return text.startsWith(u'-') ? -v : v;
}

QString text(Int128 v)
{
    // The longest result is the smallest value, a '-' and 39 digits, which fills all 40 bytes. No
    // room is left for a terminating zero, so the length is taken from the end pointer that
    // toChars returns.
    char buf[40];
    return QString::fromLatin1(buf, toChars(buf, v) - buf);
}

// Checked results become text too, with an empty optional as the word "overflow", so one column of
// expected strings serves wrapped, checked and 64-bit operations alike.
QString text(std::optional<Int128> v) { return v ? text(*v) : QStringLiteral("overflow"); }
QString text(std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("overflow"); }

// A value of random width and sign, now and then next to an edge.
Int128 randomValue(QRandomGenerator &rng)
{
    // Widths from 0 to 128 are equally likely. Plain 128-bit random numbers would hardly ever be
    // small, and most products and quotients would then be of one kind.
    const auto bits = int(rng.bounded(129));
    Int128 v = Int128::fromParts(std::int64_t(rng.generate64()), rng.generate64());
    // Width 128 stands for an edge value moved by -2 to 2, which may wrap around the end of the
    // range. Width 0 is handled apart because its shift count would be 128, the full width of the
    // type. The other widths drop the upper bits and bring the sign back: 8 bits shift up and down
    // by 120, leaving a value from -128 to 127.
    if (bits == 128)
        v = testing::kInt128Edges[rng.bounded(int(std::size(testing::kInt128Edges)))] + Int128(int(rng.bounded(5)) - 2);
    else if (bits == 0)
        v = 0;
    else
        v = (v << (128 - bits)) >> (128 - bits); // sign-extended from `bits` bits
    return v;
}

} // namespace

// The test data tables store Int128 columns through Qt's meta-type system, which needs this
// declaration at global scope and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(orvane::Int128)

class TestInt128 : public QObject
{
    Q_OBJECT
private slots:
    void matchesNativeOnEdges_data()
    {
        // Each ordered pair gets a row, including a value with itself, because subtraction,
        // division and shifts depend on which operand comes first. The row name carries both
        // values, so a failure can be read without a debugger.
        QTest::addColumn<Int128>("a");
        QTest::addColumn<Int128>("b");
        for (const Int128 a : testing::kInt128Edges)
            for (const Int128 b : testing::kInt128Edges)
                QTest::addRow("%s, %s", qPrintable(text(a)), qPrintable(text(b))) << a << b;
    }
    void matchesNativeOnEdges()
    {
#ifdef ORVANE_NATIVE_INT128
        QFETCH(Int128, a);
        QFETCH(Int128, b);
        // An empty string means that both implementations agree; otherwise the returned text
        // becomes the failure message.
        const QString mismatch = testing::firstMismatch(a, b);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
#else
        // A skip shows up in the report, whereas an empty body would count as a pass.
        QSKIP("this compiler has no 128-bit integer to compare with");
#endif
    }

    void matchesNativeOnRandomValues()
    {
#ifdef ORVANE_NATIVE_INT128
        QRandomGenerator rng(20240611); // fixed, so that a failure replays
        for (int i = 0; i < 200000; ++i) {
            // Both operands come from the one generator, a before b. Adding or removing a draw in
            // randomValue therefore changes the pairs that follow, and a failure seen earlier no
            // longer replays at the same step.
            const Int128 a = randomValue(rng), b = randomValue(rng);
            const QString mismatch = testing::firstMismatch(a, b);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
#else
        QSKIP("this compiler has no 128-bit integer to compare with");
#endif
    }

    // Results worked out apart from any compiler, for those without a native type.
    void knownResults_data()
    {
        // Operands travel as text because C++ has no integer literals of this size. The op strings
        // have to match the chain of comparisons in knownResults, which fails on one it does not
        // know.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        // These are 2^127 - 1 and -2^127. The negative side reaches one further, which is what the
        // rows about the smallest value turn on.
        const QString max = QStringLiteral("170141183460469231731687303715884105727");
        const QString min = QStringLiteral("-170141183460469231731687303715884105728");
        // 2^64 - 1 fills the low half with ones, so adding 1 clears it and has to carry into the
        // high half.
        QTest::newRow("carry into the high half") << "+"
                                                  << "18446744073709551615"
                                                  << "1"
                                                  << "18446744073709551616";
        QTest::newRow("borrow from the high half") << "-"
                                                   << "18446744073709551616"
                                                   << "1"
                                                   << "18446744073709551615";
        QTest::newRow("below zero") << "-"
                                    << "0"
                                    << "1"
                                    << "-1";
        // (2^64 - 1) * (2^63 - 1) is 2^127 - 2^64 - 2^63 + 1, which still fits although the
        // partial products carry between halves.
        QTest::newRow("64-bit words' full product") << "*"
                                                    << "18446744073709551615"
                                                    << "9223372036854775807"
                                                    << "170141183460469231704017187605319778305";
        // (2^127 - 1) squared is 2^254 - 2^128 + 1, and modulo 2^128 only the 1 is left.
        QTest::newRow("product wraps") << "*" << max << max << "1";
        QTest::newRow("negative product") << "*"
                                          << "-1" << max << "-" + max;
        QTest::newRow("38 nines by 7") << "/"
                                       << "99999999999999999999999999999999999999"
                                       << "7"
                                       << "14285714285714285714285714285714285714";
        QTest::newRow("38 nines mod 7") << "%"
                                        << "99999999999999999999999999999999999999"
                                        << "7"
                                        << "1";
        // Division truncates toward zero: the magnitudes give 999999999999999999, and rounding
        // down would give -10^18 instead.
        QTest::newRow("by a divisor past 64 bits") << "/"
                                                   << "-99999999999999999999999999999999999999"
                                                   << "100000000000000000000"
                                                   << "-999999999999999999";
        // This goes with the quotient above, as quotient times divisor plus remainder must give
        // the dividend back. A quotient rounded down would leave a remainder of 1.
        QTest::newRow("remainder takes the dividend's sign") << "%"
                                                             << "-99999999999999999999999999999999999999"
                                                             << "100000000000000000000"
                                                             << "-99999999999999999999";
        // The magnitude 2^127 has no positive Int128, so the division cannot rely on a signed
        // absolute value.
        QTest::newRow("smallest by ten") << "/" << min << "10"
                                         << "-17014118346046923173168730371588410572";
        QTest::newRow("smallest mod ten") << "%" << min << "10"
                                          << "-8";
        // The divisor 2^64 + 1 has both halves in use. The quotient is 2^63 - 1 with 2^63 left
        // over, and one more would exceed the dividend.
        QTest::newRow("divisor just past 64 bits") << "/" << max << "18446744073709551617"
                                                   << "9223372036854775807";
        QTest::newRow("one shifted to the sign") << "<<"
                                                 << "1"
                                                 << "127" << min;
        QTest::newRow("sign fills in") << ">>" << min << "127"
                                       << "-1";
        // A count of exactly 64 is a case of its own: C++ leaves shifting a 64-bit word by 64
        // undefined, so the high half has to be moved down whole and the sign filled in above it.
        QTest::newRow("high half down") << ">>" << min << "64"
                                        << "-9223372036854775808";
        QTest::newRow("largest plus one") << "checkedAdd" << max << "1"
                                          << "overflow";
        QTest::newRow("smallest minus one") << "checkedSub" << min << "1"
                                            << "overflow";
        QTest::newRow("down to the smallest") << "checkedSub"
                                              << "-1" << max << min;
        QTest::newRow("smallest negated") << "checkedMul" << min << "-1"
                                          << "overflow";
        // -2^64 * 2^63 is exactly -2^127 and fits, while the same magnitude with a plus sign in
        // the next row does not. The limit on the magnitude depends on the sign of the result.
        QTest::newRow("product is the smallest") << "checkedMul"
                                                 << "-18446744073709551616"
                                                 << "9223372036854775808" << min;
        QTest::newRow("product one past the largest") << "checkedMul"
                                                      << "18446744073709551616"
                                                      << "9223372036854775808"
                                                      << "overflow";
        // The product is 2^128, whose low 128 bits are all zero, so the wrapped result alone would
        // look like a valid 0.
        QTest::newRow("both past 64 bits") << "checkedMul"
                                           << "18446744073709551616"
                                           << "18446744073709551616"
                                           << "overflow";
        // (2^64 - 1) * 2^63 is 2^127 - 2^63, just inside the range; the next row's 2^127 + 2^63 is
        // just outside.
        QTest::newRow("carry between halves fits") << "checkedMul"
                                                   << "18446744073709551615"
                                                   << "9223372036854775808"
                                                   << "170141183460469231722463931679029329920";
        QTest::newRow("just past the largest") << "checkedMul"
                                               << "18446744073709551617"
                                               << "9223372036854775808"
                                               << "overflow";
        // (2^65 - 1) * (2^63 + 1) is past 2^128. Its high-half parts, 2^63 + 1 and 2^63, add up to
        // more than 64 bits, and the wrapped result is the harmless-looking 27670116110564327423.
        // The carry out of that sum must be noticed, as the sign bit does not give it away.
        QTest::newRow("carry between halves overflows") << "checkedMul"
                                                        << "36893488147419103231"
                                                        << "9223372036854775809"
                                                        << "overflow";
        QTest::newRow("decimal widening") << "checkedMul"
                                          << "-9999999999999999999"
                                          << "10000000000000000000"
                                          << "-99999999999999999990000000000000000000";
        QTest::newRow("64-bit sum overflows") << "checkedAdd64"
                                              << "9223372036854775807"
                                              << "1"
                                              << "overflow";
        QTest::newRow("64-bit difference overflows") << "checkedSub64"
                                                     << "-9223372036854775808"
                                                     << "1"
                                                     << "overflow";
        QTest::newRow("64-bit difference to the smallest") << "checkedSub64"
                                                           << "-1"
                                                           << "9223372036854775807"
                                                           << "-9223372036854775808";
        // 2^32 * 2^31 is 2^63, one past the largest 64-bit value; with a minus sign, in the next
        // row, it fits exactly.
        QTest::newRow("64-bit product overflows") << "checkedMul64"
                                                  << "4294967296"
                                                  << "2147483648"
                                                  << "overflow";
        QTest::newRow("64-bit product is the smallest") << "checkedMul64"
                                                        << "-4294967296"
                                                        << "2147483648"
                                                        << "-9223372036854775808";
    }
    void knownResults()
    {
        QFETCH(QString, op);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        // Both texts are parsed whatever the operation is. The shifts then read b again as an int
        // count, and the 64-bit operations read a and b again as qint64, which selects the other
        // overloads of the checked functions.
        const Int128 x = parse(a), y = parse(b);
        QString got;
        if (op == "+")
            got = text(x + y);
        else if (op == "-")
            got = text(x - y);
        else if (op == "*")
            got = text(x * y);
        else if (op == "/")
            got = text(x / y);
        else if (op == "%")
            got = text(x % y);
        else if (op == "<<")
            got = text(x << b.toInt());
        else if (op == ">>")
            got = text(x >> b.toInt());
        else if (op == "checkedAdd")
            got = text(checkedAdd(x, y));
        else if (op == "checkedSub")
            got = text(checkedSub(x, y));
        else if (op == "checkedMul")
            got = text(checkedMul(x, y));
        else if (op == "checkedAdd64")
            got = text(checkedAdd(a.toLongLong(), b.toLongLong()));
        else if (op == "checkedSub64")
            got = text(checkedSub(a.toLongLong(), b.toLongLong()));
        else if (op == "checkedMul64")
            got = text(checkedMul(a.toLongLong(), b.toLongLong()));
        else
            QFAIL("unknown operation");
        QCOMPARE(got, expected);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestInt128)
#include "tst_int128.moc"
