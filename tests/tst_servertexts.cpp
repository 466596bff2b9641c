// Texts read back from each server as they were written. A driver hands them over as UTF-16, which
// the fetch narrows to UTF-8 itself while every unit is ASCII and a text is short, and passes to the
// encoder otherwise: the cases sit on both sides of each of those limits.

#include "testmain.h"
#include "testsupport.h"

using namespace orvane;
using namespace orvane::testing;

class TestServerTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        ORVANE_SKIP_ABSENT_BACKEND(backend);
    }

    void readAsWritten()
    {
        QFETCH_GLOBAL(QString, backend);
        const QString a255(255, u'a'), a256(256, u'a');
        const QString texts[] = {
            QString(""),
            QStringLiteral("EUR"),
            a256,
            a256 + u'b',
            a255 + u'ñ',
            u'ñ' + a255,
            a256 + u'ñ',
            QStringLiteral("a\u007Fb"),
            QStringLiteral("a\u0080b"),
            QStringLiteral("Compañía Ñandú, Güémez"),
            QStringLiteral("a😀b"),
            QStringLiteral("EUR"),
        };
        TestDatabase database(backend);
        std::vector<Column> read;
        ORVANE_FIXTURE({
            auto db = database.open();
            recreate(*db, "TEXTS",
                     QStringLiteral("\"N\" int NOT NULL PRIMARY KEY, \"T\" %1").arg(sqlType(*db, "nvarchar(400)")));
            for (qint64 n = 0; n < qint64(std::size(texts)); ++n)
                db->execute(QStringLiteral("INSERT INTO \"TEXTS\" VALUES (?, ?)"),
                            {{FieldKind::Integer, Value(n)}, {FieldKind::Text, Value(texts[n])}});
            read = readAll(*db->query(QStringLiteral("SELECT \"T\" FROM \"TEXTS\" ORDER BY \"N\"")));
        });
        QCOMPARE(read.front().size(), std::size(texts));
        for (std::size_t row = 0; row < std::size(texts); ++row) {
            const QByteArray want = texts[row].toUtf8();
            QVERIFY2(!read.front().isNull(row), qPrintable(QStringLiteral("row %1 is NULL").arg(row)));
            QVERIFY2(read.front().textAt(row) == std::string_view(want.constData(), std::size_t(want.size())),
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(read.front().value(row).toString())));
        }
    }
};

ORVANE_TEST_GUILESS_MAIN(TestServerTexts)
#include "tst_servertexts.moc"
