// One column's storage against a plain model of its rows: whether the column keeps its few distinct
// values once (and a code per row) or a plain array, and whichever way it moved between the two on
// the way, every reader must answer what the rows hold.

#include "column.h"
#include "errors.h"
#include "testmain.h"
#include "value.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace orvane;

namespace {

// One write to a column, kept as data so that a whole history can stand in a test table and be run
// later against the column and its model alike. Steps are built by position, as in
// {Step::AppendText, {}, 0, bytes}, so the order of the members matters; the defaults on the last
// two let an Append give only its value.
struct Step {
    enum Op { Append, AppendText, Set, Erase, Clear, Shrink } op;
    Value value;           // Append, Set
    std::size_t row = 0;   // Set, Erase
    QByteArray bytes = {}; // AppendText: the bytes as a driver hands them, not through a QString
};
using Script = std::vector<Step>;

// The n-th value of a kind; the 0th is what a plain column stores for a NULL (0 or the empty text),
// so that a real zero and a NULL sit side by side in the cases.
Value nth(FieldKind kind, qint64 n)
{
    // Different n give different values within a kind, so a case holds as many distinct values as
    // its pick function gives distinct n. For n = 3 the results are 9, 37035 units, 259200000 ms,
    // 1.5, 3.03 and a text. Halves are exact in a double, so no rounding disturbs the bit
    // comparison of floats.
    switch (kind) {
    case FieldKind::Integer:
        return n * 3;
    case FieldKind::Fixed4:
        return Fixed4{n * 12345};
    case FieldKind::DateTime:
        return DateTime{n * 86400000};
    case FieldKind::Float:
        return double(n) * 0.5;
    case FieldKind::Decimal:
        return Decimal{Int128(n) * 101, 2};
    case FieldKind::Text:
        // The ñ takes two bytes in UTF-8 but one QChar, so a reader that confused bytes with
        // characters would give another text.
        return n == 0 ? QString() : QStringLiteral("valor %1 ñ").arg(n);
    }
    // Reached only by a kind that has no case above; the result is then a NULL.
    return {};
}

// The text must be a well-formed decimal, because the result of the parse is dereferenced
// unchecked. The way it is written sets the scale: 1.5 and 1.50 are equal but differ in scale.
Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }

// A column's declared type for the kind: decimals at scale 2, the others as the drivers describe them.
ColumnInfo infoFor(FieldKind kind)
{
    // The declared scale 2 is also the scale of the decimals nth() makes, so a case built from
    // nth() alone never rescales its column and ends at 2, the default that row() expects.
    return ColumnInfo{QStringLiteral("c"), kind, kind == FieldKind::Decimal ? 19 : 0,
                      kind == FieldKind::Decimal ? 2 : 0};
}

// Writes a script as a chain of calls. Each call only adds steps and returns the builder; no
// column exists until readersAgreeWithModel() runs the result. A row number therefore means the
// row at that point of the script, after the erases before it: in erase(0).erase(63) the second
// call drops what was row 64 at first.
class Builder
{
public:
    explicit Builder(FieldKind kind) : m_kind(kind) {}
    // rows values, the i-th being nth(pick(i)); every nullEvery-th a NULL (0: none).
    template <typename Pick>
    Builder &append(int rows, Pick pick, int nullEvery = 0)
    {
        // The test for nullEvery != 0 must come first, or the remainder would divide by zero. Row
        // 0 of the batch is a NULL whenever nullEvery is set: with 7 the NULLs are at 0, 7, 14 and
        // so on. i counts from 0 in each call, not from the column's size, so a second append()
        // repeats the values of the first when given the same pick.
        for (int i = 0; i < rows; ++i)
            m_script.push_back({Step::Append, nullEvery && i % nullEvery == 0 ? Value() : nth(m_kind, pick(i))});
        return *this;
    }
    Builder &value(const Value &v)
    {
        // One given value; Value() appends a NULL, whatever the builder's kind.
        m_script.push_back({Step::Append, v});
        return *this;
    }
    Builder &text(const QByteArray &bytes)
    {
        // The empty value and row 0 only fill the places before bytes; the AppendText branch does
        // not read them.
        m_script.push_back({Step::AppendText, {}, 0, bytes});
        return *this;
    }
    Builder &set(std::size_t row, const Value &v)
    {
        // The row must exist when the step runs: the model is indexed without a check.
        m_script.push_back({Step::Set, v, row});
        return *this;
    }
    template <typename Pick>
    Builder &setRows(int from, int to, Pick pick)
    {
        // from is included and to is not, and pick() gets the row number itself, unlike in
        // append(), where it gets the position in the batch.
        for (int i = from; i < to; ++i)
            set(std::size_t(i), nth(m_kind, pick(i)));
        return *this;
    }
    Builder &erase(std::size_t row)
    {
        // Later rows move down by one, in the model as in the column, so the steps that follow
        // count without the erased row.
        m_script.push_back({Step::Erase, {}, row});
        return *this;
    }
    Builder &clear()
    {
        // The same column goes on being used, so the rows appended next start again at 0 and must
        // show nothing of the earlier ones.
        m_script.push_back({Step::Clear, {}});
        return *this;
    }
    Builder &shrink()
    {
        // Changes no row, so the model has nothing to do for this step.
        m_script.push_back({Step::Shrink, {}});
        return *this;
    }
    // A copy, so that the test table owns its script after the temporary builder is gone.
    Script script() const { return m_script; }

private:
    FieldKind m_kind;
    Script m_script;
};

// The kinds that nth() and firstDifference() have a case for; the shared cases below run once for
// each.
const FieldKind kKinds[] = {FieldKind::Integer, FieldKind::Fixed4,  FieldKind::DateTime,
                            FieldKind::Float,   FieldKind::Decimal, FieldKind::Text};

// With ==, a NaN would differ from itself and 0.0 would equal -0.0. Comparing the 64 bits gives
// the opposite answer in both cases, which is what a column that must return the stored number
// needs.
bool sameFloat(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }

// Where the column first differs from the model, or an empty text.
QString firstDifference(const Column &c, const std::vector<Value> &model)
{
    // Checked before the loop, which asks the column for each row of the model and would otherwise
    // read past the end of a shorter column.
    if (c.size() != model.size())
        return QStringLiteral("%1 rows, expected %2").arg(c.size()).arg(model.size());
    for (std::size_t row = 0; row < model.size(); ++row) {
        const Value &want = model[row];
        // Builds the message for the current row. The arg() with two texts fills %2 and %3 in one
        // pass, so a percent sequence inside the first text is not taken for a place to fill.
        const auto differs = [&](const QString &what) {
            return QStringLiteral("row %1: %2 (expected %3)").arg(row).arg(what, want.toString());
        };
        // The null flag is compared first, since the typed readers are asked only about rows that
        // hold a value.
        if (c.isNull(row) != want.isNull())
            return differs(QStringLiteral("null is %1").arg(c.isNull(row)));
        // For a NULL, isNull() and value() must agree. The typed readers are skipped, as the row
        // has no value to compare with.
        if (want.isNull()) {
            if (!c.value(row).isNull())
                return differs(QStringLiteral("value() not null"));
            continue;
        }
        bool raw = true;
        // Picks the typed reader by the column's kind. integerAt() serves three kinds and returns
        // the bare number: the integer, the units of a Fixed4 or the milliseconds of a DateTime.
        switch (c.kind()) {
        case FieldKind::Integer:
            raw = c.integerAt(row) == want.asInteger();
            break;
        case FieldKind::Fixed4:
            raw = c.integerAt(row) == want.asFixed4().units;
            break;
        case FieldKind::DateTime:
            raw = c.integerAt(row) == want.asDateTime().msecs;
            break;
        case FieldKind::Float:
            raw = sameFloat(c.floatAt(row), want.asFloat());
            break;
        case FieldKind::Decimal:
            // decimalAt() gives units that mean nothing without the column's scale, so the two are
            // joined before comparing. After a column has moved to scale 3, its 1500 must still
            // equal the model's 1.5.
            raw = Decimal{c.decimalAt(row), c.decimalScale()} == want.asDecimal();
            break;
        case FieldKind::Text:
            // Both sides are compared as UTF-8 with their full length, so bytes after an embedded
            // NUL count too.
            raw = c.textAt(row) == want.asText().toUtf8().toStdString();
            break;
        }
        if (!raw)
            return differs(QStringLiteral("raw access gives another value"));
        const Value got = c.value(row);
        // Floats go through sameFloat() here as well, or a NaN read back correctly would be
        // reported as a difference.
        if (c.kind() == FieldKind::Float ? !sameFloat(got.asFloat(), want.asFloat()) : got != want)
            return differs(QStringLiteral("value() is %1").arg(got.toString()));
        // Decimals of different scale can be equal, so the comparison above would accept 1.5 from
        // a column at scale 3; the scale has to be looked at on its own.
        if (c.kind() == FieldKind::Decimal && got.asDecimal().scale != c.decimalScale())
            return differs(QStringLiteral("value() at scale %1, not the column's").arg(got.asDecimal().scale));
    }
    // An empty text tells the caller that the column and the model agree.
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestColumn : public QObject
{
    Q_OBJECT
private slots:
    void readersAgreeWithModel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("scale"); // the decimal scale expected at the end

        // Fills a stretch with nth(1), for cases where only the position of the NULLs and the
        // erased rows matters.
        const auto same = [](int) { return 1; };
        for (const FieldKind kind : kKinds) {
            const QString k = kindName(kind);
            // Adds the case under the kind's name, so that a failure tells which of the kinds
            // broke. The scale is compared for decimal columns only; the other kinds carry it
            // unused.
            auto row = [&](const char *name, const Builder &b, int scale = 2) {
                QTest::newRow(qPrintable(k + QStringLiteral(": ") + QLatin1String(name)))
                    << int(kind) << b.script() << scale;
            };
            // Row 0 is a NULL and row 3 a real zero (3 % 3 is 0, and 3 is no multiple of 7), so
            // the two must stay apart though only three distinct values exist.
            row("few distinct, zero and NULL among them", Builder(kind).append(
                                                              3000, [](int i) { return i % 3; }, 7));
            // 7 and 400 share no factor, so i * 7 % 400 runs through 400 values before repeating.
            // With each 11th row a NULL, the 257th distinct value arrives at row 282, in the
            // middle of the appends.
            row("past 256 values mid-fetch", Builder(kind).append(
                                                 3000, [](int i) { return i * 7 % 400; }, 11));
            // Two rows for each n make 70000 distinct values, more than the 65536 that 16 bits can
            // number. No pair is lost to the NULLs, which are 13 rows apart. The set() on row 1
            // comes before the erase of row 0, so the changed row ends up first.
            row("past the last code mid-fetch", Builder(kind)
                                                    .append(
                                                        140000, [](int i) { return i / 2; }, 13)
                                                    .set(1, nth(kind, 3))
                                                    .erase(0));
            // No value repeats among the 5000 rows until the set(), which gives row 4000 the value
            // that row 2 holds.
            row("unique from the start", Builder(kind).append(5000, [](int i) { return i; }).set(4000, nth(kind, 2)));
            // The appends bring two values, and the 300 rows set afterwards bring 1000 to 1299:
            // 302 in all, so the count passes 256 while existing rows are being overwritten. Each
            // fifth of these rows was a NULL and becomes a value.
            row("past 256 values by set()", Builder(kind)
                                                .append(
                                                    1000, [](int i) { return i % 2; }, 5)
                                                .setRows(0, 300, [](int i) { return 1000 + i; }));
            // Two values first, then 66000 new ones written over existing rows: 66002 distinct
            // values, again more than 65536. Rows 66000 to 69999 are left alone and must keep what
            // they held before.
            row("past the last code by set()", Builder(kind)
                                                   .append(
                                                       70000, [](int i) { return i % 2; }, 9)
                                                   .setRows(0, 66000, [](int i) { return 10 + i; })
                                                   .append(10, same));
            // The appends hold no NULL: they are zeros with nth(1) at each 50th row. The set()
            // calls then turn rows 0, 1 and 50 into NULLs, write a zero over a zero in row 2 and
            // bring a new value to row 3.
            row("mostly NULL, set both ways", Builder(kind)
                                                  .append(
                                                      500, [](int i) { return i % 50 ? 0 : 1; }, 0)
                                                  .set(0, Value())
                                                  .set(1, Value())
                                                  .set(2, nth(kind, 0))
                                                  .set(3, nth(kind, 5))
                                                  .set(50, Value())
                                                  .value(Value())
                                                  .value(nth(kind, 0)));
            row("rows erased before and after the move to plain", Builder(kind)
                                                                      .append(
                                                                          2000, [](int i) { return i % 5; }, 6)
                                                                      .erase(0)
                                                                      .erase(1000)
                                                                      .erase(1997)
                                                                      .append(140000, [](int i) { return i / 2; })
                                                                      .erase(5)
                                                                      .erase(70000)
                                                                      .erase(141996)
                                                                      .set(3, nth(kind, 4)));
            // Null flags are held a bit a row, in 64-row words, from a column's first null on.
            row("NULLs on both sides of 64-row words, erased and set across them", Builder(kind)
                                                                                       .append(63, same)
                                                                                       .value(Value())
                                                                                       .value(Value())
                                                                                       .append(62, same)
                                                                                       .value(Value())
                                                                                       .value(Value())
                                                                                       .append(70, same)
                                                                                       .erase(0)
                                                                                       .erase(63)
                                                                                       .set(126, Value())
                                                                                       .set(127, nth(kind, 2))
                                                                                       .set(191, Value())
                                                                                       .set(192, Value())
                                                                                       .erase(191)
                                                                                       .append(3, same));
            // Erasing row 130 while it is the last one removes the only NULL; a flag left behind
            // would make the next value appended there read as a NULL. The second NULL starts at
            // row 132 and moves to 130 as rows 131 and 0 go, with 70 values after it.
            row("a last NULL erased, then values appended where it was", Builder(kind)
                                                                             .append(130, same)
                                                                             .value(Value())
                                                                             .erase(130)
                                                                             .append(2, same)
                                                                             .value(Value())
                                                                             .erase(131)
                                                                             .erase(0)
                                                                             .append(70, same));
            // The only NULL is appended as row 1000, and the two erases before it bring it to row
            // 998. Its flag has to move with it, and the five values after it must not read as
            // NULLs.
            row("the first NULL late, then rows erased before it", Builder(kind)
                                                                       .append(1000, [](int i) { return i % 4; })
                                                                       .value(Value())
                                                                       .erase(10)
                                                                       .erase(0)
                                                                       .append(5, same));
            // A column whose rows keep bringing new values goes plain on the way, its values the same.
            row("new values in most rows, past 4096 of them", Builder(kind)
                                                                  .append(
                                                                      9000, [](int i) { return i * 2 / 3; }, 13)
                                                                  .set(2, nth(kind, 5))
                                                                  .erase(4096)
                                                                  .append(10, same));
            // The first 6000 rows bring 4000 distinct values (the last is 5999 * 2 / 3 = 3999),
            // fewer than the 4096 of the case before, and the next 6000 use only seven.
            row("new values in most rows, then repeats", Builder(kind)
                                                             .append(6000, [](int i) { return i * 2 / 3; })
                                                             .append(
                                                                 6000, [](int i) { return i % 7; }, 11));
            // Rows go from the last to the first, so each number given is a valid row at its turn.
            // The empty column then has to accept new values.
            row("erased down to nothing and filled again",
                Builder(kind).append(3, same).erase(2).erase(1).erase(0).append(3, [](int i) { return i; }));
            // 200 distinct values in 300 rows. Writes follow the shrink, because a column that has
            // given up spare room must still accept an append and a set().
            row("shrunk when values hardly repeat", Builder(kind)
                                                        .append(
                                                            300, [](int i) { return i % 200; }, 17)
                                                        .shrink()
                                                        .append(10, same)
                                                        .set(5, nth(kind, 7)));
            // Only three values in 1000 rows, and nth(7) is none of them, so the column has to
            // take in a new value after the shrink.
            row("shrunk with values repeating",
                Builder(kind).append(1000, [](int i) { return i % 3; }).shrink().append(10, same).set(5, nth(kind, 7)));
            // 70000 distinct values come before the clear; afterwards the column holds two, with
            // NULLs at each third row. Row 0 is one of those NULLs until the set().
            row("cleared after the move to plain", Builder(kind)
                                                       .append(140000, [](int i) { return i / 2; })
                                                       .clear()
                                                       .append(
                                                           100, [](int i) { return i % 2; }, 3)
                                                       .set(0, nth(kind, 9)));
        }

        // The same bytes are one value wherever they come from; bytes that differ past a NUL are not.
        const QByteArray withNul("a\0b", 3), otherNul("a\0c", 3);
        // Row 0 becomes a NULL although row 1 holds the same text, which must stay EUR; row 3 goes
        // the other way, from NULL to EUR. Rows 5 to 8 hold a NUL b, a, a NUL c, and a NUL b
        // again.
        QTest::newRow("Text: same bytes, empty text and NULL") << int(FieldKind::Text)
                                                               << Builder(FieldKind::Text)
                                                                      .text(QByteArray("EUR"))
                                                                      .value(QStringLiteral("EUR"))
                                                                      .text(QByteArray())
                                                                      .value(Value())
                                                                      .value(QString(""))
                                                                      .text(withNul)
                                                                      .text(QByteArray("a"))
                                                                      .text(otherNul)
                                                                      .text(QByteArray(withNul))
                                                                      .set(0, Value())
                                                                      .set(3, QStringLiteral("EUR"))
                                                                      .script()
                                                               << 0;
        // Equal decimals written at different scales are one value; a finer one rescales the column,
        // and one past 64 bits widens it.
        QTest::newRow("Decimal: scales that compare equal, then a finer one") << int(FieldKind::Decimal)
                                                                              << Builder(FieldKind::Decimal)
                                                                                     .value(dec("1.5"))
                                                                                     .value(dec("1.50"))
                                                                                     .value(dec("1"))
                                                                                     .value(dec("0.00"))
                                                                                     .value(dec("0"))
                                                                                     .value(Value())
                                                                                     .set(0, dec("2.0"))
                                                                                     .value(dec("0.125"))
                                                                                     .value(dec("1.5"))
                                                                                     .script()
                                                                              << 3;
        // The NULL row takes a value with four decimals, so the column ends at scale 4 and the 1.5
        // in row 0 must still read as 1.5, now 15000 units.
        QTest::newRow("Decimal: finer scale by set()")
            << int(FieldKind::Decimal)
            << Builder(FieldKind::Decimal).value(dec("1.5")).value(Value()).set(1, dec("-0.0001")).script() << 4;
        // The long value is about 1.2 * 10^24 units at scale 2, where 64 bits end near 9.2 *
        // 10^18. The 1.25 is written before and after it and must read the same, and the scale
        // stays 2.
        QTest::newRow("Decimal: past 64 bits") << int(FieldKind::Decimal)
                                               << Builder(FieldKind::Decimal)
                                                      .value(dec("1.25"))
                                                      .value(dec("1.25"))
                                                      .value(Value())
                                                      .value(dec("12345678901234567890123.45"))
                                                      .value(dec("1.25"))
                                                      .set(0, dec("-99999999999999999999999.99"))
                                                      .script()
                                               << 2;
        // At scale 2, 1E+30 is 10^32 units. The exponent must not lower the column's scale, so 2
        // is expected still.
        QTest::newRow("Decimal: past 64 bits by set()")
            << int(FieldKind::Decimal)
            << Builder(FieldKind::Decimal).value(dec("1.25")).value(dec("0")).set(1, dec("1E+30")).script() << 2;
        // A float's bits are its value: 0 and -0, and NaN, stay what they were.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Row 0 changes from 0.0 to -0.0 by set(). The two compare equal with ==, so a write
        // skipped for an equal value would show up here.
        QTest::newRow("Float: signed zeros, NaN and infinity") << int(FieldKind::Float)
                                                               << Builder(FieldKind::Float)
                                                                      .value(0.0)
                                                                      .value(-0.0)
                                                                      .value(Value())
                                                                      .value(nan)
                                                                      .value(std::numeric_limits<double>::infinity())
                                                                      .value(-0.0)
                                                                      .set(0, -0.0)
                                                                      .script()
                                                               << 0;
    }

    void readersAgreeWithModel()
    {
        QFETCH(int, kind);
        QFETCH(Script, script);
        QFETCH(int, scale);
        Column c(infoFor(FieldKind(kind)));
        std::vector<Value> model;
        // Each step goes to the column and then to the model, so both see the same history. They
        // are compared only after the last step.
        for (const Step &s : script) {
            switch (s.op) {
            case Step::Append:
                c.append(s.value);
                model.push_back(s.value);
                break;
            case Step::AppendText:
                // The length is passed along with the pointer, so a NUL inside the bytes does not
                // end the text. The model takes the same bytes decoded, and firstDifference()
                // encodes them again.
                c.appendText(std::string_view(s.bytes.constData(), std::size_t(s.bytes.size())));
                model.push_back(QString::fromUtf8(s.bytes));
                break;
            case Step::Set:
                c.set(s.row, s.value);
                model[s.row] = s.value;
                break;
            case Step::Erase:
                c.erase(s.row);
                model.erase(model.begin() + std::ptrdiff_t(s.row));
                break;
            case Step::Clear:
                c.clear();
                model.clear();
                break;
            case Step::Shrink:
                c.shrinkToFit();
                break;
            }
        }
        const QString difference = firstDifference(c, model);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        if (FieldKind(kind) == FieldKind::Decimal)
            QCOMPARE(c.decimalScale(), scale);
    }

    void failedWriteLeavesColumnAsItWas()
    {
        // A value a decimal column cannot hold exactly is refused, and the rows keep their values
        // whichever storage they were in.
        Column c(infoFor(FieldKind::Decimal));
        // Receives only the writes that succeed, so after a refused one it still tells what the
        // column must hold.
        std::vector<Value> model;
        // Ten rows alternating between 0.00 and 1.01, so that the refused writes below meet
        // repeated values.
        for (int i = 0; i < 10; ++i) {
            c.append(nth(FieldKind::Decimal, i % 2));
            model.push_back(nth(FieldKind::Decimal, i % 2));
        }
        // A text that is no number is refused by set() and by append() alike.
        QVERIFY_THROWS_EXCEPTION(ConversionError, c.set(0, Value(QStringLiteral("uno"))));
        QVERIFY_THROWS_EXCEPTION(ConversionError, c.append(Value(QStringLiteral("dos"))));
        // This value is 10^38 - 1 units at scale 2. The column still holds it, but it leaves no
        // room for a finer scale.
        c.append(dec("999999999999999999999999999999999999.99"));
        model.push_back(dec("999999999999999999999999999999999999.99"));
        // 0.001 needs scale 3, which would take the large value to about 10^39 units, past the 1.7
        // * 10^38 of a signed 128-bit number. For set() it does not help that row 0 itself holds
        // little: the whole column shares one scale.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.append(dec("0.001")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.set(0, dec("0.001")));
        // The size is compared too, so a refused append that left a row behind would be caught.
        const QString difference = firstDifference(c, model);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

// The test class is declared in this source file, so the moc output for its Q_OBJECT is included
// after it.
ORVANE_TEST_GUILESS_MAIN(TestColumn)
#include "tst_column.moc"
