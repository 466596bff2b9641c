#pragma once

#include "backend.h"

#include <memory>

namespace orvane {

// A session that passes every call on to another, for the benchmark and the tests to count, or
// change, what a session is asked: a wrapper overrides the calls it watches and passes the rest on
// through inner(). Written once, no such wrapper forgets a call a session gained. (The gate between
// a worker and its session names every call itself: each must be judged for whether it waits.)
class PassingSession : public Backend
{
public:
    // Passes on to a session it owns, or to one that outlives it.
    explicit PassingSession(std::unique_ptr<Backend> inner) : m_owned(std::move(inner)), m_inner(*m_owned) {}
    explicit PassingSession(Backend &inner) : m_inner(inner) {}

    Dialect dialect() const override { return m_inner.dialect(); }
    QString quoteIdentifier(const QString &name) const override { return m_inner.quoteIdentifier(name); }
    QString selectEveryRow(const QString &table, const QStringList &columns) const override
    {
        return m_inner.selectEveryRow(table, columns);
    }
    QString writeVerb(const QString &verb) const override { return m_inner.writeVerb(verb); }
    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params) override
    {
        return m_inner.query(sql, params);
    }
    qint64 execute(const QString &sql, const std::vector<Parameter> &params) override
    {
        return m_inner.execute(sql, params);
    }
    QStringList primaryKey(const QString &table) override { return m_inner.primaryKey(table); }
    std::optional<TableDescription> describeTable(const QString &table) override
    {
        return m_inner.describeTable(table);
    }
    InsertedRow insertReturning(const QString &table, const QStringList &names,
                                const std::vector<Parameter> &params) override
    {
        return m_inner.insertReturning(table, names, params);
    }
    void beginTransaction() override { m_inner.beginTransaction(); }
    void commit() override { m_inner.commit(); }
    void rollback() override { m_inner.rollback(); }
    void cancel() override { m_inner.cancel(); }
    void resetCancel() override { m_inner.resetCancel(); }

protected:
    Backend &inner() const { return m_inner; }

private:
    std::unique_ptr<Backend> m_owned;
    Backend &m_inner;
};

} // namespace orvane
