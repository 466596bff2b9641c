#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace orvane {

// One running program per user and settings file. The first start serves a local socket; a later
// start hands it its folio (or only the wish to see the window) and ends, so that a shortcut or
// another program can jump to an invoice without a second connection to the server.
//
// Who serves is decided by a lock file beside the socket, not by the socket itself: a lock left by a
// crashed start is known to be stale (its process is gone), and only the lock's holder may remove a
// socket file left behind, so two starts at once never both serve.
//
// Socket and lock live only in a folder of the user's alone: where another user could make or hold
// them first, he would keep every start from opening a window and receive its folios. Without such
// a folder there is no hand-over, and each start runs on its own. Both ends also ask the system who
// is at the other end, and talk only to the user's own processes.
//
// What arrives on the socket is outside input, even though only the user's own processes can
// connect: one line of at most kMaxMessage bytes in UTF-8, carrying a folio the search box could
// hold. Anything else is dropped without an answer, and a client that says nothing is cut off.
class FolioHandOver : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxFolioLength = 255; // UTF-16 units, at most 3 bytes each in UTF-8
    static constexpr qsizetype kMaxMessage = 1024;    // bytes, the line end included

    // How a start turned out.
    enum class Outcome {
        Serving,    // no other start was running: this one takes hand-overs from now on
        HandedOver, // the running one confirmed the request: this start has nothing more to do
        Unanswered, // the running one took the request but did not confirm it in time
        Alone,      // neither serving nor handed over: runs unreachable, as a start did before
                    // (also with no folder of the user's alone, or another user's program answering)
    };
    Q_ENUM(Outcome)

    // The socket and lock for this user and settings file. Nothing is claimed yet.
    explicit FolioHandOver(const QString &settingsFile, QObject *parent = nullptr);
    // Stops serving: the socket goes, then the lock.
    ~FolioHandOver() override;

    // Serves, or hands `folio` (empty: only to bring the window to the front) to the start that
    // serves. Blocks for at most a few seconds, before the event loop runs.
    Outcome start(const QString &folio);
    // Serves if no other start does; false when one does, or when the socket cannot be made.
    bool serve();
    bool serving() const { return m_server != nullptr; }
    const QString &serverName() const { return m_serverName; }

    // The name of the socket: a hash of the user and the settings file's canonical path, so that
    // two users, or two settings files, never meet.
    static QString channelName(const QString &user, const QString &settingsFile);
    // channelName's socket for the running user, in a folder of the user's alone; empty where there
    // is none.
    static QString serverNameFor(const QString &settingsFile);
    // The lock that says which start serves serverNameFor's socket: beside the socket file, or on
    // Windows, where the socket is a pipe, in the user's folder for temporary files. Empty where
    // there is no socket.
    static QString lockFileFor(const QString &settingsFile);
    static QString currentUser();

    // A folio the search box could take from the user: one line of at most kMaxFolioLength,
    // without control characters. An empty one asks for no search.
    static bool acceptableFolio(const QString &folio);
    // The request's line; the folio must be acceptable.
    static QByteArray encode(const QString &folio);
    // The folio a line asks for (empty: only the window), or nothing for a line that is not a
    // request: too long, not UTF-8, unknown, or a folio the box would not take.
    static std::optional<QString> decode(QByteArrayView message);

    // The system's word on the process at the other end of a connected local socket: whether it runs
    // as the user `uid`. Linux answers through SO_PEERCRED, macOS and the BSDs through getpeereid;
    // what they cannot answer for (no such socket) is refused. On Windows the descriptor is a named
    // pipe's handle and `uid` is not used: the peer must run as the user running this process (the
    // pipe's access list, UserAccessOption, already keeps others from opening it; this also keeps a
    // client from talking to a pipe another user made first under the same name).
    static bool peerRunsAs(qintptr socketDescriptor, uint uid);

signals:
    // Another start asked for the window, with a folio to find (empty: none). Emitted after the
    // request was confirmed to its sender.
    void received(const QString &folio);

private:
    enum class Delivery { Delivered, NoServer, Refused, Unanswered, Stranger };
    Delivery deliver(const QString &folio) const;
    bool takeOwnStaleLock();
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    int m_clients = 0;
    bool m_cannotServe = false;
};

} // namespace orvane
