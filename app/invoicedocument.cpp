#include "invoicedocument.h"

#include "adotable.h"
#include "datagridmodel.h"
#include "delimitedtext.h"
#include "fieldtext.h"
#include "gridcopy.h"
#include "visibletext.h"

namespace orvane {

namespace {

// The grid's column titles and proportions, and its table's rows up to the last.
DocumentTable gridTable(const QString &title, const DataGridModel &grid, int last)
{
    GridTexts texts = gridTexts(grid, 0, last);
    DocumentTable table;
    table.title = title;
    table.columns = std::move(texts.titles);
    table.rightAligned = std::move(texts.rightAligned);
    table.rows = std::move(texts.rows);
    for (int c = 0; c < grid.columnCount(); ++c)
        table.widths << grid.columns().value(c).width;
    return table;
}

} // namespace

DocumentTable documentTable(const QString &title, const DataGridModel &grid, const std::optional<QString> &filter)
{
    const TADOTable *table = grid.table();
    if (filter && table && table->Filtered() && table->Filter() == *filter)
        return gridTable(title, grid, grid.tableRows() - 1);
    DocumentTable document = gridTable(title, grid, -1);
    if (!filter || !table)
        return document;
    // A field the grid leaves blank, because its read failed, is not read here either.
    std::vector<int> fields;
    for (int c = 0; c < grid.columnCount(); ++c) {
        const int field = grid.fieldIndex(c);
        fields.push_back(field >= 0 && table->fieldRead(field) ? field : -1);
    }
    for (const std::vector<Value> &values : table->rowsPassing(*filter, fields)) {
        QStringList cells;
        for (const Value &value : values)
            cells << displayText(value, grid.regionalFormats());
        document.rows << cells;
    }
    return document;
}

QString invoiceCsv(const InvoiceDocument &invoice, QChar separator)
{
    QStringList lines{delimitedField(invoice.title, separator)};
    for (const auto &[label, text] : invoice.header)
        lines << delimitedRow({label, text}, separator);
    for (const DocumentTable &table : invoice.tables) {
        lines << QString() << delimitedField(table.title, separator) << delimitedRow(table.columns, separator);
        for (const QStringList &row : table.rows)
            lines << delimitedRow(row, separator);
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

namespace {

// 4000 characters: the most a plain nvarchar column of the server holds, and about a page in the
// invoice's widest column. A longer text is a pasted document that no page shows usefully, and its
// layout slows down much faster than it grows (20 s for 400,000 characters); the CSV keeps it whole.
constexpr qsizetype kPrintedTextLimit = 4000;

// Shown as the window shows texts, whatever the document was built from.
QString printedText(const QString &text)
{
    if (text.size() <= kPrintedTextLimit)
        return visibleText(text);
    qsizetype end = kPrintedTextLimit;
    if (text[end - 1].isHighSurrogate()) // not half a character
        --end;
    return visibleText(text.left(end)) + u'…';
}

int totalWidth(const DocumentTable &table)
{
    int total = 0;
    for (const int width : table.widths)
        total += std::max(width, 0);
    return total;
}

// Titles and numbers stay on one line; texts wrap within their column.
QString cell(const char *tag, const QString &text, bool right, const QString &width = QString())
{
    const bool nowrap = right || qstrcmp(tag, "th") == 0;
    return QStringLiteral("<%1%2 align=\"%3\"%4>%5</%1>")
        .arg(QLatin1String(tag), width, right ? QStringLiteral("right") : QStringLiteral("left"),
             nowrap ? QStringLiteral(" style=\"white-space: nowrap\"") : QString(), htmlCellText(printedText(text)));
}

} // namespace

QString invoiceHtml(const InvoiceDocument &invoice)
{
    QString html = QStringLiteral("<html><body>\n<h2>%1</h2>\n<table cellspacing=\"0\" cellpadding=\"2\">\n")
                       .arg(printedText(invoice.title).toHtmlEscaped());
    for (const auto &[label, text] : invoice.header)
        html += QStringLiteral("<tr><td><b>%1:</b>&nbsp;&nbsp;</td><td>%2</td></tr>\n")
                    .arg(printedText(label).toHtmlEscaped(), printedText(text).toHtmlEscaped());
    html += QStringLiteral("</table>\n");
    // Each table takes the share of the page's width that its grid takes of the widest grid's, and
    // its columns share it as the grid's do.
    int widest = 0;
    for (const DocumentTable &table : invoice.tables)
        widest = std::max(widest, totalWidth(table));
    for (const DocumentTable &table : invoice.tables) {
        html += QStringLiteral("<h3>%1</h3>\n").arg(printedText(table.title).toHtmlEscaped());
        if (table.rows.isEmpty()) {
            html += QStringLiteral("<p><i>Sin registros.</i></p>\n");
            continue;
        }
        const int total = totalWidth(table);
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"%1%\">\n"
                               "<thead><tr bgcolor=\"#e8e8e8\">")
                    .arg(widest > 0 && total > 0 ? total * 100 / widest : 100);
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const int width = table.widths.value(c);
            html +=
                cell("th", table.columns[c], table.rightAligned.value(c),
                     total > 0 && width > 0 ? QStringLiteral(" width=\"%1%\"").arg(width * 100 / total) : QString());
        }
        html += QStringLiteral("</tr></thead>\n");
        for (const QStringList &row : table.rows) {
            html += QStringLiteral("<tr>");
            for (qsizetype c = 0; c < row.size(); ++c)
                html += cell("td", row[c], table.rightAligned.value(c));
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    return html + QStringLiteral("</body></html>\n");
}

} // namespace orvane
