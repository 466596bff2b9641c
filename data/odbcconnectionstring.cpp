#include "odbcconnectionstring.h"

#include "connectionsettings.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace orvane {

namespace {

// The driver manager reads a connection string up to its first NUL: a setting holding one would cut
// off, unseen, the rest of itself and every setting after it.
void refuseNul(const QString &value)
{
    if (value.contains(QChar(0)))
        throw ConfigurationError(
            QStringLiteral("A connection setting holds a NUL character, which no ODBC connection string can carry"));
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

} // namespace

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

DriverFlavor driverFlavor(const ConnectionSettings &s)
{
    return s.dsn.isEmpty() ? driverFlavor(s.driver) : DriverFlavor::Other;
}

QString connectionStringValue(const QString &value, DriverFlavor flavor, const QString &setting)
{
    QString out;
    appendValue(out, value, flavor, setting);
    return out;
}

QString passwordValue(const QString &password, DriverFlavor flavor)
{
    QString out;
    appendPassword(out, password, flavor);
    return out;
}

QString odbcConnectionString(const ConnectionSettings &s)
{
    if (s.dsn.isEmpty() && s.server.isEmpty())
        s.throwMissing("Server");
    if (!s.password)
        s.throwMissing("Password");
    const DriverFlavor flavor = driverFlavor(s);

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

    // A fixed order, so that a logged or compared string (with the password scrubbed) reads the same
    // from one run to the next. Driver and DSN are read by the driver manager, the rest by the driver.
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
            // The host is in the group FreeTdsVerification writes.
            appendPair(out, QStringLiteral("Servername"), kFreeTdsGroup);
            if (s.port)
                appendPair(out, QStringLiteral("Port"), QString::number(*s.port));
        } else {
            appendPair(out,
                       flavor == DriverFlavor::PostgreSQL ? QStringLiteral("Servername") : QStringLiteral("Server"),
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
        // With "require", FreeTdsVerification sees that the certificate is checked.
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

bool FreeTdsVerification::needed(const ConnectionSettings &s)
{
    return driverFlavor(s) == DriverFlavor::FreeTDS && s.encryption && !s.trustServerCertificate;
}

namespace {

// The private folder, the file FREETDSCONF names in it, and what the file holds between verified
// connections. Made once; the folder goes when the process ends.
struct FreeTdsFile {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/orvane-freetds-XXXXXX")};
    QString path;
    QByteArray idle;
};

std::mutex freeTdsTurn;

FreeTdsFile &freeTdsFile()
{
    static FreeTdsFile file;
    return file;
}

// Replaces the file's content in place: FreeTDS opens it afresh at every login.
bool writeFreeTdsFile(const QByteArray &content)
{
    QFile f(freeTdsFile().path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size() && f.flush();
}

} // namespace

void FreeTdsVerification::prepareProcess()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeTdsFile &file = freeTdsFile();
        if (!file.folder.isValid())
            throw ConfigurationError(QStringLiteral("A folder for the driver's certificate checks cannot be made in %1")
                                         .arg(QDir::toNativeSeparators(QDir::tempPath())));
        file.path = file.folder.filePath(QStringLiteral("freetds.conf"));
        // The file FreeTDS would have read without us: the one the environment named, else the
        // system's own (where Debian's and most builds of FreeTDS look).
        QString started = qEnvironmentVariable("FREETDSCONF");
        if (started.isEmpty())
            started = QStringLiteral("/etc/freetds/freetds.conf");
        if (QFile f(started); f.open(QIODevice::ReadOnly))
            file.idle = f.read(1 << 20);
        if (!writeFreeTdsFile(file.idle))
            throw ConfigurationError(
                QStringLiteral("A file for the driver's certificate checks cannot be written in %1")
                    .arg(QDir::toNativeSeparators(file.folder.path())));
        qputenv("FREETDSCONF", QFile::encodeName(file.path));
    });
}

FreeTdsVerification::FreeTdsVerification(const ConnectionSettings &s)
{
    const QString authorities = trustedAuthoritiesFile();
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
    prepareProcess();
    m_turn = std::unique_lock(freeTdsTurn);
    if (!writeFreeTdsFile(conf.toUtf8())) {
        writeFreeTdsFile(freeTdsFile().idle);
        throw ConfigurationError(QStringLiteral("A file for the driver's certificate checks cannot be written in %1")
                                     .arg(QDir::toNativeSeparators(freeTdsFile().folder.path())));
    }
}

FreeTdsVerification::~FreeTdsVerification() { writeFreeTdsFile(freeTdsFile().idle); }

} // namespace orvane
