#include "adoconnection.h"

#include "backend.h"
#include "sessionfactory.h"
#include "sessiongate.h"

#include <QScopedValueRollback>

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

} // namespace orvane
