/*
 * Turns the window's current invoice into a print preview or a saved file. Both commands first
 * call the document source, under the guard that passes errors to the handler, and then work on
 * that copy, so one run deals with one state of the window. Printing leaves the painting to
 * printInvoice, while exporting asks for a path, whose suffix decides between saveInvoiceCsv and
 * saveInvoicePdf. The folder of the last export is kept between runs and seeds the next question.
 */
#include "invoiceoutput.h"

#include "delimitedtext.h"
#include "errorhandler.h"
#include "invoicewriter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStandardPaths>

namespace orvane {

namespace {

// The paper a PDF is laid out on: the default printer's, or where there is none, the region's.
QPageSize exportPageSize()
{
    // Without a default printer the size comes back invalid, and the region decides instead.
    const QPageSize printers = QPrinterInfo::defaultPrinter().defaultPageSize();
    if (printers.isValid())
        return printers;
    switch (QLocale::system().territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::Philippines:
        return QPageSize(QPageSize::Letter);
    default:
        return QPageSize(QPageSize::A4);
    }
}

// askExportFile recognises the chosen format by comparing the dialog's filter with these same
// texts, so they serve as labels and as keys.
const QString kPdfFilter = QStringLiteral("Documento PDF (*.pdf)");
const QString kCsvFilter = QStringLiteral("Valores separados para hoja de cálculo (*.csv)");

} // namespace

QString askExportFile(QWidget *parent, const QString &suggested)
{
    QFileDialog dialog(parent, QStringLiteral("Exportar factura"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kPdfFilter, kCsvFilter});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Guardar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    // The suggestion is a full path: its folder sets where the dialog opens, its last part fills
    // the name box.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    // The chosen format's suffix goes on the name, so that the name says what the file holds.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const QString suffix = filter == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("pdf");
        dialog.setDefaultSuffix(suffix);
        const QStringList chosen = dialog.selectedFiles();
        // With no name typed the dialog can return the folder itself, which must not be given a
        // suffix. completeBaseName drops just the last suffix: "Factura 1.007.pdf" becomes
        // "Factura 1.007.csv".
        if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir())
            dialog.selectFile(QFileInfo(chosen.first()).completeBaseName() + u'.' + suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// For example "Factura A/12. " is trimmed, becomes "Factura A_12.", loses its final dot and, with
// the suffix pdf, ends as "Factura A_12.pdf".
QString exportFileName(const QString &title, const QString &suffix)
{
    QString name = title.trimmed();
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    // Windows takes no name ending in a dot or a blank, and a leading dot hides a file elsewhere.
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // A title of nothing but dots or blanks is empty by now, and would otherwise give a bare
    // ".pdf".
    return (name.isEmpty() ? QStringLiteral("Factura") : name) + u'.' + suffix;
}

// The actions are children of this object, and it is a child of the window, so they are destroyed
// together. Their shortcuts work once the actions have been added to a widget.
InvoiceOutput::InvoiceOutput(QWidget *window, ErrorHandler *errors, DocumentSource source)
    : QObject(window), m_window(window), m_errors(errors), m_source(std::move(source)), m_fileQuestion(askExportFile),
      m_print(new QAction(QStringLiteral("Imprimir factura…"), this)),
      m_export(new QAction(QStringLiteral("Exportar factura…"), this))
{
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_print, &QAction::triggered, this, &InvoiceOutput::print);
    connect(m_export, &QAction::triggered, this, &InvoiceOutput::exportInvoice);
}

void InvoiceOutput::print()
{
    InvoiceDocument invoice;
    // The invoice is read before any dialog opens; if that fails, the error has been handled and
    // no preview appears.
    if (!runGuarded(m_errors, [&] { invoice = m_source(); }))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(invoice.title);
    QPrintPreviewDialog preview(&printer, m_window);
    preview.setWindowTitle(QStringLiteral("Imprimir %1").arg(invoice.title.toLower()));
    // Big enough to read the page: most of the screen the window stands on.
    if (const QScreen *screen = m_window->screen())
        preview.resize(screen->availableGeometry().size() * 4 / 5);
    // The preview asks for painting again whenever its settings change, and each time the same
    // invoice is painted. Capturing it by reference holds because exec() returns only when the
    // preview closes. The guard sits inside the slot because exceptions must not pass through Qt's
    // signal delivery.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter *target) { runGuarded(m_errors, [&] { printInvoice(invoice, *target); }); });
    preview.exec();
}

void InvoiceOutput::exportInvoice()
{
    runGuarded(m_errors, [this] {
        const InvoiceDocument invoice = m_source();
        if (m_folder.isEmpty()) {
            // A fresh account may have no documents folder yet; the dialog would then open wherever
            // the program was started from.
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            m_folder = QDir(documents).exists() ? documents : QDir::homePath();
        }
        const QString path =
            m_fileQuestion(m_window, QDir(m_folder).filePath(exportFileName(invoice.title, QStringLiteral("pdf"))));
        if (path.isEmpty())
            return;
        // Remembered before writing, so even an export that fails leads the next dialog back to
        // this folder.
        m_folder = QFileInfo(path).absolutePath();
        // The path alone decides the format: "factura.CSV" is written as CSV, and any other
        // suffix, or none, as PDF.
        if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
            saveInvoiceCsv(invoice, path, listSeparator(m_decimalSeparator));
        else
            saveInvoicePdf(invoice, path, exportPageSize());
    });
}

} // namespace orvane
