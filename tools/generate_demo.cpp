// Writes the demo company database: into an SQLite file, or into the database that a configuration
// file describes (an ODBC target).
#include "connectionsettings.h"
#include "demodata.h"
#include "errors.h"
#include "sessionfactory.h"
#include "sqlitebackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Exit codes tell a script what happened: 0 when the tables are written, 1 when an orvane::Error
// reached the catch block, 2 when no target was named.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates the demo company database."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("sqlite"), QStringLiteral("Write a new SQLite file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("config"), QStringLiteral("Write to the database this configuration file names."),
                      QStringLiteral("ini")});
    parser.addOption({QStringLiteral("invoices"), QStringLiteral("How many invoices (default 60)."),
                      QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("full-width"),
                      QStringLiteral("Tables as wide as a real company's (about 300 columns), most columns at "
                                     "their defaults.")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed (default 2026)."), QStringLiteral("n"),
                      QStringLiteral("2026")});
    parser.process(app);

    // Only three fields come from the command line. specialCases keeps its default of true and
    // progress stays empty, so a long write reports nothing until the final counts.
    orvane::DemoOptions options;
    options.invoices = parser.value(QStringLiteral("invoices")).toInt();
    options.seed = parser.value(QStringLiteral("seed")).toULongLong();
    options.fullWidth = parser.isSet(QStringLiteral("full-width"));
    try {
        // Declared as the base class so that both targets go through the same generateCompany
        // call. When --sqlite and --config are both given, --sqlite wins and the configuration
        // file is not read.
        std::unique_ptr<orvane::Backend> db;
        if (parser.isSet(QStringLiteral("sqlite"))) {
            const QString file = parser.value(QStringLiteral("sqlite"));
            QFile::remove(file);
            db = std::make_unique<orvane::SqliteBackend>(file, true);
        } else if (parser.isSet(QStringLiteral("config"))) {
            db = orvane::openBackend(orvane::ConnectionSettings::load(parser.value(QStringLiteral("config"))));
        } else {
            // showHelp prints the usage and ends the process with code 2. It does not return, so
            // db is set whenever control reaches the dereference below.
            parser.showHelp(2);
        }
        // Everything from opening the target to the last row runs inside the try, so an Error from
        // either step ends up as one message on stderr.
        const auto c = orvane::generateCompany(*db, options);
        std::printf("OINV %lld, INV1 %lld, ORCT %lld, ORIN %lld, OITR %lld rows\n", c.invoices, c.lines, c.payments,
                    c.creditNotes, c.reconciliations);
    } catch (const orvane::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
