#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvane {

class DataGridModel;

// One titled table of the invoice: a grid's column titles and the cells of its table's rows, as the
// grid shows them.
struct DocumentTable {
    QString title;
    QStringList columns;
    QList<bool> rightAligned; // per column: numbers
    QList<int> widths;        // per column, relative: the grid's own proportions
    QList<QStringList> rows;
};

// An invoice as it is printed and exported: what the window shows of it, as texts. Building it
// reads the controls; writing it out (invoicewriter.h) needs no window.
struct InvoiceDocument {
    QString title;                             // "Factura 1007"
    QList<std::pair<QString, QString>> header; // label and the box's text: folio, date, customer, amounts
    QList<DocumentTable> tables;               // lines, payment, credit notes, reconciliations
    QString company;                           // the database's name, for the footer
    QString printed;                           // when it was made, in the user's short date and time
};

// The rows of the grid's table that the filter text lets through, under the grid's column titles and
// written as the grid writes its cells: the grid's own rows (those of its table's view, a typed change
// included, not the blank row of an empty table) when its table shows that filter now; otherwise
// those the filter would show, the grid untouched. No rows without a filter text: a detail that
// could not be tied to the invoice.
DocumentTable documentTable(const QString &title, const DataGridModel &grid, const std::optional<QString> &filter);

// The invoice as delimited text: its title row, a row for each header box (label, text), then each
// table after a blank line: its title row, the column titles, its rows. Fields are quoted as
// spreadsheet programs expect, and a text they would run as a formula goes as text (delimitedtext.h);
// lines end in CR LF.
QString invoiceCsv(const InvoiceDocument &invoice, QChar separator);

// The invoice as HTML for QTextDocument: title, header, the tables with their title rows repeated on
// every page, "Sin registros." for an empty one. No footer: that is painted on each page. Texts are
// shown as the window shows them (visibletext.h), and one of more than 4000 characters is cut, "…"
// after it.
QString invoiceHtml(const InvoiceDocument &invoice);

} // namespace orvane
