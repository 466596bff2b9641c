#include "application.h"

#include "errorbox.h"
#include "form1.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace orvane {

TApplication *Application = nullptr;

TApplication::TApplication(int &argc, char **argv) : m_argc(argc), m_argv(argv) {}

TApplication::~TApplication()
{
    m_mainForm.reset(); // the window and its components go before the Qt application
    m_qt.reset();
}

void TApplication::Initialize()
{
    if (!QCoreApplication::instance()) // a test's own QApplication serves as well
        m_qt = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.png")));
    ensureTahoma();
}

void TApplication::CreateForm(TForm1 *&form)
{
    m_mainForm = std::make_unique<TForm1>(this);
    form = m_mainForm.get();
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_mainForm->showFirstTime();
    m_exitCode = QApplication::exec();
    m_mainForm.reset(); // closing destroys the window: controls, data sources, tables, the connection
}

QString TApplication::Title() const { return applicationTitle(QCoreApplication::applicationFilePath()); }

void TApplication::handleError(std::exception_ptr error) { showErrorBox(Title(), errorBoxText(error)); }

void TApplication::showErrorBox(const QString &caption, const QString &text)
{
    if (m_presenter)
        return m_presenter(caption, text);
    // Modal to every window of the program; afterwards the window and control that had the focus
    // have it again.
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, window);
    // The text may carry a server's or a trigger's own words: markup in them is shown, never rendered
    // into links or images.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (window)
        window->activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

int runEntry(int &argc, char **argv, const std::function<void()> &entry)
{
    try {
        entry();
        return Application ? Application->ExitCode() : 0;
    } catch (...) {
        const QString module = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
        const QString text =
            applicationErrorText(std::current_exception(), module, reinterpret_cast<quintptr>(&runEntry) & 0xffffffffu);
        if (qApp && qobject_cast<QApplication *>(qApp)) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        } else {
            std::fprintf(stderr, "Application Error\n%s", qPrintable(text));
        }
        (void)argc;
        return 1;
    }
}

bool ensureTahoma()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return true;
    bool loaded = false;
    for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QLatin1String(file)))
            loaded = QFontDatabase::addApplicationFont(QLatin1String(file)) >= 0 || loaded;
    return loaded;
}

} // namespace orvane
