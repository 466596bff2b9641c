/*
 * Turns a filter text into a column index, an operator and a whole number, then tests rows against
 * them one at a time. parse does all the checking of the text and throws on the first thing it
 * cannot accept, so matches can run per row without reporting errors. matches reduces a numeric
 * column's value to an order of -1, 0 or 1 against the literal, and the operator is applied to
 * that sign alone. The index is a position in the columns given to parse, so matches must get the
 * column at that same position.
 */
#include "filterexpression.h"

#include "errors.h"

#include <QRegularExpression>

#include <cmath>

namespace orvane {

int findColumn(const std::vector<Column> &columns, QStringView name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (QStringView(columns[i].name()).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

FilterExpression FilterExpression::parse(const QString &text, const std::vector<Column> &columns,
                                         const QString &component)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(=|<>|<=|>=|<|>)\s*([-+]?[0-9]+)\s*$)"));
    static const QRegularExpression none(QStringLiteral(R"(^\s*1\s*=\s*0\s*$)"));
    // Tested before any column is looked up, so this text parses even with an empty column list.
    if (none.match(text).hasMatch())
        return FilterExpression{.passesNone = true};
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw DatabaseError(QStringLiteral("%1: Filter \"%2\" is not a comparison of a column with a whole number")
                                .arg(component, text));
    FilterExpression f;
    const int column = findColumn(columns, m.capturedView(1));
    if (column < 0)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(component, m.captured(1)));
    f.column = std::size_t(column);
    const FieldKind kind = columns[f.column].kind();
    if (kind == FieldKind::Text || kind == FieldKind::DateTime)
        throw DatabaseError(QStringLiteral("%1: Filter \"%2\" compares the non-numeric field '%3' with a number")
                                .arg(component, text, columns[f.column].name()));
    bool ok = false;
    // Fails beyond 64 bits: 9223372036854775808 matches the pattern but is one too large.
    f.literal = m.capturedView(3).toLongLong(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("%1: Filter \"%2\" has a number out of range").arg(component, text));
    const QStringView op = m.capturedView(2);
    f.op = op == u"="    ? Op::Equal
           : op == u"<>" ? Op::NotEqual
           : op == u"<"  ? Op::Less
           : op == u"<=" ? Op::LessEqual
           : op == u">"  ? Op::Greater
                         : Op::GreaterEqual;
    return f;
}

bool FilterExpression::matches(const Column &c, std::size_t row) const
{
    // Comes before the operator, so a NULL fails "<>" as well.
    if (passesNone || c.isNull(row))
        return false;
    int order = 0;
    switch (c.kind()) {
    case FieldKind::Integer:
        order = c.integerAt(row) < literal ? -1 : (c.integerAt(row) > literal ? 1 : 0);
        break;
    case FieldKind::Fixed4: {
        // The column holds ten-thousandths: literal 5 becomes 50000, and a stored 50001 (5.0001)
        // is greater. The product can exceed 64 bits, hence Int128.
        const Int128 l = Int128(literal) * 10000;
        order = c.integerAt(row) < l ? -1 : (c.integerAt(row) > l ? 1 : 0);
        break;
    }
    case FieldKind::Float: {
        // Exactly: double(literal) rounds past 2^53, so that 9007199254740993 would equal 2^53.
        const double v = c.floatAt(row);
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (std::isnan(v))
            return false;
        // Converting such a value, infinities included, to qint64 would be undefined. -2^63 itself
        // still fits.
        if (v >= kTwoTo63 || v < -kTwoTo63) {
            order = v > 0 ? 1 : -1;
        } else {
            // With -2.5 against -2, whole is -2 and equal, so the fraction -0.5 decides: less.
            // Against -3, whole is already greater.
            const qint64 whole = qint64(v); // toward zero; v - whole is then exact
            const double fraction = v - double(whole);
            if (whole != literal)
                order = whole < literal ? -1 : 1;
            else
                order = fraction < 0 ? -1 : (fraction > 0 ? 1 : 0);
        }
        break;
    }
    case FieldKind::Decimal: {
        const auto o = Decimal{c.decimalAt(row), c.decimalScale()} <=> Decimal::fromInteger(literal);
        order = o < 0 ? -1 : (o > 0 ? 1 : 0);
        break;
    }
    // parse refuses text and date columns; an expression filled in by hand passes none of their
    // rows.
    default:
        return false;
    }
    switch (op) {
    case Op::Equal:
        return order == 0;
    case Op::NotEqual:
        return order != 0;
    case Op::Less:
        return order < 0;
    case Op::LessEqual:
        return order <= 0;
    case Op::Greater:
        return order > 0;
    case Op::GreaterEqual:
        return order >= 0;
    }
    return false;
}

} // namespace orvane
