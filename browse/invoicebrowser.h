#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace orvane {

class TADOTable;
class Value;

// A plain edit box as the browsing logic sees it: the window's QLineEdit, or a string in tests.
class TextBox
{
public:
    virtual ~TextBox() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

class PlainTextBox : public TextBox
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};

// The five document tables, in the order the window opens them.
struct DocumentTables {
    TADOTable &invoices;        // ADOTable1, OINV, filter "receiptnum>0"
    TADOTable &lines;           // ADOTable2, INV1
    TADOTable &payments;        // ADOTable3, ORCT
    TADOTable &creditNotes;     // ADOTable4, ORIN
    TADOTable &reconciliations; // ADOTable5, OITR
};

// Ties the detail tables to the current invoice and finds invoices by number. Errors propagate as
// exceptions; whatever was done before the failing step stays done.
class InvoiceBrowser
{
public:
    InvoiceBrowser(DocumentTables tables, TextBox &netAmount, TextBox &folio);

    // The user's regional decimal separator, for the net amount.
    void setDecimalSeparator(QChar separator) { m_separator = separator; }
    QChar decimalSeparator() const { return m_separator; }

    // Whether the invoice table shows unpaid invoices too (receipt number none, zero or below): the
    // refresh then leaves their payments and credit notes empty, where it fails on them otherwise.
    void setShowUnpaid(bool show) { m_showUnpaid = show; }
    bool showUnpaid() const { return m_showUnpaid; }

    // Declares to each table the fields this reads of it and filters it by, so that each reads them
    // at open with its rows rather than on the first search.
    void useFields();

    // Net amount into the box, then the lines, payment and credit-note links, in that order. A step that fails ends the
    // refresh with its error; its detail table and those after it are then left showing no rows rather than another
    // invoice's (but for one holding a change of the user's).
    void RefreshInvoiceDetails();
    // Locates the typed folio (a miss keeps the current invoice), refreshes, then ties the
    // reconciliations to the invoice, as one more step of the refresh. An empty box does nothing at
    // all. False when a typed folio was not found, for the window to say so.
    bool searchFolio();
    // Whether the typed folio names an invoice the invoice table's filter hides (one without a payment,
    // under the master filter): what a search that found nothing could not show.
    bool folioHidden() const;

    // The filter texts that tie each detail table to the current invoice, worked out from the rows
    // as a search would set them now, whatever the tables show: the reconciliations too, which only a
    // search ties. None where a value the link needs is missing (no payment, no lines, a closed table).
    // Nothing is filtered or moved, and nothing is posted.
    struct Links {
        std::optional<QString> lines, payments, creditNotes, reconciliations;
    };
    Links links() const;

private:
    void refresh(bool withReconciliations);

    DocumentTables m_tables;
    TextBox &m_netAmount;
    TextBox &m_folio;
    QChar m_separator = u'.';
    bool m_showUnpaid = false;
};

// DocTotal - VatSum in the kind of the values: exactly for decimals, four-decimal values and
// integers, in floating point when either is floating; then as a double.
double netAmount(const Value &total, const Value &tax);

} // namespace orvane
