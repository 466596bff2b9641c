#pragma once

#include <memory>

namespace orvane {

class Backend;
struct ConnectionSettings;

// Opens the session the settings describe: SQLite on a file, or ODBC through the driver they name.
// Throws ConfigurationError or ProviderError. The connection string it builds for the driver is wiped
// once the driver has it.
std::unique_ptr<Backend> openBackend(const ConnectionSettings &settings);

} // namespace orvane
