// The hand-over between two starts of the program, without a window: the request's line and what
// the socket refuses, the socket's name, and hand-over objects talking as two starts would.

#include "foliohandover.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace orvane;
using Outcome = FolioHandOver::Outcome;

class TestFolioHandOver : public QObject
{
    Q_OBJECT
    QTemporaryDir m_runtime; // XDG_RUNTIME_DIR: this run's sockets and locks
    QTemporaryDir m_config;

    QString settings(const QString &name = "orvane.ini") const { return m_config.filePath(name); }

    // Another start, on a thread of its own as if in another process: this thread keeps its event
    // loop turning meanwhile, so that a start served here is answered. A start ends by itself
    // within its own time-outs.
    static Outcome startElsewhere(const QString &settingsFile, const QString &folio)
    {
        Outcome outcome = Outcome::Alone;
        const std::unique_ptr<QThread> start(
            QThread::create([&] { outcome = FolioHandOver(settingsFile).start(folio); }));
        start->start();
        (void)QTest::qWaitFor([&] { return start->isFinished(); }, 60000);
        start->wait();
        return outcome;
    }

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8()); }

    // What a start writes for a folio, and the folio the running one reads back from it: the text
    // as typed, blanks and accents kept; an empty one asks only for the window.
    void requestLines_data()
    {
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("folio") << "1007" << QByteArray("ORVANE/1 FOLIO 1007\n");
        QTest::newRow("window only") << "" << QByteArray("ORVANE/1 SHOW\n");
        QTest::newRow("blanks kept") << " 1007 " << QByteArray("ORVANE/1 FOLIO  1007 \n");
        QTest::newRow("not a number") << "Año 7" << QByteArray("ORVANE/1 FOLIO A\xc3\xb1o 7\n");
        QTest::newRow("byte-order mark kept") << QChar(0xFEFF) + QString("1007")
                                              << QByteArray("ORVANE/1 FOLIO \xef\xbb\xbf"
                                                            "1007\n");
        QTest::newRow("outside the BMP") << "1007\U0001F600" << QByteArray("ORVANE/1 FOLIO 1007\xf0\x9f\x98\x80\n");
        QTest::newRow("longest") << QString(255, u'9') << "ORVANE/1 FOLIO " + QByteArray(255, '9') + "\n";
        QTest::newRow("longest, three bytes each")
            << QString(255, u'€') << "ORVANE/1 FOLIO " + QByteArray("\xe2\x82\xac").repeated(255) + "\n";
    }
    void requestLines()
    {
        QFETCH(QString, folio);
        QFETCH(QByteArray, line);
        QVERIFY(FolioHandOver::acceptableFolio(folio));
        QCOMPARE(FolioHandOver::encode(folio), line);
        QVERIFY(line.size() <= FolioHandOver::kMaxMessage);
        const std::optional<QString> read = FolioHandOver::decode(line);
        QVERIFY(read);
        QCOMPARE(*read, folio);
    }

    // Lines that are no request, each read as nothing.
    void refusedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("no line end") << QByteArray("ORVANE/1 FOLIO 1007");
        QTest::newRow("Windows line end") << QByteArray("ORVANE/1 FOLIO 1007\r\n");
        QTest::newRow("two lines") << QByteArray("ORVANE/1 FOLIO 1007\nORVANE/1 FOLIO 1008\n");
        QTest::newRow("another version") << QByteArray("ORVANE/2 FOLIO 1007\n");
        QTest::newRow("unknown request") << QByteArray("ORVANE/1 DELETE 1007\n");
        QTest::newRow("lower case") << QByteArray("orvane/1 folio 1007\n");
        QTest::newRow("show with a folio") << QByteArray("ORVANE/1 SHOW 1007\n");
        QTest::newRow("empty folio") << QByteArray("ORVANE/1 FOLIO \n");
        QTest::newRow("tab") << QByteArray("ORVANE/1 FOLIO 10\t07\n");
        QTest::newRow("NUL") << QByteArray("ORVANE/1 FOLIO 10\0"
                                           "07\n",
                                           21);
        QTest::newRow("escape sequence") << QByteArray("ORVANE/1 FOLIO \x1b[2J1007\n");
        QTest::newRow("line separator") << QByteArray("ORVANE/1 FOLIO 10\xe2\x80\xa8"
                                                      "07\n");
        QTest::newRow("not UTF-8") << QByteArray("ORVANE/1 FOLIO 10\xff"
                                                 "07\n");
        QTest::newRow("overlong slash") << QByteArray("ORVANE/1 FOLIO \xc0\xaf\n");
        QTest::newRow("encoded surrogate") << QByteArray("ORVANE/1 FOLIO \xed\xa0\x80\n");
        QTest::newRow("cut in a character") << QByteArray("ORVANE/1 FOLIO 1007\xe2\x82\n");
        QTest::newRow("folio too long") << "ORVANE/1 FOLIO " + QByteArray(256, '9') + "\n";
        QTest::newRow("line too long") << "ORVANE/1 FOLIO " + QByteArray(4096, '9') + "\n";
    }
    void refusedLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!FolioHandOver::decode(line));
    }

    // One socket per user and settings file, whichever way the file is spelt, and whether or not it
    // exists yet (the first start writes it).
    void channelNames()
    {
        QDir(m_config.path()).mkpath("a/Orvane");
        QVERIFY(QFile::link(m_config.filePath("a"), m_config.filePath("link")));
        const QString file = m_config.filePath("a/Orvane/orvane.ini");
        const QString name = FolioHandOver::channelName("1000", file);
        QVERIFY2(name.startsWith("orvane-") && name.size() == 39, qPrintable(name));

        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("a/Orvane/../Orvane/orvane.ini")), name);
        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("link/Orvane/orvane.ini")), name);
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.close();
        QCOMPARE(FolioHandOver::channelName("1000", file), name);
        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("link/Orvane/orvane.ini")), name);

        QVERIFY(FolioHandOver::channelName("1001", file) != name);
        QVERIFY(FolioHandOver::channelName("1000", m_config.filePath("a/Orvane/otra.ini")) != name);
        QVERIFY(FolioHandOver::channelName("", file) != FolioHandOver::channelName("1000", file));
        QVERIFY(FolioHandOver::serverNameFor(file).startsWith(m_runtime.path() + "/orvane-"));
    }

    // The first start serves; the next ones hand it their folio, or only the wish to see the window,
    // and are told it was taken. Once it ends, the next start serves. Another settings file is
    // another program.
    void oneServesTheOthersHandOver()
    {
        auto first = std::make_unique<FolioHandOver>(settings());
        QVERIFY(first->serve());
        QVERIFY(FolioHandOver(settings()).serve() == false);
        QSignalSpy received(first.get(), &FolioHandOver::received);

        QCOMPARE(startElsewhere(settings(), "1007"), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.takeFirst().at(0).toString(), QString("1007"));
        QCOMPARE(startElsewhere(settings(), ""), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.takeFirst().at(0).toString(), QString());

        QCOMPARE(startElsewhere(settings("otra.ini"), "1007"), Outcome::Serving);
        QCOMPARE(received.size(), 0);

        first.reset();
        QVERIFY(!QFile::exists(FolioHandOver::serverNameFor(settings())));
        QCOMPARE(startElsewhere(settings(), "1007"), Outcome::Serving);
    }

    // A running program that takes no request now (here full, as when it closes down without
    // answering) is asked again until it is gone; the start then serves, instead of running where
    // no later start can reach it.
    void runningOneGoesAway()
    {
        auto first = std::make_unique<FolioHandOver>(settings("closing.ini"));
        QVERIFY(first->serve());
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        const auto connectClient = [&] {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(first->serverName());
            return clients.back()->waitForConnected(5000);
        };
        // Silent clients until the server cuts the next one off at once: it is full.
        for (int i = 0; i < 64 && connectClient(); ++i)
            if (QTest::qWaitFor([&] { return clients.back()->state() == QLocalSocket::UnconnectedState; }, 200))
                break;
        QCOMPARE(clients.back()->state(), QLocalSocket::UnconnectedState);

        QTimer::singleShot(500, this, [&] { first.reset(); });
        QCOMPARE(startElsewhere(settings("closing.ini"), "1007"), Outcome::Serving);
        QVERIFY(!first);
    }

    // A socket file left behind, with no start holding the lock: the next start serves all the same.
    void leftoverSocketFile()
    {
        const QString name = FolioHandOver::serverNameFor(settings("leftover.ini"));
        QFile leftover(name);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        FolioHandOver first(settings("leftover.ini"));
        QVERIFY(first.serve());
        QSignalSpy received(&first, &FolioHandOver::received);
        QCOMPARE(startElsewhere(settings("leftover.ini"), "1007"), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
    }

    // Whatever a client sends that is no request is dropped, unanswered and unannounced, and the
    // client cut off; one that sends nothing is cut off after a while. Meanwhile, and afterwards,
    // a real request goes through.
    void badClients_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("no line end yet") << QByteArray("ORVANE/1 FOLIO 1007");
        QTest::newRow("endless line") << QByteArray(64 * 1024, '9');
        QTest::newRow("not UTF-8") << QByteArray("ORVANE/1 FOLIO \xff\xfe\n");
        QTest::newRow("unknown request") << QByteArray("GET / HTTP/1.0\r\n\r\n");
        QTest::newRow("control characters") << QByteArray("ORVANE/1 FOLIO \x1b]0;x\x07\n");
    }
    void badClients()
    {
        QFETCH(QByteArray, sent);
        FolioHandOver first(settings("bad.ini"));
        QVERIFY(first.serve());
        QSignalSpy received(&first, &FolioHandOver::received);

        QLocalSocket bad;
        bad.connectToServer(first.serverName());
        QVERIFY(bad.waitForConnected(5000));
        bad.write(sent);
        QCOMPARE(startElsewhere(settings("bad.ini"), "1008"), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.takeFirst().at(0).toString(), QString("1008"));

        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, 15000);
        QCOMPARE(bad.readAll(), QByteArray());
        QCOMPARE(received.size(), 0);
        QCOMPARE(startElsewhere(settings("bad.ini"), "1009"), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
    }
};

ORVANE_TEST_GUILESS_MAIN(TestFolioHandOver)
#include "tst_foliohandover.moc"
