#pragma once

#include "connectionsettings.h"
#include "errors.h"
#include "serverwait.h"
#include "tablekey.h"

#include <QHash>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace orvane {

class Backend;

// The program's one database session, shared by every table. Settings come from the configuration
// file unless given. A closed connection is opened again by the first table that needs it, and a
// session the server dropped is closed at once, so that the next operation opens a fresh one.
//
// Every call that waits for the server goes through the waiter, when one is set: the program keeps
// painting meanwhile and the user may give up (the statement is cancelled on the server, a
// connection attempt abandoned). A statement the server does not let end soon after its cancel is
// abandoned too: its session is then closed as a lost one, and left to the work to let go of.
class TADOConnection : public QObject
{
    Q_OBJECT
public:
    explicit TADOConnection(QObject *parent = nullptr);
    ~TADOConnection() override;

    void setSettings(const ConnectionSettings &settings) { m_settings = settings; }
    // The settings given, or else those of the configuration file, read once and kept. Throws
    // ConfigurationError (and reads the file again next time).
    ConnectionSettings settings() const;
    // Where the settings are read from when none were given; the default is the user's file.
    void setConfigurationFile(const QString &file)
    {
        m_configurationFile = file;
        m_settings.reset();
    }

    // Where the password comes from when the settings file holds none (the system's keychain, in the
    // program): asked once, on reading the file, with the settings read; nothing means no password.
    // A password in the file wins, and settings given with setSettings are taken as they are.
    using PasswordSource = std::function<std::optional<QString>(const ConnectionSettings &)>;
    void setPasswordSource(PasswordSource source) { m_passwordSource = std::move(source); }

    // Where sessions come from: by default the database the settings name (openBackend). One given
    // here may wrap the session it opens, to log or count its statements. It runs where a connection
    // attempt runs: on a worker thread when there is a waiter.
    using SessionOpener = std::function<std::unique_ptr<Backend>(const ConnectionSettings &)>;
    void setSessionOpener(SessionOpener opener) { m_opener = std::move(opener); }

    // Not owned; null runs every call where it is made.
    void setWaiter(ServerWaiter *waiter) { m_waiter = waiter; }
    // While held, once the user gave up a connection attempt, every later one fails at once with the
    // same message: a start-up that finds the server silent waits for it once, not once per table.
    // Releasing forgets it.
    void holdGivingUp(bool hold);

    // One full connection attempt; throws ConfigurationError or ProviderError, and stays closed then.
    void open();
    void close();
    bool connected() const { return m_backend != nullptr; }
    // The settings' ReadOnly, known from the first attempt to open on: every table of a read-only
    // connection refuses every write.
    bool readOnly() const { return m_readOnly; }
    // True while a piece of work waits for the server: nothing else may start on the session then.
    bool busy() const { return m_working || m_connecting; }
    // Whether the server is known to be out of reach: the last connection attempt failed or was given
    // up, or the session was lost. It stays so, while the tables browse their copies, until an attempt
    // to connect succeeds again (every call to the server makes one when the session is closed). A
    // settings file that cannot be read says nothing about the server and changes nothing here.
    bool offline() const { return m_offline; }

    // What the work on this session learnt of each table (its key and columns), so that the server
    // is asked once per session, however many tables read the same one, however often. Keyed by the
    // name exactly as the tables give it: a server that compares names without regard to case may be
    // asked once per spelling, but no spelling is ever answered with another table's shape. Dropped
    // with the session: on close, and when the session is lost (the next opens a fresh one).
    //
    // Only on the user's thread, around run(): a table copies what is known into its work before,
    // and keeps what the work learnt once run() has returned, also when it failed. The work (on a
    // worker thread, each on its own when several tables read at once) touches only its copy.
    TableKey knownOf(const QString &table) const { return m_known.value(table); }
    // Kept only while the session is open: what a work learnt on a session lost meanwhile is dropped
    // with it.
    void keepKnown(const QString &table, const TableKey &learnt);

signals:
    void offlineChanged(bool offline);

public:
    // Runs one piece of work on the session, opening it first when it is closed. When the work fails
    // because the connection was lost, the session is closed before the error goes on. A time-out, or
    // the user giving up, fails with a message that says what was not done.
    template <typename Work>
    decltype(auto) run(const ServerWait &what, Work &&work)
    {
        using Result = std::invoke_result_t<Work &, Backend &>;
        if constexpr (std::is_void_v<Result>) {
            perform(what, [&](Backend &db) { work(db); });
        } else {
            Result result{};
            perform(what, [&](Backend &db) { result = work(db); });
            return result;
        }
    }

    // A piece of work for runTogether: what it waits for, and the work.
    struct Work {
        ServerWait what;
        std::function<void(Backend &)> work;
    };
    // Runs pieces of work at once, each on a session of its own: the first on the connection's
    // session (opened first when closed, as run() does), each other on a session opened for it with
    // the connection's settings, one login each, dropped once the work has ended. Work for which the
    // server gives no session of its own (a login refused, ParallelReads=false, a connection without
    // settings to open one with) runs after other work on a session already open. The user's thread
    // waits once for all of it: "Cancelar" asks every session to stop, and every piece the server
    // does not let end soon after is abandoned. Returns what each piece threw, in their order (null
    // where it succeeded), in the words run() would have used; a lost session closes the connection
    // as it does there. Throws only when nothing could start (the connection busy or not opening).
    //
    // Threading contract: each session's work runs on a worker thread of its own, as run()'s does,
    // while the user's thread waits; it touches only what its caller set aside for that piece of work
    // and what it returns. Nothing crosses back but its end and what it threw; a piece of work that
    // posts to the user's thread meanwhile does so by a queued call of its own.
    std::vector<std::exception_ptr> runTogether(const std::vector<Work> &works);

private:
    std::unique_ptr<Backend> attempt(const ConnectionSettings &s);
    // Up to `count` sessions more, opened with the connection's settings; those the server refuses
    // are left out.
    std::vector<std::shared_ptr<Backend>> openSessions(std::size_t count);
    // Called inside a catch block: rethrows the work's failure in the user's words (see run()).
    [[noreturn]] void rethrowExplained(const ServerWait &what, bool gaveUp);
    void setOffline(bool offline);
    void perform(const ServerWait &what, const std::function<void(Backend &)> &work);

    mutable std::optional<ConnectionSettings> m_settings;
    QString m_configurationFile;
    PasswordSource m_passwordSource;
    SessionOpener m_opener;
    std::shared_ptr<Backend> m_backend; // shared with the work that runs on it, which may outlive it here
    int m_commandTimeoutSeconds = 30;
    bool m_readOnly = false;
    ServerWaiter *m_waiter = nullptr;
    bool m_working = false;
    bool m_connecting = false;
    bool m_holdGivingUp = false;
    bool m_offline = false;
    std::optional<QString> m_givenUp;
    QHash<QString, TableKey> m_known;
};

} // namespace orvane
