#include "connectionsettings.h"

#include "errors.h"
#include "inifile.h"
#include "odbcbackend.h"
#include "sqlitebackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

namespace orvane {

namespace {

const QString kGroup = QStringLiteral("Database");

QString text(const IniFile &ini, const char *key)
{
    return ini.value(kGroup, QString::fromLatin1(key)).value_or(QString());
}

bool contains(const IniFile &ini, const char *key) { return ini.value(kGroup, QString::fromLatin1(key)).has_value(); }

// A whole number from min to max, or the default when the key is absent or empty.
int number(const IniFile &ini, const char *key, int fallback, int min, int max, const QString &file)
{
    const QString value = text(ini, key);
    if (value.isEmpty())
        return fallback;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < min || n > max)
        throw ConfigurationError(QStringLiteral("The setting '%1' in %2 must be a number from %3 to %4")
                                     .arg(QLatin1String(key), file)
                                     .arg(min)
                                     .arg(max));
    return n;
}

[[noreturn]] void missing(const ConnectionSettings &s, const char *key)
{
    throw ConfigurationError(QStringLiteral("The setting '%1' is missing from the [Database] group of %2")
                                 .arg(QLatin1String(key), QDir::toNativeSeparators(s.sourceFile)));
}

// The driver manager reads a connection string up to its first NUL: a setting holding one would cut
// off, unseen, the rest of itself and every setting after it.
void refuseNul(const QString &value)
{
    if (value.contains(QChar(0)))
        throw ConfigurationError(QStringLiteral(
            "A connection setting holds a NUL character, which no ODBC connection string can carry"));
}

void appendPair(QString &out, const QString &key, const QString &value)
{
    if (!out.isEmpty())
        out += u';';
    out += key + u'=' + connectionStringValue(value);
}

} // namespace

QString ConnectionSettings::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvane/orvane.ini");
}

ConnectionSettings ConnectionSettings::load(const QString &file)
{
    ConnectionSettings s;
    s.sourceFile = file;
    const QString nativeName = QDir::toNativeSeparators(file);
    if (!QFileInfo::exists(file))
        throw ConfigurationError(
            QStringLiteral("The configuration file %1 does not exist; create it with a [Database] group").arg(nativeName));
    const std::optional<IniFile> read = IniFile::read(file);
    if (!read)
        throw ConfigurationError(QStringLiteral("The configuration file %1 cannot be read").arg(nativeName));
    const IniFile &ini = *read;

    const QString backend = text(ini, "Backend").toLower();
    if (backend.isEmpty() || backend == QLatin1String("sqlserver"))
        s.backend = BackendKind::SqlServer;
    else if (backend == QLatin1String("sqlite"))
        s.backend = BackendKind::Sqlite;
    else if (backend == QLatin1String("odbc"))
        s.backend = BackendKind::Odbc;
    else
        throw ConfigurationError(QStringLiteral("The setting 'Backend' in %1 must be sqlserver, sqlite or odbc, not '%2'")
                                     .arg(nativeName, backend));

    s.server = text(ini, "Server");
    if (const QString port = text(ini, "Port"); !port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || *s.port <= 0 || *s.port > 65535)
            throw ConfigurationError(QStringLiteral("The setting 'Port' in %1 is not a port number").arg(nativeName));
    }
    s.driver = text(ini, "Driver");
    if (s.driver.isEmpty()) {
#ifdef _WIN32
        s.driver = QStringLiteral("ODBC Driver 18 for SQL Server");
#else
        s.driver = QStringLiteral("FreeTDS");
#endif
    }
    s.dsn = text(ini, "DSN");
    if (contains(ini, "Database"))
        s.database = text(ini, "Database");
    if (contains(ini, "User"))
        s.user = text(ini, "User");
    if (contains(ini, "Password"))
        s.password = text(ini, "Password");
    s.workstationId = text(ini, "WorkstationID");
    if (s.workstationId.isEmpty())
        s.workstationId = QSysInfo::machineHostName();
    s.packetSize = number(ini, "PacketSize", s.packetSize, 512, 32767, nativeName);
    s.loginTimeoutSeconds = number(ini, "LoginTimeout", s.loginTimeoutSeconds, 1, 3600, nativeName);
    s.commandTimeoutSeconds = number(ini, "CommandTimeout", s.commandTimeoutSeconds, 0, 86400, nativeName);
    if (const QString version = text(ini, "TDSVersion"); !version.isEmpty())
        s.tdsVersion = version;
    const QString encryption = text(ini, "Encryption").toLower();
    s.encryption = encryption == QLatin1String("true") || encryption == QLatin1String("yes") ||
                   encryption == QLatin1String("1") || encryption == QLatin1String("on");
    s.file = text(ini, "File");
    if (!s.file.isEmpty() && QFileInfo(s.file).isRelative())
        s.file = QFileInfo(file).absoluteDir().filePath(s.file);
    s.driverOptions = text(ini, "DriverOptions");

#ifndef _WIN32
    // The rule PostgreSQL applies to its password file: a secret in a file others can read is no secret.
    if (s.password && !s.password->isEmpty()) {
        const auto shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        if (QFile::permissions(file) & shared)
            throw ConfigurationError(
                QStringLiteral("The configuration file %1 holds a password but other users can read it; "
                               "make it private to you with: chmod 600 %1")
                    .arg(nativeName));
    }
#endif
    return s;
}

DriverFlavor driverFlavor(const QString &driverName)
{
    if (driverName.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
        driverName.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive))
        return DriverFlavor::FreeTDS;
    if (driverName.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive) ||
        driverName.contains(QLatin1String("msodbcsql"), Qt::CaseInsensitive))
        return DriverFlavor::Microsoft;
    if (driverName.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ||
        driverName.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive))
        return DriverFlavor::PostgreSQL;
    return DriverFlavor::Other;
}

namespace {
QString braced(const QString &value)
{
    refuseNul(value);
    QString escaped = value;
    escaped.replace(u'}', QLatin1String("}}"));
    return u'{' + escaped + u'}';
}
} // namespace

QString connectionStringValue(const QString &value)
{
    const bool plain = !value.isEmpty() && !value.contains(u';') && !value.contains(u'{') &&
                       !value.contains(u'}') && !value.contains(u'=') && value.trimmed() == value &&
                       !value.contains(QChar(0));
    return plain ? value : braced(value);
}

QString passwordValue(const QString &password, DriverFlavor flavor)
{
    // psqlODBC reads an unbraced password as URL-encoded: "+" is a blank, "%41" an A.
    return flavor == DriverFlavor::PostgreSQL ? braced(password) : connectionStringValue(password);
}

QString scrubConnectionSecrets(const QString &message)
{
    // A braced value runs to the first lone '}' ("}}" is a brace inside it); a plain one to ';'.
    // Possessive repeats: a backtracking one runs out of matcher stack on a long value, and a failed
    // match would leave the password as it stands.
    static const QRegularExpression secret(
        QStringLiteral(R"(\b(PWD|Password)(\s*=\s*)(\{(?:[^}]++|\}\})*+\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString scrubbed = message;
    scrubbed.replace(secret, QStringLiteral("\\1\\2********"));
    return scrubbed;
}

QString odbcConnectionString(const ConnectionSettings &s)
{
    if (s.dsn.isEmpty() && s.server.isEmpty())
        missing(s, "Server");
    if (!s.password)
        missing(s, "Password");
    const DriverFlavor flavor = s.dsn.isEmpty() ? driverFlavor(s.driver) : DriverFlavor::Other;

    // The provider string's order: Provider, Password, Persist Security Info, User ID, Initial Catalog,
    // Data Source, Use Procedure for Prepare, Auto Translate, Packet Size, Workstation ID,
    // Use Encryption for Data, Tag with column collation. Persist Security Info, Use Procedure for
    // Prepare and Tag with column collation steer the original provider alone and mean nothing to ODBC.
    QString out;
    if (s.dsn.isEmpty())
        appendPair(out, QStringLiteral("Driver"), s.driver);
    else
        appendPair(out, QStringLiteral("DSN"), s.dsn);
    out += QStringLiteral(";PWD=") + passwordValue(*s.password, flavor);
    appendPair(out, QStringLiteral("UID"), s.user);
    appendPair(out, QStringLiteral("Database"), s.database);
    if (!s.server.isEmpty()) {
        if (flavor == DriverFlavor::Microsoft) {
            appendPair(out, QStringLiteral("Server"),
                       s.port ? QStringLiteral("%1,%2").arg(s.server).arg(*s.port) : s.server);
        } else {
            appendPair(out, flavor == DriverFlavor::PostgreSQL ? QStringLiteral("Servername") : QStringLiteral("Server"),
                       s.server);
            if (s.port)
                appendPair(out, QStringLiteral("Port"), QString::number(*s.port));
        }
    }
    switch (flavor) {
    case DriverFlavor::FreeTDS:
        appendPair(out, QStringLiteral("PacketSize"), QString::number(s.packetSize));
        appendPair(out, QStringLiteral("WSID"), s.workstationId);
        // Said out loud: FreeTDS treats silence as "request".
        appendPair(out, QStringLiteral("Encryption"), s.encryption ? QStringLiteral("require") : QStringLiteral("off"));
        appendPair(out, QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
        // A named version, not "auto": with auto, FreeTDS waits for a silent server past any login
        // time-out. 7.4 is SQL Server 2012 and later; older servers answer with their own.
        appendPair(out, QStringLiteral("TDS_Version"), s.tdsVersion);
        break;
    case DriverFlavor::Microsoft:
        appendPair(out, QStringLiteral("AutoTranslate"), QStringLiteral("yes"));
        appendPair(out, QStringLiteral("WSID"), s.workstationId);
        // Driver 18 would otherwise encrypt and check the certificate.
        appendPair(out, QStringLiteral("Encrypt"), s.encryption ? QStringLiteral("yes") : QStringLiteral("no"));
        break;
    case DriverFlavor::PostgreSQL:
        appendPair(out, QStringLiteral("SSLmode"), s.encryption ? QStringLiteral("require") : QStringLiteral("disable"));
        // Without it the driver holds the whole result in its own memory before handing over a row.
        appendPair(out, QStringLiteral("UseDeclareFetch"), QStringLiteral("1"));
        appendPair(out, QStringLiteral("Fetch"), QStringLiteral("10000"));
        break;
    case DriverFlavor::Other:
        break;
    }
    if (!s.driverOptions.isEmpty()) {
        refuseNul(s.driverOptions);
        out += u';' + s.driverOptions;
    }
    return out;
}

std::unique_ptr<Backend> openBackend(const ConnectionSettings &s)
{
    if (s.backend == BackendKind::Sqlite) {
        if (s.file.isEmpty())
            missing(s, "File");
        return std::make_unique<SqliteBackend>(s.file, false, s.commandTimeoutSeconds);
    }
    OdbcOptions options;
    options.loginTimeoutSeconds = s.loginTimeoutSeconds;
    options.queryTimeoutSeconds = s.commandTimeoutSeconds;
    if (s.dsn.isEmpty() && driverFlavor(s.driver) == DriverFlavor::Microsoft)
        options.packetSize = s.packetSize;
    return std::make_unique<OdbcBackend>(odbcConnectionString(s), options);
}

} // namespace orvane
