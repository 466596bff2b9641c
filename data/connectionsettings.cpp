#include "connectionsettings.h"

#include "errors.h"
#include "inifile.h"
#include "odbcbackend.h"
#include "settingsfile.h"
#include "sqlitebackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryFile>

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

// A yes-or-no setting; a value that is neither is refused rather than taken for "no", since these
// settings decide what protects the connection.
bool flag(const IniFile &ini, const char *key, const QString &file)
{
    const QString value = text(ini, key).toLower();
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
bool holdsSecret(const ConnectionSettings &s)
{
    static const QRegularExpression driverPassword(QStringLiteral(R"((?:^|;)\s*(?:PWD|Password)\s*=)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    return (s.password && !s.password->isEmpty()) || s.driverOptions.contains(driverPassword);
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

// Whether a value can stand unbraced: FreeTDS reads an unbraced value to the next ';' as it stands,
// so a brace or '=' inside is no trouble to it; other drivers take braces to open a value anywhere.
bool plainValue(const QString &value, DriverFlavor flavor)
{
    if (value.isEmpty() || value.trimmed() != value || value.contains(u';'))
        return false;
    if (flavor == DriverFlavor::FreeTDS)
        return !value.startsWith(u'{');
    return !value.contains(u'{') && !value.contains(u'}') && !value.contains(u'=');
}

// Appends the value as `flavor` reads it, straight into `out`: a password passes through no other
// buffer on its way.
void appendValue(QString &out, const QString &value, DriverFlavor flavor, const QString &setting)
{
    refuseNul(value);
    if (plainValue(value, flavor)) {
        out += value;
        return;
    }
    if (flavor == DriverFlavor::FreeTDS) {
        // FreeTDS 1.3 ends a braced value at its first "};" and keeps "}}" as two braces.
        if (value.contains(QLatin1String("};")))
            throw ConfigurationError(
                QStringLiteral("The setting '%1' holds \"};\", which the FreeTDS driver cannot read back whole")
                    .arg(setting.isEmpty() ? QStringLiteral("a connection setting") : setting));
        out += u'{';
        out += value;
        out += u'}';
        return;
    }
    out += u'{';
    for (const QChar c : value) {
        out += c;
        if (c == u'}')
            out += u'}';
    }
    out += u'}';
}

void appendPair(QString &out, const QString &key, const QString &value, DriverFlavor flavor = DriverFlavor::Other,
                const QString &setting = QString())
{
    if (!out.isEmpty())
        out += u';';
    out += key;
    out += u'=';
    appendValue(out, value, flavor, setting);
}

// The file of the certificate authorities the system trusts. SSL_CERT_FILE, OpenSSL's way of naming
// another, comes first; then the bundles of the usual systems. Empty when none is found.
QString trustedAuthoritiesFile()
{
    if (const QString file = qEnvironmentVariable("SSL_CERT_FILE"); !file.isEmpty())
        return file;
    for (const char *bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                               "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem", "/etc/ssl/cert.pem"})
        if (QFileInfo(QLatin1String(bundle)).isFile())
            return QLatin1String(bundle);
    return QString();
}

// A value of a libpq connection setting, quoted as libpq reads it.
QString libpqValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'\'', QLatin1String("\\'"));
    return u'\'' + quoted + u'\'';
}

// The freetds.conf group that a FreeTDS connection checking its certificate names in place of Server.
const QString kFreeTdsGroup = QStringLiteral("orvane-verified");

// FreeTDS 1.3 takes the authorities to check a certificate against only from a freetds.conf group
// that the connection string names (Servername), never from the string itself, and without them it
// checks nothing. While it connects, FREETDSCONF names a private file of ours holding that group: the
// server's host (and instance), the authorities, and the order to check the host name. Given a
// Servername, FreeTDS reads no other freetds.conf; given a Server, it reads none at all.
class FreeTdsVerification
{
public:
    FreeTdsVerification(const ConnectionSettings &s, const QString &authorities)
    {
        const qsizetype backslash = s.server.indexOf(u'\\');
        const QString host = backslash < 0 ? s.server : s.server.left(backslash);
        const QString instance = backslash < 0 ? QString() : s.server.mid(backslash + 1);
        static const QRegularExpression unfit(QStringLiteral("[\\r\\n;#]"));
        if (s.server.contains(unfit) || authorities.contains(unfit))
            throw ConfigurationError(QStringLiteral("The setting 'Server', or the name of the trusted authorities' "
                                                    "file, holds a character the FreeTDS driver cannot take"));
        QString conf = QStringLiteral("[%1]\n\thost = %2\n").arg(kFreeTdsGroup, host);
        if (!instance.isEmpty())
            conf += QStringLiteral("\tinstance = %1\n").arg(instance);
        conf += QStringLiteral("\tca file = %1\n\tcheck certificate hostname = yes\n")
                    .arg(authorities.isEmpty() ? QStringLiteral("system") : authorities);
        m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/orvane-freetds-XXXXXX.conf"));
        if (!m_file.open() || m_file.write(conf.toUtf8()) < 0 || !m_file.flush())
            throw ConfigurationError(
                QStringLiteral("A file for the driver's certificate checks cannot be written in %1")
                    .arg(QDir::toNativeSeparators(QDir::tempPath())));
        m_previous = qgetenv("FREETDSCONF");
        m_hadPrevious = qEnvironmentVariableIsSet("FREETDSCONF");
        qputenv("FREETDSCONF", QFile::encodeName(m_file.fileName()));
    }
    ~FreeTdsVerification()
    {
        if (m_hadPrevious)
            qputenv("FREETDSCONF", m_previous);
        else
            qunsetenv("FREETDSCONF");
    }
    FreeTdsVerification(const FreeTdsVerification &) = delete;
    FreeTdsVerification &operator=(const FreeTdsVerification &) = delete;

private:
    QTemporaryFile m_file;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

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
    SettingsFileText read = readSettingsFile(file);
    const IniFile ini = IniFile::parse(read.text);
    wipe(read.text);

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
    s.encryption = flag(ini, "Encryption", nativeName);
    s.trustServerCertificate = flag(ini, "TrustServerCertificate", nativeName);
    s.file = text(ini, "File");
    if (!s.file.isEmpty() && QFileInfo(s.file).isRelative())
        s.file = QFileInfo(file).absoluteDir().filePath(s.file);
    s.driverOptions = text(ini, "DriverOptions");

    // The rule PostgreSQL applies to its password file: a secret in a file that others can read, or
    // that someone else can change, is no secret. Judged on the file as it was read, not on its path.
    if (holdsSecret(s) && !read.privateToUser)
        throw ConfigurationError(
            QStringLiteral("The configuration file %1 holds a password but is not private to you; it must be "
                           "yours, readable and writable by you alone: chmod 600 %1")
                .arg(nativeName));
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

QString connectionStringValue(const QString &value, DriverFlavor flavor, const QString &setting)
{
    QString out;
    appendValue(out, value, flavor, setting);
    return out;
}

namespace {
void appendPassword(QString &out, const QString &password, DriverFlavor flavor)
{
    // psqlODBC reads an unbraced password as URL-encoded: "+" is a blank, "%41" an A.
    if (flavor == DriverFlavor::PostgreSQL && plainValue(password, flavor)) {
        refuseNul(password);
        out += u'{';
        out += password;
        out += u'}';
        return;
    }
    appendValue(out, password, flavor, QStringLiteral("Password"));
}
} // namespace

QString passwordValue(const QString &password, DriverFlavor flavor)
{
    QString out;
    appendPassword(out, password, flavor);
    return out;
}

QString odbcConnectionString(const ConnectionSettings &s)
{
    if (s.dsn.isEmpty() && s.server.isEmpty())
        missing(s, "Server");
    if (!s.password)
        missing(s, "Password");
    const DriverFlavor flavor = s.dsn.isEmpty() ? driverFlavor(s.driver) : DriverFlavor::Other;

    const bool verify = s.encryption && !s.trustServerCertificate;
    const QString authorities = flavor == DriverFlavor::PostgreSQL && verify ? trustedAuthoritiesFile() : QString();

    // Room for every value written at its longest (each brace doubled) from the start: a string that
    // grew would leave copies of the password behind in the buffers it outgrew.
    qsizetype room = 256 + 2 * authorities.size();
    for (const QString *value : {&s.driver, &s.dsn, &*s.password, &s.user, &s.database, &s.server, &s.workstationId,
                                 &s.tdsVersion, &s.driverOptions})
        room += 2 * value->size() + 2;
    QString out;
    out.reserve(room);

    // The provider string's order: Provider, Password, Persist Security Info, User ID, Initial Catalog,
    // Data Source, Use Procedure for Prepare, Auto Translate, Packet Size, Workstation ID,
    // Use Encryption for Data, Tag with column collation. Persist Security Info, Use Procedure for
    // Prepare and Tag with column collation steer the original provider alone and mean nothing to ODBC.
    // Driver and DSN are read by the driver manager, the rest by the driver.
    if (s.dsn.isEmpty())
        appendPair(out, QStringLiteral("Driver"), s.driver);
    else
        appendPair(out, QStringLiteral("DSN"), s.dsn);
    out += QLatin1String(";PWD=");
    appendPassword(out, *s.password, flavor);
    appendPair(out, QStringLiteral("UID"), s.user, flavor, QStringLiteral("User"));
    appendPair(out, QStringLiteral("Database"), s.database, flavor, QStringLiteral("Database"));
    if (!s.server.isEmpty()) {
        if (flavor == DriverFlavor::Microsoft) {
            appendPair(out, QStringLiteral("Server"),
                       s.port ? QStringLiteral("%1,%2").arg(s.server).arg(*s.port) : s.server);
        } else if (flavor == DriverFlavor::FreeTDS && verify) {
            // The host is in the group; see FreeTdsVerification.
            appendPair(out, QStringLiteral("Servername"), kFreeTdsGroup);
            if (s.port)
                appendPair(out, QStringLiteral("Port"), QString::number(*s.port));
        } else {
            appendPair(out, flavor == DriverFlavor::PostgreSQL ? QStringLiteral("Servername") : QStringLiteral("Server"),
                       s.server, flavor, QStringLiteral("Server"));
            if (s.port)
                appendPair(out, QStringLiteral("Port"), QString::number(*s.port));
        }
    }
    switch (flavor) {
    case DriverFlavor::FreeTDS:
        appendPair(out, QStringLiteral("PacketSize"), QString::number(s.packetSize));
        appendPair(out, QStringLiteral("WSID"), s.workstationId, flavor, QStringLiteral("WorkstationID"));
        // Never "off": FreeTDS would tell the server it cannot encrypt, and the login, password and all,
        // would cross the network as it stands. "request" encrypts the login whenever the server can.
        // With "require", openBackend sees that the certificate is checked.
        appendPair(out, QStringLiteral("Encryption"),
                   s.encryption ? QStringLiteral("require") : QStringLiteral("request"));
        appendPair(out, QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
        // A named version, not "auto": with auto, FreeTDS waits for a silent server past any login
        // time-out. 7.4 is SQL Server 2012 and later; older servers answer with their own.
        appendPair(out, QStringLiteral("TDS_Version"), s.tdsVersion, flavor, QStringLiteral("TDSVersion"));
        break;
    case DriverFlavor::Microsoft:
        appendPair(out, QStringLiteral("AutoTranslate"), QStringLiteral("yes"));
        appendPair(out, QStringLiteral("WSID"), s.workstationId);
        // "no" still encrypts the login: Microsoft's drivers do whenever the server can. Driver 18
        // would otherwise encrypt everything and check the certificate, which "yes" asks for.
        appendPair(out, QStringLiteral("Encrypt"), s.encryption ? QStringLiteral("yes") : QStringLiteral("no"));
        if (s.encryption)
            appendPair(out, QStringLiteral("TrustServerCertificate"),
                       s.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"));
        break;
    case DriverFlavor::PostgreSQL:
        // "prefer" encrypts whenever the server can, as FreeTDS's "request" does; "verify-full" checks
        // the certificate's authority and that it names the server.
        appendPair(out, QStringLiteral("SSLmode"),
                   !s.encryption ? QStringLiteral("prefer")
                   : verify      ? QStringLiteral("verify-full")
                                 : QStringLiteral("require"));
        if (verify) {
            // libpq looks for its authorities in ~/.postgresql/root.crt, not the system's, and takes
            // "system" only from version 16 on: it is told the file. With no file found, "system" asks
            // an older libpq for a file of that name, which fails closed.
            appendPair(out, QStringLiteral("pqopt"),
                       QStringLiteral("sslrootcert=") +
                           libpqValue(authorities.isEmpty() ? QStringLiteral("system") : authorities));
        }
        // Without it the driver holds the whole result in its own memory before handing over a row.
        appendPair(out, QStringLiteral("UseDeclareFetch"), QStringLiteral("1"));
        appendPair(out, QStringLiteral("Fetch"), QStringLiteral("10000"));
        break;
    case DriverFlavor::Other:
        break;
    }
    if (!s.driverOptions.isEmpty()) {
        refuseNul(s.driverOptions);
        out += u';';
        out += s.driverOptions;
    }
    // FreeTDS 1.3 takes a closing brace for the end of a value only before a ';'.
    if (flavor == DriverFlavor::FreeTDS && out.endsWith(u'}'))
        out += u';';
    return out;
}

std::unique_ptr<Backend> openBackend(const ConnectionSettings &s)
{
    if (s.backend == BackendKind::Sqlite) {
        if (s.file.isEmpty())
            missing(s, "File");
        return std::make_unique<SqliteBackend>(s.file, false, s.commandTimeoutSeconds);
    }
    const DriverFlavor flavor = s.dsn.isEmpty() ? driverFlavor(s.driver) : DriverFlavor::Other;
    OdbcOptions options;
    options.loginTimeoutSeconds = s.loginTimeoutSeconds;
    options.queryTimeoutSeconds = s.commandTimeoutSeconds;
    if (flavor == DriverFlavor::Microsoft)
        options.packetSize = s.packetSize;
    QString connectionString = odbcConnectionString(s);
    const auto wipeString = qScopeGuard([&] { wipe(connectionString); });
    std::optional<FreeTdsVerification> verification;
    if (flavor == DriverFlavor::FreeTDS && s.encryption && !s.trustServerCertificate)
        verification.emplace(s, trustedAuthoritiesFile());
    try {
        return std::make_unique<OdbcBackend>(connectionString, options);
    } catch (const ProviderError &e) {
        // FreeTDS turns a certificate down in the words it uses for any break during the login: the
        // user learns what to look at.
        if (!verification || !e.message().contains(QLatin1String("connection failed")))
            throw;
        throw ProviderError(e.message() + QStringLiteral("\nThe server's certificate may have been refused: with "
                                                         "Encryption=true it must be issued for \"%1\" by an "
                                                         "authority this computer trusts")
                                              .arg(s.server),
                            e.sqlState(), e.nativeCode());
    }
}

} // namespace orvane
