// scrubConnectionSecrets on the connection strings odbcConnectionString builds: whatever the password
// and the user name, the scrubbed string holds no trace of the password, and where nothing else
// looks like a password it is the string with the password's value starred and nothing else changed.
//
// Input: one byte choosing the driver (low two bits) and how many times the password repeats (with
// the high bit, 2^bits 2-5, up to some 64K characters: long values are where a pattern matcher
// runs out of room), then the password, then after a line break the user name.

#include "connectionsecrets.h"
#include "connectionsettings.h"
#include "errors.h"
#include "fuzzsupport.h"
#include "odbcconnectionstring.h"

#include <algorithm>

using namespace orvane;
using namespace orvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString line = lineEnd < 0 ? text : text.left(lineEnd);
    const qsizetype repeats = data[0] & 0x80 ? std::min<qsizetype>(1 << ((data[0] >> 2) & 15),
                                                                   65536 / std::max<qsizetype>(line.size(), 1) + 1)
                                             : 1;
    const QString password = line.repeated(repeats);
    const QString user = lineEnd < 0 ? QStringLiteral("SA") : text.mid(lineEnd + 1);

    ConnectionSettings s;
    s.server = QStringLiteral("erp01");
    s.port = 1433;
    s.workstationId = QStringLiteral("CAJA1");
    s.password = password;
    s.user = user;
    static const char *const drivers[] = {"FreeTDS", "ODBC Driver 18 for SQL Server", "PostgreSQL Unicode", ""};
    s.driver = QString::fromLatin1(drivers[data[0] % 4]);
    if (s.driver.isEmpty())
        s.dsn = QStringLiteral("Empresa");

    QString string;
    try {
        string = odbcConnectionString(s);
    } catch (const ConfigurationError &) {
        return 0; // a setting no connection string can carry: nothing reaches a driver or a message
    }
    const QString scrubbed = scrubConnectionSecrets(string);

    // The string as it must come out: its password's value, as written, replaced by stars.
    const QString head = (s.dsn.isEmpty() ? QStringLiteral("Driver=") + s.driver : QStringLiteral("DSN=Empresa")) +
                         QStringLiteral(";PWD=");
    const QString written = passwordValue(password, s.dsn.isEmpty() ? driverFlavor(s.driver) : DriverFlavor::Other);
    if (!string.startsWith(head + written))
        fail("the password follows the driver", shown(string));
    const QString expected = head + QStringLiteral("********") + string.mid(head.size() + written.size());

    const bool userLooksLikeAPassword = user.contains(QLatin1String("pwd"), Qt::CaseInsensitive) ||
                                        user.contains(QLatin1String("password"), Qt::CaseInsensitive);
    // "}};" closes a value as FreeTDS writes it but is a brace and a ';' inside one as ODBC writes it:
    // the scrubber takes the longer reading, which may star what follows too.
    const bool overlong = s.dsn.isEmpty() && driverFlavor(s.driver) == DriverFlavor::FreeTDS &&
                          written.startsWith(u'{') && written.endsWith(QLatin1String("}}"));
    if (overlong && !scrubbed.startsWith(head + QStringLiteral("********")))
        fail("scrubbing stars the password's value", shown(string) + QStringLiteral(" scrubbed to ") + shown(scrubbed));
    if (!userLooksLikeAPassword && !overlong && scrubbed != expected)
        fail("scrubbing stars the password's value and changes nothing else",
             shown(string) + QStringLiteral(" scrubbed to ") + shown(scrubbed));
    // Meaningful only for a password that the rest of the string does not hold anyway.
    if (!password.isEmpty() && !password.contains(u'*') && !expected.contains(password) && scrubbed.contains(password))
        fail("no trace of the password is left", shown(string) + QStringLiteral(" scrubbed to ") + shown(scrubbed));
    return 0;
}
