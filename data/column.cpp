#include "column.h"

#include "errors.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <optional>

namespace orvane {

// Precision 9 with scale 0 gives Integer, precision 10 with scale 2 gives Fixed4, and scale 6
// gives Decimal at any precision.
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

// The scale is read from m_info because info has been moved from by then, so m_info has to be
// initialized before m_scale.
Column::Column(ColumnInfo info) : m_info(std::move(info)), m_scale(std::clamp(m_info.scale, 0, 38)) {}

Value Column::value(std::size_t row) const
{
    if (isNull(row))
        return {};
    switch (m_info.kind) {
    case FieldKind::Integer:
        return integerAt(row);
    case FieldKind::Fixed4:
        return Fixed4{integerAt(row)};
    case FieldKind::DateTime:
        return DateTime{integerAt(row)};
    case FieldKind::Float:
        return floatAt(row);
    case FieldKind::Decimal:
        return Decimal{decimalAt(row), m_scale};
    case FieldKind::Text: {
        const auto t = textAt(row);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
    return {};
}

// Looked at only as the dictionary passes 1024, 2048... values, with the row that brought the last
// one. A column of unique values (a key, a comment) leaves early rather than hash every row up to the
// limit: at once when nearly every row brought a new value (the first thousand rows of a column of a
// few thousand customer codes are nearly all different too), and from 4096 values on when more than
// half the rows did, as shrinkToFit would judge it then. Such a column (amounts, times of day) nearly
// always fills the dictionary or ends plain anyway, and every value hashed on the way is wasted.
void Column::giveUpCodesIfHopeless()
{
    const std::size_t values = m_dictionary.size(), rows = m_codes.size();
    if (values * 10 > rows * 9 || (values >= 4096 && values * 2 > rows))
        becomePlain();
}

void Column::appendRepeat()
{
    Q_ASSERT_X(size() != 0 && !isNull(size() - 1), "Column::appendRepeat", "no value above to repeat");
    ++m_size.rows;
    if (m_coded)
        return pushCode(m_codes[m_codes.size() - 1]);
    switch (m_info.kind) {
    case FieldKind::Integer:
    case FieldKind::Fixed4:
    case FieldKind::DateTime:
        m_ints.push_back(m_ints[m_ints.size() - 1]);
        break;
    case FieldKind::Float:
        m_doubles.push_back(m_doubles[m_doubles.size() - 1]);
        break;
    case FieldKind::Decimal:
        if (m_wideDecimals)
            m_decimals.push_back(m_decimals[m_decimals.size() - 1]);
        else
            m_ints.push_back(m_ints[m_ints.size() - 1]);
        break;
    case FieldKind::Text: {
        // A copy first: the append may move the block the text is in.
        const std::string_view above = m_texts.at(m_texts.size() - 1);
        m_texts.append(std::string(above));
        break;
    }
    }
}

// A code per row pays while values repeat; once a value comes every other row or more, the
// dictionary costs more than the codes save.
void Column::keepCodesIfTheyPay()
{
    // 600 values in 1000 rows turn the column plain; 500 in 1000 rows keep the codes.
    if (m_coded && m_dictionary.size() * 2 > m_codes.size())
        becomePlain();
}

void Column::becomePlain()
{
    Q_ASSERT(m_coded);
    // The count comes from the codes, since during an append m_nulls already includes the row that
    // has no value yet.
    const std::size_t rows = m_codes.size();
    if (m_info.kind == FieldKind::Text) {
        for (std::size_t row = 0; row < rows; ++row)
            m_texts.append(m_dictionary.text(m_codes[row]));
    } else if (m_info.kind == FieldKind::Float) {
        for (std::size_t row = 0; row < rows; ++row)
            m_doubles.push_back(std::bit_cast<double>(m_dictionary.word(m_codes[row])));
    } else {
        // Decimals come here too: only units that fit 64 bits are ever coded, so m_ints can take
        // them all.
        for (std::size_t row = 0; row < rows; ++row)
            m_ints.push_back(qint64(m_dictionary.word(m_codes[row])));
    }
    // The dictionary is needed until the last row is written out, so it is emptied only after the
    // loops.
    m_codes.clear();
    m_dictionary.clear();
    m_coded = false;
}

void Column::appendNull()
{
    m_nulls.set(m_size.rows++, true);
    if (m_coded && (kind() == FieldKind::Text ? appendCode(std::string_view()) : appendCode(std::uint64_t(0))))
        return;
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

namespace {
constexpr qint64 kPowersOfTen[] = {1,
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
constexpr int kWidestStep = int(std::size(kPowersOfTen)) - 1;

// Widens units by 10^step in 64 bits; nullopt when that could overflow.
std::optional<qint64> widened64(Int128 units, int step)
{
    if (units.high() != (std::int64_t(units.low()) >> 63))
        return std::nullopt;
    const auto narrow = std::int64_t(units.low());
    const qint64 limit = std::numeric_limits<qint64>::max() / kPowersOfTen[step];
    if (narrow > limit || narrow < -limit)
        return std::nullopt;
    return narrow * kPowersOfTen[step];
}
} // namespace

void Column::appendDecimal(const Decimal &v)
{
    Q_ASSERT_X(kind() == FieldKind::Decimal, "Column::appendDecimal", "not a decimal column");
    // The usual case, once per loaded cell: the column's own scale, or a smaller one, and an amount
    // that stays within 64 bits at it, where Int128 arithmetic is all cost.
    if (v.scale <= m_scale && m_scale - v.scale <= kWidestStep) {
        if (const auto units = widened64(v.units, m_scale - v.scale)) {
            ++m_size.rows;
            if (m_coded && appendCode(std::uint64_t(*units)))
                return;
            if (m_wideDecimals)
                m_decimals.push_back(*units);
            else
                m_ints.push_back(*units);
            return;
        }
        // Far from the limits widening cannot overflow 128 bits either.
        constexpr Int128 kSmall = Int128(1) << 62;
        if (v.units < kSmall && v.units > -kSmall) {
            ++m_size.rows;
            pushDecimalUnits(v.units * kPowersOfTen[m_scale - v.scale]);
            return;
        }
    }
    if (v.scale > m_scale)
        rescaleDecimals(v.scale);
    const auto r = v.rescaled(m_scale);
    if (!r)
        throw DatabaseError(
            QStringLiteral("The value %1 of column '%2' cannot be held exactly").arg(v.toString(), m_info.name));
    ++m_size.rows;
    pushDecimalUnits(r->units);
}

void Column::appendFixed4(const Decimal &v)
{
    Q_ASSERT_X(kind() == FieldKind::Fixed4, "Column::appendFixed4", "not a four-decimal column");
    if (v.scale <= 4)
        if (const auto units = widened64(v.units, 4 - v.scale))
            return appendInteger(*units);
    append(Value(v)); // finer than four decimals or past 64 bits: what append makes of it, or its error
}

namespace {
bool fits64(Int128 units)
{
    return units >= std::numeric_limits<qint64>::min() && units <= std::numeric_limits<qint64>::max();
}
} // namespace

// Units of 10^19 reaching a coded column pass through all the steps: the codes are written out to
// m_ints, those move to m_decimals, and the new units follow them there.
void Column::pushDecimalUnits(Int128 units)
{
    // The range test has to come first, since the cast to 64 bits would change larger units.
    if (m_coded && fits64(units) && appendCode(std::uint64_t(qint64(units))))
        return;
    // Still coded here means the units were too wide to try; a refusal by the dictionary has
    // already made the column plain.
    if (m_coded)
        becomePlain();
    if (!m_wideDecimals && !fits64(units))
        widenDecimals();
    if (m_wideDecimals)
        m_decimals.push_back(units);
    else
        m_ints.push_back(qint64(units));
}

// Overwrites a row that already exists, and needs a plain column because it writes straight into
// the arrays.
void Column::storeDecimalUnits(std::size_t row, Int128 units)
{
    Q_ASSERT(!m_coded);
    if (!m_wideDecimals && !fits64(units))
        widenDecimals();
    if (m_wideDecimals)
        m_decimals[row] = units;
    else
        m_ints[row] = qint64(units);
}

// Moves the rows from m_ints to m_decimals. From then on units go to the wide array even when
// small, until clear().
void Column::widenDecimals()
{
    Q_ASSERT(!m_coded);
    for (std::size_t i = 0; i < m_ints.size(); ++i)
        m_decimals.push_back(m_ints[i]);
    m_ints.clear();
    m_wideDecimals = true;
}

// Going from scale 2 to 4 turns units 125 into 12500, the same 1.25. appendDecimal() calls this
// before it adds anything for its own row, so each row seen here has its units.
void Column::rescaleDecimals(int newScale)
{
    // Rare (a value finer than any before): not worth rescaling the dictionary for.
    if (m_coded)
        becomePlain();
    // Check every value first, so that a failure leaves the column as it was.
    for (std::size_t i = 0; i < size(); ++i) {
        const auto r = Decimal{decimalAt(i), m_scale}.rescaled(newScale);
        if (!r)
            throw DatabaseError(QStringLiteral("The values of column '%1' cannot be held exactly").arg(m_info.name));
        // Widening during the check changes how the units are stored, not their values, so a later
        // throw still leaves the same numbers.
        if (!fits64(r->units) && !m_wideDecimals)
            widenDecimals();
    }
    for (std::size_t i = 0; i < size(); ++i)
        storeDecimalUnits(i, Decimal{decimalAt(i), m_scale}.rescaled(newScale)->units);
    // The scale changes last, because the loop above still reads the old units with the old scale.
    m_scale = newScale;
}

// Nulls and values of the column's own kind pass unchanged. In the other cases a conversion that
// fails breaks out of the switch and ends in the error at the bottom. For an Integer column, the
// text " 42 " gives 42 and "4x" throws.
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
        // The decimal keeps its own scale here; appendDecimal() and set() fit it to the column's.
        if (m_info.kind == FieldKind::Decimal)
            return *d;
        // 12.5 becomes 125000 units; a result outside 64 bits is refused rather than cut.
        if (const auto f = d->rescaled(4);
            f && f->units >= std::numeric_limits<qint64>::min() && f->units <= std::numeric_limits<qint64>::max())
            return Fixed4{qint64(f->units)};
        break;
    }
    case FieldKind::DateTime:
        // Only text is parsed into a date; a number is refused, not taken as milliseconds.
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
    // Conversion comes before any storing, so a value of the wrong kind throws with the column
    // unchanged.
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
        // The byte array must outlive the call, as the view passed on points into it.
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
    m_nulls.set(row, c.isNull());
    if (m_coded && setCode(row, c))
        return;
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

// Stores the code of a value already coerced; false, the column then plain and the row untouched,
// when the value does not fit the dictionary.
bool Column::setCode(std::size_t row, const Value &c)
{
    std::uint32_t code = ValueDictionary::kFull;
    switch (m_info.kind) {
    case FieldKind::Integer:
        code = m_dictionary.codeOf(std::uint64_t(c.isNull() ? 0 : c.asInteger()));
        break;
    case FieldKind::Fixed4:
        code = m_dictionary.codeOf(std::uint64_t(c.isNull() ? 0 : c.asFixed4().units));
        break;
    case FieldKind::DateTime:
        code = m_dictionary.codeOf(std::uint64_t(c.isNull() ? 0 : c.asDateTime().msecs));
        break;
    case FieldKind::Float:
        code = m_dictionary.codeOf(std::bit_cast<std::uint64_t>(c.isNull() ? 0.0 : c.asFloat()));
        break;
    case FieldKind::Decimal:
        if (const Int128 units = c.isNull() ? 0 : c.asDecimal().rescaled(m_scale)->units; fits64(units))
            code = m_dictionary.codeOf(std::uint64_t(qint64(units)));
        break;
    case FieldKind::Text: {
        const QByteArray utf8 = c.isNull() ? QByteArray() : c.asText().toUtf8();
        code = m_dictionary.codeOf(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        break;
    }
    }
    if (code == ValueDictionary::kFull) {
        becomePlain();
        return false;
    }
    m_codes.set(row, code);
    return true;
}

void Column::erase(std::size_t row)
{
    m_nulls.erase(row);
    --m_size.rows;
    if (m_coded)
        return m_codes.erase(row);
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
    m_size.rows = 0;
    m_nulls.clear();
    m_ints.clear();
    m_doubles.clear();
    m_decimals.clear();
    m_wideDecimals = false;
    m_texts.clear();
    m_codes.clear();
    m_dictionary.clear();
    m_coded = true;
    m_scale = std::clamp(m_info.scale, 0, 38);
}

void Column::shrinkToFit()
{
    keepCodesIfTheyPay();
    m_codes.shrinkToFit();
    m_dictionary.shrinkToFit();
    m_nulls.shrinkToFit();
    m_ints.shrinkToFit();
    m_doubles.shrinkToFit();
    m_decimals.shrinkToFit();
    m_texts.shrinkToFit();
}

} // namespace orvane
