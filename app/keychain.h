#pragma once

#include "errors.h"

#include <QString>

#include <optional>

namespace orvane {

struct ConnectionSettings;

// The system's keychain could not be reached, or refused: the message says why, in its own words.
class KeychainError : public Error
{
public:
    using Error::Error;
};

// The passwords the system keeps for the user: through QtKeychain the Secret Service on Linux (GNOME's
// keyring, KDE's wallet) and the Keychain on macOS, where each call waits for the keychain's answer with
// the event loop running, user input held back (a keychain may ask the user, in a window of its own, to
// unlock it); on Windows the Credential Manager, asked directly (keychain_windows.cpp), which answers
// at once.
class Keychain
{
public:
    explicit Keychain(QString service = QStringLiteral("Orvane"));

    // The password kept under `key`; nothing when none is. Throws KeychainError when no keychain
    // answers.
    std::optional<QString> read(const QString &key) const;
    // Keeps the password under `key`, in place of any kept there before. Throws KeychainError.
    void write(const QString &key, const QString &password) const;
    // Forgets the password under `key`; none kept is no error. Throws KeychainError.
    void remove(const QString &key) const;

private:
    QString m_service;
};

// The name a connection's password is kept under: the login and where it logs in ("SA@erp01:1433"),
// so that a password follows its server and user, whatever database they open.
QString passwordKey(const ConnectionSettings &settings);

// The password the keychain keeps for these settings, for a connection whose file holds none: nothing
// when it keeps none, or when no keychain answers (the connection then says the password is missing).
std::optional<QString> keychainPassword(const ConnectionSettings &settings);

} // namespace orvane
