#include "gridcopy.h"

#include "datagridmodel.h"
#include "delimitedtext.h"

namespace orvane {

namespace {

QString htmlCell(const char *tag, const QString &text, bool right)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(QLatin1String(tag), right ? QStringLiteral(" align=\"right\"") : QString(), escaped);
}

} // namespace

std::unique_ptr<QMimeData> cellMimeData(const DataGridModel &model, const QModelIndex &cell)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(model.data(cell, Qt::DisplayRole).toString());
    return data;
}

std::unique_ptr<QMimeData> rowsMimeData(const DataGridModel &model, int first, int last, bool titles)
{
    const int columns = model.columnCount();
    std::vector<bool> right;
    for (int c = 0; c < columns; ++c)
        right.push_back(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

    QStringList lines;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\n"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    if (titles) {
        QStringList cells;
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            const QString title = model.headerData(c, Qt::Horizontal).toString();
            cells << title;
            html += htmlCell("th", title, right[std::size_t(c)]);
        }
        html += QStringLiteral("</tr>\n");
        lines << delimitedRow(cells, u'\t');
    }
    for (int row = std::max(first, 0); row <= std::min(last, model.tableRows() - 1); ++row) {
        QStringList cells;
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            const QString text = model.data(model.index(row, c), Qt::DisplayRole).toString();
            cells << text;
            html += htmlCell("td", text, right[std::size_t(c)]);
        }
        html += QStringLiteral("</tr>\n");
        lines << delimitedRow(cells, u'\t');
    }
    html += QStringLiteral("</table>\n</body></html>\n");

    auto data = std::make_unique<QMimeData>();
    data->setText(lines.join(u'\n'));
    data->setHtml(html);
    return data;
}

} // namespace orvane
