/*
 * Lets the user edit the connection settings in a dialog, try them against the server and save
 * them. The constructor fills the controls from the loaded settings and the keychain; after that
 * settings() reads them back, and both the test and the save work from what it returns.
 * m_passwordFor remembers which connection a filled-in password belongs to, so that moving to
 * another one clears it. m_keychainRuns goes false once a keychain call fails, and the password
 * can then be kept only in the file. Saving writes the file, then the keychain, and closes the
 * window only when neither failed.
 */
#include "connectionwindow.h"

#include "adoconnection.h"
#include "backend.h"
#include "connectionsecrets.h"
#include "errors.h"
#include "odbcconnectionstring.h"
#include "serverdatabases.h"
#include "serverwaiter.h"
#include "settingsfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

namespace orvane {

// The order of the calls matters: the layout and the signals need the controls to exist, and the
// keychain step needs the settings shown, because it looks at the passwordInFile box and records
// the server, port, user and driver on display. The signals fired while showSettings fills the
// controls do no harm, as m_passwordFor is still empty then.
ConnectionWindow::ConnectionWindow(const ConnectionSettings &settings, const QString &file, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_file(file), m_waiter(std::make_unique<ThreadWaiter>())
{
    setObjectName(QStringLiteral("ConnectionWindow"));
    setWindowTitle(QStringLiteral("Conexión con la base de datos"));
    createControls();
    createLayout();
    wireEvents();
    showSettings();
    readKeychain();
}

// The waiter goes last: it waits for a connection attempt the user gave up.
ConnectionWindow::~ConnectionWindow() = default;

// Each control has the window as its Qt parent, which deletes it; the members are plain pointers
// that own nothing.
void ConnectionWindow::createControls()
{
    server = new QLineEdit(this);
    server->setObjectName(QStringLiteral("server"));
    port = new QSpinBox(this);
    port->setObjectName(QStringLiteral("port"));
    // 0 is the lowest value, so the box shows the special text for it. It stands for "no port
    // given": showSettings turns a missing port into 0 and settings() turns 0 back into a missing
    // port.
    port->setRange(0, 65535);
    port->setSpecialValueText(QStringLiteral("predeterminado"));
    database = new QComboBox(this);
    database->setObjectName(QStringLiteral("database"));
    // Editable, because the list stays empty until a test succeeds and may then be only a part of
    // the server's databases. NoInsert keeps Enter from adding the typed name to the list.
    database->setEditable(true);
    database->setInsertPolicy(QComboBox::NoInsert);
    user = new QLineEdit(this);
    user->setObjectName(QStringLiteral("user"));
    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    driver = new QComboBox(this);
    driver->setObjectName(QStringLiteral("driver"));
    driver->addItems(installedOdbcDrivers());
    driverOptions = new QLineEdit(this);
    driverOptions->setObjectName(QStringLiteral("driverOptions"));
    driverOptions->setReadOnly(true);
    driverOptions->setToolTip(QStringLiteral("DriverOptions del archivo de configuración: se cambian en el archivo."));
    encryption =
        new QCheckBox(QStringLiteral("Cifrar toda la co&nexión y comprobar el certificado del servidor"), this);
    encryption->setObjectName(QStringLiteral("encryption"));
    readOnly = new QCheckBox(QStringLiteral("Solo consu&lta: abrir la empresa sin poder modificar nada"), this);
    readOnly->setObjectName(QStringLiteral("readOnly"));
    loginTimeout = new QSpinBox(this);
    loginTimeout->setObjectName(QStringLiteral("loginTimeout"));
    loginTimeout->setRange(1, 3600);
    loginTimeout->setSuffix(QStringLiteral(" s"));
    passwordInFile = new QCheckBox(
        QStringLiteral("Guardar la contraseña en el &archivo de configuración (solo usted puede leerlo)"), this);
    passwordInFile->setObjectName(QStringLiteral("passwordInFile"));
    keychainNote = new QLabel(this);
    keychainNote->setObjectName(QStringLiteral("keychainNote"));
    // The keychain's words go in it, and they are not markup either.
    keychainNote->setTextFormat(Qt::PlainText);
    keychainNote->setWordWrap(true);
    result = new QLabel(this);
    result->setObjectName(QStringLiteral("result"));
    // A driver's words are shown as they are, never as markup, and can be copied for a support call.
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps room for three lines even while there is nothing to say.
    result->setMinimumHeight(3 * fontMetrics().lineSpacing());
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    testButton = new QPushButton(QStringLiteral("P&robar conexión"), this);
    testButton->setObjectName(QStringLiteral("testButton"));
    saveButton = new QPushButton(QStringLiteral("&Guardar"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press whichever
    // had the focus. With these two turned off, Enter goes to the default button, which saves.
    testButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    saveButton->setDefault(true);
}

void ConnectionWindow::createLayout()
{
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Servidor:"), server);
    form->addRow(QStringLiteral("&Puerto:"), port);
    form->addRow(QStringLiteral("&Base de datos:"), database);
    form->addRow(QStringLiteral("&Usuario:"), user);
    form->addRow(QStringLiteral("&Contraseña:"), password);
    form->addRow(QString(), passwordInFile);
    form->addRow(QStringLiteral("Controlador &ODBC:"), driver);
    // Whatever else the connection is told is in sight, a port or a server among it included.
    form->addRow(QStringLiteral("Opciones del controlador:"), driverOptions);
    // The row takes no space when the file has no driver options. The choice is made once, since
    // the window cannot change them.
    form->setRowVisible(driverOptions, !m_settings.driverOptions.isEmpty());
    form->addRow(QStringLiteral("Cifrado:"), encryption);
    form->addRow(QStringLiteral("&Tiempo de espera al conectar:"), loginTimeout);
    form->addRow(QString(), readOnly);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(testButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(keychainNote);
    layout->addWidget(result, 1);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    QWidget *order[] = {server,        port,       database,     user,     password,   passwordInFile, driver,
                        driverOptions, encryption, loginTimeout, readOnly, testButton, saveButton,     cancelButton};
    // setTabOrder links two widgets at a time, so the loop starts at 1 and chains neighbours:
    // server to port, port to database, and so on to cancelButton. A new control must be put in
    // the array to get its place.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ConnectionWindow::wireEvents()
{
    connect(testButton, &QPushButton::clicked, this, &ConnectionWindow::testConnection);
    connect(saveButton, &QPushButton::clicked, this, &ConnectionWindow::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText or clear, so filling the box from
    // code keeps m_passwordFor. A password the user typed is theirs to send anywhere, and later
    // changes of server leave it alone.
    connect(password, &QLineEdit::textEdited, this, [this] { m_passwordFor.clear(); });
    // The database is not among the watched fields: choosing another one on the same server keeps
    // the password.
    connect(server, &QLineEdit::textChanged, this, &ConnectionWindow::forgetPasswordIfMoved);
    connect(port, &QSpinBox::valueChanged, this, &ConnectionWindow::forgetPasswordIfMoved);
    connect(user, &QLineEdit::textChanged, this, &ConnectionWindow::forgetPasswordIfMoved);
    connect(driver, &QComboBox::currentTextChanged, this, &ConnectionWindow::forgetPasswordIfMoved);
}

QStringList ConnectionWindow::shownConnection() const
{
    // Trimmed as in settings(), so a stray space around the server or user does not count as
    // another connection.
    return {server->text().trimmed(), QString::number(port->value()), user->text().trimmed(), driver->currentText()};
}

// Call it after the password and the other four fields are set, since it records what they show at
// that moment.
void ConnectionWindow::passwordFilled() { m_passwordFor = shownConnection(); }

// A password kept for one server, port, user and driver is not sent anywhere else: the user types it
// anew for the new one.
void ConnectionWindow::forgetPasswordIfMoved()
{
    // An empty list means the password was not filled in by the window, or was already dropped,
    // and there is nothing to guard.
    if (m_passwordFor.isEmpty() || shownConnection() == m_passwordFor)
        return;
    // Putting the old value back does not restore the password. Filled in for "srv1", it is
    // cleared as soon as the box reads "srv12", and stays cleared when the 2 is deleted.
    m_passwordFor.clear();
    password->clear();
}

void ConnectionWindow::showSettings()
{
    const ConnectionSettings &s = m_settings;
    server->setText(s.server);
    port->setValue(s.port.value_or(0));
    database->setEditText(s.database);
    user->setText(s.user);
    // New settings take the first driver offered; a file's driver shows even when the driver manager
    // does not know it.
    if (!s.driver.isEmpty() && driver->findText(s.driver) < 0)
        driver->insertItem(0, s.driver);
    // The box is not editable, so setCurrentText can only select an entry that exists; the
    // insertion above makes sure there is one.
    if (!s.driver.isEmpty())
        driver->setCurrentText(s.driver);
    encryption->setChecked(s.encryption);
    loginTimeout->setValue(s.loginTimeoutSeconds);
    readOnly->setChecked(s.readOnly);
    driverOptions->setText(s.driverOptions);
    // Shows a long text from its beginning rather than its end.
    driverOptions->setCursorPosition(0);
    if (s.password) {
        password->setText(*s.password);
        passwordInFile->setChecked(true);
        // Comes last, when server, port, user and driver already show the file's values.
        passwordFilled();
    }
}

void ConnectionWindow::readKeychain()
{
    try {
        // Read even when the file holds a password, because the call also tells whether a keychain
        // runs: a KeychainError here leads to keychainMissing. The key comes from the settings the
        // window was opened with.
        const std::optional<QString> kept = m_keychain.read(passwordKey(m_settings));
        // The file's password wins over the keychain's.
        if (kept && !m_settings.password) {
            password->setText(*kept);
            passwordFilled();
        }
        const auto note = [this](bool inFile) {
            keychainNote->setText(inFile ? QStringLiteral("La contraseña se guardará en el archivo de configuración, "
                                                          "que solo usted puede leer.")
                                         : QStringLiteral("La contraseña se guardará en el llavero del sistema, no "
                                                          "en el archivo."));
        };
        // toggled fires only on a change, so the first text has to be set by hand.
        note(passwordInFile->isChecked());
        connect(passwordInFile, &QCheckBox::toggled, this, note);
    } catch (const KeychainError &e) {
        keychainMissing(e.message());
    }
}

// Reached when the window opens or when a save fails on the keychain. Nothing sets m_keychainRuns
// back to true, so from then on save() refuses a password unless passwordInFile is ticked.
void ConnectionWindow::keychainMissing(const QString &why)
{
    m_keychainRuns = false;
    // Otherwise ticking the box would replace this explanation with the ordinary note. When called
    // from readKeychain, the connection has not been made yet and this does nothing.
    disconnect(passwordInFile, &QCheckBox::toggled, this, nullptr);
    keychainNote->setText(QStringLiteral("No hay ningún llavero del sistema en funcionamiento (%1). La contraseña "
                                         "solo puede guardarse en el archivo de configuración, que solo usted "
                                         "puede leer: marque la casilla de arriba.")
                              .arg(why));
}

// Messages may quote a driver's error, so they go through scrubConnectionSecrets before they are
// shown.
void ConnectionWindow::say(const QString &text) { result->setText(scrubConnectionSecrets(text)); }

ConnectionSettings ConnectionWindow::settings() const
{
    // Starts from a copy of the loaded settings, so that what the window does not let the user
    // change, such as driverOptions, survives a save.
    ConnectionSettings s = m_settings;
    s.driver = driver->currentText();
    const DriverFlavor flavor = driverFlavor(s.driver);
    // The backend follows from the chosen driver: FreeTDS and Microsoft drivers use SqlServer, any
    // other goes through Odbc.
    s.backend = flavor == DriverFlavor::FreeTDS || flavor == DriverFlavor::Microsoft ? BackendKind::SqlServer
                                                                                     : BackendKind::Odbc;
    // The connection is described by the driver and server shown, so a DSN or file name from the
    // loaded settings is dropped.
    s.dsn.clear();
    s.file.clear();
    if (s.workstationId.isEmpty())
        s.workstationId = QSysInfo::machineHostName();
    s.server = server->text().trimmed();
    s.port = port->value() > 0 ? std::optional<int>(port->value()) : std::nullopt;
    s.database = database->currentText().trimmed();
    s.user = user->text().trimmed();
    // An empty box means no password at all, not an empty one; save() relies on this to leave the
    // keychain check out. It is not trimmed, since spaces may be part of a password.
    s.password = password->text().isEmpty() ? std::nullopt : std::optional<QString>(password->text());
    s.encryption = encryption->isChecked();
    s.loginTimeoutSeconds = loginTimeout->value();
    s.readOnly = readOnly->isChecked();
    return s;
}

// Works on a connection of its own that ends with the method, and writes neither the file nor the
// keychain.
void ConnectionWindow::testConnection()
{
    const ConnectionSettings s = settings();
    if (s.server.isEmpty()) {
        say(QStringLiteral("Escriba el nombre o la dirección del servidor."));
        return server->setFocus();
    }
    say(QStringLiteral("Conectando con %1...").arg(s.server));
    TADOConnection connection;
    connection.setSettings(s);
    // The waiter belongs to the window and so outlives this local connection.
    connection.setWaiter(m_waiter.get());
    try {
        connection.open();
    } catch (const Error &e) {
        return say(QStringLiteral("No se pudo conectar con el servidor:\n%1").arg(e.message()));
    }
    // A separate try: by now the connection has succeeded, and a failure to list the databases
    // must not be reported as a failure to connect.
    try {
        const ServerDatabaseList list =
            connection.run(ServerWait{ServerTask::Read, QStringLiteral("de bases de datos")},
                           [](Backend &db) { return serverDatabases(db); });
        // Emptying and refilling the list changes the text in the box, so what the user had there
        // is kept and put back, even when it is not in the list.
        const QString typed = database->currentText();
        database->clear();
        database->addItems(list.names);
        database->setEditText(typed);
        if (list.more)
            say(QStringLiteral("Conexión correcta con %1. La lista muestra las primeras %2 bases de datos por "
                               "nombre; si la suya no está, escriba su nombre.")
                    .arg(s.server)
                    .arg(list.names.size()));
        else
            say(list.names.isEmpty()
                    ? QStringLiteral("Conexión correcta con %1.").arg(s.server)
                    : QStringLiteral("Conexión correcta con %1. Elija la base de datos de la lista.").arg(s.server));
    } catch (const Error &e) {
        say(QStringLiteral("Conexión correcta con %1, pero no se pudo leer la lista de bases de datos:\n%2")
                .arg(s.server, e.message()));
    }
}

// Each early return leaves the window open with the reason in the result label and, except when
// the file cannot be written, the focus on the control to correct.
void ConnectionWindow::save()
{
    ConnectionSettings s = settings();
    if (s.server.isEmpty()) {
        say(QStringLiteral("Escriba el nombre o la dirección del servidor."));
        return server->setFocus();
    }
    // With no password there is nothing to store, so a missing keychain does not stop the save.
    const bool toKeychain = !passwordInFile->isChecked() && s.password;
    if (toKeychain && !m_keychainRuns) {
        say(QStringLiteral("Sin llavero del sistema, marque «Guardar la contraseña en el archivo de "
                           "configuración» o deje la contraseña en blanco."));
        return passwordInFile->setFocus();
    }
    // The file first: one that cannot be written (a full disk) leaves the keychain's password where it was.
    std::optional<QString> secret;
    // The swap moves the password into secret and leaves s.password empty, so the file is written
    // without it.
    if (toKeychain)
        std::swap(secret, s.password);
    try {
        s.save(m_file);
    } catch (const Error &e) {
        return say(QStringLiteral("No se pudo guardar la configuración:\n%1").arg(e.message()));
    }
    // Built from the settings just saved, which may differ from those the window was opened with.
    const QString key = passwordKey(s);
    try {
        if (secret)
            m_keychain.write(key, *secret);
        else if (m_keychainRuns) // wherever it was kept before, the password now lives in the file or nowhere
            m_keychain.remove(key);
    } catch (const KeychainError &e) {
        // The file is already written at this point, without the password if it was meant for the
        // keychain. The window stays open so that the user can tick the box, or blank the
        // password, and save again.
        keychainMissing(e.message());
        say(QStringLiteral("El llavero del sistema no guardó la contraseña (%1).").arg(e.message()));
        return passwordInFile->setFocus();
    }
    accept();
}

// A missing file is no error: the window opens on the defaults and saving writes to that path. A
// file that cannot be loaded also gives the defaults, with the reason shown in the window.
bool askForConnection(const QString &file)
{
    ConnectionSettings settings;
    QString problem;
    if (QFileInfo::exists(file)) {
        try {
            settings = ConnectionSettings::load(file);
        } catch (const Error &e) {
            problem = e.message();
        }
    }
    ConnectionWindow window(settings, file);
    if (!problem.isEmpty())
        window.result->setText(problem);
    // Closing the window or cancelling gives false; only save() accepts.
    return window.exec() == QDialog::Accepted;
}

} // namespace orvane
