// Measures a cold start: from starting the program's process to its window visible and painted, on
// the demo company. Each run is a fresh process (this one, started again as a child that makes the
// program's own entry steps and reports its first paint), so that loading the libraries counts.
// Prints figures; judges nothing.
//
//   orvane-coldstart [--runs N]
//
// On a desktop, or under xvfb-run, the window is a real one; elsewhere it is drawn offscreen.

#include "application.h"
#include "demodata.h"
#include "form1.h"
#include "sqlitebackend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

const char kChild[] = "--child";

// Says "painted" once the window has been painted for the first time, and quits.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == Form1 && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

int child(int argc, char **argv)
{
    TApplication application(argc, argv);
    Application = &application;
    FirstPaint firstPaint;
    application.setErrorBoxPresenter(
        [](const QString &, const QString &text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); });
    application.Initialize();
    application.MainFormOnTaskBar = true;
    application.CreateForm(Form1);
    Form1->installEventFilter(&firstPaint);
    application.Run();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChild) == 0)
        return child(argc, argv);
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
    QDir(home.path()).mkpath(QStringLiteral("Orvane"));
    const QString file = home.filePath(QStringLiteral("orvane-demo.sqlite"));
    {
        SqliteBackend db(file, true);
        generateCompany(db, DemoOptions{});
    }
    QFile ini(home.filePath(QStringLiteral("Orvane/orvane.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[Database]\nBackend=sqlite\nFile=%1\n").arg(file).toUtf8());
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    std::vector<double> times;
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    for (int run = 0; run <= runs; ++run) { // the first run warms the disk cache and is not counted
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild)});
        QByteArray out;
        while (!out.contains("painted") && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        process.waitForFinished(30000);
        if (!out.contains("painted")) {
            std::fprintf(stderr, "the window was never painted: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        if (run > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("Cold start to a visible, painted window on the demo company (%s, %d runs): median %.0f ms, "
                "fastest %.0f ms, slowest %.0f ms (goal <= 500 ms)\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("the desktop"))), int(times.size()),
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
