#include "invoicebrowser.h"

#include "adotable.h"
#include "int128.h"
#include "numberformat.h"
#include "value.h"

namespace orvane {

namespace {

QString link(const char *prefix, const Value &v) { return QLatin1String(prefix) + QString::number(v.toInt64()); }

// The fields read below, and those the links filter by.
const QString kDocTotal = QStringLiteral("DocTotal");
const QString kVatSum = QStringLiteral("VatSum");
const QString kDocEntry = QStringLiteral("DocEntry");
const QString kReceiptNum = QStringLiteral("ReceiptNum");
const QString kDocNum = QStringLiteral("Docnum");
const QString kInitObjAbs = QStringLiteral("InitObjAbs");

// An invoice has a payment when its receipt number passes the master filter "receiptnum>0".
bool paid(const Value &receipt) { return !receipt.isNull() && receipt.toInt64() > 0; }

// Links that no row passes: no whole-number key is above the largest 64-bit integer.
const QString kNoPayment = QStringLiteral("DocEntry>9223372036854775807");
const QString kNoCreditNote = QStringLiteral("ReceiptNum>9223372036854775807");

} // namespace

double netAmount(const Value &total, const Value &tax)
{
    if (total.isNull() || tax.isNull())
        throwConversionError(QStringLiteral("Null"), QStringLiteral("Double"));
    if (total.kind() == FieldKind::Fixed4 && tax.kind() == FieldKind::Fixed4)
        if (const auto units = checkedSub(total.asFixed4().units, tax.asFixed4().units))
            return double(*units) / 10000.0;
    if (total.kind() != FieldKind::Float && tax.kind() != FieldKind::Float)
        if (const auto a = total.toDecimal(), b = tax.toDecimal(); a && b)
            if (const auto difference = subtract(*a, *b))
                return difference->toDouble();
    return total.toDouble() - tax.toDouble();
}

InvoiceBrowser::InvoiceBrowser(DocumentTables tables, TextBox &netAmount, TextBox &folio)
    : m_tables(tables), m_netAmount(netAmount), m_folio(folio)
{
}

void InvoiceBrowser::useFields()
{
    m_tables.invoices.useFields({kDocTotal, kVatSum, kDocEntry, kReceiptNum, kDocNum});
    m_tables.lines.useFields({kDocEntry});
    m_tables.payments.useFields({kDocEntry});
    m_tables.creditNotes.useFields({kReceiptNum});
    m_tables.reconciliations.useFields({kInitObjAbs});
}

void InvoiceBrowser::RefreshInvoiceDetails()
{
    // Each step reads when it runs: the credit-note link must see the payment the step before chose.
    // DocTotal is read before VatSum (not as two arguments, whose order C++ leaves open), so that a
    // closed table names DocTotal.
    const Value total = m_tables.invoices.FieldValues(kDocTotal);
    const Value tax = m_tables.invoices.FieldValues(kVatSum);
    m_netAmount.setText(formatGeneral(netAmount(total, tax), m_separator));
    m_tables.lines.setFilter(link("DocEntry=", m_tables.invoices.FieldValues(kDocEntry)));
    const Value receipt = m_tables.invoices.FieldValues(kReceiptNum);
    if (!paid(receipt)) {
        // Shown only when the window shows unpaid invoices too: no payment, so no credit notes either.
        m_tables.payments.setFilter(kNoPayment);
        m_tables.creditNotes.setFilter(kNoCreditNote);
        return;
    }
    m_tables.payments.setFilter(link("DocEntry=", receipt));
    m_tables.creditNotes.setFilter(link("ReceiptNum=", m_tables.payments.FieldValues(kDocEntry)));
}

bool InvoiceBrowser::searchFolio()
{
    const QString folio = m_folio.text();
    if (folio.isEmpty())
        return true;
    // A miss is no error: the current invoice stays and is refreshed all the same.
    const bool found = m_tables.invoices.Locate(kDocNum, Value(folio), loPartialKey);
    RefreshInvoiceDetails();
    m_tables.reconciliations.setFilter(link("InitObjAbs=", m_tables.lines.FieldValues(kDocEntry)));
    return found;
}

bool InvoiceBrowser::folioHidden() const
{
    return m_tables.invoices.hiddenMatch(kDocNum, Value(m_folio.text()), loPartialKey);
}

} // namespace orvane
