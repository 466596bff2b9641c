#pragma once

// What the keychain's tests share. Each suite runs twice: once with a Secret Service of its own
// (tests/with-keyring.sh, ORVANE_TEST_KEYRING=running), once on a session bus that does not exist
// (ORVANE_TEST_KEYRING=none), as on a bare server. Run by hand without either, the cases that need one
// are skipped: they never touch the user's own keyring.

#include <QProcess>
#include <QTest>

#ifdef _WIN32
#include <windows.h>

#include <wincred.h>

#include <string>
#endif

namespace orvane::testing {

inline bool keyringRuns() { return qEnvironmentVariable("ORVANE_TEST_KEYRING") == QLatin1String("running"); }
inline bool keyringMissing() { return qEnvironmentVariable("ORVANE_TEST_KEYRING") == QLatin1String("none"); }

#define ORVANE_NEEDS_KEYRING()                                                                                         \
    if (!keyringRuns())                                                                                                \
    QSKIP("needs a keychain of the run's own: tests/with-keyring.sh's Secret Service (ctest runs it so), or "          \
          "on Windows a Wine prefix of its own (tools/build-windows.sh --test)")
#define ORVANE_NEEDS_NO_KEYRING()                                                                                      \
    if (!keyringMissing())                                                                                             \
    QSKIP("needs a session without a keychain (ctest runs it so)")

#ifdef _WIN32
// What Windows' Credential Manager itself holds for Orvane under `key`, read by its own name, so that
// a test sees the password really went there; "<none>" when nothing.
inline QString secretServiceHolds(const QString &key)
{
    const std::wstring target = (QStringLiteral("Orvane/") + key).toStdWString();
    CREDENTIALW *found = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))
        return QStringLiteral("<none>");
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(found->CredentialBlob),
                                            qsizetype(found->CredentialBlobSize / 2));
    CredFree(found);
    return text;
}
#else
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
#endif

} // namespace orvane::testing
