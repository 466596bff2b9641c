// Opens the company database through the user's configuration, as the window will, and reports
// what each of the five tables holds.
#include "adoconnection.h"
#include "adotable.h"
#include "errors.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    orvane::TADOConnection connection;
    connection.setObjectName(QStringLiteral("ADOConnection1"));
    try {
        connection.open();
    } catch (const orvane::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    const char *const tables[] = {"OINV", "INV1", "ORCT", "ORIN", "OITR"};
    int number = 1;
    for (const char *name : tables) {
        orvane::TADOTable table;
        table.setObjectName(QStringLiteral("ADOTable%1").arg(number++));
        table.setConnection(&connection);
        table.setTableName(QString::fromLatin1(name));
        try {
            table.open();
            std::printf("%s: %d rows\n", name, table.recordCount());
        } catch (const orvane::Error &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        }
    }
    return 0;
}
