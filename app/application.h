#pragma once

#include "errorhandler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QTimer;
class QTranslator;
class QWidget;

namespace orvane {

class FolioHandOver;
class TForm1;

// The application object: prepares the program, makes its main window, shows it and runs the
// message loop; and it is the error box, the one place every error that escapes a handler, a
// control's action or the opening of the database reaches the user, after which the program goes on.
class TApplication : public QObject, public ErrorHandler
{
    Q_OBJECT
public:
    // Where an error box goes: a caption and a text. A stop-icon box with one "OK", modal to all the
    // program's windows, unless replaced (tests record them instead).
    using ErrorBoxPresenter = std::function<void(const QString &caption, const QString &text)>;

    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Makes the Qt application and what the window needs from the system (its font, Qt's own texts in
    // the user's language), and reads the command line: --help and --version answer and end the
    // program, --conexion asks for the connection before the main window is made, --folio names an
    // invoice to find once the window shows. When the program already runs for this user and settings
    // file, the start hands it the folio (or only brings its window to the front) and has nothing more
    // to do: CreateForm makes no window then. Asked for the connection, a start runs on its own all the
    // same.
    void Initialize();
    // The main window is an ordinary top-level window, the program's own taskbar entry. Qt's
    // top-level windows always are, so this only records the entry's intent.
    bool MainFormOnTaskBar = false;
    // Builds the main window: every component, then the database opened in layout order. Not shown.
    // Initialize comes first. Without a settings file, or with --conexion, the connection window asks
    // first; given up with no settings file, there is no main window and Run returns at once.
    void CreateForm(TForm1 *&form);
    // Shows the main window as a first show does and runs the message loop until it is closed.
    void Run();

    // The title from the running executable's file name, which captions the error boxes: started
    // through a link of another name, the program still has its own.
    QString Title() const;
    TForm1 *MainForm() const { return m_mainForm.get(); }
    int ExitCode() const { return m_exitCode; }

    void handleError(std::exception_ptr error) override;
    void setErrorBoxPresenter(ErrorBoxPresenter presenter) { m_presenter = std::move(presenter); }

private:
    void readCommandLine();
    void loadQtTranslations();
    void startHandOver();
    void takeRequest(const QString &folio);
    void searchPendingFolio();
    bool readyForSearch() const;
    void bringToFront();
    void showErrorBox(const QString &caption, const QString &text);

    int &m_argc;
    char **m_argv;
    std::unique_ptr<QApplication> m_qt;
    // Qt's own texts in the user's language; none when Qt has no translation for it.
    std::unique_ptr<QTranslator> m_qtTranslations;
    std::unique_ptr<TForm1> m_mainForm;
    ErrorBoxPresenter m_presenter;
    int m_exitCode = 0;
    bool m_askConnection = false;
    bool m_handedOver = false;
    std::unique_ptr<FolioHandOver> m_handOver;
    // The folio to find once the window can search: from the command line, or the last one handed
    // over (an earlier one still waiting is passed over, as the user would type over it).
    QString m_folio;
    QTimer *m_folioTimer = nullptr;
};

// The program's one application object, as its handlers and controls reach it.
extern TApplication *Application;

// Runs the entry; an error that escapes it is shown in the "Application Error" box and ends the
// program with exit code 1.
int runEntry(int &argc, char **argv, const std::function<void()> &entry);

// Loads a Tahoma of the system's or, where the system has none, the free metric-compatible one that
// Debian's fonts-wine package carries, so that the window's pixel layout holds. False when neither is
// there.
bool ensureTahoma();

} // namespace orvane
