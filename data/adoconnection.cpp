#include "adoconnection.h"

#include "backend.h"
#include "sessionfactory.h"
#include "sessiongate.h"

#include <QScopedValueRollback>
#include <QThread>

namespace orvane {

namespace {

// The driver's words for a statement that ran out of time: ODBC's time-out states; PostgreSQL's
// cancelled statement, which is how psqlODBC enforces the time-out (the user's own cancel is told
// apart before this is asked); and SQLite's busy, another session's lock outlasting its time-out.
bool timedOut(const ProviderError &e)
{
    constexpr qint64 kSqliteBusy = 5;
    return e.sqlState() == QLatin1String("HYT00") || e.sqlState() == QLatin1String("HYT01") ||
           e.sqlState() == QLatin1String("57014") || (e.sqlState().isEmpty() && e.nativeCode() == kSqliteBusy);
}

} // namespace

TADOConnection::TADOConnection(QObject *parent) : QObject(parent) {}

TADOConnection::~TADOConnection() = default;

ConnectionSettings TADOConnection::settings() const
{
    if (!m_settings) {
        ConnectionSettings s = ConnectionSettings::load(
            m_configurationFile.isEmpty() ? ConnectionSettings::defaultFile() : m_configurationFile);
        if (!s.password && s.backend != BackendKind::Sqlite && m_passwordSource)
            s.password = m_passwordSource(s);
        m_settings = std::move(s);
    }
    return *m_settings;
}

void TADOConnection::holdGivingUp(bool hold)
{
    m_holdGivingUp = hold;
    if (!hold)
        m_givenUp.reset();
}

void TADOConnection::open()
{
    if (m_backend)
        return;
    if (m_connecting)
        throw DatabaseError(QStringLiteral("The connection is still waiting for the server"));
    if (m_givenUp)
        throw ProviderError(*m_givenUp, QString(), 0);
    const ConnectionSettings s = settings();
    m_commandTimeoutSeconds = s.commandTimeoutSeconds;
    m_readOnly = s.readOnly;
    try {
        m_backend = attempt(s);
    } catch (const ProviderError &) {
        setOffline(true);
        throw;
    }
    setOffline(false);
}

std::unique_ptr<Backend> TADOConnection::attempt(const ConnectionSettings &s)
{
    const SessionOpener opener = m_opener ? m_opener : SessionOpener(openBackend);
    if (!m_waiter)
        return opener(s);
    // The attempt cannot be interrupted, only left behind: it owns what it touches, and a session it
    // makes after the user gave up is closed by it.
    auto made = std::make_shared<std::unique_ptr<Backend>>();
    auto failure = std::make_shared<std::exception_ptr>();
    const ServerWait what{ServerTask::Connect, QString(), s.loginTimeoutSeconds};
    const QScopedValueRollback connecting(m_connecting, true);
    const bool gaveUp = m_waiter->wait(what,
                                       [s, opener, made, failure] {
                                           try {
                                               *made = opener(s);
                                           } catch (...) {
                                               *failure = std::current_exception();
                                           }
                                       },
                                       {});
    if (gaveUp) {
        const QString message = cancelledMessage(what);
        if (m_holdGivingUp)
            m_givenUp = message;
        throw ProviderError(message, QString(), 0);
    }
    if (*failure)
        std::rethrow_exception(*failure);
    return std::move(*made);
}

void TADOConnection::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    emit offlineChanged(offline);
}

void TADOConnection::close()
{
    m_backend.reset();
    m_known.clear(); // the next session may be on another database, or see the tables changed
}

void TADOConnection::keepKnown(const QString &table, const TableKey &learnt)
{
    if (m_backend)
        m_known[table].keep(learnt);
}

void TADOConnection::perform(const ServerWait &what, const std::function<void(Backend &)> &work)
{
    // A timer or a queued call that runs while the user's thread waits must not reach the session.
    if (busy())
        throw DatabaseError(QStringLiteral("The connection is still waiting for the server"));
    open();
    const QScopedValueRollback working(m_working, true);
    const std::shared_ptr<Backend> session = m_backend;
    session->resetCancel();
    bool gaveUp = false;
    try {
        if (!m_waiter)
            return work(*session);
        auto gate = std::make_shared<SessionGate>(session);
        ServerWait timed = what;
        timed.timeoutSeconds = m_commandTimeoutSeconds;
        gaveUp = m_waiter->wait(
            timed, [gate, &work] { gate->run(work); }, [session] { session->cancel(); }, [gate] { gate->abandon(); });
        if (gate->abandoned())
            // The statement may still hold the session, in a state no one knows: the next call opens
            // another, as after a lost connection.
            throw ProviderError(cancelledMessage(what), QString(), 0, true);
        gate->rethrow();
    } catch (...) {
        rethrowExplained(what, gaveUp);
    }
}

void TADOConnection::rethrowExplained(const ServerWait &what, bool gaveUp)
{
    try {
        throw;
    } catch (const ProviderError &e) {
        if (e.connectionLost()) {
            close();
            setOffline(true);
            throw;
        }
        if (gaveUp)
            throw ProviderError(cancelledMessage(what), e.sqlState(), e.nativeCode());
        if (timedOut(e))
            throw ProviderError(timedOutMessage(what, m_commandTimeoutSeconds), e.sqlState(), e.nativeCode());
        throw;
    }
}

std::vector<std::shared_ptr<Backend>> TADOConnection::openSessions(std::size_t count)
{
    const ConnectionSettings s = settings();
    if (count == 0 || !s.parallelReads)
        return {};
    // Owned by the logins, which a user who gives up leaves to end by themselves. One after another:
    // a driver may set the process's locale while it logs in (psqlODBC does), which is unsafe on two
    // threads at once.
    auto made = std::make_shared<std::vector<std::unique_ptr<Backend>>>(count);
    auto login = [s, made, opener = m_opener ? m_opener : SessionOpener(openBackend)] {
        for (std::unique_ptr<Backend> &session : *made) {
            try {
                session = opener(s);
            } catch (...) {
                // A server that refuses another session: the work runs on one already open.
            }
        }
    };
    if (!m_waiter) {
        login();
    } else {
        const QScopedValueRollback connecting(m_connecting, true);
        if (m_waiter->wait(ServerWait{ServerTask::Connect, QString(), s.loginTimeoutSeconds}, login, {}))
            throw ProviderError(cancelledMessage({ServerTask::Connect, {}}), QString(), 0);
    }
    std::vector<std::shared_ptr<Backend>> sessions;
    for (auto &session : *made)
        if (session)
            sessions.push_back(std::move(session));
    return sessions;
}

std::vector<std::exception_ptr> TADOConnection::runTogether(const std::vector<Work> &works)
{
    if (busy())
        throw DatabaseError(QStringLiteral("The connection is still waiting for the server"));
    open();
    std::vector<std::exception_ptr> failures(works.size());
    if (works.empty())
        return failures;
    std::vector<std::shared_ptr<Backend>> sessions{m_backend};
    try {
        for (auto &session : openSessions(works.size() - 1))
            sessions.push_back(std::move(session));
    } catch (...) {
        for (std::size_t i = 0; i < works.size(); ++i) {
            try {
                rethrowExplained(works[i].what, true);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        return failures;
    }
    const QScopedValueRollback working(m_working, true);
    // Work i runs on session i modulo their number, after the work before it there.
    const std::size_t lanes = sessions.size();
    auto gates = std::make_shared<std::vector<std::shared_ptr<SessionGate>>>();
    for (std::size_t i = 0; i < works.size(); ++i)
        gates->push_back(std::make_shared<SessionGate>(sessions[i % lanes]));
    for (const auto &session : sessions)
        session->resetCancel();
    // Held by the work, which may outlive this call once abandoned; each piece's own state is its caller's.
    auto pieces = std::make_shared<std::vector<Work>>(works);
    auto runLanes = [gates, pieces, lanes] {
        auto lane = [gates, pieces, lanes](std::size_t first) {
            for (std::size_t i = first; i < pieces->size(); i += lanes)
                (*gates)[i]->run((*pieces)[i].work);
        };
        std::vector<std::unique_ptr<QThread>> threads;
        for (std::size_t l = 1; l < lanes; ++l) {
            threads.emplace_back(QThread::create(lane, l));
            threads.back()->start();
        }
        lane(0);
        for (const auto &thread : threads)
            thread->wait();
    };
    bool gaveUp = false;
    if (!m_waiter) {
        runLanes();
    } else {
        ServerWait timed{works.front().what.task, {}, m_commandTimeoutSeconds};
        for (const Work &work : works)
            timed.table += (timed.table.isEmpty() ? QString() : QStringLiteral(", ")) + work.what.table;
        gaveUp = m_waiter->wait(
            timed, runLanes,
            [sessions] {
                for (const auto &session : sessions)
                    session->cancel();
            },
            [gates] {
                for (const auto &gate : *gates)
                    gate->abandon();
            });
    }
    for (std::size_t i = 0; i < works.size(); ++i) {
        const SessionGate &gate = *(*gates)[i];
        try {
            if (gate.abandoned())
                throw ProviderError(cancelledMessage(works[i].what), QString(), 0, true);
            gate.rethrow();
        } catch (...) {
            try {
                rethrowExplained(works[i].what, gaveUp);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    }
    return failures;
}

} // namespace orvane
