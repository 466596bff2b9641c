#include "column.h"

#include "errors.h"

#include <algorithm>

namespace orvane {

FieldKind fieldKindFor(SqlFamily family, int precision, int scale)
{
    switch (family) {
    case SqlFamily::Integer:
        return FieldKind::Integer;
    case SqlFamily::Decimal:
        if (scale == 0 && precision < 10)
            return FieldKind::Integer;
        if (scale > 4 || precision > 19)
            return FieldKind::Decimal;
        return FieldKind::Fixed4;
    case SqlFamily::Money:
        return FieldKind::Fixed4;
    case SqlFamily::Float:
        return FieldKind::Float;
    case SqlFamily::DateTime:
        return FieldKind::DateTime;
    case SqlFamily::Text:
        return FieldKind::Text;
    }
    return FieldKind::Text;
}

Column::Column(ColumnInfo info) : m_info(std::move(info)), m_scale(std::clamp(m_info.scale, 0, 38)) {}

Value Column::value(std::size_t row) const
{
    if (m_nulls[row])
        return {};
    switch (m_info.kind) {
    case FieldKind::Integer:
        return m_ints[row];
    case FieldKind::Fixed4:
        return Fixed4{m_ints[row]};
    case FieldKind::DateTime:
        return DateTime{m_ints[row]};
    case FieldKind::Float:
        return m_doubles[row];
    case FieldKind::Decimal:
        return Decimal{decimalAt(row), m_scale};
    case FieldKind::Text: {
        const auto t = textAt(row);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
    return {};
}

void Column::appendNull()
{
    m_nulls.push_back(true);
    switch (m_info.kind) {
    case FieldKind::Integer:
    case FieldKind::Fixed4:
    case FieldKind::DateTime:
        m_ints.push_back(0);
        break;
    case FieldKind::Float:
        m_doubles.push_back(0);
        break;
    case FieldKind::Decimal:
        pushDecimalUnits(0);
        break;
    case FieldKind::Text:
        m_texts.append({});
        break;
    }
}

void Column::appendInteger(qint64 v)
{
    Q_ASSERT_X(holdsIntegers(), "Column::appendInteger", "not an integer, four-decimal or date-time column");
    m_nulls.push_back(false);
    m_ints.push_back(v);
}

void Column::appendFloat(double v)
{
    Q_ASSERT_X(kind() == FieldKind::Float, "Column::appendFloat", "not a floating column");
    m_nulls.push_back(false);
    m_doubles.push_back(v);
}

void Column::appendDecimal(const Decimal &v)
{
    Q_ASSERT_X(kind() == FieldKind::Decimal, "Column::appendDecimal", "not a decimal column");
    // The usual case, once per loaded cell: the column's own scale, or a smaller one and a value far
    // from the limits, where widening cannot overflow.
    constexpr Int128 kSmall = Int128(1) << 62;
    if (v.scale <= m_scale && v.units < kSmall && v.units > -kSmall && m_scale - v.scale <= 18) {
        static constexpr qint64 kPowers[] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000};
        m_nulls.push_back(false);
        pushDecimalUnits(v.units * kPowers[m_scale - v.scale]);
        return;
    }
    if (v.scale > m_scale)
        rescaleDecimals(v.scale);
    const auto r = v.rescaled(m_scale);
    if (!r)
        throw DatabaseError(
            QStringLiteral("The value %1 of column '%2' cannot be held exactly").arg(v.toString(), m_info.name));
    m_nulls.push_back(false);
    pushDecimalUnits(r->units);
}

namespace {
bool fits64(Int128 units)
{
    return units >= std::numeric_limits<qint64>::min() && units <= std::numeric_limits<qint64>::max();
}
} // namespace

void Column::pushDecimalUnits(Int128 units)
{
    if (!m_wideDecimals && !fits64(units))
        widenDecimals();
    if (m_wideDecimals)
        m_decimals.push_back(units);
    else
        m_ints.push_back(qint64(units));
}

void Column::storeDecimalUnits(std::size_t row, Int128 units)
{
    if (!m_wideDecimals && !fits64(units))
        widenDecimals();
    if (m_wideDecimals)
        m_decimals[row] = units;
    else
        m_ints[row] = qint64(units);
}

void Column::widenDecimals()
{
    for (std::size_t i = 0; i < m_ints.size(); ++i)
        m_decimals.push_back(m_ints[i]);
    m_ints.clear();
    m_wideDecimals = true;
}

void Column::appendText(std::string_view utf8)
{
    Q_ASSERT_X(kind() == FieldKind::Text, "Column::appendText", "not a text column");
    m_nulls.push_back(false);
    m_texts.append(utf8);
}

void Column::rescaleDecimals(int newScale)
{
    // Check every value first, so that a failure leaves the column as it was.
    for (std::size_t i = 0; i < size(); ++i) {
        const auto r = Decimal{decimalAt(i), m_scale}.rescaled(newScale);
        if (!r)
            throw DatabaseError(QStringLiteral("The values of column '%1' cannot be held exactly").arg(m_info.name));
        if (!fits64(r->units) && !m_wideDecimals)
            widenDecimals();
    }
    for (std::size_t i = 0; i < size(); ++i)
        storeDecimalUnits(i, Decimal{decimalAt(i), m_scale}.rescaled(newScale)->units);
    m_scale = newScale;
}

Value Column::coerce(const Value &v) const
{
    if (v.isNull() || v.kind() == m_info.kind)
        return v;
    const QString target = kindName(m_info.kind);
    switch (m_info.kind) {
    case FieldKind::Integer:
        if (v.kind() == FieldKind::Text) {
            // QString::toLongLong reads only up to a NUL and takes "12\0abc" for 12.
            const QString text = v.asText().trimmed();
            bool ok = false;
            const qint64 i = text.toLongLong(&ok);
            if (ok && !text.contains(QChar(0)))
                return i;
            break;
        }
        return v.toInt64();
    case FieldKind::Float:
        return v.toDouble();
    case FieldKind::Decimal:
    case FieldKind::Fixed4: {
        const std::optional<Decimal> d = v.toDecimal();
        if (!d)
            break;
        if (m_info.kind == FieldKind::Decimal)
            return *d;
        if (const auto f = d->rescaled(4);
            f && f->units >= std::numeric_limits<qint64>::min() && f->units <= std::numeric_limits<qint64>::max())
            return Fixed4{qint64(f->units)};
        break;
    }
    case FieldKind::DateTime:
        if (v.kind() == FieldKind::Text)
            if (const auto dt = DateTime::parse(QStringView(v.asText()).trimmed()))
                return *dt;
        break;
    case FieldKind::Text:
        return v.toString();
    }
    throwConversionError(v.typeName(), target);
}

void Column::append(const Value &v)
{
    const Value c = coerce(v);
    if (c.isNull())
        return appendNull();
    switch (m_info.kind) {
    case FieldKind::Integer:
        return appendInteger(c.asInteger());
    case FieldKind::Fixed4:
        return appendInteger(c.asFixed4().units);
    case FieldKind::DateTime:
        return appendInteger(c.asDateTime().msecs);
    case FieldKind::Float:
        return appendFloat(c.asFloat());
    case FieldKind::Decimal:
        return appendDecimal(c.asDecimal());
    case FieldKind::Text: {
        const QByteArray utf8 = c.asText().toUtf8();
        return appendText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    }
}

void Column::set(std::size_t row, const Value &v)
{
    const Value c = coerce(v);
    if (m_info.kind == FieldKind::Decimal && !c.isNull() && c.asDecimal().scale > m_scale)
        rescaleDecimals(c.asDecimal().scale);
    m_nulls[row] = c.isNull();
    switch (m_info.kind) {
    case FieldKind::Integer:
        m_ints[row] = c.isNull() ? 0 : c.asInteger();
        break;
    case FieldKind::Fixed4:
        m_ints[row] = c.isNull() ? 0 : c.asFixed4().units;
        break;
    case FieldKind::DateTime:
        m_ints[row] = c.isNull() ? 0 : c.asDateTime().msecs;
        break;
    case FieldKind::Float:
        m_doubles[row] = c.isNull() ? 0 : c.asFloat();
        break;
    case FieldKind::Decimal:
        storeDecimalUnits(row, c.isNull() ? 0 : c.asDecimal().rescaled(m_scale)->units);
        break;
    case FieldKind::Text: {
        const QByteArray utf8 = c.isNull() ? QByteArray() : c.asText().toUtf8();
        m_texts.replace(row, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        break;
    }
    }
}

void Column::erase(std::size_t row)
{
    m_nulls.erase(m_nulls.begin() + std::ptrdiff_t(row));
    switch (m_info.kind) {
    case FieldKind::Integer:
    case FieldKind::Fixed4:
    case FieldKind::DateTime:
        m_ints.erase(row);
        break;
    case FieldKind::Float:
        m_doubles.erase(row);
        break;
    case FieldKind::Decimal:
        if (m_wideDecimals)
            m_decimals.erase(row);
        else
            m_ints.erase(row);
        break;
    case FieldKind::Text:
        m_texts.erase(row);
        break;
    }
}

void Column::clear()
{
    m_nulls.clear();
    m_ints.clear();
    m_doubles.clear();
    m_decimals.clear();
    m_wideDecimals = false;
    m_texts.clear();
    m_scale = std::clamp(m_info.scale, 0, 38);
}

void Column::shrinkToFit()
{
    m_nulls.shrink_to_fit();
    m_ints.shrinkToFit();
    m_doubles.shrinkToFit();
    m_decimals.shrinkToFit();
    m_texts.shrinkToFit();
}

} // namespace orvane
