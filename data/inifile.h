#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

namespace orvane {

// An INI file read the way Windows reads its profile files, so that a value is exactly what the user
// typed: a line "key=value" gives everything after the first "=" to the end of the line, outer blanks
// trimmed, and a value wholly wrapped in double quotes loses them. Nothing inside a value is special
// (no escapes, no lists, no comments after it); a line starting with ";" or "#" is a comment. Group
// and key names match without regard to case, and the first of two equal keys wins.
class IniFile
{
public:
    // The file itself is read by readSettingsFile, which refuses what no settings file should be.
    static IniFile parse(QStringView text);

    std::optional<QString> value(QStringView group, QStringView key) const;

    // The text with the key of the group set to the value, all else as it stands (comments, other keys,
    // blank lines, line ends): the first line that parse takes for the key gets the new value; without
    // one, a line goes right after the group's first heading, or a new group at the end. The value is
    // written as it stands, so it must need no quotes.
    static QString withValue(QStringView text, QStringView group, QStringView key, const QString &value);

private:
    using Name = std::pair<QString, QString>; // group and key, case-folded
    static Name foldedName(QStringView group, QStringView key);

    // By the pair, not by one joined text: a NUL inside a name could otherwise pass for the joint.
    QHash<Name, QString> m_values;
};

} // namespace orvane
