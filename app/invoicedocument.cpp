#include "invoicedocument.h"

#include "datagridmodel.h"
#include "delimitedtext.h"

namespace orvane {

DocumentTable documentTable(const QString &title, const DataGridModel &grid)
{
    DocumentTable table;
    table.title = title;
    for (int c = 0; c < grid.columnCount(); ++c) {
        table.columns << grid.headerData(c, Qt::Horizontal).toString();
        table.rightAligned << bool(grid.data(grid.index(0, c), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    }
    for (int row = 0; row < grid.tableRows(); ++row) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << grid.data(grid.index(row, c), Qt::DisplayRole).toString();
        table.rows << cells;
    }
    return table;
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

QString cell(const char *tag, const QString &text, bool right)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(QLatin1String(tag), right ? QStringLiteral(" align=\"right\"") : QStringLiteral(" align=\"left\""),
             escaped);
}

} // namespace

QString invoiceHtml(const InvoiceDocument &invoice)
{
    QString html = QStringLiteral("<html><body>\n<h2>%1</h2>\n<table cellspacing=\"0\" cellpadding=\"2\">\n")
                       .arg(invoice.title.toHtmlEscaped());
    for (const auto &[label, text] : invoice.header)
        html += QStringLiteral("<tr><td><b>%1:</b></td><td>%2</td></tr>\n")
                    .arg(label.toHtmlEscaped(), text.toHtmlEscaped());
    html += QStringLiteral("</table>\n");
    for (const DocumentTable &table : invoice.tables) {
        html += QStringLiteral("<h3>%1</h3>\n").arg(table.title.toHtmlEscaped());
        if (table.rows.isEmpty()) {
            html += QStringLiteral("<p><i>Sin registros.</i></p>\n");
            continue;
        }
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
                               "<thead><tr bgcolor=\"#e8e8e8\">");
        for (qsizetype c = 0; c < table.columns.size(); ++c)
            html += cell("th", table.columns[c], table.rightAligned.value(c));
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
