// The index over a column's values: what an equality lookup answers on integer keys, including keys
// chosen to collide in a hash table, which a database file or a server can hand us.

#include "column.h"
#include "columnindex.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <limits>
#include <random>

using namespace orvane;

namespace {

using Keys = std::vector<qint64>;

// Keys whose product with the golden-ratio constant is a small number: a fixed multiplicative hash
// sends every one of them to the first slot, whatever the table's size.
Keys collidingUnderGoldenRatio(qint64 first, std::size_t count)
{
    constexpr quint64 kGolden = 0x9E3779B97F4A7C15ull;
    quint64 inverse = kGolden; // Newton's iteration: each round doubles the correct low bits
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kGolden * inverse;
    Keys keys(count);
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = qint64(quint64(first + qint64(i)) * inverse);
    return keys;
}

Column integerColumn(const Keys &keys)
{
    Column column(ColumnInfo{QStringLiteral("DocEntry"), FieldKind::Integer, 10, 0});
    for (const qint64 k : keys)
        column.appendInteger(k);
    return column;
}

std::vector<std::uint32_t> rowsOf(std::span<const std::uint32_t> span) { return {span.begin(), span.end()}; }

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestColumnIndex : public QObject
{
    Q_OBJECT
private slots:
    void integerEquality_data()
    {
        QTest::addColumn<Keys>("keys");   // one a row
        QTest::addColumn<Keys>("absent"); // looked up too, and found nowhere
        Keys shuffled(5000);
        for (std::size_t i = 0; i < shuffled.size(); ++i)
            shuffled[i] = qint64(i) * 3;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(1));
        QTest::newRow("plain") << shuffled << Keys{-3, 1, 2, 15000, 15001};
        // Big enough that a table probing linearly through one cluster would take minutes.
        QTest::newRow("colliding under a fixed hash")
            << collidingUnderGoldenRatio(1, 200000) << collidingUnderGoldenRatio(200001, 1000);
        Keys repeated = collidingUnderGoldenRatio(1, 3000);
        for (std::size_t i = 0; i < 3000; i += 3)
            repeated.push_back(repeated[i]);
        QTest::newRow("colliding and repeated") << repeated << collidingUnderGoldenRatio(3001, 100);
        Keys spaced;
        for (qint64 i = -2000; i < 2000; ++i)
            spaced.push_back(i << 40); // the same low bits: a hash that keeps them collides
        QTest::newRow("spaced by a power of two") << spaced << Keys{1, qint64(1) << 39, qint64(3) << 39};
        const qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
        QTest::newRow("ends of 64 bits") << Keys{hi, lo, 0, -1, hi, lo, 1} << Keys{hi - 1, lo + 1, 2, -2};
    }
    void integerEquality()
    {
        QFETCH(Keys, keys);
        QFETCH(Keys, absent);
        QElapsedTimer elapsed;
        elapsed.start();
        const Column column = integerColumn(keys);
        const ColumnIndex index(column);
        std::vector<std::pair<qint64, std::uint32_t>> sorted;
        for (std::size_t r = 0; r < keys.size(); ++r)
            sorted.emplace_back(keys[r], std::uint32_t(r));
        std::sort(sorted.begin(), sorted.end());
        for (auto run = sorted.begin(); run != sorted.end();) {
            const auto end = std::find_if(run, sorted.end(), [&](const auto &p) { return p.first != run->first; });
            std::vector<std::uint32_t> expected;
            for (auto it = run; it != end; ++it)
                expected.push_back(it->second);
            const std::vector<std::uint32_t> found = rowsOf(index.equalRange(Value(run->first)));
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("key %1: %2 rows found, %3 expected, first row %4")
                                     .arg(run->first)
                                     .arg(found.size())
                                     .arg(expected.size())
                                     .arg(found.empty() ? -1 : qint64(found.front()))));
            run = end;
        }
        for (const qint64 k : absent)
            QVERIFY2(index.equalRange(Value(k)).empty(), qPrintable(QString::number(k)));
        QCOMPARE(index.all().size(), keys.size());
        // A bound on a hang, not a measure: the benchmark prints the times.
        const qint64 ms = elapsed.elapsed();
        QVERIFY2(ms < 30000, qPrintable(QStringLiteral("building and searching took %1 s").arg(ms / 1000)));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestColumnIndex)
#include "tst_columnindex.moc"
