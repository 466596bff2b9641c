// FilterExpression::parse on any text: it takes exactly one comparison of a numeric column with a
// 64-bit whole number, as a plain reading of that grammar does, or "1=0", which keeps no row;
// refuses everything else with the error that says why; and the comparison it takes keeps exactly
// the rows that compare so.

#include "errors.h"
#include "filterexpression.h"
#include "fuzzsupport.h"

#include <limits>

using namespace orvane;
using namespace orvane::fuzz;
using Op = FilterExpression::Op;

namespace {

// One column of each kind, with the values where comparisons go wrong: the ends of 64 bits, halves,
// doubles past 2^53, decimals wider than 64 bits.
std::vector<Column> makeColumns()
{
    std::vector<Column> columns;
    // Seven add() calls fill exactly this capacity; an eighth column needs a larger number, since
    // growing the vector would move the columns that entry, amount and the others refer to.
    columns.reserve(7); // the references below must stay valid
    auto add = [&](const char *name, FieldKind kind, int precision = 0, int scale = 0) -> Column & {
        return columns.emplace_back(ColumnInfo{QString::fromLatin1(name), kind, precision, scale});
    };
    constexpr qint64 kMin = std::numeric_limits<qint64>::min(), kMax = std::numeric_limits<qint64>::max();
    Column &entry = add("DocEntry", FieldKind::Integer);
    Column &amount = add("Amount", FieldKind::Fixed4, 19, 4);
    Column &rate = add("Rate", FieldKind::Float);
    Column &total = add("DocTotal", FieldKind::Decimal, 38, 6);
    // A name with an underscore and a digit, to try those characters in a name. Its values are the
    // complements of DocEntry's (42 becomes -43), so the two integer columns answer the same
    // comparison differently.
    Column &other = add("_9", FieldKind::Integer);
    Column &name = add("CardName", FieldKind::Text);
    Column &date = add("DocDate", FieldKind::DateTime);
    const qint64 ints[] = {0, -1, 1, 42, kMin, kMax, kMin + 1, kMax - 1};
    // Counted in ten-thousandths: 5000 is 0.5 and 420000 is 42.
    const qint64 units[] = {0, 5000, -5000, 420000, kMax, kMin, 10000, -10000};
    // Around 2^53 and at both ends of 64 bits: 9223372036854775808 is one more than the largest
    // literal, while its negative equals the smallest.
    const double doubles[] = {
        0.0, -0.0, 0.5, 42.0, 9007199254740992.0, 9007199254740994.0, 9223372036854775808.0, -9223372036854775808.0};
    const char *decimals[] = {"0",
                              "0.5",
                              "-0.5",
                              "42",
                              "42.000001",
                              "99999999999999999999999999999999.999999",
                              "-9223372036854775808.5",
                              "9223372036854775807"};
    // One pass fills row i of every column, so each array above must hold eight values and the
    // columns stay equally long.
    for (int i = 0; i < 8; ++i) {
        entry.appendInteger(ints[i]);
        other.appendInteger(~ints[i]);
        amount.appendInteger(units[i]);
        rate.appendFloat(doubles[i]);
        total.appendDecimal(*Decimal::parse(std::string_view(decimals[i])));
        name.appendText("x");
        date.appendInteger(ints[i]);
    }
    // A ninth row, NULL in each column, which no comparison may keep, not even "<>".
    for (Column &c : columns)
        c.appendNull();
    return columns;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Other
// Unicode spaces are not blanks here.
bool isBlank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isWordStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

// "1=0", blanks anywhere between and around its three characters.
bool readsAsNoRows(QStringView t)
{
    // Blanks are dropped before comparing, so " 1 = 0 " passes, while "1=00" and "+1=0" do not.
    QString kept;
    for (const QChar c : t)
        if (!isBlank(c))
            kept += c;
    return kept == QLatin1String("1=0");
}

// The grammar read plainly: blanks, a name, blanks, an operator, blanks, a signed whole number,
// blanks. The number is kept as its text; whether it fits 64 bits is the parser's second question.
struct Reading {
    QString name;
    Op op = Op::Equal;
    bool negative = false;
    QString digits;
};

// Checks the shape only: whether the column exists, is numeric and the number fits is left to the
// caller. One index moves forward through the text, and each part must begin where the one before
// it ended.
std::optional<Reading> read(QStringView t)
{
    qsizetype i = 0;
    auto blanks = [&] {
        while (i < t.size() && isBlank(t[i]))
            ++i;
    };
    Reading r;
    blanks();
    // A name cannot begin with a digit, so "1=0" gives nullopt here and has to be recognised by
    // readsAsNoRows() first.
    if (i == t.size() || !isWordStart(t[i]))
        return std::nullopt;
    const qsizetype nameStart = i;
    while (i < t.size() && (isWordStart(t[i]) || isDigit(t[i])))
        ++i;
    r.name = t.mid(nameStart, i - nameStart).toString();
    blanks();
    // False at the end of the text, so the tests below need no bounds check of their own.
    auto next = [&](char16_t c) { return i < t.size() && t[i] == c; };
    if (next(u'=')) {
        r.op = Op::Equal, ++i;
    } else if (next(u'<')) {
        ++i;
        // The two characters of an operator must touch. In "a < = 5" this yields Less, and the '='
        // left over is neither sign nor digit, so the text is refused below.
        r.op = next(u'>') ? (++i, Op::NotEqual) : next(u'=') ? (++i, Op::LessEqual) : Op::Less;
    } else if (next(u'>')) {
        ++i;
        r.op = next(u'=') ? (++i, Op::GreaterEqual) : Op::Greater;
    } else {
        return std::nullopt;
    }
    blanks();
    // At most one sign, directly before the digits: "--5" and "- 5" both stop with no digits read.
    if (next(u'+') || next(u'-'))
        r.negative = t[i++] == u'-';
    const qsizetype digitsStart = i;
    while (i < t.size() && isDigit(t[i]))
        ++i;
    if (i == digitsStart)
        return std::nullopt;
    r.digits = t.mid(digitsStart, i - digitsStart).toString();
    blanks();
    // Anything left over refuses the whole text: "Rate = 42.5" stops at the point, although the
    // column itself holds fractions.
    if (i != t.size())
        return std::nullopt;
    return r;
}

// Expects characters '0' to '9' only. Leading zeros leave the magnitude at 0, so they never push a
// number out of range.
std::optional<qint64> wholeNumber(bool negative, QStringView digits)
{
    // Magnitudes up to 2^63 fit in an unsigned 64-bit number; past 20 digits nothing fits.
    unsigned long long magnitude = 0;
    for (const QChar c : digits) {
        // Tested before multiplying, because unsigned overflow would wrap unnoticed. The bound is
        // 1844674407370955160; ten times that plus 9 still fits in 64 bits.
        if (magnitude > (~0ull - 9) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + unsigned(c.unicode() - '0');
    }
    // The negative side reaches one further: -9223372036854775808 is taken, 9223372036854775808 is
    // not.
    const unsigned long long limit = negative ? (1ull << 63) : (1ull << 63) - 1;
    if (magnitude > limit)
        return std::nullopt;
    // Negated while still unsigned, as 2^63 has no positive qint64 to negate; 0 - 2^63 wraps to
    // the bits of the smallest qint64.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Gives -1, 0 or 1 using only '<'. An unordered pair, as with a NaN, would come out as 0;
// makeColumns() stores no NaN.
template <typename T, typename U>
int order(const T &a, const U &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The comparison of a row's value with the literal, done exactly: x86 long double holds every
// double and every 64-bit integer.
std::optional<int> exactOrder(const Column &c, std::size_t row, qint64 literal)
{
    if (c.isNull(row))
        return std::nullopt;
    switch (c.kind()) {
    case FieldKind::Integer:
        return order(c.integerAt(row), literal);
    case FieldKind::Fixed4:
        // Widened before multiplying, since a literal near 2^63 times 10000 passes 64 bits. An
        // amount of 0.5 against 1 compares 5000 with 10000.
        return order(Int128(c.integerAt(row)), Int128(literal) * 10000);
    case FieldKind::Float:
        // As a double, the literal 9223372036854775807 would round up to 2^63 and wrongly equal
        // the row holding that value.
        return order(static_cast<long double>(c.floatAt(row)), static_cast<long double>(literal));
    case FieldKind::Decimal: {
        // The literal is brought to the column's scale instead of dividing the row's value, which
        // would lose its fraction. At scale 6, 42 becomes 42000000, one less than 42.000001.
        Int128 scaled = literal;
        for (int i = 0; i < c.decimalScale(); ++i)
            scaled *= 10;
        return order(c.decimalAt(row), scaled);
    }
    default:
        return std::nullopt;
    }
}

// Takes the sign from order(): for a row of 0.5 and the literal 1 it is -1, so Less, LessEqual and
// NotEqual hold.
bool holds(Op op, int o)
{
    switch (op) {
    case Op::Equal:
        return o == 0;
    case Op::NotEqual:
        return o != 0;
    case Op::Less:
        return o < 0;
    case Op::LessEqual:
        return o <= 0;
    case Op::Greater:
        return o > 0;
    case Op::GreaterEqual:
        return o >= 0;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built on the first input and shared by all later ones; const, so no input can change the
    // rows for the next.
    static const std::vector<Column> columns = makeColumns();
    static const QString component = QStringLiteral("ADOTable1");
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (readsAsNoRows(text)) {
        std::optional<FilterExpression> none;
        try {
            none = FilterExpression::parse(text, columns, component);
        } catch (const DatabaseError &e) {
            fail("\"1=0\" is taken", shown(text) + QStringLiteral(" was refused: ") + e.message());
        }
        if (!none->passesNone)
            fail("\"1=0\" keeps no row", shown(text) + QStringLiteral(" was taken as a comparison"));
        // Every column is tried, text, dates and NULL rows included, because this filter belongs
        // to no column.
        for (const Column &c : columns)
            for (std::size_t row = 0; row < c.size(); ++row)
                if (none->matches(c, row))
                    fail("\"1=0\" keeps no row", shown(text) + QStringLiteral(" kept a row of ") + c.name());
        return 0;
    }

    // What the text must give: a refusal naming its reason, or this comparison.
    const auto reading = read(text);
    // Stays null when the text must be taken. The order of the tests fixes which reason is
    // expected: a text column compared with a number that is too large counts as non-numeric, not
    // out of range.
    const char *refusal = nullptr;
    int column = -1;
    std::optional<qint64> literal;
    if (!reading) {
        refusal = "is not a comparison";
    } else if ((column = findColumn(columns, reading->name)) < 0) {
        refusal = "not found";
    } else if (const FieldKind k = columns[std::size_t(column)].kind();
               k == FieldKind::Text || k == FieldKind::DateTime) {
        refusal = "non-numeric field";
    } else if (!(literal = wholeNumber(reading->negative, reading->digits))) {
        refusal = "out of range";
    }

    std::optional<FilterExpression> parsed;
    try {
        parsed = FilterExpression::parse(text, columns, component);
    } catch (const DatabaseError &e) {
        if (!refusal)
            fail("a comparison of a numeric column with a 64-bit number is taken",
                 shown(text) + QStringLiteral(" was refused: ") + e.message());
        if (!e.message().startsWith(component + QStringLiteral(": ")) || !e.message().contains(QLatin1String(refusal)))
            fail("a refusal says why",
                 shown(text) + QStringLiteral(" expected \"%1\", got: ").arg(QLatin1String(refusal)) + e.message());
        return 0;
    }
    if (!refusal && parsed->passesNone)
        fail("only \"1=0\" keeps no row", shown(text) + QStringLiteral(" was taken as \"1=0\""));
    if (refusal)
        fail("no text outside the grammar is taken",
             shown(text) + QStringLiteral(" was taken; expected a refusal: %1").arg(QLatin1String(refusal)));
    // Dereferencing reading and literal relies on refusal being null, which means that every test
    // above passed and both were set.
    if (int(parsed->column) != column || parsed->op != reading->op || parsed->literal != *literal)
        fail("the comparison taken is the text's",
             shown(text) + QStringLiteral(" gave column %1, operator %2, number %3")
                               .arg(parsed->column)
                               .arg(int(parsed->op))
                               .arg(parsed->literal));

    const Column &c = columns[parsed->column];
    for (std::size_t row = 0; row < c.size(); ++row) {
        const auto o = exactOrder(c, row, parsed->literal);
        // A NULL row has no order, so it is expected to be left out whatever the operator.
        const bool expected = o && holds(parsed->op, *o);
        if (parsed->matches(c, row) != expected)
            fail("a filter keeps exactly the rows that compare so",
                 shown(text) +
                     QStringLiteral(" on %1 = %2: kept %3").arg(c.name(), c.value(row).toString()).arg(int(!expected)));
    }
    return 0;
}
