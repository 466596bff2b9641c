#pragma once

#include <QString>

namespace orvane {

// The text of a settings file, read with distrust of what the path may lead to: a device, a pipe or a
// huge file is refused before anything is read, and so is text that is not UTF-8.
struct SettingsFileText {
    QString text;
    // What the file opened and read says (not what the path says a moment before or after). On Windows,
    // what its owner and access list say (windowssecurity.h), read just before the file is.
    bool privateToUser = true; // owned by the user running the program, no permission bits for group or others
    bool ownedByUser = true;
    bool othersCanWrite = false; // the group's or others' write bit
};

constexpr qsizetype kSettingsFileLimit = 64 * 1024;

// Throws ConfigurationError, naming the file: missing, unreadable, not a regular file, larger than
// kSettingsFileLimit bytes, or not UTF-8 (naming the first line that is not); or in a folder that
// someone else can change (naming the folder and what to run).
SettingsFileText readSettingsFile(const QString &path);

// Throws ConfigurationError, naming the file and what to run, unless the file read is the user's own
// and writable by no one else, and, when it holds a secret, readable by no one else either: whoever
// can change settings chooses the driver library loaded and where the keychain's password goes.
void requireTrusted(const QString &path, const SettingsFileText &read, bool holdsSecret);

// Writes a settings file readSettingsFile then takes as the user's own and private: created
// readable and writable by the user alone (on Windows, with SYSTEM and the Administrators), its folder
// made when missing (the user's alone), and replaced whole or left as it was, never half written.
// Throws ConfigurationError, naming the file, when it cannot be written or its folder is one
// readSettingsFile refuses.
void writeSettingsFile(const QString &path, const QString &text);

// Overwrites the characters in place before the string lets go of them, so that a secret does not
// linger in freed memory. Only this string's buffer: copies made earlier are their owners' business.
void wipe(QString &text);
void wipe(QByteArray &bytes);

} // namespace orvane
