// The keychain through QtKeychain: the Secret Service on Linux, the Keychain on macOS.
#include "keychain.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace orvane {

namespace {

// Runs the job to its end. A job always finishes, with an error when the keychain cannot be reached;
// it owns no more than its own state, so it lives on the stack.
void finish(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

[[noreturn]] void fail(const QKeychain::Job &job)
{
    throw KeychainError(job.errorString().isEmpty() ? QStringLiteral("error %1").arg(int(job.error()))
                                                    : job.errorString());
}

} // namespace

std::optional<QString> Keychain::read(const QString &key) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    return job.textData();
}

void Keychain::write(const QString &key, const QString &password) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(password);
    finish(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

void Keychain::remove(const QString &key) const
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}

} // namespace orvane
