/*
 * Writes an invoice to paper, PDF or CSV. Printing and PDF share paintInvoice, which lays the
 * invoice's HTML out as one tall column and paints a page-high strip of it on each page, with a
 * footer below; the caller must have begun the painter. Both file formats go through QSaveFile:
 * open, write everything, then commit. An Error thrown before the commit drops the temporary file
 * and leaves the target as it was.
 */
#include "invoicewriter.h"

#include "errors.h"
#include "invoicedocument.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

namespace orvane {

namespace {

QFont documentFont(qreal points)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// The path is made absolute so that the message names the real place. Both texts go into one arg()
// call, so a "%2" within the path is not taken for a placeholder.
Error saveError(const QString &path, const QString &reason)
{
    return Error(QStringLiteral("No se pudo guardar el archivo «%1»: %2.")
                     .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
}

QSaveFile &openForSaving(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw saveError(file.fileName(), file.errorString());
    return file;
}

// QSaveFile remembers a failed write and then refuses to commit, so this check also covers the
// writes before it.
void commit(QSaveFile &file)
{
    if (!file.commit())
        throw saveError(file.fileName(), file.errorString());
}

} // namespace

int paintInvoice(const InvoiceDocument &invoice, QPagedPaintDevice &device, QPainter &painter, int fromPage, int toPage)
{
    QTextDocument text;
    text.documentLayout()->setPaintDevice(&device); // points measured at the device's resolution
    text.setDefaultFont(documentFont(9));
    text.setDocumentMargin(0);
    text.setHtml(invoiceHtml(invoice));

    const QFont footerFont = documentFont(7.5);
    const QFontMetricsF footerMetrics(footerFont, &device);
    const qreal width = device.width(), height = device.height();
    const qreal footerLine = footerMetrics.height();
    // Counted in footer lines from the bottom: one for the text, half up to the rule, one of blank
    // space. With a height of 6000 and a line of 100, the body ends at 5750, the rule is at 5850
    // and the text starts at 5900.
    const qreal body = height - 2.5 * footerLine;
    text.setPageSize(QSizeF(width, body));

    const int pages = text.pageCount();
    // Limits are clamped to the document: 2 to 9 of 4 pages paints 2 to 4, and a start past the
    // end paints none.
    const int first = std::max(fromPage, 1), last = toPage > 0 ? std::min(toPage, pages) : pages;
    const QString foot = QStringLiteral("Base de datos: %1 · Impreso el %2").arg(invoice.company, invoice.printed);
    for (int page = first; page <= last; ++page) {
        // Compared with first, not 1: the painter has already begun a page, so a range from 3
        // would otherwise open with a blank one.
        if (page > first)
            device.newPage();
        // The page's strip of the column: with a body of 5750, page 2 runs from 5750 to 11500, and
        // the translation brings it to the top of the paper.
        const QRectF shown(0, (page - 1) * body, width, body);
        painter.save();
        painter.translate(0, -shown.top());
        painter.setClipRect(shown); // a table split between pages draws its frame whole
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = shown;
        context.palette.setColor(QPalette::Text, Qt::black); // whatever the desktop's colours
        text.documentLayout()->draw(&painter, context);
        // Undoes the shift and the clip, so that the footer is placed in page coordinates.
        painter.restore();

        const QRectF footer(0, height - footerLine, width, footerLine);
        painter.setPen(QPen(Qt::gray, 0));
        painter.drawLine(QLineF(0, footer.top() - footerLine / 2, width, footer.top() - footerLine / 2));
        painter.setPen(Qt::black);
        painter.setFont(footerFont);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, foot);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página %1 de %2").arg(page).arg(pages));
    }
    return pages;
}

void printInvoice(const InvoiceDocument &invoice, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("No se pudo imprimir en «%1».").arg(printer.printerName()));
    // The printer's from and to count only when a page range was chosen; otherwise 0 and 0 mean no
    // limits.
    const bool range = printer.printRange() == QPrinter::PageRange;
    paintInvoice(invoice, printer, painter, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

void saveInvoicePdf(const InvoiceDocument &invoice, const QString &path, const QPageSize &pageSize)
{
    QSaveFile file(path);
    openForSaving(file);
    {
        QPdfWriter writer(&file);
        writer.setPageSize(pageSize);
        // The painted area is what the margins leave: an A4 page, 210 mm wide, gives 180 mm to the
        // body.
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(invoice.title);
        writer.setCreator(QStringLiteral("Orvane"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw saveError(path, QStringLiteral("no se pudo preparar el PDF"));
        paintInvoice(invoice, writer, painter);
    }
    commit(file);
}

void saveInvoiceCsv(const InvoiceDocument &invoice, const QString &path, QChar separator)
{
    QSaveFile file(path);
    openForSaving(file);
    file.write("\xEF\xBB\xBF");
    file.write(invoiceCsv(invoice, separator).toUtf8());
    commit(file);
}

} // namespace orvane
