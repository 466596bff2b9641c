#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

namespace orvane {

struct ConnectionSettings;

// Which ODBC driver a connection string is written for: each spells the same settings its own way.
enum class DriverFlavor { FreeTDS, Microsoft, PostgreSQL, Other };

DriverFlavor driverFlavor(const QString &driverName);
// The flavor of the driver the settings name; Other for a data source, whose driver is not known here.
DriverFlavor driverFlavor(const ConnectionSettings &settings);

// The ODBC connection string, its keys in a fixed order (password, user, database, server, packet
// size, workstation, encryption), each the chosen driver's keyword. Throws ConfigurationError naming a missing key.
QString odbcConnectionString(const ConnectionSettings &settings);

// A value as the driver reads connection strings: braced when it could otherwise end the pair or the
// string early, with '}' doubled as ODBC says, except for FreeTDS, which reads a braced value to its
// first "};" as it stands. Throws ConfigurationError, naming `setting` and never echoing the value,
// for a value with a NUL character (which would end the whole string) and, for FreeTDS, one that must
// be braced and holds "};".
QString connectionStringValue(const QString &value, DriverFlavor flavor = DriverFlavor::Other,
                              const QString &setting = QString());
// The password as the driver must read it: some drivers decode an unbraced one, so theirs is
// always braced.
QString passwordValue(const QString &password, DriverFlavor flavor);

// FreeTDS 1.3 takes the authorities to check a certificate against only from a freetds.conf group
// that the connection string names (Servername), never from the string itself, and without them it
// checks nothing. While one of these lives, FREETDSCONF names a private file of ours holding that
// group: the server's host (and instance), the authorities, and the order to check the host name.
// Given a Servername, FreeTDS reads no other freetds.conf; given a Server, it reads none at all.
class FreeTdsVerification
{
public:
    // Whether a connection with these settings needs one while it connects: FreeTDS, told to check
    // the server's certificate.
    static bool needed(const ConnectionSettings &settings);

    // Throws ConfigurationError when the file cannot be written, or the server's name cannot go in it.
    explicit FreeTdsVerification(const ConnectionSettings &settings);
    // FREETDSCONF is as it was before; the file goes.
    ~FreeTdsVerification();
    FreeTdsVerification(const FreeTdsVerification &) = delete;
    FreeTdsVerification &operator=(const FreeTdsVerification &) = delete;

private:
    QTemporaryFile m_file;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace orvane
