// A column under any sequence of writes answers every read as a plain list of its rows would: the
// column keeps few distinct values once with a code per row and moves to a plain array when that
// stops paying (past the last code, mostly unique values, a finer or wider decimal, shrinking), and
// no move may lose, shift or change a value. The rows are checked after every step near where it
// wrote, and all of them at the end.
//
// Input: a byte choosing the kind, then steps of an operation byte and its arguments (see run()).

#include "column.h"
#include "fuzzsupport.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

constexpr std::size_t kMaxRows = 150000;

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    unsigned word() { return unsigned(byte()) << 8 | byte(); }
    QByteArray bytes(std::size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_at), qsizetype(n));
        m_at += n;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size, m_at = 0;
};

// The n-th value of a kind: 0 is what a plain column stores for NULL; others reach the ends of 64
// bits, decimals come at several scales (equal values among them) and past 64 bits, floats as
// signed zeros and NaN.
Value nth(FieldKind kind, qint64 n)
{
    switch (kind) {
    case FieldKind::Integer:
        return n % 97 == 96 ? std::numeric_limits<qint64>::min() + n : n * 7 - 100;
    case FieldKind::Fixed4:
        return Fixed4{n % 89 == 88 ? std::numeric_limits<qint64>::max() - n : n * 5000};
    case FieldKind::DateTime:
        return DateTime{n * 3600000};
    case FieldKind::Float: {
        const double special[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()};
        return n < 4 ? special[n] : double(n) / 8;
    }
    case FieldKind::Decimal:
        if (n % 101 == 100)
            return Decimal{Int128(n) * Int128(1000000000000000000) * 1000, 2}; // past 64 bits
        return Decimal{Int128(n) * (n % 3 == 0 ? 1 : 10), int(n % 3 == 0 ? n % 5 : n % 5 + 1)};
    case FieldKind::Text:
        return n == 0 ? QString() : QStringLiteral("v%1").arg(n);
    }
    return {};
}

bool same(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.kind() == FieldKind::Float && b.kind() == FieldKind::Float)
        return std::bit_cast<quint64>(a.asFloat()) == std::bit_cast<quint64>(b.asFloat());
    return a == b;
}

void check(const Column &c, const std::vector<Value> &model, std::size_t row)
{
    const Value &want = model[row];
    const auto wrong = [&](const char *what) {
        fail(what, QStringLiteral("row %1 of %2: expected %3, value() %4")
                       .arg(row)
                       .arg(model.size())
                       .arg(want.toString(), c.isNull(row) ? QStringLiteral("NULL") : c.value(row).toString()));
    };
    if (c.isNull(row) != want.isNull() || !same(c.value(row), want))
        wrong("value() is the row's value");
    if (want.isNull())
        return;
    bool raw = true;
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
        raw = std::bit_cast<quint64>(c.floatAt(row)) == std::bit_cast<quint64>(want.asFloat());
        break;
    case FieldKind::Decimal:
        raw = Decimal{c.decimalAt(row), c.decimalScale()} == want.asDecimal() &&
              c.value(row).asDecimal().scale == c.decimalScale();
        break;
    case FieldKind::Text:
        raw = c.textAt(row) == want.asText().toUtf8().toStdString();
        break;
    }
    if (!raw)
        wrong("raw access gives the row's value");
}

void run(Input &in)
{
    const FieldKind kinds[] = {FieldKind::Integer, FieldKind::Fixed4,  FieldKind::DateTime,
                               FieldKind::Float,   FieldKind::Decimal, FieldKind::Text};
    const FieldKind kind = kinds[in.byte() % 6];
    Column c(ColumnInfo{QStringLiteral("c"), kind, 19, kind == FieldKind::Decimal ? 2 : 0});
    std::vector<Value> model;
    std::size_t setsLeft = 66000; // just past the last code
    auto append = [&](const Value &v) {
        c.append(v);
        model.push_back(v);
    };
    for (int steps = 0; !in.atEnd() && steps < 64; ++steps) {
        std::size_t touched = model.size();
        switch (in.byte() % 8) {
        case 0: { // one value or NULL
            const std::uint8_t b = in.byte();
            append(b == 255 ? Value() : nth(kind, b));
            break;
        }
        case 1: { // a run of up to 76,500 rows, each value repeated 1 to 16 times from a start
            // Enough rows to pass the last code, not so many that an input takes seconds.
            const std::size_t count =
                std::min(std::size_t(in.byte()) * 300, kMaxRows - std::min(kMaxRows, model.size()));
            const qint64 start = in.byte(), repeat = in.byte() % 16 + 1;
            for (std::size_t i = 0; i < count; ++i)
                append(nth(kind, start + qint64(i) / repeat));
            break;
        }
        case 2: // the same rows of a driver's bytes, not through a QString
            if (kind == FieldKind::Text) {
                // Valid UTF-8, so that the model's QString holds the same bytes.
                const QByteArray utf8 = QString::fromUtf8(in.bytes(in.byte() % 16)).toUtf8();
                c.appendText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
                model.push_back(QString::fromUtf8(utf8));
            }
            break;
        case 3: { // set one row
            const unsigned row = in.word(), b = in.byte();
            if (!model.empty()) {
                touched = row % model.size();
                const Value v = b == 255 ? Value() : nth(kind, b);
                c.set(touched, v);
                model[touched] = v;
            }
            break;
        }
        case 4: { // set a run of rows to new values, over and over
            const unsigned from = in.word(), count = unsigned(in.byte()) * 300;
            const qint64 start = in.byte();
            // Over a few rows only: a plain text column's set() moves the rest of its block.
            for (std::size_t i = 0; i < count && !model.empty() && model.size() <= 64 && setsLeft > 0;
                 ++i, --setsLeft) {
                touched = (from + i) % model.size();
                const Value v = nth(kind, start + qint64(i));
                c.set(touched, v);
                model[touched] = v;
            }
            break;
        }
        case 5: { // erase one row
            const unsigned row = in.word();
            if (!model.empty()) {
                touched = row % model.size();
                c.erase(touched);
                model.erase(model.begin() + std::ptrdiff_t(touched));
            }
            break;
        }
        case 6:
            c.shrinkToFit();
            break;
        case 7:
            c.clear();
            model.clear();
            break;
        }
        if (c.size() != model.size())
            fail("the column has the model's rows", QStringLiteral("%1, expected %2").arg(c.size()).arg(model.size()));
        for (std::size_t row : {std::size_t(0), touched, touched + 1, model.size() - 1})
            if (row < model.size())
                check(c, model, row);
    }
    for (std::size_t row = 0; row < model.size(); ++row)
        check(c, model, row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    run(in);
    return 0;
}
