// connectionStringValue on any text, as a setting of the configuration file holds it: written as
// "KEY=<value>;OTHER=x" and read back the way SQLDriverConnect reads a connection string, it gives
// exactly the two keys, and the text unchanged. A setting can then never add keys of its own. The
// same for the FreeTDS driver, read back the way FreeTDS 1.3 reads it.

#include "errors.h"
#include "fuzzsupport.h"
#include "odbcconnectionstring.h"

#include <utility>
#include <vector>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// The reading of an ODBC connection string: the driver manager is handed it with SQL_NTS, so it
// ends at its first NUL; pairs are key=value separated by ';'; a braced value ends at a lone '}'
// ("}}" is a brace inside it) and is taken whole, blanks and ';' and '=' included. nullopt for a
// string no driver would read.
std::optional<Pairs> readConnectionString(QStringView s)
{
    if (const qsizetype nul = s.indexOf(QChar(0)); nul >= 0)
        s = s.left(nul);
    Pairs pairs;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype equals = s.indexOf(u'=', i);
        const qsizetype semicolon = s.indexOf(u';', i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals))
            return std::nullopt;
        QString key = s.mid(i, equals - i).toString();
        i = equals + 1;
        QString value;
        if (i < s.size() && s[i] == u'{') {
            for (++i;; ++i) {
                if (i == s.size())
                    return std::nullopt; // no closing brace
                if (s[i] == u'}') {
                    if (i + 1 < s.size() && s[i + 1] == u'}') {
                        value += u'}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i];
            }
            if (i < s.size() && s[i] != u';')
                return std::nullopt; // text after the closing brace
        } else {
            const qsizetype end = semicolon < 0 ? s.size() : semicolon;
            value = s.mid(i, end - i).toString();
            i = end;
        }
        if (i < s.size())
            ++i; // the ';'
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

// FreeTDS 1.3's reading: a braced value runs, as it stands, to the first "};" (a '}' that ends the
// string is part of the value); an unbraced one to the next ';'. Keys lose their leading blanks.
Pairs readFreeTdsConnectionString(QStringView s)
{
    if (const qsizetype nul = s.indexOf(QChar(0)); nul >= 0)
        s = s.left(nul);
    Pairs pairs;
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == u';')
            ++i;
        const qsizetype equals = s.indexOf(u'=', i);
        if (equals < 0)
            break;
        while (i < equals && s[i] == u' ')
            ++i;
        QString key = s.mid(i, equals - i).toString();
        i = equals + 1;
        qsizetype end;
        if (i < s.size() && s[i] == u'{') {
            ++i;
            end = s.indexOf(QLatin1String("};"), i);
        } else {
            end = s.indexOf(u';', i);
        }
        if (end < 0)
            end = s.size();
        pairs.emplace_back(std::move(key), s.mid(i, end - i).toString());
        i = end;
        if (i >= s.size())
            break;
        if (s[i] == u'}')
            ++i;
        ++i;
    }
    return pairs;
}

QString describe(const std::optional<Pairs> &pairs)
{
    if (!pairs)
        return QStringLiteral("unreadable");
    QStringList out;
    for (const auto &[key, value] : *pairs)
        out << shown(key) + u'=' + shown(value);
    return out.join(QStringLiteral(", "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString written;
    try {
        written = connectionStringValue(value);
    } catch (const ConfigurationError &e) {
        // Refusing is right only for what no connection string can carry.
        if (!value.contains(QChar(0)))
            fail("only a value with a NUL is refused", shown(value) + QStringLiteral(": ") + e.message());
        if (e.message().contains(value))
            fail("a refusal does not echo the value", e.message());
        return 0;
    }
    const QString string = QStringLiteral("KEY=") + written + QStringLiteral(";OTHER=x");
    const auto pairs = readConnectionString(string);
    const Pairs expected{{QStringLiteral("KEY"), value}, {QStringLiteral("OTHER"), QStringLiteral("x")}};
    if (pairs != expected)
        fail("a value reads back unchanged and adds no keys", shown(value) + QStringLiteral(" written as ") +
                                                                  shown(string) + QStringLiteral(" reads as ") +
                                                                  describe(pairs));

    QString forFreeTds;
    try {
        forFreeTds = connectionStringValue(value, DriverFlavor::FreeTDS, QStringLiteral("KEY"));
    } catch (const ConfigurationError &e) {
        // Besides a NUL, only what FreeTDS would end a braced value at.
        if (!value.contains(QLatin1String("};")))
            fail("FreeTDS: only a value with \"};\" is refused besides one with a NUL",
                 shown(value) + QStringLiteral(": ") + e.message());
        // Its fixed words, naming the setting: nothing of the value.
        if (e.message() != QStringLiteral("The setting 'KEY' holds \"};\", which the FreeTDS driver cannot read "
                                          "back whole"))
            fail("a refusal does not echo the value", e.message());
        return 0;
    }
    const QString freeTdsString = QStringLiteral("KEY=") + forFreeTds + QStringLiteral(";OTHER=x");
    const Pairs freeTdsPairs = readFreeTdsConnectionString(freeTdsString);
    if (freeTdsPairs != expected)
        fail("FreeTDS: a value reads back unchanged and adds no keys",
             shown(value) + QStringLiteral(" written as ") + shown(freeTdsString) + QStringLiteral(" reads as ") +
                 describe(freeTdsPairs));
    return 0;
}
