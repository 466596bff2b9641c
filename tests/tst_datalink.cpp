// The binding of one control to a data source, on the small company: its typed text stays registered
// with the table it shows and no other however the binding ends, controls hear a notification before
// anyone observing the table or the data source, and one that unbinds while another is told hears no
// more.

#include "datagridmodel.h"
#include "datalink.h"
#include "datasource.h"
#include "dbedit.h"
#include "testmain.h"
#include "widgettesting.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A control that always holds typed text: a table it is registered with has a pending change as soon
// as it edits.
class TypedText : public FieldEditor
{
public:
    void updateRecord() override {}
    bool hasTypedText() const override { return true; }
};

bool asksForTypedText(TADOTable &table)
{
    table.edit();
    const bool asks = table.hasPendingChange();
    table.cancel();
    return asks;
}

} // namespace

class TestDataLink : public QObject
{
    Q_OBJECT
    std::unique_ptr<SmallCompany> m_company;
    std::unique_ptr<TADOTable> m_docs, m_one;
    std::unique_ptr<TDataSource> m_source;

private slots:
    void init()
    {
        m_company = std::make_unique<SmallCompany>();
        m_docs = m_company->open(QStringLiteral("DOCS"));
        m_one = m_company->open(QStringLiteral("ONE"));
        m_source = std::make_unique<TDataSource>();
        m_source->setDataSet(m_docs.get());
    }

    void cleanup()
    {
        m_source.reset();
        m_one.reset();
        m_docs.reset();
        m_company.reset();
    }

    void typedTextStaysWithTheTableShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("onOtherTable"); // the link then shows ONE
        QTest::newRow("the data source changes table") << "setDataSet" << true;
        QTest::newRow("the link changes data source") << "setDataSource" << true;
        QTest::newRow("the link is unbound") << "unbind" << false;
        QTest::newRow("the data source goes") << "source goes" << false;
        QTest::newRow("the link goes") << "link goes" << false;
    }
    void typedTextStaysWithTheTableShown()
    {
        QFETCH(QString, how);
        QFETCH(bool, onOtherTable);
        TypedText editor;
        auto link = std::make_unique<DataLink>(&editor);
        QSignalSpy tables(link.get(), &DataLink::tableChanged);
        link->setDataSource(m_source.get());
        QCOMPARE(link->table(), m_docs.get());
        QVERIFY(asksForTypedText(*m_docs));
        QVERIFY(!asksForTypedText(*m_one));

        TDataSource other;
        other.setDataSet(m_one.get());
        if (how == QLatin1String("setDataSet"))
            m_source->setDataSet(m_one.get());
        else if (how == QLatin1String("setDataSource"))
            link->setDataSource(&other);
        else if (how == QLatin1String("unbind"))
            link->setDataSource(nullptr);
        else if (how == QLatin1String("source goes"))
            m_source.reset();
        else
            link.reset();

        QVERIFY(!asksForTypedText(*m_docs));
        QCOMPARE(asksForTypedText(*m_one), onOtherTable);
        if (link) {
            QCOMPARE(tables.count(), 2);
            QCOMPARE(link->table(), onOtherTable ? m_one.get() : nullptr);
        }
    }

    // A table that reads only the fields in use reads what its controls show: at open when they were
    // bound before, at once when bound after, and nothing else.
    void controlsDeclareTheirFields_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("boundBeforeOpen");
        QTest::addColumn<QString>("read"); // DocEntry DocNum ReceiptNum DocDate DocTotal CardName GroupNum
        QTest::newRow("edit box, then open") << "edit" << true << "1100010";
        QTest::newRow("edit box on an open table") << "edit" << false << "1100010";
        QTest::newRow("grid columns, then open") << "grid" << true << "1101100";
        QTest::newRow("grid columns on an open table") << "grid" << false << "1101100";
        QTest::newRow("grid of every field") << "all" << false << "1111111";
        QTest::newRow("grid of every field, then open") << "all" << true << "1111111";
    }
    void controlsDeclareTheirFields()
    {
        QFETCH(QString, control);
        QFETCH(bool, boundBeforeOpen);
        QFETCH(QString, read);
        auto table = makeTable(m_company->connection(), QStringLiteral("ADOTable2"), QStringLiteral("ONE"));
        table->useFields({QStringLiteral("DocNum")}); // the program's own
        TDataSource source;
        if (!boundBeforeOpen)
            table->open();
        source.setDataSet(table.get());
        TDBEdit edit;
        DataGridModel grid;
        if (control == "edit") {
            edit.setDataField(QStringLiteral("cardname"));
            edit.setDataSource(&source);
        } else {
            if (control == "grid") // first: a grid without columns shows, and so reads, every field
                grid.setColumns(
                    {{QStringLiteral("DocDate"), QString(), 64}, {QStringLiteral("DocTotal"), QString(), 64}});
            grid.setDataSource(&source);
        }
        table->open();
        QString flags;
        for (int i = 0; i < table->fieldCount(); ++i)
            flags += table->fieldRead(i) ? u'1' : u'0';
        QCOMPARE(flags, read);
        if (control == "edit")
            QCOMPARE(edit.text(), QStringLiteral("Ángel"));
    }

    // A grid bound to an open table that cannot read one of the grid's fields: the binding reports it,
    // and the grid's paints show that field blank without going to the server again, nor throwing.
    void gridFieldThatCannotBeRead()
    {
        m_company->execute(QStringLiteral("UPDATE \"DOCS\" SET \"GroupNum\" = 'many' WHERE \"DocEntry\" = 2"));
        auto table = makeTable(m_company->connection(), QStringLiteral("ADOTable2"), QStringLiteral("DOCS"));
        table->useFields({QStringLiteral("DocNum")});
        table->open();
        TDataSource source;
        source.setDataSet(table.get());
        DataGridModel grid;
        grid.setColumns({{QStringLiteral("DocNum"), QString(), 64}, {QStringLiteral("GroupNum"), QString(), 64}});
        QString error;
        try {
            grid.setDataSource(&source);
        } catch (const Error &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(QLatin1String("GroupNum")), qPrintable(error));
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.index(1, 0).data().toString(), QStringLiteral("102"));
        QCOMPARE(grid.index(1, 1).data().toString(), QString());
        QVERIFY(!table->fieldRead(table->fieldIndex(u"GroupNum")));
    }

    void aTableThatGoesIsForgotten()
    {
        TypedText editor;
        DataLink link(&editor);
        link.setDataSource(m_source.get());
        QSignalSpy tables(&link, &DataLink::tableChanged);
        m_docs.reset();
        QCOMPARE(tables.count(), 1);
        QCOMPARE(link.table(), nullptr);
        link.setDataSource(nullptr); // nothing left to unregister from
        QCOMPARE(tables.count(), 2);
    }

    // Whoever connects to the table, or to the data source's change of table, hears once every bound
    // control has followed: whether it connected before the data source named the table, before the
    // control was bound, or after.
    void controlsHearBeforeObservers_data()
    {
        // o: the observer connects, s: the data source names DOCS, l: the link binds
        QTest::addColumn<QString>("order");
        QTest::newRow("observer before the data source names the table") << "osl";
        QTest::newRow("observer before the control binds") << "sol";
        QTest::newRow("observer connected after") << "slo";
        QTest::newRow("control bound before the data source names the table") << "ols";
        QTest::newRow("observer last of all") << "lso";
    }
    void controlsHearBeforeObservers()
    {
        QFETCH(QString, order);
        QStringList heard;
        TDataSource source;
        DataLink link;
        link.follow(&TADOTable::currentChanged, [&] { heard << QStringLiteral("control"); });
        for (const QChar c : order) {
            if (c == u'o') {
                for (TADOTable *t : {m_docs.get(), m_one.get()})
                    connect(t, &TADOTable::currentChanged, this, [&] { heard << QStringLiteral("observer"); });
                connect(&source, &TDataSource::dataSetChanged, this, [&] {
                    heard << (link.table() == source.dataSet() ? QStringLiteral("on the new table")
                                                               : QStringLiteral("still on the old one"));
                });
            } else if (c == u's') {
                source.setDataSet(m_docs.get());
            } else {
                link.setDataSource(&source);
            }
        }
        heard.clear();
        m_docs->next();
        source.setDataSet(m_one.get());
        m_docs->next(); // no longer the control's table
        m_one->next();
        QCOMPARE(heard,
                 (QStringList{QStringLiteral("control"), QStringLiteral("observer"), QStringLiteral("on the new table"),
                              QStringLiteral("observer"), QStringLiteral("control"), QStringLiteral("observer")}));
    }

    // While the table tells its bound controls, one unbinds another, or destroys it, or binds a new
    // one: the one unbound hears no more, the new one hears from the next notification on.
    void bindingChangesWhileTold_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("unbound") << false;
        QTest::newRow("destroyed") << true;
    }
    void bindingChangesWhileTold()
    {
        QFETCH(bool, destroy);
        DataLink first;
        auto second = std::make_unique<DataLink>();
        DataLink third;
        int secondHeard = 0, thirdHeard = 0;
        first.follow(&TADOTable::currentChanged, [&] {
            if (destroy)
                second.reset();
            else if (second)
                second->setDataSource(nullptr);
            third.setDataSource(m_source.get());
        });
        second->follow(&TADOTable::currentChanged, [&] { ++secondHeard; });
        third.follow(&TADOTable::currentChanged, [&] { ++thirdHeard; });
        first.setDataSource(m_source.get());
        second->setDataSource(m_source.get());
        m_docs->next();
        QCOMPARE(secondHeard, 0);
        QCOMPARE(thirdHeard, 0);
        m_docs->next();
        QCOMPARE(thirdHeard, 1);
    }
};

ORVANE_TEST_MAIN(TestDataLink)
#include "tst_datalink.moc"
