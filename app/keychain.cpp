/*
 * Names the entry for a connection's password and looks it up, treating a keychain failure as no
 * password.
 */
#include "keychain.h"

#include "connectionsettings.h"

namespace orvane {

Keychain::Keychain(QString service) : m_service(std::move(service)) {}

QString passwordKey(const ConnectionSettings &s)
{
    // A DSN takes precedence over server and port; the mark keeps it apart from a server of that
    // name.
    if (!s.dsn.isEmpty())
        return QStringLiteral("%1@%2 (DSN)").arg(s.user, s.dsn);
    return s.port ? QStringLiteral("%1@%2:%3").arg(s.user, s.server).arg(*s.port)
                  : QStringLiteral("%1@%2").arg(s.user, s.server);
}

std::optional<QString> keychainPassword(const ConnectionSettings &settings)
{
    try {
        return Keychain().read(passwordKey(settings));
    } catch (const KeychainError &) {
        return std::nullopt;
    }
}

} // namespace orvane
