// How values read in edit boxes and grid cells, and how typed text becomes a value again.

#include "fieldtext.h"
#include "regionalformats.h"
#include "sqlitebackend.h"
#include "testmain.h"
#include "widgettesting.h"

#include <QTest>

using namespace orvane;
using namespace orvane::testing;

// Pins down the round trip between a stored Value and the text shown or typed for it, with
// regional formats passed into each call. Each slot ending in _data fills a table, and Qt Test
// runs the slot of the same name once per row, where QFETCH reads the columns by name. displayText
// and parseFieldText are tried on their own and then together, since accepted column values must
// display again as typed. Failures are compared by their full message, which errorOf captures.
// Value and FieldKind are declared as meta types because the tables carry them as columns.
Q_DECLARE_METATYPE(orvane::Value)
Q_DECLARE_METATYPE(orvane::FieldKind)

namespace {

// The text must be one that Decimal::parse takes: its result is dereferenced without a check.
Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }
// The default name is the one the expected messages in parse_data quote, so changing it here means
// changing those texts too.
ColumnInfo field(FieldKind kind, const char *name = "ReceiptNum") { return {QString::fromLatin1(name), kind, 0, 0}; }

} // namespace

// The class has no data members: each test builds its own formats and values, so the tests can run
// in any order or one at a time.
class TestFieldText : public QObject
{
    Q_OBJECT

private slots:
    void display_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightAligned");
        QTest::newRow("integer") << Value(1160) << QChar(u'.') << "1160" << true;
        QTest::newRow("negative integer") << Value(qint64(-42)) << QChar(u',') << "-42" << true;
        // Zeros at the end of the fraction are dropped, and the separator goes with the last of
        // them: "1160", not "1160.".
        QTest::newRow("whole decimal") << dec("1160.000000") << QChar(u'.') << "1160" << true;
        QTest::newRow("decimal, point") << dec("185.600000") << QChar(u'.') << "185.6" << true;
        QTest::newRow("decimal, comma") << dec("185.600000") << QChar(u',') << "185,6" << true;
        QTest::newRow("below one") << dec("0.160000") << QChar(u',') << "0,16" << true;
        QTest::newRow("negative decimal") << dec("-0.500000") << QChar(u'.') << "-0.5" << true;
        // Seven whole digits run on without a break; with grouping this would read 1.234.567,89.
        QTest::newRow("no group separators") << dec("1234567.890000") << QChar(u',') << "1234567,89" << true;
        // Fixed4 counts ten-thousandths: 11600000 / 10000 = 1160, and in the next row 1234567 /
        // 10000 = 123.4567.
        QTest::newRow("four decimals, whole") << Value(Fixed4{11600000}) << QChar(u',') << "1160" << true;
        QTest::newRow("four decimals") << Value(Fixed4{1234567}) << QChar(u',') << "123,4567" << true;
        // 0.1 has no exact binary form, so this also requires the short text rather than the long
        // run of digits the double really holds.
        QTest::newRow("float") << Value(0.1) << QChar(u',') << "0,1" << true;
        // At exactly midnight the time is left out, so a plain date reads as a date.
        QTest::newRow("midnight") << Value(DateTime::fromParts(2026, 3, 15)) << QChar(u'.') << "15/03/2026" << false;
        QTest::newRow("date and time") << Value(DateTime::fromParts(2026, 3, 16, 10, 30)) << QChar(u'.')
                                       << "16/03/2026 10:30:00" << false;
        // Midnight is judged down to the millisecond, not by the seconds shown: one millisecond
        // brings the time back, although it still reads 00:00:00.
        QTest::newRow("a millisecond past midnight")
            << Value(DateTime::fromParts(2026, 3, 16, 0, 0, 0, 1)) << QChar(u'.') << "16/03/2026 00:00:00" << false;
        QTest::newRow("text as stored") << Value(QString::fromUtf8(" Ñandú  ")) << QChar(u'.')
                                        << QString::fromUtf8(" Ñandú  ") << false;
        // The last column is only a filler here, as display() compares no alignment for a null.
        QTest::newRow("null") << Value() << QChar(u'.') << "" << false;
        // Characters that would show a text in another order than stored show as U+FFFD; other
        // invisible characters, and right-to-left scripts themselves, as stored.
        for (const char16_t c : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068',
                                 u'\u2069', u'\u200E', u'\u200F', u'\u061C'})
            QTest::addRow("U+%04X", unsigned(c)) << Value(QString("1007") + QChar(c) + "xyz") << QChar(u'.')
                                                 << QString::fromUtf8("1007\uFFFDxyz") << false;
        // Each character is replaced one for one: the neighbours U+202C and U+2067 give two
        // U+FFFD, not one, and the digits and letters between stay where they were stored.
        QTest::newRow("every one") << Value(QString::fromUtf8("\u200F12\u200F-\u202E34\u202C\u2067ab\u2069"))
                                   << QChar(u'.') << QString::fromUtf8("\uFFFD12\uFFFD-\uFFFD34\uFFFD\uFFFDab\uFFFD")
                                   << false;
        // Several of these are next-door neighbours of the replaced characters: U+2029 lies just
        // below U+202A, U+206A just above U+2069, and U+200D just below U+200E. A range drawn one
        // too wide fails here.
        const QString others = QString::fromUtf8( // Hebrew, Arabic, an emoji joined, spaces and format characters
            "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F469\u200D\U0001F4BB "
            "a\u200Bb\u202Fc\u206Ad\u2029");
        QTest::newRow("other scripts and invisibles") << Value(others) << QChar(u'.') << others << false;
    }
    void display()
    {
        QFETCH(Value, value);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        QFETCH(bool, rightAligned);
        QCOMPARE(displayText(value, formatsWith(separator)), text);
        if (!value.isNull())
            QCOMPARE(displayAlignment(value.kind()),
                     (rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }

    void regionalTimeFormat_data()
    {
        // The bare t goes together with the blank that parted it from the time, whether that blank
        // stood before or after it, so no stray space is left at either end.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("naive");
        QTest::newRow("zone last") << "HH:mm:ss t"
                                   << "HH:mm:ss";
        QTest::newRow("with AM/PM") << "h:mm:ss AP t"
                                    << "h:mm:ss AP";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        // Quoted letters are literal text in a Qt time format. Removing every t would turn 'at'
        // into 'a'.
        QTest::newRow("quoted t stays") << "'at' HH:mm t"
                                        << "'at' HH:mm";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
    }
    void regionalTimeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, naive);
        QCOMPARE(withoutTimeZone(format), naive);
    }

    void formatsOfALocale()
    {
        // Real locale data from Qt is used from here on, instead of formats put together for the
        // test.
        const RegionalFormats us = RegionalFormats::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(us.decimalSeparator, QChar(u'.'));
        QVERIFY(!us.longTimeFormat.contains(u't'));
        // 22:30 is an evening hour so that the text has to end in PM; a zone left in the format
        // would come after it.
        const QString shown = displayText(Value(DateTime::fromParts(2026, 3, 16, 22, 30)), us);
        QVERIFY2(shown.endsWith(QLatin1String("PM")), qPrintable(shown)); // no zone after the time

        // Mexico writes a decimal point although Spanish in Spain uses a comma, so the territory
        // has to count and not the language alone.
        const RegionalFormats mx = RegionalFormats::fromLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
        QCOMPARE(mx.decimalSeparator, QChar(u'.'));
        const RegionalFormats de = RegionalFormats::fromLocale(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(de.decimalSeparator, QChar(u','));
        QCOMPARE(displayText(dec("185.600000"), de), QStringLiteral("185,6"));
    }

    void parse_data()
    {
        QTest::addColumn<FieldKind>("kind");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Value>("value"); // null with an error means it fails
        QTest::addColumn<QString>("error");
        const auto I = FieldKind::Integer, D = FieldKind::Decimal, F4 = FieldKind::Fixed4, DT = FieldKind::DateTime;
        QTest::newRow("digits") << I << QChar(u'.') << "12" << Value(12) << "";
        QTest::newRow("plus sign") << I << QChar(u'.') << "+12" << Value(12) << "";
        QTest::newRow("minus sign") << I << QChar(u'.') << "-3" << Value(-3) << "";
        // Empty text is a null Value and no error. In this table only the error column tells it
        // from the failing rows, whose value is null as well.
        QTest::newRow("nothing is null") << I << QChar(u'.') << "" << Value() << "";
        // Each of these characters passes FieldCharacterValidator, so typing does not stop them;
        // it is the parse that has to refuse the whole.
        QTest::newRow("two signs") << I << QChar(u'.') << "+-" << Value()
                                   << "'+-' is not a valid integer value for field 'ReceiptNum'";
        QTest::newRow("sign last") << I << QChar(u'.') << "5-" << Value()
                                   << "'5-' is not a valid integer value for field 'ReceiptNum'";
        // Twenty digits are past 9223372036854775807, the largest signed 64-bit number. The text
        // is refused, neither wrapped round nor cut to the limit.
        QTest::newRow("beyond 64 bits") << I << QChar(u'.') << "99999999999999999999" << Value()
                                        << "'99999999999999999999' is not a valid integer value for field 'ReceiptNum'";
        QTest::newRow("decimal, comma") << D << QChar(u',') << "185,6" << dec("185.6") << "";
        // The point must not be skipped as a group separator: 185.6 would then become 1856, ten
        // times the amount.
        QTest::newRow("point where comma is the separator")
            << D << QChar(u',') << "185.6" << Value() << "'185.6' is not a valid decimal value for field 'ReceiptNum'";
        // Fixed4 has no room for a fifth decimal, and it is refused rather than rounded. Contrast
        // numeric(19,6) in valuesTheColumnTypeHolds_data, where extra decimals are taken.
        QTest::newRow("five decimals in four") << F4 << QChar(u'.') << "0.12345" << Value()
                                               << "'0.12345' is not a valid decimal value for field 'ReceiptNum'";
        QTest::newRow("date") << DT << QChar(u'.') << "16/03/2026" << Value(DateTime::fromParts(2026, 3, 16)) << "";
        QTest::newRow("date and time") << DT << QChar(u'.') << "16/03/2026 10:30:00"
                                       << Value(DateTime::fromParts(2026, 3, 16, 10, 30)) << "";
        // Day comes before month, so 13 stands for a month that does not exist; the parts are not
        // swapped to make a date of it.
        QTest::newRow("not a date") << DT << QChar(u'.') << "16/13/2026" << Value()
                                    << "'16/13/2026' is not a valid date and time value for field 'ReceiptNum'";
    }
    void parse()
    {
        QFETCH(FieldKind, kind);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        QFETCH(Value, value);
        QFETCH(QString, error);
        // The error column alone picks the branch, which lets the row with empty text expect a
        // null value as a success.
        if (error.isEmpty())
            QCOMPARE(parseFieldText(text, field(kind), formatsWith(separator)), value);
        else
            QCOMPARE(errorOf([&] { parseFieldText(text, field(kind), formatsWith(separator)); }), error);
    }

    // Where the region writes years in two digits, two typed digits land within fifty years of this
    // one; a year typed in full is taken as typed.
    void twoDigitYearRegion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Value>("value");
        // The expected 2026 relies on the current year: it holds while today is within fifty years
        // of it.
        QTest::newRow("two digits") << "16/03/26" << Value(DateTime::fromParts(2026, 3, 16));
        // Read by the yy of the region's format, 1950 would yield 19 and leave 50 over, so full
        // years need a reading of their own, with and without a time after them.
        QTest::newRow("four digits, last century") << "16/03/1950" << Value(DateTime::fromParts(1950, 3, 16));
        QTest::newRow("four digits, with the time")
            << "16/03/1950 10:30:00" << Value(DateTime::fromParts(1950, 3, 16, 10, 30));
        // 2150 is further than fifty years from now, so it shows that the window is not applied to
        // a year typed in full.
        QTest::newRow("four digits, next century") << "16/03/2150" << Value(DateTime::fromParts(2150, 3, 16));
    }
    void twoDigitYearRegion()
    {
        QFETCH(QString, typed);
        QFETCH(Value, value);
        RegionalFormats f = formatsWith(u'.');
        // Only the date format is replaced; the time in the third row is still read by the format
        // formatsWith supplies.
        f.shortDateFormat = QStringLiteral("dd/MM/yy");
        Value parsed;
        // The value is assigned inside the lambda, so one parse gives both outcomes, and a refused
        // text shows its message instead of just a wrong value.
        QCOMPARE(errorOf([&] { parsed = parseFieldText(typed, field(FieldKind::DateTime), f); }),
                 QString("<no error>"));
        QCOMPARE(parsed, value);
        QCOMPARE(displayText(Value(DateTime::fromParts(2026, 3, 16)), f), QStringLiteral("16/03/26"));
    }

    // Numbers the column's SQL type cannot hold are no values of the field, whatever its kind could.
    // Digits past a decimal's scale are the server's to round, and may carry it over its precision.
    void valuesTheColumnTypeHolds_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusedAs"); // none: taken
        // The rows go in pairs on either side of a limit: 2147483647 is 2^31 - 1 and is taken,
        // 2147483648 is refused. The negative side reaches one further, to -2147483648.
        QTest::newRow("int, the largest") << "int"
                                          << "2147483647"
                                          << "";
        QTest::newRow("int, the smallest") << "int"
                                           << "-2147483648"
                                           << "";
        QTest::newRow("int, above") << "int"
                                    << "2147483648"
                                    << "integer";
        QTest::newRow("int, below") << "int"
                                    << "-2147483649"
                                    << "integer";
        // The declared type is recognised in capitals too, and INTEGER is held to 32 bits,
        // although SQLite itself would store 3000000000.
        QTest::newRow("integer, above") << "INTEGER"
                                        << "3000000000"
                                        << "integer";
        QTest::newRow("smallint, the largest") << "smallint"
                                               << "32767"
                                               << "";
        QTest::newRow("smallint, above") << "smallint"
                                         << "32768"
                                         << "integer";
        QTest::newRow("smallint, below") << "SMALLINT"
                                         << "-32769"
                                         << "integer";
        QTest::newRow("tinyint, the largest") << "tinyint"
                                              << "255"
                                              << "";
        QTest::newRow("tinyint, above") << "tinyint"
                                        << "256"
                                        << "integer";
        // tinyint has no negative half: its range is 0 to 255, not -128 to 127.
        QTest::newRow("tinyint, below zero") << "tinyint"
                                             << "-1"
                                             << "integer";
        QTest::newRow("bigint, the largest") << "bigint"
                                             << "9223372036854775807"
                                             << "";
        // The limit comes from the five declared digits, not from an integer size: 99999 fits and
        // 100000 does not. With no decimals the column counts as an integer field, hence that word
        // in the next row's refusal.
        QTest::newRow("numeric(5,0) holds more than smallint") << "numeric(5,0)"
                                                               << "99999"
                                                               << "";
        QTest::newRow("numeric(5,0), above") << "numeric(5,0)"
                                             << "100000"
                                             << "integer";
        // Precision 19 less scale 6 leaves 13 whole digits. This number fills them all; the 14
        // digits of the next row are one too many.
        QTest::newRow("numeric(19,6), the largest") << "numeric(19,6)"
                                                    << "-9999999999999.999999"
                                                    << "";
        QTest::newRow("numeric(19,6), too many whole digits") << "numeric(19,6)"
                                                              << "10000000000000"
                                                              << "decimal";
        QTest::newRow("numeric(19,6), rounded by the server") << "numeric(19,6)"
                                                              << "1.2345678"
                                                              << "";
        // The typed number has 13 whole digits, but rounding to six decimals carries it to
        // 10000000000000, which has 14. The check therefore has to look at the rounded number, not
        // at the digits typed.
        QTest::newRow("numeric(19,6), rounded over") << "numeric(19,6)"
                                                     << "9999999999999.9999995"
                                                     << "decimal";
        // Ten whole digits are allowed here. 9999999999.994 rounds down to 9999999999.99 and fits,
        // while .995 in the next row rounds up to 10000000000.00, which has eleven.
        QTest::newRow("numeric(12,2), the largest") << "numeric(12,2)"
                                                    << "9999999999.994"
                                                    << "";
        QTest::newRow("numeric(12,2), rounded over") << "numeric(12,2)"
                                                     << "9999999999.995"
                                                     << "decimal";
    }
    void valuesTheColumnTypeHolds()
    {
        QFETCH(QString, declared);
        QFETCH(QString, text);
        QFETCH(QString, refusedAs);
        // The column is built from the declared SQL type, unlike field(), because the limits under
        // test follow from that declaration.
        const ColumnInfo column = sqliteColumnInfo("Amount", declared);
        const RegionalFormats f = formatsWith(u'.');
        Value parsed;
        const QString error = errorOf([&] { parsed = parseFieldText(text, column, f); });
        if (refusedAs.isEmpty()) {
            QCOMPARE(error, QString("<no error>"));
            // The value has to read back exactly as typed, which also shows that 1.2345678 keeps
            // all its decimals in the parse. Accepted rows must therefore be written as
            // displayText writes them, without a plus sign or closing zeros.
            QCOMPARE(displayText(parsed, f), text);
        } else {
            QCOMPARE(error, QString("'%1' is not a valid %2 value for field 'Amount'").arg(text, refusedAs));
        }
    }

    void characterFilter_data()
    {
        QTest::addColumn<FieldKind>("kind");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("refused");
        // Digits of other scripts too: the write would not take them.
        QTest::newRow("integer") << FieldKind::Integer << QChar(u'.') << "+-0123456789"
                                 << ".,eE a٣３";
        // The filter follows the region: with a comma as separator the point is refused. The
        // exponent letter is refused as well; of these three kinds only Float takes it.
        QTest::newRow("decimal, comma") << FieldKind::Decimal << QChar(u',') << "+-0123456789,"
                                        << ".eE a٣３";
        QTest::newRow("float") << FieldKind::Float << QChar(u'.') << "+-0123456789.eE"
                               << ", a٣３";
    }
    void characterFilter()
    {
        QFETCH(FieldKind, kind);
        QFETCH(QChar, separator);
        QFETCH(QString, accepted);
        QFETCH(QString, refused);
        QVERIFY(hasCharacterFilter(kind));
        const FieldCharacterValidator v(kind, separator);
        // The loops go by single QChar, so the table may hold only characters that need one UTF-16
        // unit, as the Arabic digits do.
        for (const QChar c : accepted)
            QVERIFY2(v.accepts(c), qPrintable(QString(c)));
        for (const QChar c : refused)
            QVERIFY2(!v.accepts(c), qPrintable(QString(c)));
        int pos = 0;
        // validate() takes its text by non-const reference, so it gets a copy. The accepted
        // characters in a row, such as +-0123456789, make no number and are still Acceptable: the
        // filter judges characters, and the form is left to parseFieldText.
        QString whole = accepted;
        QCOMPARE(v.validate(whole, pos), QValidator::Acceptable);
        // Kinds without a filter must say so themselves; text and dates are typed freely, and a
        // bad date is caught only by the parse.
        QVERIFY(!hasCharacterFilter(FieldKind::Text));
        QVERIFY(!hasCharacterFilter(FieldKind::DateTime));
    }
};

// Qt Test finds the slots through the class's meta-object. As the class is defined in a .cpp file,
// moc's output has to be included after it, or that meta-object would be missing when linking.
ORVANE_TEST_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
