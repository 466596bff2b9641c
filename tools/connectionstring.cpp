/*
 * Turns the text of a connection string into settings in two steps. The parser splits the text
 * into a map in one pass, and sqlServerSettings then removes from its own copy of that map each
 * key it has a field for. Whatever is left is quoted again and joined into driverOptions, so the
 * removal is what keeps a key already used from being passed on as an option too.
 */
#include "connectionstring.h"

#include "odbcconnectionstring.h"

#include <QStringList>

namespace orvane {

QMap<QString, QString> parseConnectionString(const QString &text)
{
    QMap<QString, QString> pairs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        QString value;
        if (i < text.size() && text[i] == u'{') {
            for (++i; i < text.size(); ++i) {
                // The value {a;b}}c} reads as a;b}c: a semicolon inside braces is data, and only
                // an undoubled closing brace ends the value.
                if (text[i] == u'}') {
                    if (i + 1 < text.size() && text[i + 1] == u'}') {
                        value += u'}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            const qsizetype semicolon = text.indexOf(u';', i);
            i = semicolon < 0 ? text.size() : semicolon + 1;
        } else {
            const qsizetype semicolon = text.indexOf(u';', i);
            const qsizetype end = semicolon < 0 ? text.size() : semicolon;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        // A repeated key keeps its last value, since insert replaces.
        if (!key.isEmpty())
            pairs.insert(key, value);
    }
    return pairs;
}

ConnectionSettings sqlServerSettings(const QString &connectionString)
{
    QMap<QString, QString> pairs = parseConnectionString(connectionString);
    // The first alias present wins and is removed; a second alias in the same string stays in
    // pairs and ends up in driverOptions.
    auto take = [&](std::initializer_list<const char *> keys) -> std::optional<QString> {
        for (const char *key : keys)
            if (pairs.contains(QLatin1String(key)))
                return pairs.take(QLatin1String(key));
        return std::nullopt;
    };
    ConnectionSettings s;
    s.backend = BackendKind::SqlServer;
    s.sourceFile = QStringLiteral("ORVANE_TEST_MSSQL");
    if (const auto driver = take({"driver"}))
        s.driver = *driver;
    if (auto server = take({"server", "data source", "servername"})) {
        // Microsoft's drivers take "host,port"; FreeTDS a separate Port.
        if (const qsizetype comma = server->lastIndexOf(u','); comma > 0) {
            // "tcp:host,1433" gives port 1433 and server "host". Text that is not a number gives
            // port 0.
            s.port = server->mid(comma + 1).toInt();
            server->truncate(comma);
        }
        s.server = server->startsWith(QLatin1String("tcp:")) ? server->mid(4) : *server;
    }
    // Read after the server, so an explicit Port overrides the one after the comma.
    if (const auto port = take({"port"}))
        s.port = port->toInt();
    if (const auto user = take({"uid", "user id", "user"}))
        s.user = *user;
    s.password = take({"pwd", "password"}).value_or(QString());
    if (const auto database = take({"database", "initial catalog"}))
        s.database = *database;
    if (const auto tds = take({"tds_version"}))
        s.tdsVersion = *tds;
    // What each driver calls encrypting whatever the server allows is the settings' default.
    auto is = [](const QString &value, std::initializer_list<const char *> words) {
        for (const char *word : words)
            if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Any value outside this list, such as "yes", turns encryption on; an absent key leaves the
    // default.
    if (const auto encrypt = take({"encrypt", "encryption"}))
        s.encryption = !is(*encrypt, {"no", "off", "false", "optional", "request"});
    if (const auto trust = take({"trustservercertificate"}))
        s.trustServerCertificate = is(*trust, {"yes", "true", "1"});
    QStringList rest;
    // The quoting depends on s.driver, so the driver must be taken before this loop.
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        rest << it.key() + u'=' + connectionStringValue(it.value(), driverFlavor(s.driver), it.key());
    s.driverOptions = rest.join(u';');
    return s;
}

} // namespace orvane
