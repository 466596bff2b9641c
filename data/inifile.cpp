#include "inifile.h"

#include <QStringList>

namespace orvane {

IniFile IniFile::parse(QStringView text)
{
    IniFile ini;
    QString group;
    for (QStringView line : text.tokenize(u'\n')) {
        line = line.trimmed(); // also the '\r' of Windows line ends
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A heading without its "]" still opens a group, named by the rest of the line.
            group = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        QStringView value = line.mid(equals + 1).trimmed();
        // Two characters at least, so that a lone quote stays as typed. A pair with nothing
        // between gives an empty value, which value() still reports as present.
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
            value = value.mid(1, value.size() - 2);
        if (key.isEmpty())
            continue;
        const Name name = foldedName(group, key);
        if (!ini.m_values.contains(name))
            ini.m_values.insert(name, value.toString());
    }
    return ini;
}

QString IniFile::withValue(QStringView text, QStringView group, QStringView key, const QString &value)
{
    const Name wanted = foldedName(group, key);
    // Split and joined again on '\n' alone, every line comes back as it was, '\r' included.
    QStringList lines = text.toString().split(u'\n');
    const QString cr = text.contains(u"\r\n") ? QStringLiteral("\r") : QString();
    qsizetype heading = -1; // the group's first heading
    QString current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A comment needs no test of its own: its first word, starting with ';' or '#', names no group
        // and no key.
        const QStringView line = QStringView(lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            current = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString();
            if (heading < 0 && foldedName(current, key) == wanted)
                heading = i;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || foldedName(current, line.left(equals).trimmed()) != wanted)
            continue;
        lines[i] = line.left(equals).trimmed().toString() + u'=' + value + (lines[i].endsWith(u'\r') ? cr : QString());
        return lines.join(u'\n');
    }
    const QString entry = key.toString() + u'=' + value + cr;
    if (heading >= 0) {
        lines.insert(heading + 1, entry);
        return lines.join(u'\n');
    }
    if (lines.last().isEmpty()) // the text ends with a line end, or is empty
        lines.removeLast();
    lines << u'[' + group.toString() + u']' + cr << entry << QString();
    return lines.join(u'\n');
}

IniFile::Name IniFile::foldedName(QStringView group, QStringView key)
{
    return {group.toString().toCaseFolded(), key.toString().toCaseFolded()};
}

std::optional<QString> IniFile::value(QStringView group, QStringView key) const
{
    const auto it = m_values.constFind(foldedName(group, key));
    return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

} // namespace orvane
