/*
 * Sorts the numbers of a column's non-null rows by value once, then answers equality and prefix
 * queries as contiguous spans of that one array. For the integer-backed kinds buildRuns also
 * hashes each distinct value to its stretch of the array, and equalRange tries that table before
 * it falls back to a binary search; the remaining kinds go straight to binary search. Values are
 * not copied: every query reads them through the referenced column, which must therefore outlive
 * the index and keep its rows unchanged. The spans point into the index and end with it.
 */
#include "columnindex.h"

#include <QRandomGenerator>

#include <algorithm>

namespace orvane {

namespace {
// Needs only operator<, so one helper serves integers, doubles and string views.
template <typename T>
int three(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

ColumnIndex::ColumnIndex(const Column &column) : m_column(column)
{
    m_rows.reserve(column.size());
    for (std::size_t r = 0; r < column.size(); ++r)
        if (!column.isNull(r))
            m_rows.push_back(std::uint32_t(r));
    // Row numbers go in ascending and the sort is stable, so rows with equal values stay in row
    // order.
    auto sortBy = [this](auto key) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    };
    switch (column.kind()) {
    case FieldKind::Integer:
    case FieldKind::Fixed4:
    case FieldKind::DateTime:
        sortBy([&](std::uint32_t r) { return column.integerAt(r); });
        // Must follow the sort: runs are found by comparing neighbours in m_rows. It also runs for
        // an empty column, since equalRange needs a table to probe.
        buildRuns();
        break;
    case FieldKind::Float:
        sortBy([&](std::uint32_t r) { return column.floatAt(r); });
        break;
    case FieldKind::Decimal:
        sortBy([&](std::uint32_t r) { return column.decimalAt(r); });
        break;
    case FieldKind::Text:
        sortBy([&](std::uint32_t r) { return column.textAt(r); });
        break;
    }
}

namespace {
// Slots a lookup or an insertion looks at before it gives up on the table. At the table's load (half
// full at most) a well-spread key needs one or two.
constexpr int kMaxProbes = 32;
} // namespace

// Keys are first scrambled by a multiplier and an offset nobody outside knows, then mixed so that
// every bit of the key reaches the slot's bits; keys chosen to collide under one secret spread under
// another.
std::size_t ColumnIndex::slotOf(qint64 key) const
{
    // Unsigned arithmetic wraps, so negative keys and overflowing products are well defined.
    quint64 x = quint64(key) * m_hashMultiplier + m_hashOffset;
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    // Takes the top m_runBits bits: with 4 bits the shift is 60 and the slot lies between 0 and
    // 15. Zero bits would shift by 64, which is undefined.
    return std::size_t(x >> (64 - m_runBits));
}

void ColumnIndex::buildRuns()
{
    QRandomGenerator *random = QRandomGenerator::global(); // seeded from the system's random source
    // The multiplier is made odd so that multiplying modulo 2^64 maps no two keys to the same
    // number.
    m_hashMultiplier = random->generate64() | 1;
    m_hashOffset = random->generate64();
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (i == 0 || m_column.integerAt(m_rows[i]) != m_column.integerAt(m_rows[i - 1]))
            ++distinct;
    // The smallest power of two holding twice the distinct values, and at least 16: five values
    // get 16 slots, nine need 18 and so get 32. At least half the slots stay empty, and a power of
    // two lets a mask do the wrapping.
    m_runBits = 4;
    while ((std::size_t(1) << m_runBits) < distinct * 2)
        ++m_runBits;
    m_runs.assign(std::size_t(1) << m_runBits, Run{0, 0, 0});
    const std::size_t mask = m_runs.size() - 1;
    // Each pass takes one run: sorted values 7, 7, 9 give {7, 0, 2} and {9, 2, 3}, with end one
    // past the last position.
    for (std::uint32_t begin = 0, end; begin < m_rows.size(); begin = end) {
        const qint64 key = m_column.integerAt(m_rows[begin]);
        for (end = begin + 1; end < m_rows.size() && m_column.integerAt(m_rows[end]) == key; ++end) {
        }
        std::size_t slot = slotOf(key);
        // Steps over up to 32 taken slots, and the test after the loop looks at one more, 33 in
        // all. equalRange must look at as many in the same order, or it could miss a stored run.
        for (int probe = 0; probe < kMaxProbes && m_runs[slot].end != 0; ++probe)
            slot = (slot + 1) & mask;
        if (m_runs[slot].end == 0)
            m_runs[slot] = {key, begin, end};
    }
}

std::span<const std::uint32_t> ColumnIndex::integerRange(qint64 key) const
{
    const auto lo = std::partition_point(m_rows.begin(), m_rows.end(),
                                         [&](std::uint32_t r) { return m_column.integerAt(r) < key; });
    // From lo on no value is below the key, so testing equality is enough to find the end. An
    // absent key gives an empty span.
    const auto hi =
        std::partition_point(lo, m_rows.end(), [&](std::uint32_t r) { return m_column.integerAt(r) == key; });
    return {lo, hi};
}

// The sign of the row's value against the key, in the order the constructor sorted by; a different
// order here would break the binary searches that rely on it.
int ColumnIndex::compare(std::uint32_t row, const Value &key) const
{
    switch (m_column.kind()) {
    case FieldKind::Integer:
        return three(m_column.integerAt(row), key.asInteger());
    case FieldKind::Fixed4:
        return three(m_column.integerAt(row), key.asFixed4().units);
    case FieldKind::DateTime:
        return three(m_column.integerAt(row), key.asDateTime().msecs);
    case FieldKind::Float:
        return three(m_column.floatAt(row), key.asFloat());
    case FieldKind::Decimal: {
        // The column stores bare units, so they are paired with its scale before being compared
        // with the key.
        const auto order = Decimal{m_column.decimalAt(row), m_column.decimalScale()} <=> key.asDecimal();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    case FieldKind::Text: {
        const QByteArray utf8 = key.asText().toUtf8();
        return three(m_column.textAt(row), std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    }
    return 0;
}

// Reduces a key to the number the column stores, so a four-decimal 1.25 becomes 12500. It goes by
// the key's kind, not the column's, which is why the two must agree.
qint64 ColumnIndex::integerKey(const Value &key)
{
    switch (key.kind()) {
    case FieldKind::Fixed4:
        return key.asFixed4().units;
    case FieldKind::DateTime:
        return key.asDateTime().msecs;
    default:
        return key.asInteger();
    }
}

std::span<const std::uint32_t> ColumnIndex::equalRange(const Value &key) const
{
    switch (m_column.kind()) {
    case FieldKind::Integer:
    case FieldKind::Fixed4:
    case FieldKind::DateTime: {
        const qint64 k = integerKey(key);
        const std::size_t mask = m_runs.size() - 1;
        std::size_t slot = slotOf(k);
        for (int probe = 0; probe <= kMaxProbes; ++probe, slot = (slot + 1) & mask) {
            const Run &run = m_runs[slot];
            if (run.end == 0) // an insertion would have stopped here: the key has no rows
                return {};
            if (run.key == k)
                return std::span<const std::uint32_t>(m_rows).subspan(run.begin, run.end - run.begin);
        }
        return integerRange(k); // past the probes an insertion makes: the run may have been left out
    }
    default:
        break;
    }
    if (m_column.kind() == FieldKind::Text) { // compare bytes once, not one conversion per probe
        const QByteArray utf8 = key.asText().toUtf8();
        const std::string_view k(utf8.constData(), std::size_t(utf8.size()));
        // equal_range calls the comparison both ways round, row against text and text against row;
        // the type of the first argument tells which.
        const auto [lo, hi] = std::equal_range(m_rows.begin(), m_rows.end(), k, [this](const auto &a, const auto &b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::uint32_t>)
                return m_column.textAt(a) < b;
            else
                return a < m_column.textAt(b);
        });
        return {lo, hi};
    }
    // Float and decimal keys end up here.
    const auto lo =
        std::partition_point(m_rows.begin(), m_rows.end(), [&](std::uint32_t r) { return compare(r, key) < 0; });
    const auto hi = std::partition_point(lo, m_rows.end(), [&](std::uint32_t r) { return compare(r, key) == 0; });
    return {lo, hi};
}

std::span<const std::uint32_t> ColumnIndex::prefixRange(std::string_view prefix) const
{
    // In byte order the texts sharing a prefix are adjacent and start at the first one not below
    // it: among "aa", "ab", "abc", "b", the prefix "ab" gives the middle two. An empty prefix
    // gives every indexed row.
    const auto lo = std::partition_point(m_rows.begin(), m_rows.end(),
                                         [&](std::uint32_t r) { return m_column.textAt(r) < prefix; });
    const auto hi =
        std::partition_point(lo, m_rows.end(), [&](std::uint32_t r) { return m_column.textAt(r).starts_with(prefix); });
    return {lo, hi};
}

} // namespace orvane
