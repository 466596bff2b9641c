// The general number form of the net amount.

#include "numberformat.h"
#include "testmain.h"

#include <QTest>

#include <limits>

using orvane::formatGeneral;

// Checks formatGeneral against exact strings, one table row per case. Qt Test calls general_data
// first to fill the table, then runs general once for each row. The rows pin 15 significant
// digits, the switch between positional and exponent form, and the decimal separator.
class TestNumberFormat : public QObject
{
    Q_OBJECT
private slots:
    void general_data()
    {
        // Each row streams its values in this column order, and general fetches them by these
        // names and types.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        const QString dot = ".";
        QTest::newRow("1000") << 1000.0 << dot << "1000";
        QTest::newRow("1234.5") << 1234.5 << dot << "1234.5";
        QTest::newRow("1222.22") << 1222.22 << dot << "1222.22";
        QTest::newRow("0.0001") << 0.0001 << dot << "0.0001";
        // Below 0.0001 the exponent form takes over, with no plus sign or zero padding in the
        // exponent.
        QTest::newRow("0.00001234") << 0.00001234 << dot << "1.234E-5";
        QTest::newRow("1E15") << 1e15 << dot << "1E15";
        QTest::newRow("one third") << 1.0 / 3 << dot << "0.333333333333333";
        QTest::newRow("a third of 1E20") << 1e20 / 3 << dot << "3.33333333333333E19";
        QTest::newRow("-0.5") << -0.5 << dot << "-0.5";
        QTest::newRow("zero") << 0.0 << dot << "0";
        // The sign of a negative zero is dropped.
        QTest::newRow("negative zero") << -0.0 << dot << "0";
        QTest::newRow("0.001") << 0.001 << dot << "0.001";
        QTest::newRow("1E-5") << 1e-5 << dot << "1E-5";
        QTest::newRow("largest positional") << 999999999999999.0 << dot << "999999999999999";
        // Rounding comes before the choice of form: 15 digits carry this to 1E15, which no longer
        // fits positionally.
        QTest::newRow("rounds up into exponent form") << 999999999999999.5 << dot << "1E15";
        // The .5 is exact in binary, so this is a true tie; rounding half to even would end in 0.
        QTest::newRow("16th digit 5, nothing after: half up") << 100000000000000.5 << dot << "100000000000001";
        QTest::newRow("16th digit 5, digits after") << 100000000000000.51 << dot << "100000000000001";
        QTest::newRow("16th digit 4, nines after") << 100000000000000.49 << dot << "100000000000000";
        // The sum is 0.30000000000000004; 15 digits leave 0.300000000000000, and the trailing
        // zeros go.
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << dot << "0.3";
        QTest::newRow("negative") << -1234.5 << dot << "-1234.5";
        QTest::newRow("negative exponent form") << -1.5e-7 << dot << "-1.5E-7";
        QTest::newRow("18 digits") << 123456789012345678.0 << dot << "1.23456789012346E17";
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << dot << "1.79769313486232E308";
        // Only 14 digits show because the 15th rounds to 0.
        QTest::newRow("smallest normal") << std::numeric_limits<double>::min() << dot << "2.2250738585072E-308";
        QTest::newRow("smallest subnormal")
            << std::numeric_limits<double>::denorm_min() << dot << "4.94065645841247E-324";
        QTest::newRow("comma") << 1234.5 << ","
                               << "1234,5";
        QTest::newRow("comma below one") << 0.25 << ","
                                         << "0,25";
        QTest::newRow("comma in exponent form") << 0.00001234 << ","
                                                << "1,234E-5";
        QTest::newRow("comma, whole number") << 1000.0 << ","
                                             << "1000";
    }
    void general()
    {
        QFETCH(double, value);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        // Only the first character of the separator is passed, so a row's separator must not be
        // empty.
        QCOMPARE(formatGeneral(value, separator.at(0)), text);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
