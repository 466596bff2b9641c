// Field values: exact decimals, the conversions the browsing logic makes, and how column types
// become field kinds.

#include "chunkedarray.h"
#include "column.h"
#include "errors.h"
#include "filterexpression.h"
#include "sqlitebackend.h"
#include "testmain.h"
#include "value.h"

#include <QTest>

using namespace orvane;

// Checks the value types and the column stores built on them, mostly through tables of cases: Qt
// Test runs the slot ending in _data first, then calls its namesake once for every row, and QFETCH
// reads that row's columns by name and type. Texts go through the parsers and come back as
// canonical text, integers or doubles, with an empty expected string standing for a rejection. The
// later tests go one level up, to filters over a float column, declared column types, and the
// chunked, text and column stores, which are compared with plain vectors or known rows after
// edits. The metatype declaration lets a Value be a column of such a table.
Q_DECLARE_METATYPE(orvane::Value)

namespace {
// The text must be a valid decimal, since the parse result is dereferenced unchecked; rejected
// texts belong in decimalText, which looks at the optional first.
Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }
} // namespace

class TestValue : public QObject
{
    Q_OBJECT
private slots:
    void decimalText_data()
    {
        QTest::addColumn<QString>("input");
        // A rejected text yields a null QString below, and Qt treats null and empty strings as
        // equal, so "" is enough to expect a rejection.
        QTest::addColumn<QString>("output"); // empty: rejected
        QTest::newRow("amount") << "1160.000000"
                                << "1160";
        QTest::newRow("fraction") << "185.600000"
                                  << "185.6";
        QTest::newRow("below one") << "0.160000"
                                   << "0.16";
        // The integer part is zero here, so the sign has to be kept apart from it or the minus
        // would be lost.
        QTest::newRow("negative small") << "-0.000001"
                                        << "-0.000001";
        QTest::newRow("leading point") << ".5"
                                       << "0.5";
        QTest::newRow("exponent") << "1.5E+3"
                                  << "1500";
        QTest::newRow("negative exponent") << "25e-4"
                                           << "0.0025";
        // Zero times any power of ten is still zero, so the large exponent is no reason to reject
        // it, and the sign goes: "0", not "-0".
        QTest::newRow("zero with an exponent past 38") << "-0E+44"
                                                       << "0";
        // Written out, this takes 45 digits, past the 38 a decimal holds, so it is rejected rather
        // than cut.
        QTest::newRow("one with an exponent past 38") << "1E+44"
                                                      << "";
        QTest::newRow("38 digits") << "12345678901234567890123456789012345678"
                                   << "12345678901234567890123456789012345678";
        QTest::newRow("39 digits") << "123456789012345678901234567890123456789"
                                   << "";
        QTest::newRow("blank") << " 1"
                               << "";
        QTest::newRow("letters") << "12a"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("sign only") << "-"
                                   << "";
        // A sign and a point without a digit are no number, whereas "5." and ".5" pass because a
        // digit on either side is enough.
        QTest::newRow("sign and point") << "+."
                                        << "";
        QTest::newRow("trailing point") << "5."
                                        << "5";
        QTest::newRow("18 digits") << "-123456789012.3456"
                                   << "-123456789012.3456";
    }
    void decimalText()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const auto d = Decimal::parse(QStringView(input));
        QCOMPARE(d ? d->toString() : QString(), output);
    }

    void decimalArithmetic()
    {
        QCOMPARE(subtract(*Decimal::parse(std::string_view("1234.56")), *Decimal::parse(std::string_view("12.34")))
                     ->toString(),
                 QString("1222.22"));
        // Equality goes by value, not by the number of decimals written.
        QVERIFY(dec("1.10") == dec("1.1"));
        // The two scales differ: at seven decimals the comparison is -25000000 against -24999999.
        QVERIFY(dec("-2.5").asDecimal() < dec("-2.4999999").asDecimal());
        // Brought to one decimal, the left side would need 39 digits, more than 128 bits hold, so
        // the comparison must not depend on that product fitting.
        QVERIFY(dec("99999999999999999999999999999999999999").asDecimal() > dec("0.5").asDecimal());
        QCOMPARE(dec("0.1").asDecimal().toDouble(), 0.1); // the nearest double, not an accumulated one
    }

    void toInt64_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<qint64>("expected");
        // Empty means the conversion must succeed. Where a message is given, the expected number
        // is a filler that is not compared, because toInt64 throws first.
        QTest::addColumn<QString>("error");
        // This is 2^53 + 1, which no double can hold: a conversion that passed through a double
        // would return 9007199254740992.
        QTest::newRow("integer") << Value(qint64(9007199254740993)) << qint64(9007199254740993) << "";
        // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4; rounding halves away
        // from zero would give 3 here.
        QTest::newRow("2.5 to even") << Value(2.5) << qint64(2) << "";
        QTest::newRow("3.5 to even") << Value(3.5) << qint64(4) << "";
        QTest::newRow("-2.5 to even") << Value(-2.5) << qint64(-2) << "";
        QTest::newRow("2.6") << Value(2.6) << qint64(3) << "";
        // Fixed4 counts ten-thousandths: 25000 is 2.5, a tie that goes to 2, and 35001 is 3.5001,
        // just past a tie.
        QTest::newRow("four-decimal tie") << Value(Fixed4{25000}) << qint64(2) << "";
        QTest::newRow("four-decimal") << Value(Fixed4{35001}) << qint64(4) << "";
        QTest::newRow("decimal tie") << dec("-3.5") << qint64(-4) << "";
        QTest::newRow("decimal") << dec("1160.000000") << qint64(1160) << "";
        // Twice a remainder this wide does not fit in 128 bits.
        QTest::newRow("38 decimals above a half") << dec("0.92332222222222222222272789015678901041") << qint64(1) << "";
        // The remainder is one unit in the last decimal short of a half, so the result is 0;
        // rounding through a double would see exactly -0.5 and lose that difference.
        QTest::newRow("38 decimals below a half")
            << dec("-0.49999999999999999999999999999999999999") << qint64(0) << "";
        QTest::newRow("largest") << dec("9223372036854775807") << std::numeric_limits<qint64>::max() << "";
        QTest::newRow("past 64 bits") << dec("9223372036854775808") << qint64(0)
                                      << "Could not convert variant of type (Decimal) into type (Int64)";
        QTest::newRow("float past 64 bits")
            << Value(1e19) << qint64(0) << "Could not convert variant of type (Double) into type (Int64)";
        // 2^63 is a double exactly, one past the largest 64-bit integer: no wrap to the smallest.
        QTest::newRow("float 2^63") << Value(9223372036854775808.0) << qint64(0)
                                    << "Could not convert variant of type (Double) into type (Int64)";
        // The 64-bit range is not symmetric: -2^63 belongs to it although 2^63 does not, so the
        // limits need separate checks.
        QTest::newRow("float -2^63") << Value(-9223372036854775808.0) << std::numeric_limits<qint64>::min() << "";
        QTest::newRow("null") << Value() << qint64(0) << "Could not convert variant of type (Null) into type (Int64)";
        QTest::newRow("numeric text") << Value(QString("42")) << qint64(42) << "";
        QTest::newRow("other text") << Value(QString("abc")) << qint64(0)
                                    << "Could not convert variant of type (String) into type (Int64)";
    }
    void toInt64()
    {
        QFETCH(Value, value);
        QFETCH(qint64, expected);
        QFETCH(QString, error);
        // Both outcomes are checked. If nothing is thrown, the empty-error check fails a row that
        // expected a message; if an ordinary row throws, its message differs from the empty string
        // and fails too.
        try {
            QCOMPARE(value.toInt64(), expected);
            QVERIFY(error.isEmpty());
        } catch (const ConversionError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // Every scale a decimal can have, with 38 significant digits: rounding to an integer must neither
    // overflow nor lose the tie rule, and the text and double forms must stay exact.
    void thirtyEightDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rounded"); // empty: beyond 64 bits
        // At scale 36, for example, the text is "99." and 36 nines, two integer digits remain, and
        // rounding carries to "100".
        for (int scale = 0; scale <= 38; ++scale) {
            QString nines(38, '9');
            if (scale > 0)
                nines.insert(38 - scale, '.');
            // At scale 38 the point lands in front of all the digits, so a zero is added to give
            // "0.999...".
            if (scale == 38)
                nines.prepend('0');
            // 38 nines rounded to an integer: the integer part plus one, when that fits in 64 bits.
            const int integerDigits = 38 - scale;
            const QString up = integerDigits == 0 ? "1" : "1" + QString(integerDigits, '0');
            // Rounding up gives a one followed by integerDigits zeros. 10^18 fits in 64 bits but
            // 10^19 exceeds 9223372036854775807, hence the limit of 18; wider rows expect no
            // result.
            QTest::newRow(qPrintable(QString("nines, scale %1").arg(scale)))
                << nines << (integerDigits <= 18 ? up : "");
            QTest::newRow(qPrintable(QString("negative nines, scale %1").arg(scale)))
                << "-" + nines << (integerDigits <= 18 ? "-" + up : "");
        }
        const QString zeros37(37, '0');
        QTest::newRow("tie at scale 38 to even 0") << "0.5" + zeros37 << "0";
        // One zero fewer than in the row above, since the integer digit takes up one of the 38.
        QTest::newRow("tie at scale 37 to even 2") << "1.5" + zeros37.left(36) << "2";
        QTest::newRow("just below a tie at scale 38") << "0." + QString("4") + QString(37, '9') << "0";
        QTest::newRow("just above a tie at scale 38") << "0.5" + QString(36, '0') + "1"
                                                      << "1";
        // The integer has no negative zero, so the expected text is "0" without a sign.
        QTest::newRow("negative tie at scale 38") << "-0.5" + zeros37 << "0";
        QTest::newRow("smallest at scale 38") << "0." + zeros37 + "1"
                                              << "0";
        QTest::newRow("largest 64-bit with a fraction") << "9223372036854775807.4999999999999999999"
                                                        << "9223372036854775807";
        // The integer part is odd, so the tie goes up to the even 9223372036854775808, one past
        // the largest 64-bit integer. The row above stays below the tie and keeps the largest
        // value.
        QTest::newRow("past 64 bits by rounding") << "9223372036854775807.5000000000000000000"
                                                  << "";
    }
    void thirtyEightDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, rounded);
        const auto d = Decimal::parse(QStringView(text));
        // A failed check leaves the test here, before the optional is dereferenced below.
        QVERIFY(d);
        // The canonical text parses back to the same value.
        QCOMPARE(Decimal::parse(QStringView(d->toString())), d);
        QCOMPARE(d->toDouble(), text.toDouble());
        // An empty optional means the rounded value does not fit; it becomes an empty string, as
        // the table writes it.
        const auto r = d->roundToInt64();
        QCOMPARE(r ? QString::number(*r) : QString(), rounded);
    }

    void toDouble()
    {
        QCOMPARE(Value(Fixed4{12345}).toDouble(), 1.2345);
        QCOMPARE(dec("1222.22").toDouble(), 1222.22);
        try {
            // This must throw: reaching the next line means that null was turned into a number.
            Value().toDouble();
            QFAIL("null converted");
        } catch (const ConversionError &e) {
            QCOMPARE(e.message(), QString("Could not convert variant of type (Null) into type (Double)"));
        }
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iso"); // empty: rejected
        QTest::newRow("date") << "2026-03-15"
                              << "2026-03-15 00:00:00";
        QTest::newRow("date and time") << "2026-12-31 23:59:58"
                                       << "2026-12-31 23:59:58";
        // The fraction is decimal, not a count of milliseconds: .25 comes back as .250, not .025.
        QTest::newRow("fraction") << "2024-02-29T08:05:03.25"
                                  << "2024-02-29 08:05:03.250";
        QTest::newRow("before 1970") << "1899-12-30 12:00:00"
                                     << "1899-12-30 12:00:00";
        QTest::newRow("no such day") << "2026-02-29"
                                     << "";
        // The whole text has to be a date and time; a valid beginning is not enough.
        QTest::newRow("trailing text") << "2026-01-01 10:00:00 UTC"
                                       << "";
        // The full "yyyy-MM-dd HH:mm:ss", the layout read at fixed places, checked as strictly.
        QTest::newRow("full width, T") << "2024-02-29T08:05:03"
                                       << "2024-02-29 08:05:03";
        // Years divisible by 100 are leap years only when 400 divides them too: 2000 is one, and
        // 1900 in the next row is not.
        QTest::newRow("full width, leap day of 2000") << "2000-02-29 00:00:00"
                                                      << "2000-02-29 00:00:00";
        QTest::newRow("full width, no leap day in 1900") << "1900-02-29 00:00:00"
                                                         << "";
        QTest::newRow("full width, no such day") << "2026-04-31 10:00:00"
                                                 << "";
        QTest::newRow("full width, month 13") << "2026-13-01 10:00:00"
                                              << "";
        QTest::newRow("full width, hour 24") << "2026-01-01 24:00:00"
                                             << "";
        QTest::newRow("full width, minute 60") << "2026-01-01 23:60:00"
                                               << "";
        QTest::newRow("full width, second 60") << "2026-01-01 23:59:60"
                                               << "";
        // The slash is the character just before '0' in ASCII, so a digit test with its lower
        // bound off by one would let it in.
        QTest::newRow("full width, the character before 0") << "2026-01-/1 00:00:00"
                                                            << "";
        // The colon follows '9'. Taken as a digit it would be worth 10, making "1:" day 20, a
        // valid date, so the range check on the day could not catch it.
        QTest::newRow("full width, the character after 9") << "2026-01-1: 00:00:00"
                                                           << "";
        QTest::newRow("full width, a letter in the year") << "2O26-01-01 00:00:00"
                                                          << "";
        QTest::newRow("full width, a slash for a dash") << "2026/01-01 00:00:00"
                                                        << "";
        QTest::newRow("full width, a blank for a colon") << "2026-01-01 10 00:00"
                                                         << "";
    }
    void dateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, iso);
        const auto dt = DateTime::parse(QStringView(text));
        QCOMPARE(dt ? dt->toIsoString() : QString(), iso);
        // The same text goes through both overloads, which must agree. The bytes stay in a named
        // variable because the string_view does not own them.
        const QByteArray utf8 = text.toUtf8(); // as SQLite hands it over
        const auto fromBytes = DateTime::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        QCOMPARE(fromBytes ? fromBytes->toIsoString() : QString(), iso);
    }

    void filterOnFloats_data()
    {
        QTest::addColumn<QString>("filter");
        // NULL, row 3, passes none of these filters, not even <>.
        QTest::addColumn<QList<int>>("passing"); // rows of 2^53, 2^63, 0.5, NULL
        // Past 2^53 not every whole number is a double: the comparison must not round the number.
        QTest::newRow("just above 2^53") << "Rate>=9007199254740993" << QList<int>{1};
        // The number is 2^53 + 1. Turned into a double it would round to 2^53, and row 0 would
        // match wrongly.
        QTest::newRow("equal only to itself") << "Rate=9007199254740993" << QList<int>{};
        // As a double, 9223372036854775807 becomes 2^63 itself, and row 1 would then be equal, not
        // greater.
        QTest::newRow("2^63 above every 64-bit number") << "Rate>9223372036854775807" << QList<int>{1};
        QTest::newRow("a half between wholes") << "Rate<1" << QList<int>{2};
        // Comparing as integers would turn 0.5 into 0 and drop row 2.
        QTest::newRow("a half is not zero") << "Rate<>0" << QList<int>{0, 1, 2};
    }
    void filterOnFloats()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, passing);
        std::vector<Column> columns;
        columns.emplace_back(ColumnInfo{"Rate", FieldKind::Float, 0, 0});
        for (const double v : {9007199254740992.0, 9223372036854775808.0, 0.5})
            columns[0].appendFloat(v);
        columns[0].appendNull();
        // The filter finds its field by name among these columns, so "Rate" must be spelt alike in
        // the column and in the table of filters.
        const auto f = FilterExpression::parse(filter, columns, "ADOTable1");
        QList<int> got;
        for (std::size_t row = 0; row < columns[0].size(); ++row)
            if (f.matches(columns[0], row))
                got << int(row);
        QCOMPARE(got, passing);
    }

    void fieldKinds_data()
    {
        QTest::addColumn<QString>("declared");
        // The kind is carried as an int, so a mismatch is printed as two numbers.
        QTest::addColumn<int>("kind");
        QTest::newRow("int") << "int" << int(FieldKind::Integer);
        QTest::newRow("smallint") << "smallint" << int(FieldKind::Integer);
        // Nine digits, up to 999999999, fit in a 32-bit integer and ten do not; the next row, one
        // digit wider, is no longer an Integer.
        QTest::newRow("small whole decimal") << "numeric(9,0)" << int(FieldKind::Integer);
        QTest::newRow("wide whole decimal") << "numeric(10,0)" << int(FieldKind::Fixed4);
        // Six decimals are more than Fixed4's four, so the field becomes Decimal.
        QTest::newRow("amount") << "numeric(19,6)" << int(FieldKind::Decimal);
        QTest::newRow("amount kept as text") << "numeric text(19,6)" << int(FieldKind::Decimal);
        // Two decimals would fit Fixed4, but a precision of 20 is past the 19 that the next row
        // still has as Fixed4.
        QTest::newRow("precision above 19") << "decimal(20,2)" << int(FieldKind::Decimal);
        QTest::newRow("scale 4") << "decimal(19,4)" << int(FieldKind::Fixed4);
        QTest::newRow("money") << "money" << int(FieldKind::Fixed4);
        QTest::newRow("float") << "float" << int(FieldKind::Float);
        QTest::newRow("real") << "real" << int(FieldKind::Float);
        QTest::newRow("datetime") << "datetime" << int(FieldKind::DateTime);
        QTest::newRow("nvarchar") << "nvarchar(100)" << int(FieldKind::Text);
        QTest::newRow("char") << "char(1)" << int(FieldKind::Text);
    }
    void fieldKinds()
    {
        QFETCH(QString, declared);
        QFETCH(int, kind);
        QCOMPARE(int(sqliteColumnInfo("c", declared).kind), kind);
    }

    void chunkedStores()
    {
        // Against plain vectors, across block boundaries, with the rare edits in the middle.
        ChunkedArray<qint64> numbers;
        std::vector<qint64> numbersModel;
        for (qint64 i = 0; i < 600000; ++i) {
            numbers.push_back(i * 7);
            numbersModel.push_back(i * 7);
        }
        // The positions count from the array as the earlier removals left it; both containers are
        // edited in the same order, so they stay comparable.
        for (std::size_t at : {std::size_t(5), std::size_t(262143), std::size_t(599990)}) {
            numbers.erase(at);
            numbersModel.erase(numbersModel.begin() + std::ptrdiff_t(at));
        }
        numbers.shrinkToFit();
        // Pushing after shrinkToFit matters because trimming must not leave the last block unable
        // to grow.
        numbers.push_back(-1); // the trimmed last block takes values again
        numbersModel.push_back(-1);
        QCOMPARE(numbers.size(), numbersModel.size());
        for (std::size_t i = 0; i < numbersModel.size(); ++i)
            if (numbers[i] != numbersModel[i])
                QFAIL(qPrintable(QString("number %1 differs").arg(i)));

        TextStore texts;
        std::vector<std::string> model;
        for (int i = 0; i < 100000; ++i) {
            // Every tenth text is empty, and the others end in a letter that takes two bytes in
            // UTF-8, so lengths have to be counted in bytes.
            std::string s = i % 10 == 0 ? std::string() : "texto " + std::to_string(i) + " ñ";
            // 50000 is a multiple of ten, so this 3 MiB text replaces an empty one.
            if (i == 50000)
                s.assign(3 << 20, 'x'); // longer than a block
            texts.append(s);
            model.push_back(s);
        }
        // Positions 49999 and 50001 are the neighbours of the long text. The padding is 10, 50, 0
        // and 40 characters, so three replacements are longer than the old text and the one at
        // 50001 is shorter (12 bytes for 14): the store has to cope with both.
        for (std::size_t at : {std::size_t(1), std::size_t(49999), std::size_t(50001), std::size_t(99999)}) {
            const std::string s = "reemplazado " + std::string(at % 7 * 10, 'y');
            texts.replace(at, s);
            model[at] = s;
        }
        // Removing the first text moves the long one to 49999, so erasing 50000 takes its
        // right-hand neighbour. The long text stays and is compared at the end.
        for (std::size_t at : {std::size_t(0), std::size_t(50000), std::size_t(70000)}) {
            texts.erase(at);
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        texts.shrinkToFit();
        texts.append("al final");
        model.push_back("al final");
        QCOMPARE(texts.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i)
            if (texts.at(i) != model[i])
                QFAIL(qPrintable(QString("text %1 differs").arg(i)));
    }

    void columnStorage()
    {
        // Rows spliced in and out of the packed text must leave their neighbours intact.
        Column c({"Name", FieldKind::Text, 0, 0});
        for (const char *s : {"uno", "", "tres", "cuatro"})
            c.append(Value(QString::fromUtf8(s)));
        c.appendNull();
        // An empty text grows, "tres" becomes null, then the first row goes. What remains is "dos
        // ñ", null, "cuatro", null, with the two kinds of change next to each other.
        c.set(1, Value(QString::fromUtf8("dos ñ")));
        c.set(2, Value());
        c.erase(0);
        QCOMPARE(c.size(), std::size_t(4));
        QCOMPARE(c.value(0), Value(QString::fromUtf8("dos ñ")));
        QVERIFY(c.value(1).isNull());
        QCOMPARE(c.value(2), Value(QString("cuatro")));
        QVERIFY(c.value(3).isNull());

        // A decimal column widens its scale rather than round a value, and its storage past 64 bits
        // rather than overflow.
        Column d({"Amount", FieldKind::Decimal, 19, 2});
        // The order matters. 90000000000000000 at two decimals is 9 x 10^18 and still fits in 64
        // bits; 0.000001 then asks for six decimals, at which that earlier amount is 9 x 10^22 and
        // does not. The last amount needs 29 digits.
        const char *amounts[] = {"1.25", "90000000000000000", "-3", "0.000001", "12345678901234567890123.456789"};
        for (const char *a : amounts)
            d.append(dec(a));
        d.appendNull();
        // The values are read back after the last append, so that amounts stored before the scale
        // and the storage widened are checked as well.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(d.value(std::size_t(i)), dec(amounts[i]));
        QVERIFY(d.value(5).isNull());
        d.erase(1);
        // Row 0 goes from 1.25 to a negative amount of 29 digits. With 90000000000000000 erased,
        // -3 is now row 1 and the longest amount row 3, and neither may change.
        d.set(0, dec("-99999999999999999999999.999999"));
        QCOMPARE(d.value(0), dec("-99999999999999999999999.999999"));
        QCOMPARE(d.value(1), dec("-3"));
        QCOMPARE(d.value(3), dec("12345678901234567890123.456789"));
    }
};

// The .moc include below has to stay: a class with Q_OBJECT defined in a .cpp file needs moc's
// output compiled together with it.
ORVANE_TEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
