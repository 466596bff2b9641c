/*
 * Turns connection settings into an open Backend. SQLite returns early with its file; everything
 * else goes through ODBC, where options, connection string and any FreeTDS verification are
 * prepared before the backend is constructed.
 */
#include "sessionfactory.h"

#include "connectionsettings.h"
#include "errors.h"
#include "odbcbackend.h"
#include "odbcconnectionstring.h"
#include "settingsfile.h"
#include "sqlitebackend.h"

#include <QScopeGuard>

#include <optional>

namespace orvane {

std::unique_ptr<Backend> openBackend(const ConnectionSettings &s)
{
    if (s.backend == BackendKind::Sqlite) {
        if (s.file.isEmpty())
            s.throwMissing("File");
        return std::make_unique<SqliteBackend>(s.file, false, s.commandTimeoutSeconds, s.readOnly);
    }
    OdbcOptions options;
    options.loginTimeoutSeconds = s.loginTimeoutSeconds;
    options.queryTimeoutSeconds = s.commandTimeoutSeconds;
    // Other drivers keep the default packet size of OdbcOptions, whatever the settings say.
    if (driverFlavor(s) == DriverFlavor::Microsoft)
        options.packetSize = s.packetSize;
    QString connectionString = odbcConnectionString(s);
    // Runs on return and on throw alike. Declared after the string, it is destroyed first, so the
    // text is still there to wipe.
    const auto wipeString = qScopeGuard([&] { wipe(connectionString); });
    // Held out here so that it outlives the construction below; the catch also uses it to tell
    // whether a certificate was being verified.
    std::optional<FreeTdsVerification> verification;
    if (FreeTdsVerification::needed(s))
        verification.emplace(s);
    try {
        return std::make_unique<OdbcBackend>(connectionString, options);
    } catch (const ProviderError &e) {
        // FreeTDS turns a certificate down in the words it uses for any break during the login: the
        // user learns what to look at.
        if (!verification || !e.message().contains(QLatin1String("connection failed")))
            throw;
        // The SQL state and native code are passed on, so only the message differs for the caller.
        throw ProviderError(e.message() + QStringLiteral("\nThe server's certificate may have been refused: with "
                                                         "Encryption=true it must be issued for \"%1\" by an "
                                                         "authority this computer trusts")
                                              .arg(s.server),
                            e.sqlState(), e.nativeCode());
    }
}

} // namespace orvane
