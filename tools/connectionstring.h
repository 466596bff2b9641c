#pragma once

#include "connectionsettings.h"

#include <QMap>
#include <QString>

namespace orvane {

// An ODBC connection string's pairs, keys in lower case; braced values unbraced ("}}" is a brace).
QMap<QString, QString> parseConnectionString(const QString &text);

// The settings that reach the SQL Server a connection string names ("Driver=...;Server=...;Port=...;
// UID=...;PWD=...;Database=..."), so that tests and the benchmark reach it the program's own way.
// Keys the settings have no place for go to DriverOptions as they stand.
ConnectionSettings sqlServerSettings(const QString &connectionString);

} // namespace orvane
