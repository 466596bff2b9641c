#pragma once

#include "invoicedocument.h"

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace orvane {

class ErrorHandler;

// The window's commands that take the current invoice elsewhere: "Imprimir factura…" (Ctrl+P), a
// preview whose printer button opens the platform's print dialog, and "Exportar factura…" (Ctrl+E), a
// PDF or CSV file. The window adds the actions where the user reaches them; their errors go to the
// error handler.
class InvoiceOutput : public QObject
{
    Q_OBJECT
public:
    // The invoice as the window shows it now; throws Error when there is none to print.
    using DocumentSource = std::function<InvoiceDocument()>;
    // Which file to export to, the name suggested given (its suffix says the format: .csv or .pdf);
    // empty to cancel. The platform's save dialog unless replaced.
    using FileQuestion = std::function<QString(QWidget *parent, const QString &suggested)>;

    InvoiceOutput(QWidget *window, ErrorHandler *errors, DocumentSource source);

    QAction *printAction() const { return m_print; }
    QAction *exportAction() const { return m_export; }
    void setFileQuestion(FileQuestion question) { m_fileQuestion = std::move(question); }
    // The user's decimal separator: a CSV file separates its fields with ';' where it is a comma.
    void setDecimalSeparator(QChar separator) { m_decimalSeparator = separator; }

    void print();
    void exportInvoice();

private:
    QWidget *m_window;
    ErrorHandler *m_errors;
    DocumentSource m_source;
    FileQuestion m_fileQuestion;
    QAction *m_print, *m_export;
    QChar m_decimalSeparator = u'.';
    QString m_folder; // where the last export went, for the next one
};

// The platform's save dialog for an invoice, offering PDF and CSV; the chosen format's suffix is
// added to a name typed without one.
QString askExportFile(QWidget *parent, const QString &suggested);

// The file name offered for a document of that title: a folio is any text, and one holding a
// folder separator or a character some systems refuse in names must not lead the dialog astray.
QString exportFileName(const QString &title, const QString &suffix);

} // namespace orvane
