#pragma once

#include <QString>

namespace orvane {

// Stars the password wherever a message echoes a connection string ("PWD=secret;" or
// "PWD={se;cret}"); the rest of the text is left as the driver wrote it.
QString scrubConnectionSecrets(const QString &message);

// The process's memory holds the database password: a release build writes no core dump of it and
// lets no other process of the user's read it (ptrace, /proc/PID/mem); on Windows, no error report
// is made of it (nor its box shown). Debug builds keep their dumps for the developer; on macOS the
// system's own crash settings decide. Every program that
// may hold a password calls it first thing.
void keepProcessMemoryPrivate();

} // namespace orvane
