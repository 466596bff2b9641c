#pragma once

#include "chunkedarray.h"
#include "value.h"
#include "valuedictionary.h"

#include <QString>
#include <QtGlobal>

#include <bit>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// The SQL type families that decide a field's kind.
enum class SqlFamily : std::uint8_t { Integer, Decimal, Money, Float, DateTime, Text };

// A result column as the driver describes it.
struct ColumnInfo {
    QString name;
    FieldKind kind = FieldKind::Text;
    int precision = 0; // decimal digits, for exact types; for binary integers those of the widest value
                       // (3 tinyint, 5 smallint, 10 int, 19 bigint); 0 when the type does not say
    int scale = 0;
    // What the precision counts: an int and a numeric(10,0) are both whole numbers of ten digits, but
    // only the numeric holds ten nines.
    SqlFamily family = SqlFamily::Text;
};

// int/smallint and small whole decimals are integers; wide or finely scaled decimals stay exact;
// the rest of the decimals and money are four-decimal values.
FieldKind fieldKindFor(SqlFamily family, int precision, int scale);

// One column of a table's local copy, stored as a typed array rather than a value per cell:
// a million-row table of thirty columns must cost little more than its payload. While the column's
// rows hold few distinct values it keeps each once and a one- or two-byte code per row; the first
// time that stops paying it moves to a plain array for good (until clear()). Nobody outside sees
// which: every reader and writer behaves the same either way.
class Column
{
public:
    explicit Column(ColumnInfo info);

    const ColumnInfo &info() const { return m_info; }
    const QString &name() const { return m_info.name; }
    FieldKind kind() const { return m_info.kind; }
    std::size_t size() const { return m_size.rows; }
    int decimalScale() const { return m_scale; }

    bool isNull(std::size_t row) const { return m_nulls.test(row); }
    Value value(std::size_t row) const;

    // Raw access for indexes and filters; valid only for non-null rows and the matching kind (the
    // kind is asserted in debug builds).
    qint64 integerAt(std::size_t row) const // Integer, Fixed4, DateTime
    {
        Q_ASSERT_X(holdsIntegers(), "Column::integerAt", "not an integer, four-decimal or date-time column");
        return m_coded ? qint64(m_dictionary.word(m_codes[row])) : m_ints[row];
    }
    double floatAt(std::size_t row) const
    {
        Q_ASSERT_X(kind() == FieldKind::Float, "Column::floatAt", "not a floating column");
        return m_coded ? std::bit_cast<double>(m_dictionary.word(m_codes[row])) : m_doubles[row];
    }
    Int128 decimalAt(std::size_t row) const // units at decimalScale()
    {
        Q_ASSERT_X(kind() == FieldKind::Decimal, "Column::decimalAt", "not a decimal column");
        if (m_coded)
            return Int128(qint64(m_dictionary.word(m_codes[row])));
        return m_wideDecimals ? m_decimals[row] : Int128(m_ints[row]);
    }
    std::string_view textAt(std::size_t row) const // UTF-8, valid until the column next changes
    {
        Q_ASSERT_X(kind() == FieldKind::Text, "Column::textAt", "not a text column");
        return m_coded ? m_dictionary.text(m_codes[row]) : m_texts.at(row);
    }

    // The typed appends, like the raw access, only for the matching kind. Inline where a load calls
    // them once per cell.
    void appendNull();
    void appendInteger(qint64 v) // Integer, Fixed4 units, DateTime msecs
    {
        Q_ASSERT_X(holdsIntegers(), "Column::appendInteger", "not an integer, four-decimal or date-time column");
        ++m_size.rows;
        if (m_coded && appendCode(std::uint64_t(v)))
            return;
        m_ints.push_back(v);
    }
    void appendFloat(double v)
    {
        Q_ASSERT_X(kind() == FieldKind::Float, "Column::appendFloat", "not a floating column");
        ++m_size.rows;
        if (m_coded && appendCode(std::bit_cast<std::uint64_t>(v)))
            return;
        m_doubles.push_back(v);
    }
    void appendDecimal(const Decimal &v); // throws DatabaseError if the value cannot be held exactly
    // A four-decimal column's value, as append(Value(v)) takes it, without the Value on the way.
    void appendFixed4(const Decimal &v);
    void appendText(std::string_view utf8)
    {
        Q_ASSERT_X(kind() == FieldKind::Text, "Column::appendText", "not a text column");
        ++m_size.rows;
        if (m_coded && appendCode(utf8))
            return;
        m_texts.append(utf8);
    }
    void append(const Value &v); // converts to the column's kind; throws ConversionError
    // The row above again (it must be non-null), for a reader that sees a cell repeat the one above
    // it, as half the cells of a company's tables do: the same as appending that value, without
    // converting or looking it up.
    void appendRepeat();
    // The value as this column would hold it (a typed text parsed, an integer widened...); throws
    // ConversionError when it cannot be.
    Value coerce(const Value &v) const;

    void set(std::size_t row, const Value &v);
    void erase(std::size_t row);
    void clear();
    void shrinkToFit();

private:
    // The kinds stored in m_ints as they are.
    bool holdsIntegers() const
    {
        return kind() == FieldKind::Integer || kind() == FieldKind::Fixed4 || kind() == FieldKind::DateTime;
    }
    void rescaleDecimals(int newScale);
    void pushDecimalUnits(Int128 units);
    void storeDecimalUnits(std::size_t row, Int128 units);
    void widenDecimals();
    // Appends the row's code; false, the column then plain and nothing appended, when the value does
    // not fit the dictionary.
    template <typename V>
    bool appendCode(V value)
    {
        const std::uint32_t code = m_dictionary.codeOf(value);
        if (code == ValueDictionary::kFull) {
            becomePlain();
            return false;
        }
        pushCode(code);
        return true;
    }
    void pushCode(std::uint32_t code)
    {
        m_codes.push_back(code);
        if (code >= 1023 && code + 1 == m_dictionary.size() && std::has_single_bit(m_dictionary.size()))
            giveUpCodesIfHopeless();
    }
    void giveUpCodesIfHopeless();
    bool setCode(std::size_t row, const Value &coerced);
    void keepCodesIfTheyPay();
    void becomePlain();

    ColumnInfo m_info;
    int m_scale = 0;
    // A move leaves the column empty, its arrays and its row count alike.
    struct RowCount {
        std::size_t rows = 0;
        RowCount() = default;
        RowCount(RowCount &&other) noexcept : rows(std::exchange(other.rows, 0)) {}
        RowCount &operator=(RowCount &&other) noexcept
        {
            rows = std::exchange(other.rows, 0);
            return *this;
        }
    };
    RowCount m_size;
    NullFlags m_nulls;
    // While m_coded, each row's value is m_dictionary's at m_codes[row] and the plain arrays below
    // are empty. A null row's code is that of 0 or the empty text, what a plain array holds for it.
    bool m_coded = true;
    ValueDictionary m_dictionary;
    CodeArray m_codes;
    // Integers, four-decimal units, date-time milliseconds, and exact decimals' units while they all
    // fit in 64 bits (amounts nearly always do); a decimal column moves to m_decimals the first time
    // one does not.
    ChunkedArray<qint64> m_ints;
    bool m_wideDecimals = false;
    ChunkedArray<double> m_doubles;
    ChunkedArray<Int128> m_decimals;
    TextStore m_texts;
};

} // namespace orvane
