#pragma once

#include <QString>

class QPageSize;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace orvane {

struct InvoiceDocument;

// Writing an invoice document out: on pages with a footer, to a printer, to a PDF or CSV file.

// Paints the invoice on the device, whose first page the painter has begun: the body laid out to the
// page's width, tables split between pages with their title rows repeated, and at the foot of every
// page the company's database, when it was printed and "Página n de m". Only pages from..to (counted
// from 1; 0 for no limit) are painted. Returns the whole document's number of pages.
int paintInvoice(const InvoiceDocument &invoice, QPagedPaintDevice &device, QPainter &painter, int fromPage = 0,
                 int toPage = 0);

// To the printer, the pages its range names. Throws Error when the printer cannot be started.
void printInvoice(const InvoiceDocument &invoice, QPrinter &printer);

// Saving writes the whole file aside and puts it in place at the end: a failure throws Error naming
// the file and why, and leaves whatever the file held before.
void saveInvoicePdf(const InvoiceDocument &invoice, const QString &path, const QPageSize &pageSize);
// UTF-8 with a byte order mark, so that spreadsheet programs read the accents right.
void saveInvoiceCsv(const InvoiceDocument &invoice, const QString &path, QChar separator);

} // namespace orvane
