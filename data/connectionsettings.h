#pragma once

#include <QString>

#include <optional>

namespace orvane {

enum class BackendKind { SqlServer, Sqlite, Odbc };

// The connection settings, from the [Database] group of an INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/Orvane/orvane.ini on Linux), read as IniFile reads: a value is the text
// after "=" as typed. The file, and the folder holding it, must be the user's and writable by no one
// else, since the settings choose the driver library loaded and where the password goes. Keys:
//   Backend       sqlserver (default) | sqlite | odbc
//   Server, Port  the database server (Port optional)
//   Driver        ODBC driver name (default FreeTDS on Linux and macOS, "ODBC Driver 18 for SQL Server" on Windows)
//   DSN           an ODBC data source to use instead of Driver
//   Database      default ROR_ADOZUVAVI
//   User          default SA
//   Password      no default; a file holding a secret (this, or PWD in DriverOptions) must also be
//                 readable by no one else
//   WorkstationID default: this machine's host name
//   PacketSize    default 4096
//   Encryption    default false: the login is encrypted whenever the server can, the data as the server
//                 asks, and the server's certificate is not checked. true: everything is encrypted
//                 and the certificate must name the server and come from an authority the system
//                 trusts ($SSL_CERT_FILE, if set, names the authorities' file instead)
//   TrustServerCertificate  default false; true with Encryption=true encrypts everything but takes
//                 any certificate, such as a server's self-signed one: no protection from whoever can
//                 stand in for the server
//   LoginTimeout  seconds a connection attempt may take, default 15
//   CommandTimeout seconds a statement may take (0: no limit), default 30
//   TDSVersion    the TDS protocol version FreeTDS speaks, default 7.4
//   File          the SQLite database, for Backend=sqlite (relative to the INI file's folder)
//   DriverOptions further "key=value;..." pairs handed to the ODBC driver as they stand
//   ReadOnly      default false; true opens every table read-only, and nothing is ever written
// and, in the [Window] group, what the window shows:
//   ShowUnpaidInvoices default false: the invoices without a payment (receipt number none or not above
//                 zero) are hidden; true shows every invoice
struct ConnectionSettings {
    BackendKind backend = BackendKind::SqlServer;
    QString server;
    std::optional<int> port;
    QString driver;
    QString dsn;
    QString database = QStringLiteral("ROR_ADOZUVAVI");
    QString user = QStringLiteral("SA");
    std::optional<QString> password;
    QString workstationId;
    int packetSize = 4096;
    bool encryption = false;
    bool trustServerCertificate = false;
    int loginTimeoutSeconds = 15;
    int commandTimeoutSeconds = 30;
    QString tdsVersion = QStringLiteral("7.4");
    QString file;
    QString driverOptions;
    bool readOnly = false;
    // The window's tables read at once, each on a session of its own; false reads them one after
    // another on the one session, for a server that lets a user hold a single connection.
    bool parallelReads = true;
    bool showUnpaidInvoices = false;
    QString sourceFile; // where these came from, for messages

    static QString defaultFile();
    // Throws ConfigurationError for an unreadable or unsafe file, or a value that makes no sense.
    static ConnectionSettings load(const QString &file = defaultFile());

    // The settings as a file that load() reads back as these: every key the connection uses that
    // differs from its default, and the password only when there is one (kept elsewhere otherwise).
    // Throws ConfigurationError naming a setting whose value cannot stand on one line.
    QString toIni() const;
    // Writes toIni() to `file` through writeSettingsFile: private to the user, whole or not at all.
    void save(const QString &file = defaultFile()) const;
    // Sets ShowUnpaidInvoices in the file, every other line of it kept as it stands. Throws
    // ConfigurationError, naming the file, when it cannot be read, is not the user's alone to change, or
    // cannot be written; it is then as it was.
    static void saveShowUnpaidInvoices(bool show, const QString &file);

    // Throws ConfigurationError naming `key` as missing from the file: for a setting only some
    // connections need.
    [[noreturn]] void throwMissing(const char *key) const;
};

} // namespace orvane
