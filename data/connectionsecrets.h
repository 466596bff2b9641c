#pragma once

#include <QString>

namespace orvane {

// Stars the password wherever a message echoes a connection string ("PWD=secret;" or
// "PWD={se;cret}"); the rest of the text is left as the driver wrote it.
QString scrubConnectionSecrets(const QString &message);

} // namespace orvane
