#pragma once

#include <QString>

namespace orvane {

// The text of a settings file, read with distrust of what the path may lead to: a device, a pipe or a
// huge file is refused before anything is read, and so is text that is not UTF-8.
struct SettingsFileText {
    QString text;
    // Owned by the user running the program, with no permission bits for group or others, as the file
    // opened and read says (not what the path says a moment before or after). Always true on Windows,
    // where a file in the user's profile folder is private to the user unless someone shared it.
    bool privateToUser = true;
};

constexpr qsizetype kSettingsFileLimit = 64 * 1024;

// Throws ConfigurationError, naming the file: missing, unreadable, not a regular file, larger than
// kSettingsFileLimit bytes, or not UTF-8 (naming the first line that is not).
SettingsFileText readSettingsFile(const QString &path);

// Writes a settings file readSettingsFile then takes as the user's own and private: created
// readable and writable by the user alone (on Windows, as the profile folder makes it), its folder
// made when missing, and replaced whole or left as it was, never half written. Throws
// ConfigurationError, naming the file, when it cannot be written.
void writeSettingsFile(const QString &path, const QString &text);

// Overwrites the characters in place before the string lets go of them, so that a secret does not
// linger in freed memory. Only this string's buffer: copies made earlier are their owners' business.
void wipe(QString &text);
void wipe(QByteArray &bytes);

} // namespace orvane
