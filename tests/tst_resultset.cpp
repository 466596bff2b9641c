// Reading a batch's results: the batch's own result set told from those its triggers return.

#include "backend.h"
#include "testmain.h"

#include <QTest>

using namespace orvane;

namespace {

// A batch's result sets as a driver would hand them over, one row each: result set r, column c holds
// 100 * r + c, so that the rows read say which result set they came from.
class ScriptedResults : public ResultSet
{
public:
    explicit ScriptedResults(QList<QStringList> names) : m_names(std::move(names)) { describe(); }

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }
    std::size_t fetch(std::vector<Column> &into, std::size_t maxRows) override
    {
        if (m_read || maxRows == 0 || m_columns.empty())
            return 0;
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            into[c].appendInteger(100 * m_at + qint64(c));
        m_read = true;
        return 1;
    }
    bool nextResult() override
    {
        if (m_at < m_names.size())
            ++m_at;
        describe();
        return m_at < m_names.size();
    }
    bool atEnd() const { return m_at == m_names.size(); }

private:
    void describe()
    {
        m_columns.clear();
        m_read = false;
        if (m_at < m_names.size())
            for (const QString &name : m_names[m_at])
                m_columns.push_back({name, FieldKind::Integer, 19, 0});
    }

    QList<QStringList> m_names;
    qsizetype m_at = 0;
    std::vector<ColumnInfo> m_columns;
    bool m_read = false;
};

} // namespace

class TestResultSet : public QObject
{
    Q_OBJECT
private slots:
    void lastResultNamed_data()
    {
        QTest::addColumn<QList<QStringList>>("results"); // each result set's column names, in order
        QTest::addColumn<int>("chosen");                 // -1: none
        const QStringList own = {"Inserted", "Made"};
        QTest::newRow("the batch's alone") << QList<QStringList>{own} << 0;
        QTest::newRow("after a trigger's one column") << QList<QStringList>{{"x"}, own} << 1;
        QTest::newRow("after a trigger's two columns") << QList<QStringList>{{"a", "b"}, own} << 1;
        QTest::newRow("after a trigger's three") << QList<QStringList>{{"Inserted", "Made", "x"}, own} << 1;
        QTest::newRow("after a trigger's of the same shape") << QList<QStringList>{own, {"x"}, own} << 2;
        QTest::newRow("a trigger's of the same shape after it") << QList<QStringList>{{"x"}, own, {"y"}} << 1;
        QTest::newRow("one name missing") << QList<QStringList>{{"Inserted"}, {"Made"}} << -1;
        QTest::newRow("the names in the other order") << QList<QStringList>{{"Made", "Inserted"}} << -1;
        QTest::newRow("the names in another case") << QList<QStringList>{{"inserted", "made"}} << -1;
        QTest::newRow("no result set") << QList<QStringList>{} << -1;
    }
    void lastResultNamed()
    {
        QFETCH(QList<QStringList>, results);
        QFETCH(int, chosen);
        ScriptedResults batch(results);
        const std::optional<std::vector<Column>> found =
            orvane::lastResultNamed(batch, {QStringLiteral("Inserted"), QStringLiteral("Made")});
        QVERIFY(batch.atEnd()); // a later result set of the same shape would have been the one
        QCOMPARE(found.has_value(), chosen >= 0);
        if (!found)
            return;
        QCOMPARE(found->size(), std::size_t(2));
        QCOMPARE((*found)[0].name(), QStringLiteral("Inserted"));
        QCOMPARE((*found)[0].size(), std::size_t(1));
        QCOMPARE((*found)[0].value(0).asInteger(), qint64(100 * chosen));
        QCOMPARE((*found)[1].value(0).asInteger(), qint64(100 * chosen + 1));
    }
};

ORVANE_TEST_GUILESS_MAIN(TestResultSet)
#include "tst_resultset.moc"
