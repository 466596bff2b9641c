/*
 * Turns an INI file into connection settings and back. Loading reads and parses the text once, has
 * the file vetted before any value is used, then overwrites the initial values of a fresh object,
 * throwing ConfigurationError on the first bad value, so a caller gets a complete object or none.
 * Writing goes the other way and leaves out many values that loading would fill in again, so the
 * defaults used on both sides must stay in step. Text that may hold a password is wiped once it
 * has been used.
 */
#include "connectionsettings.h"

#include "errors.h"
#include "inifile.h"
#include "settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>

namespace orvane {

namespace {

const QString kGroup = QStringLiteral("Database");
const QString kWindowGroup = QStringLiteral("Window");
constexpr char kShowUnpaid[] = "ShowUnpaidInvoices";

// An absent key and an empty one both come back empty; where the difference matters, load() asks
// contains() first.
QString text(const IniFile &ini, const char *key, const QString &group = kGroup)
{
    return ini.value(group, QString::fromLatin1(key)).value_or(QString());
}

bool contains(const IniFile &ini, const char *key) { return ini.value(kGroup, QString::fromLatin1(key)).has_value(); }

// A whole number from min to max, or the default when the key is absent or empty.
int number(const IniFile &ini, const char *key, int fallback, int min, int max, const QString &file)
{
    const QString value = text(ini, key);
    if (value.isEmpty())
        return fallback;
    // toInt() gives 0 on failure, which a range starting at 0 would accept: without ok,
    // "CommandTimeout=abc" would pass as 0. Both bounds are allowed, so a PacketSize of 512 is
    // taken and 511 refused.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < min || n > max)
        throw ConfigurationError(QStringLiteral("The setting '%1' in %2 must be a number from %3 to %4")
                                     .arg(QLatin1String(key), file)
                                     .arg(min)
                                     .arg(max));
    return n;
}

// A yes-or-no setting; a value that is neither is refused rather than taken for "no", since these
// settings decide what protects the connection.
bool flag(const IniFile &ini, const char *key, const QString &file, const QString &group = kGroup)
{
    const QString value = text(ini, key, group).toLower();
    for (const char *no : {"", "false", "no", "0", "off"})
        if (value == QLatin1String(no))
            return false;
    for (const char *yes : {"true", "yes", "1", "on"})
        if (value == QLatin1String(yes))
            return true;
    throw ConfigurationError(
        QStringLiteral("The setting '%1' in %2 must be true or false").arg(QLatin1String(key), file));
}

// A password in the file, whether in its own key or among the driver's options.
bool holdsSecret(const IniFile &ini)
{
    // The name must start the text or follow a ';', so "Encrypt=yes; pwd = x" matches but
    // "OLDPWD=x" does not. An empty "PWD=" counts as well, unlike an empty Password key.
    static const QRegularExpression driverPassword(QStringLiteral(R"((?:^|;)\s*(?:PWD|Password)\s*=)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    return !text(ini, "Password").isEmpty() || text(ini, "DriverOptions").contains(driverPassword);
}

// One "key=value" line as IniFile reads it back: quoted when its outer blanks or quotes would
// otherwise be taken away.
void appendLine(QString &out, const char *key, const QString &value)
{
    // A value with a line break would spill into a line of its own and be read back as another
    // setting.
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw ConfigurationError(QStringLiteral("The setting '%1' cannot hold a line break").arg(QLatin1String(key)));
    // The size check keeps a lone quote, which is both front and back, from passing for a pair. A
    // value "a" that has its own quotes gets a second pair, so that reading takes off only the
    // outer one.
    const bool quoted =
        value.trimmed() != value || (value.size() >= 2 && value.front() == u'"' && value.back() == u'"');
    out += QLatin1String(key) + u'=' + (quoted ? u'"' + value + u'"' : value) + u'\n';
}

// Used by load() to fill in an empty Driver and by toIni() to leave the same name out, so a file
// without the key follows the platform it is read on.
QString defaultDriver()
{
#ifdef _WIN32
    return QStringLiteral("ODBC Driver 18 for SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

} // namespace

QString ConnectionSettings::defaultFile()
{
    // GenericConfigLocation does not include the application's name, so the path stays the same
    // whatever the running program is called.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvane/orvane.ini");
}

ConnectionSettings ConnectionSettings::load(const QString &file)
{
    ConnectionSettings s;
    s.sourceFile = file;
    const QString nativeName = QDir::toNativeSeparators(file);
    SettingsFileText read = readSettingsFile(file);
    const IniFile ini = IniFile::parse(read.text);
    // Only the text is wiped, and only after parsing; requireTrusted() still needs the rest of
    // what was read.
    wipe(read.text);
    // Before any value is looked at: judged on the file as it was read, not on its path.
    requireTrusted(file, read, holdsSecret(ini));

    const QString backend = text(ini, "Backend").toLower();
    if (backend.isEmpty() || backend == QLatin1String("sqlserver"))
        s.backend = BackendKind::SqlServer;
    else if (backend == QLatin1String("sqlite"))
        s.backend = BackendKind::Sqlite;
    else if (backend == QLatin1String("odbc"))
        s.backend = BackendKind::Odbc;
    else
        throw ConfigurationError(
            QStringLiteral("The setting 'Backend' in %1 must be sqlserver, sqlite or odbc, not '%2'")
                .arg(nativeName, backend));

    s.server = text(ini, "Server");
    if (const QString port = text(ini, "Port"); !port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || *s.port <= 0 || *s.port > 65535)
            throw ConfigurationError(QStringLiteral("The setting 'Port' in %1 is not a port number").arg(nativeName));
    }
    s.driver = text(ini, "Driver");
    if (s.driver.isEmpty())
        s.driver = defaultDriver();
    s.dsn = text(ini, "DSN");
    // A key that is present but empty replaces the initial value; an absent one leaves it. For the
    // password that is the difference between an empty password and none set.
    if (contains(ini, "Database"))
        s.database = text(ini, "Database");
    if (contains(ini, "User"))
        s.user = text(ini, "User");
    if (contains(ini, "Password"))
        s.password = text(ini, "Password");
    s.workstationId = text(ini, "WorkstationID");
    if (s.workstationId.isEmpty())
        s.workstationId = QSysInfo::machineHostName();
    // The fallback is the member's own initial value, the same one toIni() compares with when it
    // decides whether to write the key.
    s.packetSize = number(ini, "PacketSize", s.packetSize, 512, 32767, nativeName);
    s.loginTimeoutSeconds = number(ini, "LoginTimeout", s.loginTimeoutSeconds, 1, 3600, nativeName);
    s.commandTimeoutSeconds = number(ini, "CommandTimeout", s.commandTimeoutSeconds, 0, 86400, nativeName);
    if (const QString version = text(ini, "TDSVersion"); !version.isEmpty())
        s.tdsVersion = version;
    s.encryption = flag(ini, "Encryption", nativeName);
    s.trustServerCertificate = flag(ini, "TrustServerCertificate", nativeName);
    s.file = text(ini, "File");
    // A relative path counts from the settings file's folder, not the working directory:
    // "data/x.db" in /srv/app/orvane.ini becomes /srv/app/data/x.db. toIni() later writes the full
    // path.
    if (!s.file.isEmpty() && QFileInfo(s.file).isRelative())
        s.file = QFileInfo(file).absoluteDir().filePath(s.file);
    s.driverOptions = text(ini, "DriverOptions");
    s.readOnly = flag(ini, "ReadOnly", nativeName);
    // flag() knows no default, so an absent or empty key must skip it to keep the initial value.
    if (!text(ini, "ParallelReads").isEmpty())
        s.parallelReads = flag(ini, "ParallelReads", nativeName);
    s.showUnpaidInvoices = flag(ini, kShowUnpaid, nativeName, kWindowGroup);
    return s;
}

QString ConnectionSettings::toIni() const
{
    const ConnectionSettings defaults;
    const auto yesNo = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QString out = QStringLiteral("[Database]\n");
    appendLine(out, "Backend",
               backend == BackendKind::Sqlite ? QStringLiteral("sqlite")
               : backend == BackendKind::Odbc ? QStringLiteral("odbc")
                                              : QStringLiteral("sqlserver"));
    if (!server.isEmpty())
        appendLine(out, "Server", server);
    if (port)
        appendLine(out, "Port", QString::number(*port));
    if (!driver.isEmpty() && driver != defaultDriver())
        appendLine(out, "Driver", driver);
    if (!dsn.isEmpty())
        appendLine(out, "DSN", dsn);
    // Written even when empty, because load() would otherwise keep the initial value instead of
    // the empty one.
    appendLine(out, "Database", database);
    appendLine(out, "User", user);
    if (password)
        appendLine(out, "Password", *password);
    // Left out when it is this machine's own name, so that a file copied to another machine picks
    // up that one's name.
    if (!workstationId.isEmpty() && workstationId != QSysInfo::machineHostName())
        appendLine(out, "WorkstationID", workstationId);
    if (packetSize != defaults.packetSize)
        appendLine(out, "PacketSize", QString::number(packetSize));
    appendLine(out, "Encryption", yesNo(encryption));
    if (trustServerCertificate)
        appendLine(out, "TrustServerCertificate", yesNo(trustServerCertificate));
    appendLine(out, "LoginTimeout", QString::number(loginTimeoutSeconds));
    if (commandTimeoutSeconds != defaults.commandTimeoutSeconds)
        appendLine(out, "CommandTimeout", QString::number(commandTimeoutSeconds));
    if (tdsVersion != defaults.tdsVersion)
        appendLine(out, "TDSVersion", tdsVersion);
    if (!file.isEmpty())
        appendLine(out, "File", file);
    if (!driverOptions.isEmpty())
        appendLine(out, "DriverOptions", driverOptions);
    if (readOnly)
        appendLine(out, "ReadOnly", yesNo(readOnly));
    if (!parallelReads)
        appendLine(out, "ParallelReads", yesNo(parallelReads));
    // Must stay last: a key belongs to the group header above it, so a connection setting added
    // after this block would land in the Window group.
    if (showUnpaidInvoices) {
        out += u'[' + kWindowGroup + QStringLiteral("]\n");
        appendLine(out, kShowUnpaid, yesNo(showUnpaidInvoices));
    }
    return out;
}

void ConnectionSettings::save(const QString &path) const
{
    // The whole text is built before the file is touched, so a value appendLine() refuses leaves
    // the old file as it was.
    QString text = toIni();
    const auto wipeText = qScopeGuard([&] { wipe(text); });
    writeSettingsFile(path, text);
}

// Changes one key in the file's existing text; going through load() and toIni() would keep only
// the settings this class knows.
void ConnectionSettings::saveShowUnpaidInvoices(bool show, const QString &file)
{
    SettingsFileText read = readSettingsFile(file);
    QString text = IniFile::withValue(read.text, kWindowGroup, QString::fromLatin1(kShowUnpaid),
                                      show ? QStringLiteral("true") : QStringLiteral("false"));
    // Set up before the check below, so both texts are wiped even when that or the writing throws.
    // Wiping read.text earlier would leave the check nothing to parse.
    const auto wipeText = qScopeGuard([&] {
        wipe(read.text);
        wipe(text);
    });
    // What is written again must have been the user's own to begin with.
    requireTrusted(file, read, holdsSecret(IniFile::parse(read.text)));
    writeSettingsFile(file, text);
}

// Reports the path load() kept in sourceFile and never returns normally.
void ConnectionSettings::throwMissing(const char *key) const
{
    throw ConfigurationError(QStringLiteral("The setting '%1' is missing from the [Database] group of %2")
                                 .arg(QLatin1String(key), QDir::toNativeSeparators(sourceFile)));
}

} // namespace orvane
