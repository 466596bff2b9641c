#include "foliohandover.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_WIN
#include "windowssecurity.h"
#endif
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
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

#ifdef Q_OS_UNIX
// The folder itself, not a link (whose maker may point it elsewhere later), owned by the user and
// closed to everyone else.
bool isPrivateFolder(const QString &folder)
{
    struct stat status;
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 0777) == S_IRWXU;
}
#endif

// Where the socket and its lock go: a folder of the user's alone, so that no other user can take the
// names first or answer in the running program's place; empty where there is none, never /tmp itself.
QString privateFolder()
{
#ifdef Q_OS_UNIX
#ifdef Q_OS_DARWIN
    const QString folder = QDir::tempPath(); // per user
#else
    // Without XDG_RUNTIME_DIR (no login session, as in CI) Qt makes /tmp/runtime-<user>, and gives
    // nothing when another user made that first.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    return isPrivateFolder(folder) ? folder : QString();
#else
    return QDir::tempPath(); // per user on Windows
#endif
}

// The machine's name as QLockFile writes it into a lock. On Windows that is COMPUTERNAME, the
// NetBIOS name (upper case, at most 15 characters), not the host name QSysInfo gives ("vm" beside
// "VM"): compared with that, no lock of this machine would ever be this machine's.
QString lockHostName()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("COMPUTERNAME");
#else
    return QSysInfo::machineHostName();
#endif
}

// Only the user's own processes may ask, or answer.
bool peerIsOurs(const QLocalSocket &socket)
{
#ifdef Q_OS_UNIX
    return FolioHandOver::peerRunsAs(socket.socketDescriptor(), uint(::geteuid()));
#else
    return FolioHandOver::peerRunsAs(socket.socketDescriptor(), 0); // the user running this process
#endif
}

} // namespace

FolioHandOver::FolioHandOver(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_serverName(serverNameFor(settingsFile))
{
    if (m_serverName.isEmpty())
        return; // no hand-over: no lock either
    m_lock = std::make_unique<QLockFile>(lockFileFor(settingsFile));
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
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + channelName(currentUser(), settingsFile);
#endif
}

QString FolioHandOver::lockFileFor(const QString &settingsFile)
{
    const QString serverName = serverNameFor(settingsFile);
    if (serverName.isEmpty())
        return QString();
#ifdef Q_OS_WIN
    return privateFolder() + u'/' + serverName + QStringLiteral(".lock");
#else
    return serverName + QStringLiteral(".lock");
#endif
}

bool FolioHandOver::peerRunsAs(qintptr socketDescriptor, uint uid)
{
#if defined(Q_OS_LINUX)
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == uid;
#elif defined(Q_OS_BSD4) // macOS and the BSDs
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(int(socketDescriptor), &user, &group) == 0 && user == uid;
#elif defined(Q_OS_WIN)  // a named pipe: the user of the process at the other end, whichever end this is
    Q_UNUSED(uid);
    return windows::pipePeerIsUser(std::intptr_t(socketDescriptor));
#else
    Q_UNUSED(socketDescriptor);
    Q_UNUSED(uid);
    return true;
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
    if (!m_lock)
        return Outcome::Alone;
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
        case Delivery::Stranger: // told nothing; the user's program is not there to ask
            return Outcome::Alone;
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

bool FolioHandOver::takeOwnStaleLock()
{
    // A lock that names this very process, which does not hold it, was left by an earlier start that
    // had the same process id: Windows gives ids out again soon (Wine at once), and a lock that looks
    // held by a live program of ours would leave every start running where none can reach it.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock->error() != QLockFile::LockFailedError || !m_lock->getLockInfo(&pid, &host, &application) ||
        pid != QCoreApplication::applicationPid() || (!host.isEmpty() && host != lockHostName()))
        return false;
    return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
}

bool FolioHandOver::serve()
{
    if (m_server)
        return true;
    if (m_cannotServe || !m_lock || (!m_lock->tryLock(0) && !takeOwnStaleLock()))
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
    // On Windows listen() itself takes the clients that opened the pipe while it made its instances,
    // and announces them before newConnection could be connected: they would wait unanswered.
    acceptConnections();
    return true;
}

FolioHandOver::Delivery FolioHandOver::deliver(const QString &folio) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kConnectMs))
        return Delivery::NoServer;
    if (!peerIsOurs(socket))
        return Delivery::Stranger;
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
        if (m_clients >= kMaxClients || !peerIsOurs(*socket)) {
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
