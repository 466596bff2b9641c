#pragma once

#include "dbnavigator.h"
#include "invoicedocument.h"
#include "regionalformats.h"
#include "windowlayout.h"

#include <QAnyStringView>
#include <QList>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class CustomerSearchWindow;
class ErrorHandler;
class InvoiceBrowser;
class InvoiceOutput;
class TADOConnection;
class TADOTable;
class TDataSource;
class TDBEdit;
class TDBGrid;
class LoadProgress;
class SearchMiss;
class ThreadWaiter;

// The program's one window: an invoice with its lines, payment, credit notes and reconciliations, a
// navigator bar and the folio search. Its controls are laid out from one table of names, kinds,
// places and sizes; its three handlers are FormShow, DBNavigator1Click and Button1Click, and every
// error they or the controls meet goes to the error handler (the application's error box).
// The question closing asks, in the program's words: "Guardar", "No guardar" or "Cancelar".
QMessageBox::StandardButton askSaveChanges(QWidget *parent);

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Builds every component, then opens the connection and the five tables in layout order, each
    // failure shown at once and the start-up going on. The window is not shown.
    explicit TForm1(ErrorHandler *errors, QWidget *parent = nullptr);
    // The same, its controls laid out from `layout` in place of the program's own.
    TForm1(ErrorHandler *errors, const WindowLayout &layout, QWidget *parent = nullptr);
    // Destroys the controls, then the data sources, the tables and last the connection.
    ~TForm1() override;

    // The first show: FormShow while still invisible, then centred once on the whole desktop, shown,
    // activated, the focus on the first tab stop.
    void showFirstTime();

    // Whether a table holds a change a post would write: a modified row, or text typed into a box or
    // cell. Closing asks about it; anything that moves or filters would save it.
    bool hasPendingChange() const { return !pendingTables().isEmpty(); }

    // What closing asks when a table holds a change not yet posted: save, discard or cancel.
    using CloseQuestion = std::function<QMessageBox::StandardButton(QWidget *parent)>;
    void setCloseQuestion(CloseQuestion question) { m_closeQuestion = std::move(question); }

    void FormShow(QObject *Sender);
    void DBNavigator1Click(QObject *Sender, TNavigateBtn Button);
    void Button1Click(QObject *Sender);
    // Finds a folio as typing it into "Buscar folio:" and pressing Enter does, messages included.
    void searchFolio(const QString &folio);
    // Ctrl+F, or "Buscar cliente…" on the search box's menu: the invoices by customer, in a window
    // of their own. A chosen invoice is found as "Buscar" finds its folio.
    void searchCustomer();
    // Made on the first search by customer; null before.
    CustomerSearchWindow *customerSearch() const { return m_customerSearch; }
    // The current invoice as the window shows it, for printing and export: the header's boxes, then
    // each grid as a titled table. Throws Error when no invoice is shown.
    InvoiceDocument invoiceDocument() const;
    // Ctrl+P and Ctrl+E, also on the grids' menus.
    InvoiceOutput *invoiceOutput() const { return m_output; }

    // Whether the connection or a table is not open (a start-up given up, a server that did not answer,
    // a table that could not be read, a session lost): what reopening mends.
    bool needsReopen() const;
    // F5, or "Volver a conectar" on the search box's menu, when needsReopen says so: the tables closed,
    // then the connection and the tables opened in the start-up's order with its progress window, and
    // the first invoice refreshed, so that the window stands as after a start. A connection that fails
    // again is said once and opens no table. Refused, in the error box, while a table holds a change
    // not yet saved, which closing the tables would lose.
    void reopenDatabase();
    QAction *reopenAction() const { return m_reopen; }
    // True while the tables are being opened, at start-up or on reopening.
    bool opening() const { return m_opening; }

    // "Mostrar también facturas sin pago" on the search box's menu, remembered in the settings file
    // (ShowUnpaidInvoices): every invoice in the navigator, or only those with a receipt number above
    // zero. The file is written first; when that fails nothing changes.
    void setShowUnpaidInvoices(bool show);
    QAction *showUnpaidAction() const { return m_showUnpaidAction; }

    // The window's parts by the names the layout and the table list give them: a control ("DBEdit1",
    // "Label14", "DBGrid2", "DBNavigator1"), a table ("ADOTable3"), a data source ("DataSource3") or
    // the connection ("ADOConnection1"). Null for a name the window has not, or a part of another kind.
    template <typename T>
    T *part(QAnyStringView name) const
    {
        return qobject_cast<T *>(findPart(name));
    }
    // The tables in the order they open, ADOTable1 first.
    const std::vector<TADOTable *> &tables() const { return m_tables; }

    // How the window's values read: the bound boxes, the grids, the net amount, printing and export,
    // the search by customer. The system's at start and whenever they change.
    void setRegionalFormats(const RegionalFormats &formats);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createComponents();
    void createControls(const WindowLayout &layout);
    void setUpWindow();
    void wireEvents();
    // Whether a connection that fails stops the opening, or each table tries it again as at start-up.
    enum class ConnectionFailure { EachTableTries, Stops };
    bool openDatabase(ConnectionFailure onFailure);
    // The invoice table's filter for the unpaid choice, which the browsing logic holds: the settings'
    // when the table first opens, then the menu's.
    void filterInvoices();
    void showStates();
    void readRegionalSettings();
    void showSearchMenu(const QPoint &position);
    QList<TADOTable *> pendingTables() const;
    QObject *findPart(QAnyStringView name) const;
    // The built controls of one kind, in layout order.
    template <typename T>
    QList<T *> controls() const;
    // Runs a step under the error box; whether it completed.
    template <typename Handler>
    bool handle(Handler &&handler);

    ErrorHandler *m_errors;
    // Outlives the connection, which waits through it; on the way out it waits for a connection
    // attempt the user gave up.
    std::unique_ptr<ThreadWaiter> m_waiter;
    std::unique_ptr<InvoiceBrowser> m_browser;
    std::unique_ptr<class LineEditText> m_netAmount, m_folio;
    SearchMiss *m_folioMiss = nullptr;
    CustomerSearchWindow *m_customerSearch = nullptr;
    InvoiceOutput *m_output = nullptr;
    QAction *m_reopen = nullptr;
    QAction *m_showUnpaidAction = nullptr;
    bool m_unpaidChoiceRead = false;
    bool m_opening = false;
    RegionalFormats m_formats;
    // Every part the window built, in the order of the table list and the layout; the window gives
    // them out and walks them from here.
    TADOConnection *ADOConnection1 = nullptr;
    std::vector<TADOTable *> m_tables;
    std::vector<TDataSource *> m_sources;
    QList<QWidget *> m_controls;
    // The few parts the window's own logic names: the invoice table, the navigator, the folio box
    // that takes the focus first, the net amount (Edit1), the folio search (Edit2, Button1) and the
    // window's states: "Solo consulta" for a read-only connection, "Sin conexión con el servidor"
    // while the server is known out of reach, and what a folio search missed, under its box.
    TADOTable *ADOTable1 = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;
    TDBEdit *DBEdit1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr;
    CloseQuestion m_closeQuestion = askSaveChanges;
    bool m_shown = false;
};

// Where a window of this size goes to be centred on the desktop that spans all monitors: each
// coordinate half the desktop's extent past its edge less half the window's, integer halves, never
// before the desktop's left or top edge.
QPoint centredPosition(const QRect &desktop, const QSize &window);

// The main window of this run, once the application has made it.
extern TForm1 *Form1;

} // namespace orvane
