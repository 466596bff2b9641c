#pragma once

// What Windows says about who may touch a file, a folder, a pipe or this process: the Windows side of
// the checks that POSIX permissions and peer credentials make elsewhere. Windows only.

#include <QString>

#include <cstdint>

namespace orvane::windows {

// What a file's or folder's security descriptor grants.
struct ObjectAccess {
    bool readable = false;       // the descriptor could be read at all; if not, `error` says why and the rest nothing
    bool ownedByUser = false;    // the owner is the user running the program, SYSTEM or the Administrators group
    bool othersCanWrite = false; // an allowing entry gives someone else write, delete or change-access rights
    bool othersCanRead = false;  // ... or read rights
    QString error;
};

// "Someone else" is any account but the user, the machine's own SYSTEM and the Administrators group
// (who own the machine anyway, as root does elsewhere). Deny entries are not weighed: a grant that a
// deny entry cancels still counts, which can only make the answer stricter. A missing (null) access
// list grants everything to everyone.
ObjectAccess accessOf(const QString &path, bool folder);

// Gives the file an access list of its own, nothing inherited: full control for the user, SYSTEM and
// the Administrators group, nobody else. The system's words when it cannot.
QString makePrivate(const QString &path);

// Whether the process at the other end of a named pipe (the handle of either end) runs as the user
// running this one.
bool pipePeerIsUser(std::intptr_t pipeHandle);

// Keeps Windows Error Reporting from writing a dump of this process (its memory may hold a password)
// and from showing its box when the program fails.
void disableCrashDumps();
// Whether disableCrashDumps took effect, for the tests.
bool crashDumpsDisabled();

} // namespace orvane::windows
