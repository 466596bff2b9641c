#include "form1.h"

#include "adoconnection.h"
#include "adotable.h"
#include "connectionsettings.h"
#include "customerlist.h"
#include "datasource.h"
#include "dbedit.h"
#include "dbgrid.h"
#include "errorhandler.h"
#include "errors.h"
#include "invoicebrowser.h"
#include "invoiceoutput.h"
#include "keychain.h"
#include "loadprogress.h"
#include "searchmiss.h"
#include "serverwaiter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>

namespace orvane {

// The constructor doesn't set it; the destructor clears it only while it still points to the
// window being destroyed, so destroying another TForm1 leaves it alone.
TForm1 *Form1 = nullptr;

// The browsing logic's view of a plain edit box.
class LineEditText : public TextBox
{
public:
    explicit LineEditText(QLineEdit *edit) : m_edit(edit) {}
    QString text() const override { return m_edit->text(); }
    void setText(const QString &text) override { m_edit->setText(text); }

private:
    // Borrowed, not owned: the window's destructor deletes the box while this adapter still
    // exists, so the adapter must not be used from then on.
    QLineEdit *m_edit;
};

namespace {

struct TableSpec {
    const char *name, *source, *table, *filter, *description;
};

// The window's tables, each with the data source its controls show it through (a layout's row names
// one by its place here, from 1). Opened in this order, after the connection; the browsing logic takes
// them in this order too (DocumentTables).
const TableSpec kTables[] = {
    {"ADOTable1", "DataSource1", "OINV", "receiptnum>0", "facturas"},
    {"ADOTable2", "DataSource2", "INV1", "", "líneas de factura"},
    {"ADOTable3", "DataSource3", "ORCT", "", "pagos"},
    {"ADOTable4", "DataSource4", "ORIN", "", "notas de crédito"},
    {"ADOTable5", "DataSource5", "OITR", "", "reconciliaciones"},
};

// The size is in points, so the text grows with the screen's resolution just as the layout does.
// Where Tahoma is not installed, Qt picks a substitute family.
QFont tahoma(int points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

TForm1::TForm1(ErrorHandler *errors, QWidget *parent) : TForm1(errors, WindowLayout::program(), parent) {}

TForm1::TForm1(ErrorHandler *errors, const WindowLayout &layout, QWidget *parent)
    : QWidget(parent), m_errors(errors), m_formats(RegionalFormats::system())
{
    setObjectName(QStringLiteral("Form1"));
    setUpWindow();
    createComponents();
    createControls(layout);
    wireEvents();
    readRegionalSettings();
    openDatabase(ConnectionFailure::EachTableTries);
    showStates();
}

TForm1::~TForm1()
{
    // Controls first, so that none outlives what it shows; then the tables, dropping a pending
    // change, and the connection last.
    delete m_customerSearch;
    for (QWidget *control : std::as_const(m_controls))
        delete control;
    m_controls.clear();
    qDeleteAll(std::exchange(m_sources, {}));
    for (TADOTable *table : std::exchange(m_tables, {})) {
        table->close();
        delete table;
    }
    delete ADOConnection1;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::setUpWindow()
{
    setWindowTitle(QStringLiteral("Conexion SAP"));
    setFont(tahoma(8));
    QPalette palette = this->palette();
    // The window takes the colour of buttons as its background, and auto-fill makes it paint that
    // colour even when it is embedded in another widget.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    // Multiplying before dividing keeps the fraction, and QSize rounds the result: at 120 dots per
    // inch 698 x 567 becomes 873 x 709. Dividing the two integers first would give a factor of 1
    // there.
    resize(QSize(698, 567) * logicalDpiY() / 96);
}

void TForm1::createComponents()
{
    ADOConnection1 = new TADOConnection(this);
    m_waiter = std::make_unique<ThreadWaiter>();
    ADOConnection1->setWaiter(m_waiter.get());
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOConnection1->setPasswordSource(keychainPassword);
    for (const TableSpec &t : kTables) {
        auto *table = new TADOTable(this);
        table->setObjectName(QLatin1String(t.name));
        table->setConnection(ADOConnection1);
        table->setTableName(QLatin1String(t.table));
        table->setFilter(QLatin1String(t.filter));
        m_tables.push_back(table);
        auto *source = new TDataSource(this);
        source->setObjectName(QLatin1String(t.source));
        source->setDataSet(table);
        m_sources.push_back(source);
    }
    ADOTable1 = m_tables.front();
}

QObject *TForm1::findPart(QAnyStringView name) const
{
    auto named = [&](const QObject *part) { return part->objectName() == name; };
    if (named(ADOConnection1))
        return ADOConnection1;
    for (TADOTable *table : m_tables)
        if (named(table))
            return table;
    for (TDataSource *source : m_sources)
        if (named(source))
            return source;
    for (QWidget *control : m_controls)
        if (named(control))
            return control;
    return nullptr;
}

template <typename T>
QList<T *> TForm1::controls() const
{
    QList<T *> found;
    for (QWidget *control : m_controls)
        if (auto *typed = qobject_cast<T *>(control))
            found << typed;
    return found;
}

void TForm1::createControls(const WindowLayout &layout)
{
    const double scale = logicalDpiY() / 96.0;
    auto place = [&](QWidget *w, const ControlSpec &c) {
        w->setObjectName(QLatin1String(c.name));
        w->setGeometry(qRound(c.left * scale), qRound(c.top * scale), qRound(c.width * scale),
                       qRound(c.height * scale));
        m_controls << w;
    };
    auto source = [&](const ControlSpec &c) {
        Q_ASSERT(c.dataSource >= 1 && std::size_t(c.dataSource) <= m_sources.size());
        return m_sources[std::size_t(c.dataSource - 1)];
    };
    QWidget *previous = nullptr;
    for (const ControlSpec &c : layout.controls) {
        QWidget *w = nullptr;
        switch (c.kind) {
        case ControlKind::Label: {
            auto *label = new QLabel(QString::fromUtf8(c.text), this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlKind::Navigator: {
            auto *navigator = new TDBNavigator(this);
            navigator->setDataSource(source(c));
            navigator->setErrorHandler(m_errors);
            w = navigator;
            break;
        }
        case ControlKind::DBEdit: {
            auto *edit = new TDBEdit(this);
            edit->setDataSource(source(c));
            edit->setDataField(QLatin1String(c.text));
            edit->setReadOnly(c.readOnly);
            edit->setErrorHandler(m_errors);
            w = edit;
            break;
        }
        case ControlKind::Edit:
            w = new QLineEdit(this);
            break;
        case ControlKind::Button: {
            auto *button = new QPushButton(QString::fromUtf8(c.text), this);
            button->setDefault(true);
            w = button;
            break;
        }
        case ControlKind::DBGrid: {
            auto *grid = new TDBGrid(this);
            grid->setDataSource(source(c));
            grid->setReadOnly(c.readOnly);
            grid->setErrorHandler(m_errors);
            QList<GridColumn> columns;
            for (const ColumnSpec &column : layout.columns)
                if (qstrcmp(column.grid, c.name) == 0)
                    columns.append({QLatin1String(column.field),
                                    column.title ? QString::fromUtf8(column.title) : QString(),
                                    qRound(column.width * scale)});
            grid->setColumns(columns);
            w = grid;
            break;
        }
        }
        place(w, c);
        if (c.kind != ControlKind::Label && c.kind != ControlKind::Navigator) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    auto find = [this]<typename T>(T *&member, const char *name) {
        member = part<T>(QLatin1String(name));
        Q_ASSERT(member);
    };
    find(DBNavigator1, "DBNavigator1"), find(DBEdit1, "DBEdit1"), find(Edit1, "Edit1"), find(Edit2, "Edit2");
    find(Button1, "Button1"), find(Label12, "Label12"), find(Label13, "Label13"), find(Label14, "Label14");
    if (auto *title = part<QLabel>(u"Label7"))
        title->setFont(tahoma(14, true));
    Label12->hide();
    Label13->hide();
    Label14->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // What went wrong reads in red; "Solo consulta" is a state the user chose, not a fault.
    for (QLabel *warning : {Label13, Label14}) {
        QPalette palette = warning->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
        warning->setPalette(palette);
    }

    for (const NameSpec &n : layout.names) {
        auto *control = part<QWidget>(QLatin1String(n.control));
        Q_ASSERT(control);
        if (n.label)
            part<QLabel>(QLatin1String(n.label))->setBuddy(control);
        if (n.accessibleName)
            control->setAccessibleName(QString::fromUtf8(n.accessibleName));
    }
    m_netAmount = std::make_unique<LineEditText>(Edit1);
    m_folio = std::make_unique<LineEditText>(Edit2);
    m_browser = std::make_unique<InvoiceBrowser>(
        DocumentTables{*m_tables[0], *m_tables[1], *m_tables[2], *m_tables[3], *m_tables[4]}, *m_netAmount, *m_folio);
    // With the bound controls' fields declared through their bindings, the tables read at open what
    // the window shows and the browsing logic reads, and nothing else.
    m_browser->useFields();
    CustomerSearch::useFields(*ADOTable1);
    m_folioMiss = new SearchMiss(Edit2, Label14);
}

void TForm1::wireEvents()
{
    DBNavigator1->setOnClick([this](TNavigateBtn button) { DBNavigator1Click(DBNavigator1, button); });
    connect(Button1, &QPushButton::clicked, this, [this] { handle([this] { Button1Click(Button1); }); });
    // Button1 is the default button: Enter in these clicks it, and the focus stays where it is.
    for (QLineEdit *box : controls<QLineEdit>())
        box->installEventFilter(this);
    Button1->installEventFilter(this);
    // Printing and export reach the window from anywhere in it, and the grids' menus offer them.
    m_output = new InvoiceOutput(this, m_errors, [this] { return invoiceDocument(); });
    addActions({m_output->exportAction(), m_output->printAction()});
    for (TDBGrid *grid : controls<TDBGrid>())
        grid->addActions({m_output->exportAction(), m_output->printAction()});
    auto *findCustomer = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(findCustomer, &QShortcut::activated, this, &TForm1::searchCustomer);
    Edit2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Edit2, &QWidget::customContextMenuRequested, this, &TForm1::showSearchMenu);
    // F5 anywhere in the window; enabled only while there is something to reopen.
    m_reopen = new QAction(QStringLiteral("Volver a conectar"), this);
    m_reopen->setShortcut(QKeySequence(Qt::Key_F5));
    connect(m_reopen, &QAction::triggered, this, &TForm1::reopenDatabase);
    addAction(m_reopen);
    m_showUnpaidAction = new QAction(QStringLiteral("Mostrar también facturas sin pago"), this);
    m_showUnpaidAction->setCheckable(true);
    connect(m_showUnpaidAction, &QAction::triggered, this, &TForm1::setShowUnpaidInvoices);
    connect(ADOConnection1, &TADOConnection::offlineChanged, this, &TForm1::showStates);
}

void TForm1::showSearchMenu(const QPoint &position)
{
    const std::unique_ptr<QMenu> menu(Edit2->createStandardContextMenu());
    menu->addSeparator();
    QAction *customer = menu->addAction(QStringLiteral("Buscar cliente…"), this, &TForm1::searchCustomer);
    customer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu->addAction(m_reopen);
    menu->addSeparator();
    menu->addAction(m_showUnpaidAction);
    menu->exec(Edit2->mapToGlobal(position));
}

InvoiceDocument TForm1::invoiceDocument() const
{
    if (!ADOTable1->active() || ADOTable1->recNo() < 0)
        throw Error(QStringLiteral("No hay ninguna factura que imprimir o exportar."));
    // What a printed or exported invoice holds, in this order: the header's boxes under their labels'
    // words, then each grid as a titled table.
    const std::pair<const char *, QString> header[] = {
        {"DBEdit1", QStringLiteral("Folio")},   {"DBEdit2", QStringLiteral("Fecha")},
        {"DBEdit3", QStringLiteral("Cliente")}, {"Edit1", QStringLiteral("Importe")},
        {"DBEdit5", QStringLiteral("IVA")},     {"DBEdit6", QStringLiteral("Total")},
    };
    // Each grid's rows only where they are the invoice's: the reconciliations follow the last search,
    // and a failed refresh leaves a table it could not tie without rows of this invoice.
    const InvoiceBrowser::Links links = m_browser->links();
    const std::tuple<const char *, QString, const std::optional<QString> &> tables[] = {
        {"DBGrid1", QStringLiteral("Líneas"), links.lines},
        {"DBGrid2", QStringLiteral("Pagos efectuados"), links.payments},
        {"DBGrid3", QStringLiteral("Notas de crédito"), links.creditNotes},
        {"DBGrid4", QStringLiteral("Reconciliaciones"), links.reconciliations},
    };
    InvoiceDocument invoice;
    invoice.title = QStringLiteral("Factura ") + DBEdit1->text();
    for (const auto &[box, label] : header)
        invoice.header.append({label, part<QLineEdit>(QLatin1String(box))->text()});
    for (const auto &[grid, title, link] : tables)
        invoice.tables << documentTable(title, *part<TDBGrid>(QLatin1String(grid))->dataModel(), link);
    const ConnectionSettings settings = ADOConnection1->settings();
    invoice.company =
        settings.backend == BackendKind::Sqlite ? QFileInfo(settings.file).completeBaseName() : settings.database;
    const RegionalFormats formats = RegionalFormats::system();
    const QDateTime now = QDateTime::currentDateTime();
    invoice.printed = formats.locale.toString(now.date(), formats.shortDateFormat) + u' ' +
                      formats.locale.toString(now.time(), QLocale::ShortFormat);
    return invoice;
}

void TForm1::searchCustomer()
{
    if (!m_customerSearch) {
        m_customerSearch = new CustomerSearchWindow(*ADOTable1, this);
        m_customerSearch->setWindowModality(Qt::WindowModal);
        m_customerSearch->setRegionalFormats(m_formats);
        connect(m_customerSearch, &CustomerSearchWindow::invoiceChosen, this, &TForm1::searchFolio);
    }
    m_customerSearch->start();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The window's commands win over the boxes' own use of their keys (Ctrl+E moves to the end of the
    // line in an X11 line edit).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *action : {m_output->printAction(), m_output->exportAction()})
            if (action->shortcut() == pressed) {
                // An accepted override would deliver the key to the box as an ordinary key press.
                // Leaving it ignored, and returning true so that the box does not see the event,
                // lets Qt go on to trigger the action's shortcut.
                event->ignore();
                return true;
            }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the numeric keypad arrives with the keypad modifier, which must not
        // count. Enter with Shift, Ctrl or Alt still goes to the control.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            // click() runs the whole search before it returns. Returning true then keeps the key
            // from the box, which would otherwise act on Enter as well.
            Button1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

template <typename Handler>
bool TForm1::handle(Handler &&handler)
{
    return runGuarded(m_errors, std::forward<Handler>(handler));
}

bool TForm1::openDatabase(ConnectionFailure onFailure)
{
    LoadProgress progress(this);
    // Waits show in the progress window; once the user gives up connecting, the tables after it do
    // not try again, so that a start-up with the network down waits one time-out, not six.
    m_waiter->setDisplay(&progress);
    ADOConnection1->holdGivingUp(true);
    m_opening = true;
    const auto done = qScopeGuard([this] {
        m_opening = false;
        m_waiter->setDisplay(nullptr);
        ADOConnection1->holdGivingUp(false);
    });
    // A server may take up to its login time-out to answer, or not answer at all: say so first. An
    // embedded database opens at once and needs no word.
    auto connect = [&] {
        if (!ADOConnection1->connected() && ADOConnection1->settings().backend != BackendKind::Sqlite)
            progress.connecting();
    };
    const bool connected = handle([&] {
        connect();
        ADOConnection1->open();
    });
    if (!connected && onFailure == ConnectionFailure::Stops)
        return false;
    const auto &tables = m_tables;
    if (connected && ADOConnection1->settings().parallelReads) {
        // Read at once, each on a session of its own; each failure is then said in the tables' order,
        // as if they had been read one after another.
        QList<std::pair<TADOTable *, QString>> reading;
        for (std::size_t i = 0; i < std::size(tables); ++i)
            reading.append({tables[i], QString::fromUtf8(kTables[i].description)});
        progress.readingTogether(reading);
        filterInvoices();
        const std::vector<std::exception_ptr> failures = TADOTable::openTogether(tables);
        for (const std::exception_ptr &failure : failures)
            if (failure)
                handle([&] { std::rethrow_exception(failure); });
        return connected;
    }
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        handle([&] {
            connect(); // a table finding the connection closed opens it again
            progress.reading(tables[i], QString::fromUtf8(kTables[i].description));
            if (tables[i] == ADOTable1)
                filterInvoices();
            tables[i]->open();
        });
    }
    return connected;
}

void TForm1::filterInvoices()
{
    if (!m_unpaidChoiceRead) {
        m_browser->setShowUnpaid(ADOConnection1->settings().showUnpaidInvoices);
        m_unpaidChoiceRead = true;
    }
    ADOTable1->setFilter(m_browser->showUnpaid() ? QString() : QString::fromLatin1(kTables[0].filter));
}

bool TForm1::needsReopen() const
{
    // A connection known lost is closed, so the server out of reach counts here too.
    if (!ADOConnection1->connected())
        return true;
    for (const TADOTable *table : m_tables)
        if (!table->active())
            return true;
    return false;
}

void TForm1::reopenDatabase()
{
    if (m_opening || ADOConnection1->busy() || !needsReopen())
        return;
    const bool refused = !handle([this] {
        if (hasPendingChange())
            throw Error(QStringLiteral("Hay cambios sin guardar. Guárdelos o descártelos antes de volver a "
                                       "conectar."));
    });
    if (refused)
        return;
    // Closed, every table takes back the filter it opens with at start-up.
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        m_tables[i]->close();
        m_tables[i]->setFilter(QLatin1String(kTables[i].filter));
    }
    // The progress window takes the activation while it shows; the user carries on where they were.
    const bool active = isActiveWindow();
    const QPointer<QWidget> focus = focusWidget();
    const bool connected = openDatabase(ConnectionFailure::Stops);
    showStates();
    if (connected)
        handle([&] { FormShow(this); });
    if (active) {
        activateWindow();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::setShowUnpaidInvoices(bool show)
{
    handle([&] {
        ConnectionSettings::saveShowUnpaidInvoices(show, ADOConnection1->settings().sourceFile);
        m_browser->setShowUnpaid(show);
        m_unpaidChoiceRead = true;
        filterInvoices();
        if (ADOTable1->active())
            m_browser->RefreshInvoiceDetails();
    });
    showStates();
}

void TForm1::showStates()
{
    const bool readOnly = ADOConnection1->readOnly();
    Label12->setVisible(readOnly);
    // The bound boxes follow their tables; the net amount's box is the window's own to close.
    Edit1->setReadOnly(readOnly);
    Label13->setVisible(ADOConnection1->offline());
    m_reopen->setEnabled(needsReopen());
    m_showUnpaidAction->setChecked(m_browser->showUnpaid());
}

void TForm1::FormShow(QObject *) { m_browser->RefreshInvoiceDetails(); }

// The button makes no difference: the details are refreshed in the same way for each of them.
void TForm1::DBNavigator1Click(QObject *, TNavigateBtn) { m_browser->RefreshInvoiceDetails(); }

void TForm1::Button1Click(QObject *)
{
    if (m_browser->searchFolio())
        return;
    // Without a payment an invoice is hidden, not missing: for a receivables clerk the difference matters.
    m_folioMiss->show(m_browser->folioHidden()
                          ? QStringLiteral("El folio %1 no tiene pago registrado").arg(Edit2->text().trimmed())
                          : QStringLiteral("Folio no encontrado"));
}

void TForm1::searchFolio(const QString &folio)
{
    // The text goes in first because the search reads the folio from Edit2 through m_folio.
    Edit2->setText(folio);
    // Goes through handle() because this also runs as a slot of the customer search window, where
    // no exception may escape.
    handle([this] { Button1Click(Button1); });
}

QMessageBox::StandardButton askSaveChanges(QWidget *parent)
{
    QMessageBox question(QMessageBox::Question, QStringLiteral("Conexion SAP"),
                         QStringLiteral("Hay cambios sin guardar. ¿Desea guardarlos antes de salir?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // Only the caption changes. The button keeps its role and identity, so exec() still returns
    // Save, Discard or Cancel.
    question.button(QMessageBox::Save)->setText(QStringLiteral("Guardar"));
    question.button(QMessageBox::Discard)->setText(QStringLiteral("No guardar"));
    question.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    question.setDefaultButton(QMessageBox::Save);
    // Escape or closing the box counts as Cancel, which leaves the main window open and the
    // changes untouched.
    question.setEscapeButton(QMessageBox::Cancel);
    return QMessageBox::StandardButton(question.exec());
}

QPoint centredPosition(const QRect &desktop, const QSize &window)
{
    // On a 1920 x 1080 desktop starting at 0, 0, a 698 x 567 window goes to 960 - 349 = 611 and
    // 540 - 283 = 257. On a desktop 600 wide the left would be 300 - 349 = -49, so the edge, 0,
    // wins and the title bar's start stays reachable.
    return {std::max(desktop.width() / 2 + desktop.left() - window.width() / 2, desktop.left()),
            std::max(desktop.height() / 2 + desktop.top() - window.height() / 2, desktop.top())};
}

void TForm1::showFirstTime()
{
    if (m_shown)
        return;
    // Set before FormShow runs: an error box there spins an event loop, and a second call arriving
    // meanwhile must not start over.
    m_shown = true;
    // A failure to load the details is reported, and the window is still shown.
    handle([&] { FormShow(this); });
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all there is nothing to centre on, and the window keeps its default
    // position.
    if (screen) {
        // The frame is not known before the window is mapped: the client area stands for the outer
        // size, and the window manager's frame then sits around it.
        move(centredPosition(screen->virtualGeometry(), frameGeometry().size()));
    }
    show();
    activateWindow();
    DBEdit1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::readRegionalSettings() { setRegionalFormats(RegionalFormats::system()); }

void TForm1::setRegionalFormats(const RegionalFormats &formats)
{
    m_formats = formats;
    m_browser->setDecimalSeparator(formats.decimalSeparator);
    m_output->setDecimalSeparator(formats.decimalSeparator);
    for (TDBEdit *edit : controls<TDBEdit>())
        edit->setRegionalFormats(formats);
    for (TDBGrid *grid : controls<TDBGrid>())
        grid->setRegionalFormats(formats);
    if (m_customerSearch)
        m_customerSearch->setRegionalFormats(formats);
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        readRegionalSettings();
    QWidget::changeEvent(event);
}

QList<TADOTable *> TForm1::pendingTables() const
{
    QList<TADOTable *> pending;
    for (TADOTable *table : m_tables)
        if (table->hasPendingChange())
            pending << table;
    return pending;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While the server keeps the program waiting, its wait window is the way out, not closing.
    if (ADOConnection1->busy())
        return event->ignore();
    const QList<TADOTable *> pending = pendingTables();
    if (pending.isEmpty())
        return event->accept();
    switch (m_closeQuestion(this)) {
    case QMessageBox::Save:
        // Stops at the first table that fails. Tables posted before it stay posted; the failing
        // one and those after it keep their changes, and the window stays open for another try.
        for (TADOTable *table : pending)
            if (!runGuarded(m_errors, [&] { table->post(); }))
                return event->ignore(); // the error box said why; the window stays open
        return event->accept();
    case QMessageBox::Discard:
        for (TADOTable *table : pending)
            table->cancel();
        return event->accept();
    // Cancel ends here, and so does an unexpected answer from a question set through
    // setCloseQuestion: in doubt the window stays open and nothing is lost.
    default:
        return event->ignore();
    }
}

} // namespace orvane
