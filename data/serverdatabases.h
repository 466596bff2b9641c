#pragma once

#include <QStringList>

namespace orvane {

class Backend;

// The drivers the ODBC driver manager has installed, by the names a connection string takes, FreeTDS
// first where it is installed (the driver Orvane uses for SQL Server outside Windows). Empty when the
// driver manager cannot be asked.
QStringList installedOdbcDrivers();

// The databases of the session's server that the user may open, by name, in order; none for a
// database that is a file (SQLite) or a server whose catalogue is not known here. Throws ProviderError.
QStringList serverDatabases(Backend &db);

} // namespace orvane
