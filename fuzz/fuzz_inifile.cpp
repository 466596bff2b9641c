// IniFile::parse on any text, as a user's configuration file holds it. The first line of the input
// is written as a password, "Password=<line>", at the top of the [Database] group, and must read back
// as the line trimmed and, when wholly quoted, unquoted. The rest of the input follows as the rest of
// the file, and every key in it must read back as a plain reading of the rules gives it: value
// after the first '=', trimmed, unquoted; ';' and '#' lines skipped; names without regard to case;
// the first of two equal keys wins.

#include "fuzzsupport.h"
#include "inifile.h"

#include <QStringList>

#include <vector>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

QString unquoted(QStringView value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

struct Entry {
    QString group, key, value;
};

std::vector<Entry> plainReading(const QString &text)
{
    std::vector<Entry> entries;
    QString group;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line.mid(1).section(u']', 0, 0).trimmed();
            continue;
        }
        if (!line.contains(u'='))
            continue;
        const QString key = line.section(u'=', 0, 0).trimmed();
        if (!key.isEmpty())
            entries.push_back({group, key, unquoted(QStringView(line).mid(line.indexOf(u'=') + 1))});
    }
    return entries;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf(u'\n');
    const QString password = lineEnd < 0 ? input : input.left(lineEnd);
    const QString rest = lineEnd < 0 ? QString() : input.mid(lineEnd + 1);
    const QString file = QStringLiteral("[Database]\nPassword=") + password + u'\n' + rest;

    const IniFile ini = IniFile::parse(file);
    const auto read = ini.value(QStringLiteral("dataBASE"), QStringLiteral("PASSWORD"));
    if (read != unquoted(password))
        fail("a line key=value reads back as the value trimmed and unquoted",
             shown(password) + QStringLiteral(" read as ") + (read ? shown(*read) : QStringLiteral("nothing")));

    const std::vector<Entry> entries = plainReading(file);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        std::size_t first = 0;
        while (!(sameName(entries[first].group, e.group) && sameName(entries[first].key, e.key)))
            ++first;
        // Names as the program spells them need not match the file's case.
        for (const auto &[group, key] : {std::pair{e.group, e.key}, std::pair{e.group.toUpper(), e.key.toLower()}}) {
            if (!sameName(group, e.group) || !sameName(key, e.key))
                continue; // a character whose case change is no case-insensitive match
            const auto got = ini.value(group, key);
            if (got != entries[first].value)
                fail("every key reads back as the first of its name in its group holds it",
                     QStringLiteral("[%1] %2 read as %3, not %4")
                         .arg(shown(group), shown(key), got ? shown(*got) : QStringLiteral("nothing"),
                              shown(entries[first].value)));
        }
    }
    return 0;
}
