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

void InvoiceBrowser::RefreshInvoiceDetails() { refresh(false); }

void InvoiceBrowser::refresh(bool withReconciliations)
{
    // The detail tables in link order; the steps so far have tied the first `tied` of them to this
    // invoice, and any after those still show the invoice shown before.
    TADOTable *const details[] = {&m_tables.lines, &m_tables.payments, &m_tables.creditNotes,
                                  &m_tables.reconciliations};
    const std::size_t count = withReconciliations ? 4 : 3;
    std::size_t tied = 0;
    try {
        // Each step reads when it runs: the credit-note link must see the payment the step before
        // chose. DocTotal is read before VatSum (not as two arguments, whose order C++ leaves open),
        // so that a closed table names DocTotal.
        const Value total = m_tables.invoices.FieldValues(kDocTotal);
        const Value tax = m_tables.invoices.FieldValues(kVatSum);
        m_netAmount.setText(formatGeneral(netAmount(total, tax), m_separator));
        m_tables.lines.setFilter(link("DocEntry=", m_tables.invoices.FieldValues(kDocEntry)));
        ++tied;
        const Value receipt = m_tables.invoices.FieldValues(kReceiptNum);
        if (m_showUnpaid && !paid(receipt)) {
            // An invoice shown although unpaid: no payment, so no credit notes either.
            m_tables.payments.setFilter(FilterExpression::noRows());
            ++tied;
            m_tables.creditNotes.setFilter(FilterExpression::noRows());
            ++tied;
        } else {
            m_tables.payments.setFilter(link("DocEntry=", receipt));
            ++tied;
            m_tables.creditNotes.setFilter(link("ReceiptNum=", m_tables.payments.FieldValues(kDocEntry)));
            ++tied;
        }
        if (withReconciliations) {
            m_tables.reconciliations.setFilter(link("InitObjAbs=", m_tables.lines.FieldValues(kDocEntry)));
            ++tied;
        }
    } catch (...) {
        // A table holding a change of the user's keeps it in sight: filtering would post it, or try
        // again the write that has just failed, on the way out of a failure.
        for (std::size_t i = tied; i < count; ++i)
            if (!details[i]->hasPendingChange())
                details[i]->setFilter(FilterExpression::noRows());
        throw;
    }
}

bool InvoiceBrowser::searchFolio()
{
    const QString folio = m_folio.text();
    if (folio.isEmpty())
        return true;
    // A miss is no error: the current invoice stays and is refreshed all the same.
    const bool found = m_tables.invoices.Locate(kDocNum, Value(folio), loPartialKey);
    refresh(true);
    return found;
}

namespace {

std::optional<QString> linkText(const char *prefix, const Value &v)
{
    if (v.isNull())
        return std::nullopt;
    return link(prefix, v);
}

// The field's value in the row the link makes current, the first it lets through, whatever the table
// shows now. Every row a link lets through holds the value the next link needs (a line its invoice's
// DocEntry, a payment its key), so the first stands for any.
Value linkedValue(const TADOTable &table, const std::optional<QString> &link, const QString &field)
{
    const int i = table.fieldIndex(field);
    if (!link || i < 0)
        return {};
    const auto rows = table.rowsPassing(*link, {i});
    return rows.empty() ? Value() : rows.front().front();
}

} // namespace

InvoiceBrowser::Links InvoiceBrowser::links() const
{
    const TADOTable &invoices = m_tables.invoices;
    const auto invoiceValue = [&](const QString &field) {
        const int i = invoices.fieldIndex(field);
        return i < 0 ? Value() : invoices.fieldValue(i);
    };
    Links links;
    links.lines = linkText("DocEntry=", invoiceValue(kDocEntry));
    const Value receipt = invoiceValue(kReceiptNum);
    if (!m_showUnpaid || paid(receipt))
        links.payments = linkText("DocEntry=", receipt);
    links.creditNotes = linkText("ReceiptNum=", linkedValue(m_tables.payments, links.payments, kDocEntry));
    links.reconciliations = linkText("InitObjAbs=", linkedValue(m_tables.lines, links.lines, kDocEntry));
    return links;
}

bool InvoiceBrowser::folioHidden() const
{
    return m_tables.invoices.hiddenMatch(kDocNum, Value(m_folio.text()), loPartialKey);
}

} // namespace orvane
