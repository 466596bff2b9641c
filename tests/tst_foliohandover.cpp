// The hand-over between two starts of the program, without a window: the request's line and what
// the socket refuses, the socket's name and folder, hand-over objects talking as two starts would,
// and processes of another user at either end.

#include "foliohandover.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <QLocalServer>

#include <io.h>
#include <windows.h>
#endif

using namespace orvane;
using Outcome = FolioHandOver::Outcome;

#ifdef Q_OS_UNIX
namespace {

struct Account {
    uid_t uid;
    gid_t gid;
};

// Another user of the system, for root to become in a forked child.
std::optional<Account> anotherUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd *entry = ::getpwnam("nobody");
    if (!entry || entry->pw_uid == 0)
        return std::nullopt;
    return Account{entry->pw_uid, entry->pw_gid};
}

// In a forked child: from here on a process of that user, for good.
bool become(const Account &account)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0;
}

sockaddr_un socketAddress(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    Q_ASSERT(std::size_t(bytes.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

// A forked child's exit code, waited for while this thread's event loop turns; -1 if it did not end
// by itself.
int exitCodeOf(pid_t child)
{
    int status = 0;
    pid_t ended = 0;
    (void)QTest::qWaitFor([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; }, 30000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a forked child: whether the peer sends a whole line within 20 seconds, before it hangs up.
bool lineArrives(int socket)
{
    char buffer[256];
    for (;;) {
        pollfd wait{socket, POLLIN, 0};
        if (::poll(&wait, 1, 20000) != 1)
            return false;
        const ssize_t read = ::read(socket, buffer, sizeof buffer);
        if (read <= 0)
            return false;
        if (std::memchr(buffer, '\n', std::size_t(read)))
            return true;
    }
}

// The child's exit codes.
enum ChildEnd { ToldNothing = 0, Answered = 1, Unreachable = 2, Broken = 3 };

} // namespace
#endif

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
        QTest::newRow("paragraph separator") << QByteArray("ORVANE/1 FOLIO 10\xe2\x80\xa9"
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
#ifdef Q_OS_UNIX
        QVERIFY(QFile::link(m_config.filePath("a"), m_config.filePath("link")));
#endif
        const QString file = m_config.filePath("a/Orvane/orvane.ini");
        const QString name = FolioHandOver::channelName("1000", file);
        QVERIFY2(name.startsWith("orvane-") && name.size() == 39, qPrintable(name));

        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("a/Orvane/../Orvane/orvane.ini")), name);
#ifdef Q_OS_UNIX
        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("link/Orvane/orvane.ini")), name);
#endif
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.close();
        QCOMPARE(FolioHandOver::channelName("1000", file), name);
#ifdef Q_OS_UNIX
        QCOMPARE(FolioHandOver::channelName("1000", m_config.filePath("link/Orvane/orvane.ini")), name);
#else
        // Windows spells a path in any case: the same file, the same channel.
        QCOMPARE(FolioHandOver::channelName("1000", file.toUpper()), name);
#endif

        QVERIFY(FolioHandOver::channelName("1001", file) != name);
        QVERIFY(FolioHandOver::channelName("1000", m_config.filePath("a/Orvane/otra.ini")) != name);
        QVERIFY(FolioHandOver::channelName("", file) != FolioHandOver::channelName("1000", file));
#ifdef Q_OS_UNIX
        QVERIFY(FolioHandOver::serverNameFor(file).startsWith(m_runtime.path() + "/orvane-"));
#else
        // A pipe's name, the user's in it.
        QCOMPARE(FolioHandOver::serverNameFor(file),
                 FolioHandOver::channelName(qEnvironmentVariable("USERNAME"), file));
#endif
    }

#ifdef Q_OS_UNIX
    // Without XDG_RUNTIME_DIR Qt's runtime folder is runtime-<user> in the temporary folder, where
    // another user may have made it first (to hold the lock and answer every start), or where it may
    // be open to others or a link elsewhere; so may be the folder XDG_RUNTIME_DIR names. Then there is
    // no hand-over: the start runs on its own and makes nothing, there nor in the temporary folder.
    void onlyInAFolderOfOurOwn_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("named"); // by XDG_RUNTIME_DIR too
        QTest::addColumn<bool>("handOver");
        for (const bool named : {false, true}) {
            const char *by = named ? ", named" : "";
            QTest::addRow("ours alone%s", by) << "ours alone" << named << true;
            QTest::addRow("another user's%s", by) << "another user's" << named << false;
            QTest::addRow("0755%s", by) << "0755" << named << false;
            QTest::addRow("0777%s", by) << "0777" << named << false;
            QTest::addRow("a link to a folder of ours alone%s", by) << "link" << named << false;
        }
    }
    void onlyInAFolderOfOurOwn()
    {
        QFETCH(QString, folder);
        QFETCH(bool, named);
        QFETCH(bool, handOver);
        QTemporaryDir temp;
        const passwd *me = ::getpwuid(::geteuid());
        QVERIFY(me);
        const QString runtime = temp.filePath("runtime-" + QFile::decodeName(me->pw_name));
        const QString target = temp.filePath("target"); // of the link
        QVERIFY(QDir().mkdir(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (folder == "link") {
            QVERIFY(QFile::link(target, runtime));
        } else {
            QVERIFY(QDir().mkdir(runtime));
            const mode_t mode = folder == "0755" ? 0755 : folder == "0777" ? 0777 : 0700;
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode), 0);
        }
        if (folder == "another user's") {
            const std::optional<Account> other = anotherUser();
            if (!other)
                QSKIP("Giving a folder to another user (nobody) needs root");
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), other->uid, other->gid), 0);
        }
        const QByteArray runtimeVariable = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tempVariable = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtimeVariable);
            tempVariable.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tempVariable);
        });
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        named ? qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime)) : qunsetenv("XDG_RUNTIME_DIR");

        FolioHandOver start(settings());
        QCOMPARE(start.start("1007"), handOver ? Outcome::Serving : Outcome::Alone);
        QCOMPARE(start.serving(), handOver);
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        QCOMPARE(QDir(temp.path()).entryList(all), QStringList({QFileInfo(runtime).fileName(), "target"}));
        QCOMPARE(QDir(target).entryList(all), QStringList());
        if (handOver) {
            QCOMPARE(QFileInfo(start.serverName()).path(), runtime);
            QCOMPARE(QDir(runtime).entryList(all).size(), 2); // the socket and its lock
        } else {
            QCOMPARE(start.serverName(), QString());
            QCOMPARE(QDir(runtime).entryList(all), QStringList());
        }
    }

    // The system's word on who is at the other end of a socket: the user both ends run as, and no
    // other; what is no socket, or no descriptor at all, is no one's.
    void peerUser()
    {
        int ends[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        const auto close = qScopeGuard([&] {
            for (const int end : {ends[0], ends[1], pipeEnds[0], pipeEnds[1]})
                ::close(end);
        });
        const uint me = ::geteuid();
        QVERIFY(FolioHandOver::peerRunsAs(ends[0], me));
        QVERIFY(FolioHandOver::peerRunsAs(ends[1], me));
        QVERIFY(!FolioHandOver::peerRunsAs(ends[0], me + 1));
        QVERIFY(!FolioHandOver::peerRunsAs(ends[0], me == 0 ? 65534 : 0));
        QVERIFY(!FolioHandOver::peerRunsAs(pipeEnds[0], me));
        QVERIFY(!FolioHandOver::peerRunsAs(-1, me));
    }

    // A process of another user listening at the running program's socket (only root can set that
    // up, in its own folder): a start tells it nothing, not even that it is there, and runs on its
    // own. The same listener as this user is handed the folio.
    void serverOfAnotherUser_data()
    {
        QTest::addColumn<bool>("stranger");
        QTest::newRow("ours") << false;
        QTest::newRow("another user's") << true;
    }
    void serverOfAnotherUser()
    {
        QFETCH(bool, stranger);
        const std::optional<Account> other = anotherUser();
        if (!other)
            QSKIP("A process of another user (nobody) listening in this user's folder needs root");
        const QString name = FolioHandOver::serverNameFor(settings("stranger.ini"));
        QLockFile running(name + ".lock"); // the listener stands for the running program
        QVERIFY(running.tryLock(0));
        QFile::remove(name);
        const auto removeSocket = qScopeGuard([&] { QFile::remove(name); });
        const sockaddr_un address = socketAddress(name);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

        const pid_t child = ::fork();
        if (child == 0) {
            // The system names whoever calls listen() as the one who answers.
            if ((stranger && !become(*other)) || ::listen(listener, 4) != 0)
                ::_exit(Broken);
            pollfd wait{listener, POLLIN, 0};
            if (::poll(&wait, 1, 20000) != 1)
                ::_exit(Unreachable);
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0 || !lineArrives(client))
                ::_exit(ToldNothing);
            (void)::send(client, "OK\n", 3, MSG_NOSIGNAL);
            ::_exit(Answered);
        }
        ::close(listener);
        QVERIFY(child > 0);
        const Outcome outcome = FolioHandOver(settings("stranger.ini")).start("1007");
        QCOMPARE(exitCodeOf(child), int(stranger ? ToldNothing : Answered));
        QCOMPARE(outcome, stranger ? Outcome::Alone : Outcome::HandedOver);
    }

    // A process of another user knocking at the running program's socket is cut off unanswered and
    // its request never arrives; the same client as this user is answered. (The socket lies in a
    // folder of this user's alone: root gives it a second name, open to all, where the other user
    // can reach it.)
    void clientOfAnotherUser_data()
    {
        QTest::addColumn<bool>("stranger");
        QTest::newRow("ours") << false;
        QTest::newRow("another user's") << true;
    }
    void clientOfAnotherUser()
    {
        QFETCH(bool, stranger);
        const std::optional<Account> other = anotherUser();
        if (!other)
            QSKIP("A process of another user (nobody) reaching this user's socket needs root");
        FolioHandOver first(settings("visitor.ini"));
        QVERIFY(first.serve());
        QSignalSpy received(&first, &FolioHandOver::received);
        QTemporaryDir hall;
        QVERIFY(QFile::setPermissions(hall.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                       QFile::ExeOther));
        const QString door = hall.filePath("door");
        QCOMPARE(::link(QFile::encodeName(first.serverName()).constData(), QFile::encodeName(door).constData()), 0);
        QCOMPARE(::chmod(QFile::encodeName(door).constData(), 0777), 0);
        const sockaddr_un address = socketAddress(door);
        const QByteArray request = FolioHandOver::encode("1007");

        const pid_t child = ::fork();
        if (child == 0) {
            if (stranger && !become(*other))
                ::_exit(Broken);
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                ::_exit(Unreachable);
            (void)::send(socket, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL);
            ::_exit(lineArrives(socket) ? Answered : ToldNothing);
        }
        QVERIFY(child > 0);
        const int end = exitCodeOf(child);
        if (end == Unreachable)
            QSKIP(qPrintable("The other user (nobody) cannot reach " + door + ": a folder above is closed to it"));
        QCOMPARE(end, int(stranger ? ToldNothing : Answered));
        QTest::qWait(100);
        QCOMPARE(received.size(), stranger ? 0 : 1);
    }

#else
    // On Windows the channel is a named pipe open to the user alone, and each end asks the system
    // which user the process at the other end runs as: the user's own, here; what is no pipe, or no
    // handle at all, is no one's.
    void pipePeer()
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(server.listen(FolioHandOver::channelName("test", settings("pipe.ini"))));
        QLocalSocket client;
        client.connectToServer(server.serverName());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QLocalSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        QVERIFY(FolioHandOver::peerRunsAs(accepted->socketDescriptor(), 0));
        QVERIFY(FolioHandOver::peerRunsAs(client.socketDescriptor(), 0));

        QFile file(settings("not-a-pipe.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(!FolioHandOver::peerRunsAs(qintptr(_get_osfhandle(file.handle())), 0));
        QVERIFY(!FolioHandOver::peerRunsAs(qintptr(INVALID_HANDLE_VALUE), 0));
        QVERIFY(!FolioHandOver::peerRunsAs(0, 0));
    }
#endif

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

    // A start that opens the socket while the first one is still making it, as with two starts at
    // once, is answered like any other: Windows' listen() takes such a client itself.
    void clientWhileListening()
    {
        const QString name = FolioHandOver::serverNameFor(settings("racing.ini"));
        std::atomic<bool> giveUp = false;
        QByteArray answer;
        const std::unique_ptr<QThread> client(QThread::create([&] {
            QLocalSocket socket;
            // Again and again, so as to be there the moment the name is.
            do
                socket.connectToServer(name);
            while (!socket.waitForConnected(0) && !giveUp);
            socket.write(FolioHandOver::encode("1007"));
            (void)socket.waitForBytesWritten(5000);
            while (answer.size() < 3 && socket.waitForReadyRead(20000))
                answer += socket.readAll();
        }));
        const auto stopClient = qScopeGuard([&] {
            giveUp = true;
            client->wait();
        });
        client->start();
        QThread::msleep(100);

        FolioHandOver first(settings("racing.ini"));
        QSignalSpy received(&first, &FolioHandOver::received);
        QVERIFY(first.serve());
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
        QCOMPARE(received.takeFirst().at(0).toString(), QString("1007"));
        QTRY_VERIFY(client->isFinished());
        QCOMPARE(answer, QByteArray("OK\n"));
    }

    // A lock left behind by a start whose process id this one has been given (Windows gives ids out
    // again soon): it looks held by a live program of ours, but it is no one's. This start serves at
    // once, where it would otherwise find no one to hand over to and run where none can reach it.
    void lockNamingThisProcess()
    {
        const QString lock = FolioHandOver::lockFileFor(settings("reused.ini"));
        {
            QTemporaryDir scratch;
            QLockFile model(scratch.filePath("model.lock")); // what a start of this process writes
            QVERIFY(model.tryLock(0));
            QFile written(scratch.filePath("model.lock"));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QFile left(lock);
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write(written.readAll());
        }
        FolioHandOver start(settings("reused.ini"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(start.start("1007"), Outcome::Serving);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QSignalSpy received(&start, &FolioHandOver::received);
        QCOMPARE(startElsewhere(settings("reused.ini"), "1008"), Outcome::HandedOver);
        QTRY_COMPARE(received.size(), 1);
    }

#ifdef Q_OS_UNIX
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
#endif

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
