#pragma once

#include <QStringList>

namespace orvane {

class Backend;

// The drivers the ODBC driver manager has installed, by the names a connection string takes, FreeTDS
// first where it is installed (the driver Orvane uses for SQL Server outside Windows). Empty when the
// driver manager cannot be asked.
QStringList installedOdbcDrivers();

// The most names the list of a server's databases holds. It is there to pick a company's database
// from, and nobody picks from thousands; a database past them is typed in. Reading no more also keeps
// the list's cost the same whatever the size of the server's catalogue.
constexpr qsizetype kMostServerDatabases = 2000;

struct ServerDatabaseList {
    QStringList names;
    bool more = false; // the server has more than kMostServerDatabases: `names` holds the first of them
};

// The databases of the session's server that the user may open, by name, in order, at most
// kMostServerDatabases of them; none for a database that is a file (SQLite) or a server whose
// catalogue is not known here. Throws ProviderError, or DatabaseError for an answer of another shape.
ServerDatabaseList serverDatabases(Backend &db);

} // namespace orvane
