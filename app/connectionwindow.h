#pragma once

#include "connectionsettings.h"
#include "keychain.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orvane {

class ThreadWaiter;

// The window that asks for the connection to the company's server: server, port, database, user,
// password, ODBC driver, encryption, login time-out and read-only use. "Probar conexión" connects with what it shows
// and says what happened in the driver's words, then offers the server's databases; "Guardar" writes
// the settings file (private to the user) and the password to the system's keychain, or, when the
// user asks or no keychain runs, to the file itself; "Cancelar" leaves everything as it was.
class ConnectionWindow : public QDialog
{
    Q_OBJECT
public:
    // Shows `settings` (those of `file`, or the defaults when it has none yet); the password is the
    // file's, or else the keychain's. "Guardar" writes to `file`.
    ConnectionWindow(const ConnectionSettings &settings, const QString &file, QWidget *parent = nullptr);
    ~ConnectionWindow() override;

    // The settings as the window shows them, the password included.
    ConnectionSettings settings() const;

    void testConnection();
    void save();
    // Says that no keychain runs, and why in the keychain's own words; the password then goes in the
    // file or nowhere.
    void keychainMissing(const QString &why);

    QLineEdit *server = nullptr;
    QSpinBox *port = nullptr;
    QComboBox *database = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QComboBox *driver = nullptr;
    QLineEdit *driverOptions = nullptr; // the file's DriverOptions, shown but changed only there
    QCheckBox *encryption = nullptr;
    QCheckBox *readOnly = nullptr;
    QSpinBox *loginTimeout = nullptr;
    QCheckBox *passwordInFile = nullptr;
    QLabel *keychainNote = nullptr;
    QLabel *result = nullptr;
    QPushButton *testButton = nullptr, *saveButton = nullptr, *cancelButton = nullptr;

private:
    void createControls();
    void createLayout();
    void wireEvents();
    void showSettings();
    void readKeychain();
    QStringList shownConnection() const;
    void passwordFilled();
    void forgetPasswordIfMoved();
    void say(const QString &text);

    ConnectionSettings m_settings;
    // Server, port, user and driver as shown when the window filled the password box in (from the
    // file or the keychain); empty once the user typed in it.
    QStringList m_passwordFor;
    QString m_file;
    Keychain m_keychain;
    bool m_keychainRuns = true;
    std::unique_ptr<ThreadWaiter> m_waiter;
};

// The start-up's question: shows the window over the settings of `file` (the defaults when there is no
// such file, or it cannot be read) and waits for the user. True when the user saved.
bool askForConnection(const QString &file);

} // namespace orvane
