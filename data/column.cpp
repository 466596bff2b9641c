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
        return Decimal{m_decimals[row], m_scale};
    case FieldKind::Text: {
        const auto t = textAt(row);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
    return {};
}

std::string_view Column::textAt(std::size_t row) const
{
    const std::uint64_t begin = row == 0 ? 0 : m_textEnds[row - 1];
    return std::string_view(m_text).substr(begin, m_textEnds[row] - begin);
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
        m_decimals.push_back(0);
        break;
    case FieldKind::Text:
        m_textEnds.push_back(m_text.size());
        break;
    }
}

void Column::appendInteger(qint64 v)
{
    m_nulls.push_back(false);
    m_ints.push_back(v);
}

void Column::appendFloat(double v)
{
    m_nulls.push_back(false);
    m_doubles.push_back(v);
}

void Column::appendDecimal(const Decimal &v)
{
    if (v.scale > m_scale)
        rescaleDecimals(v.scale);
    const auto r = v.rescaled(m_scale);
    if (!r)
        throw DatabaseError(QStringLiteral("The value %1 of column '%2' cannot be held exactly")
                                .arg(v.toString(), m_info.name));
    m_nulls.push_back(false);
    m_decimals.push_back(r->units);
}

void Column::appendText(std::string_view utf8)
{
    m_nulls.push_back(false);
    m_text.append(utf8);
    m_textEnds.push_back(m_text.size());
}

void Column::rescaleDecimals(int newScale)
{
    for (Int128 &u : m_decimals) {
        const auto r = Decimal{u, m_scale}.rescaled(newScale);
        if (!r)
            throw DatabaseError(QStringLiteral("The values of column '%1' cannot be held exactly").arg(m_info.name));
        u = r->units;
    }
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
            bool ok = false;
            const qint64 i = v.asText().trimmed().toLongLong(&ok);
            if (ok)
                return i;
            break;
        }
        return v.toInt64();
    case FieldKind::Float:
        return v.toDouble();
    case FieldKind::Decimal:
    case FieldKind::Fixed4: {
        std::optional<Decimal> d;
        if (v.kind() == FieldKind::Integer)
            d = Decimal::fromInteger(v.asInteger());
        else if (v.kind() == FieldKind::Decimal)
            d = v.asDecimal();
        else if (v.kind() == FieldKind::Fixed4)
            d = Decimal{v.asFixed4().units, 4};
        else if (v.kind() == FieldKind::Text)
            d = Decimal::parse(QStringView(v.asText()).trimmed());
        if (!d)
            break;
        if (m_info.kind == FieldKind::Decimal)
            return *d;
        if (const auto f = d->rescaled(4); f && f->units >= std::numeric_limits<qint64>::min() &&
                                           f->units <= std::numeric_limits<qint64>::max())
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
        m_decimals[row] = c.isNull() ? 0 : c.asDecimal().rescaled(m_scale)->units;
        break;
    case FieldKind::Text: {
        // Edits are rare and one row at a time: splicing the packed text is cheaper overall than
        // a separate allocation per cell.
        const QByteArray utf8 = c.isNull() ? QByteArray() : c.asText().toUtf8();
        const std::uint64_t begin = row == 0 ? 0 : m_textEnds[row - 1];
        const std::uint64_t oldLength = m_textEnds[row] - begin;
        m_text.replace(begin, oldLength, utf8.constData(), std::size_t(utf8.size()));
        const auto delta = std::int64_t(utf8.size()) - std::int64_t(oldLength);
        for (std::size_t r = row; r < m_textEnds.size(); ++r)
            m_textEnds[r] += delta;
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
        m_ints.erase(m_ints.begin() + std::ptrdiff_t(row));
        break;
    case FieldKind::Float:
        m_doubles.erase(m_doubles.begin() + std::ptrdiff_t(row));
        break;
    case FieldKind::Decimal:
        m_decimals.erase(m_decimals.begin() + std::ptrdiff_t(row));
        break;
    case FieldKind::Text: {
        const std::uint64_t begin = row == 0 ? 0 : m_textEnds[row - 1];
        const std::uint64_t length = m_textEnds[row] - begin;
        m_text.erase(begin, length);
        m_textEnds.erase(m_textEnds.begin() + std::ptrdiff_t(row));
        for (std::size_t r = row; r < m_textEnds.size(); ++r)
            m_textEnds[r] -= length;
        break;
    }
    }
}

void Column::clear()
{
    m_nulls.clear();
    m_ints.clear();
    m_doubles.clear();
    m_decimals.clear();
    m_textEnds.clear();
    m_text.clear();
    m_scale = std::clamp(m_info.scale, 0, 38);
}

void Column::shrinkToFit()
{
    m_nulls.shrink_to_fit();
    m_ints.shrink_to_fit();
    m_doubles.shrink_to_fit();
    m_decimals.shrink_to_fit();
    m_textEnds.shrink_to_fit();
    m_text.shrink_to_fit();
}

std::size_t Column::bytesHeld() const
{
    return m_nulls.capacity() / 8 + m_ints.capacity() * sizeof(qint64) + m_doubles.capacity() * sizeof(double) +
           m_decimals.capacity() * sizeof(Int128) + m_textEnds.capacity() * sizeof(std::uint64_t) +
           m_text.capacity();
}

} // namespace orvane
