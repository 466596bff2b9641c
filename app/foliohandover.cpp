#include "foliohandover.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace orvane {

namespace {

// The protocol's version is in every line: a start of another version is refused, not misread.
constexpr QByteArrayView kShow = "ORVANE/1 SHOW\n";
constexpr QByteArrayView kFolio = "ORVANE/1 FOLIO ";
constexpr QByteArrayView kAnswer = "OK\n";

constexpr int kConnectMs = 1000;
// The running start answers from its event loop, which a table being read at start-up may hold
// for a second or two between its progress reports.
constexpr int kAnswerMs = 15000;
// How long a start keeps trying while another holds the lock but does not listen yet (or no more).
constexpr int kStartMs = 10000;
// A client that has not sent its line by then is cut off.
constexpr int kClientMs = 5000;
constexpr int kMaxClients = 8;

// The settings file as the system resolves it, links followed. The first start may not have
// written it yet: then the nearest folder that exists is resolved and the rest kept as written.
QString canonicalPath(const QString &file)
{
    QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical + rest;
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return path + rest;
        rest = path.sliced(slash) + rest;
        path.truncate(slash);
    }
}

// Where the socket and its lock go: a folder of the user's alone where the system has one, so that
// no other user can take the name first (as anyone can in /tmp).
QString privateFolder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Asked once: without XDG_RUNTIME_DIR (no login session, as in CI) Qt makes a private folder
    // under /tmp instead, and warns each time it is asked.
    static const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
#endif
    return QDir::tempPath(); // per user on Windows and macOS
}

} // namespace

FolioHandOver::FolioHandOver(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_serverName(serverNameFor(settingsFile))
{
#ifdef Q_OS_WIN
    const QString lockFile =
        privateFolder() + u'/' + channelName(currentUser(), settingsFile) + QStringLiteral(".lock");
#else
    const QString lockFile = m_serverName + QStringLiteral(".lock");
#endif
    m_lock = std::make_unique<QLockFile>(lockFile);
    // A live holder keeps the lock however long the program runs; a crashed one's is stale at once.
    m_lock->setStaleLockTime(0);
}

FolioHandOver::~FolioHandOver()
{
    delete m_server; // the socket file goes while the lock still says it is ours
    m_server = nullptr;
}

QString FolioHandOver::currentUser()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString FolioHandOver::channelName(const QString &user, const QString &settingsFile)
{
    QString path = canonicalPath(settingsFile);
#ifdef Q_OS_WIN
    path = path.toCaseFolded();
#endif
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(user.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(path.toUtf8());
    return QStringLiteral("orvane-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString FolioHandOver::serverNameFor(const QString &settingsFile)
{
#ifdef Q_OS_WIN
    // A pipe's name, not a file: the user in the hash keeps users apart, the access option strangers out.
    return channelName(currentUser(), settingsFile);
#else
    return privateFolder() + u'/' + channelName(currentUser(), settingsFile);
#endif
}

bool FolioHandOver::acceptableFolio(const QString &folio)
{
    if (folio.size() > kMaxFolioLength || !folio.isValidUtf16())
        return false;
    return std::none_of(folio.cbegin(), folio.cend(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line ||
               category == QChar::Separator_Paragraph;
    });
}

QByteArray FolioHandOver::encode(const QString &folio)
{
    Q_ASSERT(acceptableFolio(folio));
    if (folio.isEmpty())
        return kShow.toByteArray();
    return kFolio.toByteArray() + folio.toUtf8() + '\n';
}

std::optional<QString> FolioHandOver::decode(QByteArrayView message)
{
    if (message.size() > kMaxMessage || !message.endsWith('\n'))
        return std::nullopt;
    if (message == kShow)
        return QString();
    if (!message.startsWith(kFolio))
        return std::nullopt;
    // Stateless, so that a character cut off at the end is an error, not a remainder kept for more;
    // a byte-order mark is kept as a character, as the box would keep it, not dropped unseen.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString folio = utf8(message.sliced(kFolio.size(), message.size() - kFolio.size() - 1));
    if (utf8.hasError() || folio.isEmpty() || !acceptableFolio(folio))
        return std::nullopt;
    return folio;
}

FolioHandOver::Outcome FolioHandOver::start(const QString &folio)
{
    const QDeadlineTimer deadline(kStartMs);
    for (;;) {
        if (serve())
            return Outcome::Serving;
        if (m_cannotServe || m_lock->error() != QLockFile::LockFailedError)
            return Outcome::Alone; // no lock to be had, or no socket to be made: nobody serves
        switch (deliver(folio)) {
        case Delivery::Delivered:
            return Outcome::HandedOver;
        case Delivery::Unanswered:
            return Outcome::Unanswered;
        case Delivery::Refused:  // full, or closing down without answering
        case Delivery::NoServer: // between taking the lock and listening, or gone since
            break;
        }
        // A running program refuses no request of ours for good: ask again until it answers or is
        // gone and this start can serve; only then would running alone open a window no later start
        // can reach.
        if (deadline.hasExpired())
            return Outcome::Alone;
        QThread::msleep(50);
    }
}

bool FolioHandOver::serve()
{
    if (m_server)
        return true;
    if (m_cannotServe || !m_lock->tryLock(0))
        return false;
    // With the lock ours, a socket file by this name can only be a crashed start's.
    QLocalServer::removeServer(m_serverName);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        qWarning("Orvane: no other start can reach this one: %s", qPrintable(server->errorString()));
        m_lock->unlock();
        m_cannotServe = true;
        return false;
    }
    m_server = server.release();
    m_server->setParent(this);
    connect(m_server, &QLocalServer::newConnection, this, &FolioHandOver::acceptConnections);
    return true;
}

FolioHandOver::Delivery FolioHandOver::deliver(const QString &folio) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectMs))
        return Delivery::NoServer;
    socket.write(encode(folio));
    socket.waitForBytesWritten(kConnectMs);
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerMs);
    while (answer.size() < kAnswer.size() && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.read(kAnswer.size() - answer.size());
    if (answer == kAnswer)
        return Delivery::Delivered;
    return socket.state() == QLocalSocket::UnconnectedState ? Delivery::Refused : Delivery::Unanswered;
}

void FolioHandOver::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_clients >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clients;
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        // Qt reads no more than a request can hold; a longer one is cut off below.
        socket->setReadBufferSize(kMaxMessage);
        QTimer::singleShot(kClientMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void FolioHandOver::readRequest(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return; // answered already: whatever follows the line is not read
    const QByteArray pending = socket->peek(kMaxMessage);
    const qsizetype end = pending.indexOf('\n');
    if (end < 0) {
        if (pending.size() >= kMaxMessage)
            socket->abort();
        return;
    }
    const std::optional<QString> folio = decode(QByteArrayView(pending).first(end + 1));
    if (!folio)
        return socket->abort();
    socket->write(kAnswer.data(), kAnswer.size());
    socket->disconnectFromServer();
    emit received(*folio);
}

} // namespace orvane
