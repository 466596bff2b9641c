/*
 * Runs a piece of database work under a mutex that is released around calls that may wait for the
 * server. run() locks m_held and hands the work a GatedBackend, whose waiting calls go through
 * outside(): unlock, call, lock again, then check m_abandoned. A query's result comes back wrapped
 * in a GatedResultSet, so fetching takes the same path. abandon() sets the flag under the same
 * mutex, and whatever ends the work early is kept in m_failure for rethrow().
 */
#include "sessiongate.h"

#include "errors.h"

#include <exception>
#include <type_traits>

namespace orvane {

// Must be entered with m_held locked, and leaves it locked on return and on throw alike; run()
// relies on that when it unlocks at its end.
template <typename Call>
decltype(auto) SessionGate::outside(Call &&call)
{
    using Result = std::invoke_result_t<Call &>;
    m_held.unlock();
    // A failure of the call itself ends the work whether or not it was abandoned meanwhile.
    if constexpr (std::is_void_v<Result>) {
        try {
            call();
        } catch (...) {
            m_held.lock();
            throw;
        }
        // Stays outside the try: a throw from here already holds the lock, and the handler's
        // second lock() on m_held would itself throw.
        retake();
    } else {
        // The lambda lets Result be initialised straight from the call, so it needs no default
        // constructor.
        Result result = [&]() -> Result {
            try {
                return call();
            } catch (...) {
                m_held.lock();
                throw;
            }
        }();
        retake();
        return result;
    }
}

// For example, abandon() during a fetch sets the flag while the gate is free; the fetch returns,
// the lock is taken, the flag is seen and the rows are never reported to the work. The lock stays
// held through the throw.
void SessionGate::retake()
{
    m_held.lock();
    if (m_abandoned)
        throwCancelled();
}

class SessionGate::GatedResultSet : public ResultSet
{
public:
    GatedResultSet(SessionGate &gate, std::unique_ptr<ResultSet> inner) : m_gate(gate), m_inner(std::move(inner)) {}
    // Freeing a statement may wait for the server too (a driver drains or cancels what is left).
    ~GatedResultSet() override
    {
        // Does not use outside(), whose retake() may throw, which a destructor must not let
        // escape. When the gate is not held, the member's own destruction frees the statement.
        if (m_gate.m_held.owns_lock()) {
            m_gate.m_held.unlock();
            m_inner.reset();
            m_gate.m_held.lock();
        }
    }
    const std::vector<ColumnInfo> &columns() const override { return m_inner->columns(); }
    std::size_t fetch(std::vector<Column> &into, std::size_t maxRows) override
    {
        return m_gate.outside([&] { return m_inner->fetch(into, maxRows); });
    }
    bool nextResult() override
    {
        return m_gate.outside([&] { return m_inner->nextResult(); });
    }

private:
    SessionGate &m_gate;
    std::unique_ptr<ResultSet> m_inner;
};

// Names every call of a session, not passing any on unexamined: each is judged for whether it waits
// for the server, and so goes outside the gate.
class SessionGate::GatedBackend : public Backend
{
public:
    GatedBackend(SessionGate &gate, Backend &inner) : m_gate(gate), m_inner(inner) {}

    Dialect dialect() const override { return m_inner.dialect(); }
    QString quoteIdentifier(const QString &name) const override { return m_inner.quoteIdentifier(name); }
    QString selectEveryRow(const QString &table, const QStringList &columns) const override
    {
        return m_inner.selectEveryRow(table, columns);
    }
    QString writeVerb(const QString &verb) const override { return m_inner.writeVerb(verb); }
    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params) override
    {
        auto result = m_gate.outside([&] { return m_inner.query(sql, params); });
        return std::make_unique<GatedResultSet>(m_gate, std::move(result));
    }
    qint64 execute(const QString &sql, const std::vector<Parameter> &params) override
    {
        return m_gate.outside([&] { return m_inner.execute(sql, params); });
    }
    QStringList primaryKey(const QString &table) override
    {
        return m_gate.outside([&] { return m_inner.primaryKey(table); });
    }
    std::optional<TableDescription> describeTable(const QString &table) override
    {
        return m_gate.outside([&] { return m_inner.describeTable(table); });
    }
    InsertedRow insertReturning(const QString &table, const QStringList &names,
                                const std::vector<Parameter> &params) override
    {
        return m_gate.outside([&] { return m_inner.insertReturning(table, names, params); });
    }
    void beginTransaction() override
    {
        m_gate.outside([&] { m_inner.beginTransaction(); });
    }
    void commit() override
    {
        m_gate.outside([&] { m_inner.commit(); });
    }
    void rollback() override
    {
        // After an abandon the rollback still reaches the session, since the flag is checked only
        // once the call has returned.
        m_gate.outside([&] { m_inner.rollback(); });
    }
    // These two bypass outside(), so they neither touch the worker's m_held nor fail because the
    // work was abandoned.
    void cancel() override { m_inner.cancel(); }
    void resetCancel() override { m_inner.resetCancel(); }

private:
    SessionGate &m_gate;
    Backend &m_inner;
};

// The lock is deferred because a mutex must be unlocked by the thread that locked it: run() does
// both on the worker.
SessionGate::SessionGate(std::shared_ptr<Backend> session)
    : m_session(std::move(session)), m_gated(std::make_unique<GatedBackend>(*this, *m_session)),
      m_held(m_gate, std::defer_lock)
{
}

// Defined here, where GatedBackend is complete, as the unique_ptr needs to delete it.
SessionGate::~SessionGate() = default;

void SessionGate::run(const std::function<void(Backend &)> &work)
{
    m_held.lock();
    try {
        // Work that had yet to start when it was abandoned (queued behind other work on its thread)
        // never starts: its caller may be gone.
        if (m_abandoned)
            throwCancelled();
        work(*m_gated);
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_held.unlock();
}

void SessionGate::abandon()
{
    const std::lock_guard lock(m_gate);
    m_abandoned = true;
}

bool SessionGate::abandoned() const
{
    const std::lock_guard lock(m_gate);
    return m_abandoned;
}

// Reads m_failure without the gate, so the work must have ended. An abandon() that arrives after
// run() has finished leaves nothing to throw here, though abandoned() is true.
void SessionGate::rethrow() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace orvane
