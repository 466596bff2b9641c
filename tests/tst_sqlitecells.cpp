// Cells of an SQLite file as the columns store them. The reader takes shortcuts on the way (a text
// cell is asked for its text alone, a decimal or date that repeats the cell above is not parsed
// again, the dictionary compares and hashes texts by hand): whatever the order of NULLs, repeats,
// finer scales and types, every stored value must be the one the cell holds.

#include "backend.h"
#include "column.h"
#include "errors.h"
#include "sqlitebackend.h"
#include "testmain.h"
#include "value.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace orvane;

namespace {

using Cells = QStringList; // SQL expressions, one row each
using Values = QList<Value>;

// Reads `cells` back from a one-column table of the declared type.
std::vector<Column> readBack(const QString &declared, const Cells &cells)
{
    // The folder is declared before the database and so is destroyed after it: the file is closed
    // before its folder is removed.
    QTemporaryDir dir;
    SqliteBackend db(dir.filePath(QStringLiteral("cells.sqlite")), true);
    db.execute(QStringLiteral("CREATE TABLE t (c %1)").arg(declared));
    // Each INSERT takes up to 400 cells, joined into "(a), (b), (c)", so the 140,000 dates of the
    // longest case go in with 350 statements. The last slice is shorter, since mid() stops at the
    // end of the list, and an empty list inserts nothing.
    for (qsizetype from = 0; from < cells.size(); from += 400)
        db.execute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(cells.mid(from, 400).join(QStringLiteral("), ("))));
    // Small blocks, so that repeats also run across the fetches.
    auto result = db.query(QStringLiteral("SELECT c FROM t ORDER BY rowid"));
    std::vector<Column> columns;
    columns.emplace_back(result->columns().front());
    // Every fetch appends up to three rows to the same column, and 0 marks the end. With three
    // rows at a time, the fourth cell of a run of repeats already belongs to another fetch.
    while (result->fetch(columns, 3) > 0) {
    }
    return columns;
}

// Where the column first differs from the values, byte for byte, or an empty text.
QString firstDifference(const Column &c, const Values &want)
{
    // Checked before the loop, which indexes both sides by the same row. It also catches a test
    // row whose cells and values lists have drifted apart.
    if (c.size() != std::size_t(want.size()))
        return QStringLiteral("%1 rows, expected %2").arg(c.size()).arg(want.size());
    for (std::size_t row = 0; row < c.size(); ++row) {
        const Value &w = want[qsizetype(row)];
        const Value got = c.value(row);
        const auto differs = [&] {
            return QStringLiteral("row %1: %2 (expected %3)").arg(row).arg(got.toString(), w.toString());
        };
        // NULL is asked for in two ways, from the column and from the value it hands out, and both
        // must agree with the expected cell. After this check a NULL row has nothing more to
        // compare.
        if (c.isNull(row) != w.isNull() || got.isNull() != w.isNull())
            return differs();
        if (w.isNull())
            continue;
        // Texts are compared as raw UTF-8 with an explicit length, so a NUL inside counts: "a",
        // NUL, "b" is three bytes and differs from both "a" and "a", NUL, "c".
        if (c.kind() == FieldKind::Text) {
            const QByteArray bytes = w.asText().toUtf8();
            if (c.textAt(row) != std::string_view(bytes.constData(), std::size_t(bytes.size())))
                return differs();
        } else if (c.kind() == FieldKind::Decimal) {
            // The expected decimal is brought to the scale the column ended with before its units
            // are compared: 1.5 in a column that grew to three decimals must be 1500. Rows stored
            // before the scale grew are therefore checked at the new scale too.
            const Decimal expected = *w.asDecimal().rescaled(c.decimalScale());
            if (c.decimalAt(row) != expected.units)
                return differs();
        } else if (got != w) {
            return differs();
        }
    }
    return {};
}

// The parse result is dereferenced unchecked, so the text must be a valid decimal.
Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }
Value at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return DateTime::fromParts(year, month, day, hour, minute, second, msec);
}
// Apostrophes are not doubled, so the text must hold none.
QString quoted(const QString &text) { return u'\'' + text + u'\''; }

} // namespace

// Each case is a data function and a slot of the same name: the first fills a table of declared
// types and SQL expressions, the second reads them back through readBack() and checks what was
// stored or which exception came out.
class TestSqliteCells : public QObject
{
    Q_OBJECT
private slots:
    // Cells and values run in parallel, one expected value for each expression. The expressions go
    // into the INSERT as they stand, so a quoted one is an SQL text and a bare one a number, NULL,
    // blob or CAST.
    void storedAsHeld_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<Cells>("cells");
        QTest::addColumn<Values>("values");
        // Compared for decimal columns only; rows of other kinds pass 0.
        QTest::addColumn<int>("scale"); // the decimal scale expected at the end

        // Prefixes of 8 and 16 bytes make texts that agree that far and differ in the next byte,
        // such as abcdefgh1 and abcdefgh2. The 12-byte pair below differs only in its last letter,
        // l against L. A comparison or hash that stopped early would merge them.
        const QString eight = QStringLiteral("abcdefgh"), sixteen = QStringLiteral("abcdefghijklmnop");
        QTest::newRow("texts: NULL, empty, repeated, and differing only past their first bytes")
            << "nvarchar(100)"
            << Cells{"'EUR'",
                     "'EUR'",
                     "NULL",
                     "''",
                     "''",
                     "NULL",
                     "'EUR'",
                     "'EURO'",
                     "'EUR'",
                     quoted(eight + "1"),
                     quoted(eight + "2"),
                     quoted(eight + "1"),
                     quoted(sixteen + "x"),
                     quoted(sixteen + "y"),
                     quoted(sixteen.left(12)),
                     quoted(sixteen.left(11) + "L"),
                     "CAST(X'610062' AS TEXT)",
                     "CAST(X'610063' AS TEXT)",
                     "'a'",
                     "'ñandú'",
                     "'ñandú'"}
            << Values{QStringLiteral("EUR"),
                      QStringLiteral("EUR"),
                      Value(),
                      QString(""),
                      QString(""),
                      Value(),
                      QStringLiteral("EUR"),
                      QStringLiteral("EURO"),
                      QStringLiteral("EUR"),
                      eight + "1",
                      eight + "2",
                      eight + "1",
                      sixteen + "x",
                      sixteen + "y",
                      sixteen.left(12),
                      sixteen.left(11) + "L",
                      QString::fromUtf8("a\0b", 3),
                      QString::fromUtf8("a\0c", 3),
                      QStringLiteral("a"),
                      QStringLiteral("ñandú"),
                      QStringLiteral("ñandú")}
            << 0;
        // The third text is 5,001 characters long and differs from the first two only by its last
        // one. The bare numbers become texts on insertion, because SQLite gives a type name
        // containing CHAR text affinity.
        const QString longText = QString(5000, u'x');
        QTest::newRow("texts: long ones, repeated, and numbers in a text column")
            << "nvarchar(254)" << Cells{quoted(longText), quoted(longText), quoted(longText + "y"), "12", "1.5", "12"}
            << Values{longText,
                      longText,
                      longText + "y",
                      QStringLiteral("12"),
                      QStringLiteral("1.5"),
                      QStringLiteral("12")}
            << 0;
        // Stored as given (no affinity): texts, integers and reals side by side.
        QTest::newRow("decimals: repeats around NULLs, integers, reals and other spellings")
            << "decimal blob(19,6)" << Cells{"'1381.12'", "'1381.12'", "NULL", "'1381.12'", "'1381.120'", "'1381.12'",
                                             "5",         "'5'",       "'5'",  "5",         "'-0.5'",     "'-0.5'",
                                             "'0'",       "'-0'",      "'0'",  "2.25",      "'2.25'",     "2.25"}
            << Values{dec("1381.12"), dec("1381.12"), Value(),  dec("1381.12"), dec("1381.12"), dec("1381.12"),
                      dec("5"),       dec("5"),       dec("5"), dec("5"),       dec("-0.5"),    dec("-0.5"),
                      dec("0"),       dec("0"),       dec("0"), dec("2.25"),    dec("2.25"),    dec("2.25")}
            << 6;
        // "text" in the type name gives the column text affinity, so SQLite keeps '1.5' as typed.
        // The column starts with two decimals, where 1.5 is 150 units; 0.125 needs a third, after
        // which every 1.5, earlier or later, must be 1500.
        QTest::newRow("decimals: a finer scale, then the coarser repeats")
            << "numeric text(20,2)" << Cells{"'1.5'", "'1.5'", "'0.125'", "'0.125'", "'1.5'", "'1.5'"}
            << Values{dec("1.5"), dec("1.5"), dec("0.125"), dec("0.125"), dec("1.5"), dec("1.5")} << 3;
        // At six decimals 9223372036854.775807 is 9223372036854775807 units, the largest 64-bit
        // number, and one more in the last place no longer fits. On the negative side the last
        // that fits ends in 808. Repeats stand on both sides of the edge, and a value that fits
        // follows ones that do not.
        QTest::newRow("decimals: the edges of 64 bits at the column's scale")
            << "numeric text(38,6)"
            << Cells{"'9223372036854.775807'", "'9223372036854.775807'",   "'9223372036854.775808'",
                     "'9223372036854.775808'", "'-9223372036854.775808'",  "'-9223372036854.775809'",
                     "'9223372036854.775807'", "'12345678901234567890.5'", "'12345678901234567890.5'"}
            << Values{dec("9223372036854.775807"), dec("9223372036854.775807"),   dec("9223372036854.775808"),
                      dec("9223372036854.775808"), dec("-9223372036854.775808"),  dec("-9223372036854.775809"),
                      dec("9223372036854.775807"), dec("12345678901234567890.5"), dec("12345678901234567890.5")}
            << 6;
        // These texts have no decimals, so their digits fit 64 bits until they are multiplied by
        // 10^6: 9223372036854 becomes 9223372036854000000, which fits, while 9223372036855 becomes
        // 9223372036855000000, which does not.
        QTest::newRow("decimals: widened from a coarser text near the limit")
            << "numeric text(38,6)"
            << Cells{"'9223372036854'", "'9223372036855'", "'9223372036855'", "'922337203685477580'",
                     "'-922337203685477580'"}
            << Values{dec("9223372036854"), dec("9223372036855"), dec("9223372036855"), dec("922337203685477580"),
                      dec("-922337203685477580")}
            << 6;
        // Widened to the column's scale by every power of ten from 10^18 down to 1.
        Cells steps;
        Values stepValues;
        for (int scale = 0; scale <= 18; ++scale) {
            // Scale 0 gives 7, scale 1 gives 0.7 and scale 3 gives 0.007. At the column's 18
            // decimals the widest step turns 7 into 7 times 10^18, still within 64 bits.
            const QString text =
                scale == 0 ? QStringLiteral("7") : QStringLiteral("0.") + QString(scale - 1, u'0') + u'7';
            steps << quoted(text) << quoted(u'-' + text);
            // The bytes behind qPrintable() live until the end of the statement, which is enough
            // because dec() parses them at once.
            stepValues << dec(qPrintable(text)) << dec(qPrintable(u'-' + text));
        }
        QTest::newRow("decimals: every widening step") << "numeric text(38,18)" << steps << stepValues << 18;
        // Fixed4 counts ten-thousandths, so 12.5 is 125000 and 12 is 120000. With "blob" in the
        // type name SQLite converts nothing, and texts, integers and reals reach the reader as
        // they were written.
        QTest::newRow("four-decimal amounts: repeats, integers and reals")
            << "money blob" << Cells{"'12.5'", "'12.5'", "NULL", "'12.5'", "12", "'12'", "'12'", "12.5", "'12.5'"}
            << Values{Fixed4{125000}, Fixed4{125000}, Value(),        Fixed4{125000}, Fixed4{120000},
                      Fixed4{120000}, Fixed4{120000}, Fixed4{125000}, Fixed4{125000}}
            << 0;
        // 1.50000 has five decimals but loses nothing as 15000. The next two amounts are exactly
        // the largest and smallest 64-bit numbers of ten-thousandths; the others have fewer
        // decimals and must be padded, as 922337203685477.58 to 9223372036854775800.
        QTest::newRow("four-decimal amounts: finer spellings that are exact, and the edges of 64 bits")
            << "money text"
            << Cells{"'1.50000'",
                     "'922337203685477.5807'",
                     "'-922337203685477.5808'",
                     "'922337203685477.58'",
                     "'-922337203685477.58'",
                     "'922337203685477'",
                     "'92233720368547.758'"}
            << Values{Fixed4{15000},
                      Fixed4{std::numeric_limits<qint64>::max()},
                      Fixed4{std::numeric_limits<qint64>::min()},
                      Fixed4{9223372036854775800},
                      Fixed4{-9223372036854775800},
                      Fixed4{9223372036854770000},
                      Fixed4{922337203685477580}}
            << 0;
        // Text affinity leaves blobs alone, so the reader meets them in a text column. X'616263'
        // holds the bytes of abc, and the empty blob must come out as an empty text, not as the
        // NULL that follows.
        QTest::newRow("texts: blobs, the empty one among them")
            << "nvarchar(20)" << Cells{"X''", "X'616263'", "X''", "NULL", "X'616263'"}
            << Values{QString(""), QStringLiteral("abc"), QString(""), Value(), QStringLiteral("abc")} << 0;
        // The T layout and the bare date mean the same midnight as the text above them although
        // their bytes differ, while .5 adds 500 milliseconds and must not pass for a repeat.
        QTest::newRow("dates: repeats, both layouts, a fraction and the date alone")
            << "datetime"
            << Cells{"'2026-01-02 00:00:00'",
                     "'2026-01-02 00:00:00'",
                     "NULL",
                     "'2026-01-02 00:00:00'",
                     "'2026-01-02T00:00:00'",
                     "'2026-01-02 00:00:00'",
                     "'2026-01-02 00:00:00.5'",
                     "'2026-01-02 00:00:00.5'",
                     "'2026-01-02'",
                     "'2026-01-02'",
                     "'1899-12-30 23:59:59'",
                     "'2024-02-29 12:34:56'"}
            << Values{at(2026, 1, 2),
                      at(2026, 1, 2),
                      Value(),
                      at(2026, 1, 2),
                      at(2026, 1, 2),
                      at(2026, 1, 2),
                      at(2026, 1, 2, 0, 0, 0, 500),
                      at(2026, 1, 2, 0, 0, 0, 500),
                      at(2026, 1, 2),
                      at(2026, 1, 2),
                      at(1899, 12, 30, 23, 59, 59),
                      at(2024, 2, 29, 12, 34, 56)}
            << 0;

        // Repeats on either side of the move from codes to a plain array: 70,000 distinct dates
        // each twice outgrow the codes, and distinct amounts leave them early.
        Cells dates, amounts;
        Values dateValues, amountValues;
        for (int i = 0; i < 70000; ++i) {
            // One minute apart, so every i gives a new value; the last one, minute 69,999, falls
            // on 18 February 2000 at 14:39.
            const Value v = DateTime{DateTime::fromParts(2000, 1, 1).msecs + qint64(i) * 60000};
            for (int twice = 0; twice < 2; ++twice) {
                dates << quoted(v.toString());
                dateValues << v;
            }
        }
        for (int i = 0; i < 3000; ++i) {
            // The cents are i modulo 100, padded to two digits: 1505 gives 1505.05. The whole part
            // alone already makes each amount distinct.
            const QString text = QStringLiteral("%1.%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0'));
            // The first 1,500 amounts come once, so nearly nothing repeats at first; the later
            // ones come twice in a row.
            for (int times = 0; times < (i < 1500 ? 1 : 2); ++times) {
                amounts << quoted(text);
                amountValues << dec(qPrintable(text));
            }
            // After the pair of every seventh amount from 1505 on a NULL follows, so the next
            // value is compared across a gap.
            if (i >= 1500 && i % 7 == 0) {
                amounts << "NULL";
                amountValues << Value();
            }
        }
        QTest::newRow("dates: repeats past the last code") << "datetime" << dates << dateValues << 0;
        QTest::newRow("decimals: repeats once nearly every value is new")
            << "numeric text(19,6)" << amounts << amountValues << 6;
    }

    void storedAsHeld()
    {
        QFETCH(QString, declared);
        QFETCH(Cells, cells);
        QFETCH(Values, values);
        QFETCH(int, scale);
        const std::vector<Column> columns = readBack(declared, cells);
        const QString difference = firstDifference(columns.front(), values);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The scale is read at the end, when every cell has had its chance to widen it.
        if (columns.front().kind() == FieldKind::Decimal)
            QCOMPARE(columns.front().decimalScale(), scale);
    }

    void cellsThatAreNoValueOfTheType_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<Cells>("cells");
        // A valid date comes first in each date row, so that the bad cell is met with a previous
        // value to compare against.
        const QString good = QStringLiteral("'2026-01-02 00:00:00'");
        QTest::newRow("no such day after a repeat") << "datetime" << Cells{good, good, "'2026-02-30 00:00:00'"};
        QTest::newRow("hour 24") << "datetime" << Cells{good, "'2026-01-02 24:00:00'"};
        // The ñ takes two bytes, so the text is 19 bytes long like a full date and time. Its
        // length cannot give it away; only the bytes themselves can.
        QTest::newRow("a byte past ASCII among the digits") << "datetime" << Cells{good, "'2026-01-0ñ 00:00:0'"};
        QTest::newRow("a date as a number") << "datetime" << Cells{good, "20260102"};
        // An empty text in a decimal column is an error, neither zero nor NULL, and not a repeat
        // of the cell above either.
        QTest::newRow("empty decimal after a repeat") << "numeric text(19,6)" << Cells{"'1.5'", "'1.5'", "''"};
        QTest::newRow("letters for a decimal") << "numeric text(19,6)" << Cells{"'1.5'", "'1,5'"};
    }

    void cellsThatAreNoValueOfTheType()
    {
        QFETCH(QString, declared);
        QFETCH(Cells, cells);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, readBack(declared, cells));
    }

    void amountsFourDecimalsCannotHold_data()
    {
        // As ten-thousandths the second amount would be 9223372036854775808, one past the largest
        // 64-bit number, and the third -9223372036854775900, below the smallest. The first would
        // need a fifth decimal that is not zero.
        QTest::addColumn<QString>("cell");
        QTest::newRow("a fifth decimal") << "'1.00001'";
        QTest::newRow("past 64 bits") << "'922337203685477.5808'";
        QTest::newRow("past 64 bits, fewer decimals") << "'-922337203685477.59'";
    }

    void amountsFourDecimalsCannotHold()
    {
        QFETCH(QString, cell);
        // The 1.5 in front converts, so the second cell causes the failure. The exception is a
        // ConversionError here, where malformed cells give a DatabaseError.
        QVERIFY_THROWS_EXCEPTION(ConversionError, readBack(QStringLiteral("money text"), Cells{"'1.5'", cell}));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestSqliteCells)
#include "tst_sqlitecells.moc"
