#include "windowstart.h"

#include "application.h"
#include "errors.h"
#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace orvane {

namespace {

// This process's peak resident memory. Not getrusage's ru_maxrss: Linux carries that over an exec
// from the process that forked, so a child started by a large benchmark would report the benchmark.
qint64 peakResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Says "painted" once the window has been painted for the first time, and quits.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == Form1 && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                std::printf("painted %lld\n", peakResidentKilobytes());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

// A value as the settings file reads it back: outer blanks would be trimmed unless quoted.
QString iniLine(const char *key, const QString &value)
{
    return QString::fromLatin1(key) + u'=' + (value.trimmed() == value ? value : u'"' + value + u'"') + u'\n';
}

} // namespace

int runWindowChild(int argc, char **argv)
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

void writeProgramSettings(const QString &configHome, const ConnectionSettings &s)
{
    QDir(configHome).mkpath(QStringLiteral("Orvane"));
    // Whatever the umask: the program refuses settings in a folder others can write to.
    QFile::setPermissions(QDir(configHome).filePath(QStringLiteral("Orvane")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString ini = QStringLiteral("[Database]\n");
    switch (s.backend) {
    case BackendKind::Sqlite:
        ini += iniLine("Backend", QStringLiteral("sqlite")) + iniLine("File", s.file);
        break;
    case BackendKind::SqlServer:
    case BackendKind::Odbc:
        ini +=
            iniLine("Backend", s.backend == BackendKind::Odbc ? QStringLiteral("odbc") : QStringLiteral("sqlserver"));
        ini += iniLine("Driver", s.driver) + iniLine("DSN", s.dsn) + iniLine("Server", s.server) +
               (s.port ? iniLine("Port", QString::number(*s.port)) : QString()) + iniLine("Database", s.database) +
               iniLine("User", s.user) + iniLine("Password", s.password.value_or(QString())) +
               iniLine("TDSVersion", s.tdsVersion) +
               iniLine("Encryption", s.encryption ? QStringLiteral("true") : QStringLiteral("false")) +
               iniLine("TrustServerCertificate",
                       s.trustServerCertificate ? QStringLiteral("true") : QStringLiteral("false")) +
               iniLine("DriverOptions", s.driverOptions);
        break;
    }
    ini += iniLine("CommandTimeout", QStringLiteral("0"));
    if (!s.parallelReads)
        ini += iniLine("ParallelReads", QStringLiteral("false"));
    QFile file(QDir(configHome).filePath(QStringLiteral("Orvane/orvane.ini")));
    // Private before the password goes in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(ini.toUtf8()) < 0)
        throw Error(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

WindowStart timeWindowStart(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kWindowChild)});
    QByteArray out;
    // No limit: a wide company at the benchmark's size can take minutes; a child that ends says so.
    while (!out.contains('\n') && process.waitForReadyRead(-1))
        out += process.readAllStandardOutput();
    WindowStart start;
    start.seconds = double(timer.nsecsElapsed()) / 1e9;
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    if (!out.startsWith("painted") || errors.contains("error box:"))
        throw Error(QStringLiteral("The window was not painted cleanly: %1").arg(QString::fromLocal8Bit(errors)));
    start.peakResidentBytes = out.mid(8).trimmed().toLongLong() * 1024;
    return start;
}

} // namespace orvane
