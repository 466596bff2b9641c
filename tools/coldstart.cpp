// Measures a cold start: from starting the program's process to its window visible and painted, on
// the demo company. Each run is a fresh process (this one, started again as a child that makes the
// program's own entry steps and reports its first paint), so that loading the libraries counts.
// Prints figures; judges nothing.
//
//   orvane-coldstart [--runs N]
//
// On a desktop, or under xvfb-run, the window is a real one; elsewhere it is drawn offscreen.

#include "demodata.h"
#include "errors.h"
#include "sqlitebackend.h"
#include "windowstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kWindowChild) == 0)
        return runWindowChild(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("runs"), QStringLiteral("Starts to time."), QStringLiteral("n"), QStringLiteral("15")});
    parser.process(app);

    QTemporaryDir home;
    ConnectionSettings settings;
    settings.backend = BackendKind::Sqlite;
    settings.file = home.filePath(QStringLiteral("orvane-demo.sqlite"));
    std::vector<double> times;
    try {
        {
            SqliteBackend db(settings.file, true);
            generateCompany(db, DemoOptions{});
        }
        writeProgramSettings(home.path(), settings);
        const int runs = parser.value(QStringLiteral("runs")).toInt();
        for (int run = 0; run <= runs; ++run) { // the first run warms the disk cache and is not counted
            const WindowStart start = timeWindowStart(home.path());
            if (run > 0)
                times.push_back(start.seconds * 1e3);
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("Cold start to a visible, painted window on the demo company (%s, %d runs): median %.0f ms, "
                "fastest %.0f ms, slowest %.0f ms (goal <= 500 ms)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("the desktop"))), int(times.size()),
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
