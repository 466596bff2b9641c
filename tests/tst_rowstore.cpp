// The local copy on its own: what a filter shows, where each row stands in the view, what a locate
// finds, and how appending, changing and erasing rows keep the view, its positions and the key
// indexes right.

#include "errors.h"
#include "filterexpression.h"
#include "rowstore.h"
#include "testmain.h"

#include <QTest>

using namespace orvane;

// Loads a small table of known rows into a RowStore and checks what the view holds after filters,
// lookups, appends, edits, erases and late column reads. Each case builds its own store, so no
// state passes between cases. The order inside a case matters: the columns are set before a filter
// is parsed against them, and the change tests look a key up before changing a row, so that what
// the lookup built must be kept right by the change. Views are compared as lists of Entry values,
// and positionsAgree cross-checks the two mappings between view positions and storage rows.
Q_DECLARE_METATYPE(orvane::Value)

namespace {

// The values index the columns directly, so their order must stay that of the emplace_back calls
// in fixture() and of the values in row().
enum : std::size_t { kEntry, kReceipt, kName, kTotal };
constexpr qint64 kNewEntry = 1000000; // no row of the fixture has it

// Seven rows in storage order, and `extra` more after them (Entry 7..., receipt 9, shown by
// "Receipt>0") for views large enough to map rows to positions instead of searching:
//   Entry Receipt Name     Total
//   0     5       Ángel    100
//   1     0       Beto     200.5
//   2     NULL    Carla    300
//   3     5       Ñoño     NULL
//   4     -1      ángela   500
//   5     8       Beatriz  100
//   6     5       beto     250
std::vector<Column> fixture(int extra = 0)
{
    std::vector<Column> columns;
    columns.emplace_back(ColumnInfo{"Entry", FieldKind::Integer});
    columns.emplace_back(ColumnInfo{"Receipt", FieldKind::Integer});
    columns.emplace_back(ColumnInfo{"Name", FieldKind::Text});
    columns.emplace_back(ColumnInfo{"Total", FieldKind::Fixed4, 19, 4});
    struct Row {
        Value receipt;
        const char *name;
        Value total;
    };
    // Fixed4 takes an amount in ten-thousandths, so 2005000 is 200.5. A default Value is NULL.
    const Row rows[] = {{5, "Ángel", Fixed4{1000000}},       {0, "Beto", Fixed4{2005000}},
                        {Value(), "Carla", Fixed4{3000000}}, {5, "Ñoño", Value()},
                        {-1, "ángela", Fixed4{5000000}},     {8, "Beatriz", Fixed4{1000000}},
                        {5, "beto", Fixed4{2500000}}};
    // Appends one value to each of the four columns, which keeps them of one length, so the same
    // index names the same row in all of them.
    auto add = [&](qint64 entry, const Value &receipt, const QString &name, const Value &total) {
        columns[kEntry].append(Value(entry));
        columns[kReceipt].append(receipt);
        columns[kName].append(Value(name));
        columns[kTotal].append(total);
    };
    // Counts on through both loops, so a row's Entry equals its storage index. With 5000 extra
    // rows the last Entry is 5006.
    qint64 entry = 0;
    for (const Row &r : rows)
        add(entry++, r.receipt, QString::fromUtf8(r.name), r.total);
    // Receipt 9 lets these rows through "Receipt>0" but not "Receipt=5", and their names match no
    // name the tests look up. Extra row 3 gets Entry 10 and a Total of 3.
    for (int i = 0; i < extra; ++i)
        add(entry++, 9, QStringLiteral("Extra %1").arg(i), Fixed4{qint64(i) * 10000});
    return columns;
}

// Empty text takes the filter away instead of being parsed. Parsing needs the store's columns, so
// call reset first. Tests write ::filter because their fetched variable of the same name would
// hide this function.
void filter(RowStore &store, const QString &text)
{
    store.applyFilter(text.isEmpty() ? std::nullopt
                                     : std::optional(FilterExpression::parse(text, store.columns(), "RowStore")));
}

// The Entry of every shown row, in view order.
QList<qint64> shown(const RowStore &store)
{
    QList<qint64> entries;
    for (int p = 0; p < store.viewSize(); ++p)
        entries << store.value(p, kEntry).asInteger();
    return entries;
}

// Positions and storage rows name each other both ways, and exactly the shown rows have a position.
bool positionsAgree(const RowStore &store)
{
    int withPosition = 0;
    for (std::size_t r = 0; r < store.storedRows(); ++r) {
        // The condition asks whether there is a position, not whether it is nonzero, so a row at
        // position 0 counts too.
        if (const auto p = store.positionOf(r)) {
            ++withPosition;
            if (store.rowAt(*p) != r)
                return false;
        }
    }
    // An empty optional never equals p, so a shown row without a position fails here as well as
    // one with a wrong position.
    for (int p = 0; p < store.viewSize(); ++p)
        if (store.positionOf(store.rowAt(p)) != p)
            return false;
    // The count catches hidden rows that still have a position. Under "Receipt=5" rows 0, 3 and 6
    // stand at 0, 1 and 2, so exactly three rows may have one.
    return withPosition == store.viewSize();
}

// A position found, or -1.
int at(std::optional<int> position) { return position.value_or(-1); }

// Exact lookup with the default options. Positions start at 0, so -1 cannot be mistaken for one.
int positionOfEntry(const RowStore &store, qint64 entry) { return at(store.locate(kEntry, Value(entry), {})); }

std::vector<Value> row(qint64 entry, const Value &receipt, const QString &name, const Value &total)
{
    return {Value(entry), receipt, Value(name), total};
}

} // namespace

// Qt Test runs a case once for each row its _data slot adds. A failed check ends only that run.
class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("entries");
        QTest::newRow("no filter") << QString() << QList<qint64>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("equality, from the index") << "Receipt=5" << QList<qint64>{0, 3, 6};
        QTest::newRow("comparison, by scan") << "Receipt>0" << QList<qint64>{0, 3, 5, 6};
        // Row 2 has a NULL Receipt, and comparing NULL with 5 is not true either way, so it is
        // missing here just as it is from "Receipt=5".
        QTest::newRow("NULL never passes") << "Receipt<>5" << QList<qint64>{1, 4, 5};
        QTest::newRow("four-decimal equality") << "Total=100" << QList<qint64>{0, 5};
        // In ten-thousandths this is 9999999999999990000, above the largest signed 64-bit value,
        // 9223372036854775807. The filter must give an empty view, not wrap round to some other
        // amount or throw.
        QTest::newRow("past what four decimals hold") << "Total=999999999999999" << QList<qint64>{};
        QTest::newRow("no match") << "Entry=99" << QList<qint64>{};
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, entries);
        RowStore store;
        store.reset(fixture());
        ::filter(store, "Entry=2"); // a view before is replaced, not narrowed
        ::filter(store, filter);
        QCOMPARE(shown(store), entries);
        QVERIFY(positionsAgree(store));
        // storedRows() is one past the last row. Asking for its position must give an empty
        // answer.
        QVERIFY(!store.positionOf(store.storedRows()));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("column");
        QTest::addColumn<Value>("key");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<qint64>("entry"); // -1: not found
        // Qt Test requires the streamed type to be the one the column was declared with, so the
        // enumerators are copied into plain ints.
        const int receipt = kReceipt, name = kName, total = kTotal;
        QTest::newRow("first of equal values") << QString() << receipt << Value(5) << false << false << qint64(0);
        QTest::newRow("first shown of equal values") << "Entry>2" << receipt << Value(5) << false << false << qint64(3);
        QTest::newRow("a hidden row is not found")
            << "Receipt=5" << name << Value(QString("Beto")) << false << false << qint64(-1);
        QTest::newRow("typed text, blanks around")
            << QString() << receipt << Value(QString(" 8 ")) << false << false << qint64(5);
        // The whole text must convert. Taking just the leading 8 would find row 5.
        QTest::newRow("typed text the column cannot hold")
            << QString() << receipt << Value(QString("8 OR 1=1")) << false << false << qint64(-1);
        QTest::newRow("null key") << QString() << receipt << Value() << false << false << qint64(-1);
        QTest::newRow("empty text finds no NULL")
            << QString() << total << Value(QString("")) << false << false << qint64(-1);
        QTest::newRow("four decimals") << QString() << total << Value(QString("250.00")) << false << false << qint64(6);
        QTest::newRow("text exact, case counts")
            << QString() << name << Value(QString("beto")) << false << false << qint64(6);
        // "Be" begins both Beto (row 1) and Beatriz (row 5). Beatriz sorts first, so it is found
        // although Beto is stored earlier.
        QTest::newRow("text prefix, ascending order")
            << QString() << name << Value(QString("Be")) << false << true << qint64(5);
        QTest::newRow("text prefix needs the option")
            << QString() << name << Value(QString("Be")) << false << false << qint64(-1);
        // Matches Beto (row 1) and beto (row 6), and the first one shown wins.
        QTest::newRow("any case") << QString() << name << Value(QString("BETO")) << true << false << qint64(1);
        QTest::newRow("any case, prefix with accents")
            << QString() << name << Value(QString::fromUtf8("áN")) << true << true << qint64(0);
        QTest::newRow("any case, first shown")
            << "Entry>3" << name << Value(QString::fromUtf8("ángel")) << true << true << qint64(4);
    }
    void locate()
    {
        QFETCH(QString, filter);
        QFETCH(int, column);
        QFETCH(Value, key);
        QFETCH(bool, caseInsensitive);
        QFETCH(bool, prefix);
        QFETCH(qint64, entry);
        RowStore store;
        store.reset(fixture());
        ::filter(store, filter);
        const std::optional<int> found = store.locate(std::size_t(column), key, {caseInsensitive, prefix});
        // locate gives a view position, not a storage row. With "Entry>2" the key 5 is found at
        // position 0, which value() turns into Entry 3.
        QCOMPARE(found ? store.value(*found, kEntry).asInteger() : qint64(-1), entry);
    }

    // The three kinds of view the store keeps: every row, a few rows searched, many rows mapped.
    void changes_data()
    {
        // Shared by the three change tests through their own _data slots. Qt Test does not run a
        // slot whose name ends in _data as a case.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("extra");
        QTest::newRow("every row") << QString() << 0;
        QTest::newRow("a few rows") << "Receipt=5" << 0;
        QTest::newRow("many rows") << "Receipt>0" << 5000;
    }

    void eraseKeepsTheView_data() { changes_data(); }
    void eraseKeepsTheView()
    {
        QFETCH(QString, filter);
        QFETCH(int, extra);
        RowStore store;
        store.reset(fixture(extra));
        ::filter(store, filter);
        QList<qint64> entries = shown(store);
        QCOMPARE(positionOfEntry(store, entries.last()), store.viewSize() - 1); // maps the positions now
        // The argument is a view position: under "Receipt=5" position 1 is storage row 3. The rows
        // stored after it move down by one, so the remembered rows and positions have to follow.
        store.erase(1);
        const qint64 erased = entries.takeAt(1);
        QCOMPARE(shown(store), entries);
        QVERIFY(positionsAgree(store));
        QCOMPARE(positionOfEntry(store, erased), -1);
        // The next row moves up into the gap, Entry 6 under "Receipt=5". The check needs at least
        // three shown rows to begin with, and that filter gives exactly three.
        QCOMPARE(positionOfEntry(store, entries[1]), 1);
        QCOMPARE(positionOfEntry(store, entries.last()), store.viewSize() - 1);
        ::filter(store, filter);
        // Filtering again builds the view from the stored rows, so this shows that the row left
        // the storage and not just the view.
        QCOMPARE(shown(store), entries);
    }

    void appendJoinsTheViewAtItsEnd_data() { changes_data(); }
    void appendJoinsTheViewAtItsEnd()
    {
        QFETCH(QString, filter);
        QFETCH(int, extra);
        RowStore store;
        store.reset(fixture(extra));
        ::filter(store, filter);
        QList<qint64> entries = shown(store);
        QCOMPARE(positionOfEntry(store, entries.last()), store.viewSize() - 1);
        // A row no filter here lets through is shown all the same, until the next filter.
        const int position = store.append(row(kNewEntry, -7, QStringLiteral("Zoe"), Value()));
        QCOMPARE(position, entries.size());
        entries << kNewEntry;
        QCOMPARE(shown(store), entries);
        QVERIFY(positionsAgree(store));
        QCOMPARE(positionOfEntry(store, kNewEntry), position);
        // Entry was looked up before the append and Name is looked up first after it, so the new
        // row must be found in both situations.
        QCOMPARE(at(store.locate(kName, Value(QStringLiteral("Zoe")), {})), position);
        QCOMPARE(at(store.locate(kReceipt, Value(-7), {})), position);
        ::filter(store, filter);
        // Receipt -7 fails both "Receipt=5" and "Receipt>0". Without a filter the row stays.
        if (!filter.isEmpty())
            entries.removeLast();
        QCOMPARE(shown(store), entries);
    }

    void setRowStaysAndIndexesFollow_data() { changes_data(); }
    void setRowStaysAndIndexesFollow()
    {
        QFETCH(QString, filter);
        QFETCH(int, extra);
        RowStore store;
        store.reset(fixture(extra));
        ::filter(store, filter);
        QList<qint64> entries = shown(store);
        QCOMPARE(at(store.locate(kName, Value(QString::fromUtf8("Ángel")), {})), 0); // builds the name index
        QCOMPARE(positionOfEntry(store, entries.last()), store.viewSize() - 1);
        // The numbers are given as text and must be stored in the column's own type: "-77" as the
        // integer -77 and "1.5" as Fixed4{15000}. Position 0 is storage row 0 in all three views.
        store.setRow(0, row(0, QStringLiteral("-77"), QStringLiteral("Zoe"), Value(QStringLiteral("1.5"))));
        QCOMPARE(shown(store), entries); // no longer passing the filter, it stays where it was
        QVERIFY(positionsAgree(store));
        QCOMPARE(store.value(0, kReceipt), Value(-77));
        QCOMPARE(store.value(0, kTotal), Value(Fixed4{15000}));
        // The old name must no longer lead to the row, and the new one must. Keeping the old key
        // would find a row that no longer holds it.
        QCOMPARE(at(store.locate(kName, Value(QString::fromUtf8("Ángel")), {})), -1);
        QCOMPARE(at(store.locate(kName, Value(QStringLiteral("Zoe")), {})), 0);
        QCOMPARE(positionOfEntry(store, entries.last()), store.viewSize() - 1);
        ::filter(store, "Receipt=-77");
        // Equality on Receipt is answered from the index, so this checks that the new receipt was
        // entered there too.
        QCOMPARE(shown(store), QList<qint64>{0});
        ::filter(store, filter);
        if (!filter.isEmpty())
            entries.removeFirst();
        QCOMPARE(shown(store), entries);
    }

    // A value a column cannot take leaves every column as it was, those before it included.
    void changesAreAllOrNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Value>("total");
        QTest::newRow("append, not a number") << "append" << Value(QStringLiteral("abc"));
        QTest::newRow("append, too large")
            << "append" << Value(*Decimal::parse(std::string_view("1000000000000000000000000")));
        QTest::newRow("set, not a number") << "set" << Value(QStringLiteral("abc"));
        QTest::newRow("set, too large") << "set"
                                        << Value(*Decimal::parse(std::string_view("1000000000000000000000000")));
    }
    void changesAreAllOrNothing()
    {
        QFETCH(QString, change);
        QFETCH(Value, total);
        RowStore store;
        store.reset(fixture());
        ::filter(store, "Receipt=5");
        // Only Total, the last column, is bad. A store that wrote column by column would already
        // have changed Entry, Receipt and Name when the conversion failed.
        const std::vector<Value> bad = row(kNewEntry, 9, QStringLiteral("Zoe"), total);
        // append returns a position, so it is cast to void to give both arms of the conditional
        // the same type.
        QVERIFY_THROWS_EXCEPTION(Error, change == "append" ? void(store.append(bad)) : store.setRow(1, bad));
        QCOMPARE(store.storedRows(), std::size_t(7));
        QCOMPARE(shown(store), (QList<qint64>{0, 3, 6}));
        QVERIFY(positionsAgree(store));
        // Position 1 under "Receipt=5" is storage row 3, the row that the refused setRow aimed at.
        const Value before[] = {Value(3), Value(5), Value(QString::fromUtf8("Ñoño")), Value()};
        for (std::size_t c = 0; c < store.columnCount(); ++c)
            QCOMPARE(store.value(1, c), before[c]);
        QCOMPARE(at(store.locate(kName, Value(QStringLiteral("Zoe")), {})), -1);
        QCOMPARE(positionOfEntry(store, kNewEntry), -1);
    }

    // Rows read late for Name and Total by Entry must come as asked: the key's column, then one for
    // each column to fill, all of one length. Anything else is refused before a value is read, in
    // every build, and the columns stay unread.
    void fillByKeyTakesOnlyTheShapeAsked_data()
    {
        QTest::addColumn<QList<int>>("key");
        QTest::addColumn<QList<int>>("fill");
        QTest::addColumn<QList<int>>("rowsRead"); // columns of the fixture read, by index; -1 a short one
        QTest::addColumn<bool>("taken");
        const QList<int> entry = {int(kEntry)}, both = {int(kName), int(kTotal)};
        QTest::newRow("as asked") << entry << both << QList<int>{kEntry, kName, kTotal} << true;
        QTest::newRow("the last column missing") << entry << both << QList<int>{kEntry, kName} << false;
        QTest::newRow("a column more") << entry << both << QList<int>{kEntry, kName, kTotal, kReceipt} << false;
        QTest::newRow("a column shorter") << entry << both << QList<int>{kEntry, kName, -1} << false;
        QTest::newRow("the key shorter") << entry << both << QList<int>{-1, kName, kTotal} << false;
        // Two columns read for two to fill is the right number, so the refusal must come from the
        // empty key itself.
        QTest::newRow("no key") << QList<int>{} << both << QList<int>{kName, kTotal} << false;
        // Name holds no values yet, so there is nothing to match rows by. In this case and the two
        // after it the number of columns fits, one key and one to fill, so counting alone would
        // let them through.
        QTest::newRow("a key column unread")
            << QList<int>{kName} << QList<int>{kTotal} << QList<int>{kEntry, kTotal} << false;
        QTest::newRow("a column read already")
            << entry << QList<int>{kReceipt} << QList<int>{kEntry, kReceipt} << false;
        QTest::newRow("a column that is not there") << entry << QList<int>{9} << QList<int>{kEntry, kName} << false;
    }
    void fillByKeyTakesOnlyTheShapeAsked()
    {
        QFETCH(QList<int>, key);
        QFETCH(QList<int>, fill);
        QFETCH(QList<int>, rowsRead);
        QFETCH(bool, taken);
        const std::vector<Column> full = fixture();
        std::vector<Column> columns = fixture();
        // Name and Total are swapped for empty columns that keep just their description, as if
        // they had not been read yet.
        for (const std::size_t c : {kName, kTotal})
            columns[c] = Column(columns[c].info());
        RowStore store;
        // The flags say, in column order, which columns are read. Without them the two empty
        // columns would not agree with the seven rows of the others.
        store.reset(std::move(columns), {true, true, false, false});
        std::vector<Column> rows;
        for (const int c : rowsRead) {
            if (c >= 0) {
                // A new fixture is built for each column, since moving a column out leaves that
                // fixture unusable.
                rows.push_back(std::move(fixture()[std::size_t(c)]));
                continue;
            }
            // One value against seven in the other columns. It has Total's type even where it
            // stands in for the key, so the length is wrong there and the type may be too.
            Column &shorter = rows.emplace_back(full[kTotal].info());
            shorter.append(full[kTotal].value(0));
        }
        const std::vector<std::size_t> keyColumns(key.begin(), key.end()), fillColumns(fill.begin(), fill.end());
        QString error = "<no error>";
        try {
            store.fillByKey(keyColumns, fillColumns, rows);
        } catch (const DatabaseError &e) {
            error = e.message();
        }
        if (taken) {
            QCOMPARE(error, QString("<no error>"));
            // No filter is set, so view position p is storage row p and can index the full copy
            // directly.
            for (int p = 0; p < store.viewSize(); ++p)
                QCOMPARE(store.value(p, kName), full[kName].value(std::size_t(p)));
            return;
        }
        QCOMPARE(error, QString("The rows read do not fit the columns they were read for"));
        // A refused fill must not mark either column as read, or later reads would take the
        // missing values for real ones.
        QVERIFY(!store.isRead(kName));
        QVERIFY(!store.isRead(kTotal));
        QCOMPARE(store.storedRows(), std::size_t(7));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
