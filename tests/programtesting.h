#pragma once

// What the suites that start the whole program share: a home of their own whose settings the program
// reads, the database those settings name, and the entry's steps as main makes them, with every error
// box recorded instead of shown.

#include "application.h"
#include "form1.h"
#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace orvane::testing {

class ProgramFixture
{
public:
    // From here on the program reads its settings from this fixture's home (XDG_CONFIG_HOME). The
    // program's name is the command line's first word; the boxes' caption comes from the running
    // file, whatever that word says.
    explicit ProgramFixture(QByteArray program = "orvane") : m_program(std::move(program))
    {
#ifdef Q_OS_WIN
        // Windows gives the program no other place for its settings than the profile's own (Qt reads
        // it from the system, not from a variable): only a run in a Windows of its own may use it.
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_OWN_PROFILE"))
            qFatal("The program's suites write the settings of this Windows profile: they run where the "
                   "profile is the run's own (tools/build-windows.sh --test, which sets ORVANE_TEST_OWN_PROFILE)");
        QFile::remove(settingsFile());
#else
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
#endif
    }
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;
    ~ProgramFixture() { reset(); }

    const QTemporaryDir &home() const { return m_home; }
#ifdef Q_OS_WIN
    QString settingsFile() const { return ConnectionSettings::defaultFile(); }
#else
    QString settingsFile() const { return m_home.filePath("Orvane/orvane.ini"); }
#endif

    // The program's settings file, private to the user as one holding a password must be.
    void writeSettings(const QString &ini)
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile f(settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(ini.toUtf8());
    }

    // An empty database of the fixture's own, in place of the one it had; the settings do not name
    // it yet.
    TestDatabase &makeDatabase(const QString &backend)
    {
        m_db = std::make_unique<TestDatabase>(backend);
        m_backend = backend;
        return *m_db;
    }
    TestDatabase &database() { return *m_db; }

    // Settings naming the fixture's database, followed by `more` (whole lines).
    void nameDatabaseInSettings(const QString &more = QString())
    {
        if (m_backend == QLatin1String("sqlite")) {
            writeSettings("[Database]\nBackend=sqlite\nFile=" + m_db->filePath("company.sqlite") + "\n" + more);
            return;
        }
        QFile ini(m_db->iniFile());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        writeSettings(QString::fromUtf8(ini.readAll()) + more);
    }

    // The demo company on SQLite, as the program's own settings name it.
    void useDemoCompany(const QString &moreSettings = QString())
    {
        makeCompany(*makeDatabase("sqlite").open(), DemoOptions{});
        nameDatabaseInSettings(moreSettings);
    }

    // Entry steps 1 and 2 with this command line after the program's name: no window yet.
    TApplication &begin(const QStringList &arguments = {})
    {
        endProgram(); // the command line it reads goes with it
        m_arguments = {m_program};
        for (const QString &argument : arguments)
            m_arguments.push_back(argument.toLocal8Bit());
        m_argv.clear();
        for (QByteArray &argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_arguments.size());
        m_app = std::make_unique<TApplication>(m_argc, m_argv.data());
        Application = m_app.get();
        m_app->setErrorBoxPresenter(
            [this](const QString &caption, const QString &text) { m_boxes << caption + ": " + text; });
        m_app->Initialize();
        m_app->MainFormOnTaskBar = true;
        return *m_app;
    }

    // Entry steps 1 to 3, as main makes them: the window made, not shown (the first show is the
    // test's), or none when the start-up made none.
    TForm1 *start(const QStringList &arguments = {})
    {
        begin(arguments).CreateForm(Form1);
        return Form1;
    }

    TApplication &app() { return *m_app; }
    // Every error box since the last reset, as "caption: text".
    const QStringList &boxes() const { return m_boxes; }

    // Ends the program and drops the database; the settings file stays until written again.
    void reset()
    {
        endProgram();
        m_db.reset();
        m_boxes.clear();
    }

private:
    void endProgram()
    {
        m_app.reset();
        Application = nullptr;
        Form1 = nullptr;
    }

    QTemporaryDir m_home;
    QByteArray m_program;
    std::unique_ptr<TestDatabase> m_db; // outlives the program that has it open
    QString m_backend;
    std::vector<QByteArray> m_arguments;
    std::vector<char *> m_argv;
    int m_argc = 0;
    std::unique_ptr<TApplication> m_app;
    QStringList m_boxes;
};

} // namespace orvane::testing
