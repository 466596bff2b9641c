/*
 * Reads INI text in one pass into a hash keyed by case-folded group and key, which value() then
 * searches with names folded the same way. Keys before the first group heading go under the empty
 * group.
 */
#include "inifile.h"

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
