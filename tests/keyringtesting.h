#pragma once

// What the keychain's tests share. Each suite runs twice: once with a Secret Service of its own
// (tests/with-keyring.sh, ORVANE_TEST_KEYRING=running), once on a session bus that does not exist
// (ORVANE_TEST_KEYRING=none), as on a bare server. Run by hand without either, the cases that need one
// are skipped: they never touch the user's own keyring.

#include <QProcess>
#include <QTest>

namespace orvane::testing {

inline bool keyringRuns() { return qEnvironmentVariable("ORVANE_TEST_KEYRING") == QLatin1String("running"); }
inline bool keyringMissing() { return qEnvironmentVariable("ORVANE_TEST_KEYRING") == QLatin1String("none"); }

#define ORVANE_NEEDS_KEYRING()                                                                                         \
    if (!keyringRuns())                                                                                                \
    QSKIP("needs the Secret Service of tests/with-keyring.sh (ctest runs it so)")
#define ORVANE_NEEDS_NO_KEYRING()                                                                                      \
    if (!keyringMissing())                                                                                             \
    QSKIP("needs a session without a keychain (ctest runs it so)")

// What the Secret Service itself holds for Orvane under `key`, asked by another program (libsecret's
// secret-tool), so that a test sees the password really went to the keychain; "<none>" when nothing.
inline QString secretServiceHolds(const QString &key)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                                 QStringLiteral("Orvane"), QStringLiteral("user"), key});
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0)
        return QStringLiteral("<none>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

} // namespace orvane::testing
