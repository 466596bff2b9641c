#include "application.h"

#include "connectionsettings.h"
#include "connectionwindow.h"
#include "errorbox.h"
#include "foliohandover.h"
#include "form1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orvane {

TApplication *Application = nullptr;

namespace {

constexpr char kVersion[] = "1.0.0.0";

} // namespace

TApplication::TApplication(int &argc, char **argv) : m_argc(argc), m_argv(argv) {}

TApplication::~TApplication()
{
    m_mainForm.reset(); // the window and its components go before the Qt application
    m_handOver.reset();
    m_qtTranslations.reset(); // a test's own application speaks as it did before
    m_qt.reset();
}

void TApplication::Initialize()
{
    readCommandLine();                 // --help needs no display
    if (!QCoreApplication::instance()) // a test's own QApplication serves as well
        m_qt = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QLatin1String(kVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.png")));
    loadQtTranslations();
    ensureTahoma();
    startHandOver();
}

void TApplication::loadQtTranslations()
{
    // Qt's own texts (the print preview, the file dialogs, the standard buttons) come in English
    // unless Qt's translations are loaded: where this Qt keeps them (Debian's qt6-translations-l10n),
    // else from beside the program, where the Windows installer puts them.
    auto translator = std::make_unique<QTranslator>();
    const QLocale locale;
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            m_qtTranslations = std::move(translator);
            return;
        }
    }
}

void TApplication::readCommandLine()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Consulta las facturas de clientes de la empresa."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión y termina."));
    const QCommandLineOption connection(QStringLiteral("conexion"),
                                        QStringLiteral("Pide los datos de conexión con la base de datos antes de "
                                                       "abrir la empresa."));
    const QCommandLineOption folio(QStringLiteral("folio"),
                                   QStringLiteral("Busca la factura de ese folio al abrir, como \"Buscar folio:\". "
                                                  "Con el programa ya abierto, se la pide a su ventana y la trae "
                                                  "al frente en vez de abrir otra conexión."),
                                   QStringLiteral("folio"));
    parser.addOptions({help, version, connection, folio});
    QStringList arguments;
    for (int i = 0; i < m_argc; ++i)
        arguments << QString::fromLocal8Bit(m_argv[i]);
    // An option the program does not know is said and passed over: the window still opens.
    if (!parser.parse(arguments))
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
    if (parser.isSet(help) || parser.isSet(version)) {
        // Qt's headings in the program's language, and the name it was started by (there is no Qt
        // application yet to tell it).
        const QString text =
            parser.isSet(help)
                ? parser.helpText()
                      .replace(QLatin1String("Usage: <executable_name> [options]"),
                               QStringLiteral("Uso: %1 [opciones]").arg(QFileInfo(arguments.value(0)).fileName()))
                      .replace(QLatin1String("\nOptions:\n"), QLatin1String("\nOpciones:\n"))
                : QStringLiteral("Orvane %1\n").arg(QLatin1String(kVersion));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::exit(0);
    }
    m_askConnection = parser.isSet(connection);
    m_folio = parser.value(folio);
    if (!FolioHandOver::acceptableFolio(m_folio)) {
        std::fputs("El folio de --folio no cabe en \"Buscar folio:\": se pasa por alto.\n", stderr);
        m_folio.clear();
    }
}

void TApplication::startHandOver()
{
    m_handOver = std::make_unique<FolioHandOver>(ConnectionSettings::defaultFile());
    // Asked for the connection, the user means this start: it runs whether another does or not.
    const FolioHandOver::Outcome outcome =
        m_askConnection ? (m_handOver->serve() ? FolioHandOver::Outcome::Serving : FolioHandOver::Outcome::Alone)
                        : m_handOver->start(m_folio);
    switch (outcome) {
    case FolioHandOver::Outcome::HandedOver:
        m_handedOver = true;
        m_folio.clear();
        return;
    case FolioHandOver::Outcome::Unanswered:
        // It may yet take the request; a second connection beside a window that does not answer
        // would help nobody.
        std::fputs("El programa ya abierto no contesta: no se abre otra ventana.\n", stderr);
        m_handedOver = true;
        m_exitCode = 1;
        m_folio.clear();
        return;
    case FolioHandOver::Outcome::Serving:
    case FolioHandOver::Outcome::Alone:
        break;
    }
    // Queued: a request is taken from the event loop itself, never from inside the socket's handler.
    connect(m_handOver.get(), &FolioHandOver::received, this, &TApplication::takeRequest, Qt::QueuedConnection);
    m_folioTimer = new QTimer(this);
    m_folioTimer->setInterval(100);
    connect(m_folioTimer, &QTimer::timeout, this, &TApplication::searchPendingFolio);
    searchPendingFolio();
}

void TApplication::takeRequest(const QString &folio)
{
    bringToFront();
    if (folio.isEmpty())
        return;
    m_folio = folio;
    searchPendingFolio();
}

void TApplication::searchPendingFolio()
{
    if (m_folio.isEmpty())
        return m_folioTimer->stop();
    if (!readyForSearch()) {
        if (!m_folioTimer->isActive())
            m_folioTimer->start();
        return;
    }
    m_folioTimer->stop();
    m_mainForm->searchFolio(std::exchange(m_folio, QString()));
}

bool TApplication::readyForSearch() const
{
    // Not before the window shows, nor while the server is busy (the start-up still reading, a save
    // under its wait window), nor inside a box or menu the user has open: the search would run in
    // the middle of what they wait for; nor between two tables being opened again. Nor while the user
    // holds a change not yet saved: the search would save it unasked, so it waits for them to save or
    // drop it.
    return m_mainForm && m_mainForm->isVisible() && !m_mainForm->part<TADOConnection>(u"ADOConnection1")->busy() &&
           !m_mainForm->opening() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
           !m_mainForm->hasPendingChange();
}

void TApplication::bringToFront()
{
    // The main window, or before it is shown whatever stands for it (the start-up's progress, the
    // connection window); then a box open over it, which stays on top.
    QWidgetList windows;
    if (m_mainForm && m_mainForm->isVisible()) {
        windows << m_mainForm.get();
    } else {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
                windows << window;
    }
    if (QWidget *modal = QApplication::activeModalWidget(); modal && !windows.contains(modal))
        windows << modal;
    for (QWidget *window : std::as_const(windows)) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        // Asks the window system to activate it (QWindow::requestActivate); a window manager that
        // prevents focus stealing may flash its taskbar entry instead.
        window->activateWindow();
    }
}

void TApplication::CreateForm(TForm1 *&form)
{
    if (m_handedOver) {
        form = nullptr;
        return;
    }
    // Without a settings file there is nothing to connect to: the user is asked, not told six times.
    const QString file = ConnectionSettings::defaultFile();
    if ((m_askConnection || !QFileInfo::exists(file)) && !askForConnection(file) && !QFileInfo::exists(file)) {
        form = nullptr;
        return;
    }
    m_mainForm = std::make_unique<TForm1>(this);
    form = m_mainForm.get();
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_mainForm->showFirstTime();
    m_exitCode = QApplication::exec();
    // Closing the window and its connection can take a while; a start arriving meanwhile must find
    // nobody serving, and serve itself, rather than wait on a program that will not answer.
    m_handOver.reset();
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
