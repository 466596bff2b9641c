/*
 * Builds clipboard data from what the model shows, so copies carry the displayed texts rather than
 * the stored values. gridTexts collects the titles, alignments and cells, and rowsMimeData passes
 * each row to addRow, which extends the plain lines and the HTML together and so keeps both in the
 * same order. The caller owns the returned data.
 */
#include "gridcopy.h"

#include "datagridmodel.h"
#include "delimitedtext.h"

namespace orvane {

namespace {

// Spreadsheets read pasted HTML tables as they read pasted text, formulas and all.
QString htmlCell(const char *tag, const QString &text, bool right)
{
    // spreadsheetText must see the raw text, before escaping changes its characters. One arg call
    // fills all places at once, so a "%1" inside a cell is left alone.
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(QLatin1String(tag), right ? QStringLiteral(" align=\"right\"") : QString(),
             htmlCellText(spreadsheetText(text)));
}

} // namespace

GridTexts gridTexts(const DataGridModel &model, int first, int last)
{
    GridTexts texts;
    const int columns = model.columnCount();
    for (int c = 0; c < columns; ++c) {
        texts.titles << model.headerData(c, Qt::Horizontal).toString();
        // Row 0 answers for the whole column.
        texts.rightAligned << bool(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    }
    // Out-of-range bounds are cut: -3 to 99 in a table of 10 rows gives 0 to 9, and a table
    // without rows gives none.
    for (int row = std::max(first, 0); row <= std::min(last, model.tableRows() - 1); ++row) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << model.data(model.index(row, c), Qt::DisplayRole).toString();
        texts.rows << cells;
    }
    return texts;
}

QString htmlCellText(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    // This comes after the escaping, which would otherwise turn the inserted tags into visible
    // text.
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return escaped;
}

std::unique_ptr<QMimeData> cellMimeData(const DataGridModel &model, const QModelIndex &cell)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(model.data(cell, Qt::DisplayRole).toString());
    return data;
}

std::unique_ptr<QMimeData> rowsMimeData(const DataGridModel &model, int first, int last, bool titles)
{
    const GridTexts texts = gridTexts(model, first, last);
    QStringList lines;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\n"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    const auto addRow = [&](const char *tag, const QStringList &cells) {
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < cells.size(); ++c)
            html += htmlCell(tag, cells[c], texts.rightAligned.value(c));
        html += QStringLiteral("</tr>\n");
        lines << delimitedRow(cells, u'\t');
    };
    if (titles)
        addRow("th", texts.titles);
    for (const QStringList &row : texts.rows)
        addRow("td", row);
    html += QStringLiteral("</table>\n</body></html>\n");

    auto data = std::make_unique<QMimeData>();
    data->setText(lines.join(u'\n'));
    data->setHtml(html);
    return data;
}

} // namespace orvane
