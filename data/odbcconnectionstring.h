#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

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
// checks nothing. While one of these lives, the file FREETDSCONF names holds that group alone: the
// server's host (and instance), the authorities, and the order to check the host name. Given a
// Servername, FreeTDS reads no other freetds.conf; given a Server, it reads none at all.
//
// FREETDSCONF is set once, by prepareProcess(), before the program starts a thread: writing the
// environment while another thread reads it is a race no lock of ours can cover. It names a file in a
// private folder of the process's own; between verified connections the file holds the freetds.conf
// the process started with, so that a data source that names a group still finds it. One of these
// lives at a time in the process: a second waits, on its own worker thread, for the first to go, so
// that an attempt given up but still running never reads another's group, nor finds the file gone.
class FreeTdsVerification
{
public:
    // Whether a connection with these settings needs one while it connects: FreeTDS, told to check
    // the server's certificate.
    static bool needed(const ConnectionSettings &settings);
    // Points FREETDSCONF at the process's private file. The entry calls it before any thread starts;
    // the first verification calls it too, for a program that did not. Throws ConfigurationError when
    // the private folder cannot be made.
    static void prepareProcess();

    // Throws ConfigurationError when the file cannot be written, or the server's name cannot go in it.
    explicit FreeTdsVerification(const ConnectionSettings &settings);
    // The file holds what it held before; the next verification may begin.
    ~FreeTdsVerification();
    FreeTdsVerification(const FreeTdsVerification &) = delete;
    FreeTdsVerification &operator=(const FreeTdsVerification &) = delete;

private:
    std::unique_lock<std::mutex> m_turn;
};

} // namespace orvane
