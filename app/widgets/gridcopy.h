#pragma once

#include <QList>
#include <QMimeData>
#include <QModelIndex>
#include <QStringList>

#include <memory>

namespace orvane {

class DataGridModel;

// What a grid puts on the clipboard, or in a document: its cells as it shows them, numbers in the
// user's regional form.

// The column titles, which columns hold numbers (shown right-aligned), and the cells of rows first
// to last of the grid's table; the blank row of an empty table is no row of it.
struct GridTexts {
    QStringList titles;
    QList<bool> rightAligned;
    QList<QStringList> rows;
};
GridTexts gridTexts(const DataGridModel &model, int first, int last);

// A cell's text inside an HTML table: escaped, its line breaks kept.
QString htmlCellText(const QString &text);

// One cell's text, alone: pasted into a box, it reads as the cell did.
std::unique_ptr<QMimeData> cellMimeData(const DataGridModel &model, const QModelIndex &cell);

// Rows first to last of the grid's table, the column titles first when asked: as lines of
// tab-separated cells for editors and spreadsheets (a cell holding a tab, a quote or a line break in
// double quotes), and as an HTML table for word processors and mail; in both, a text a spreadsheet
// would run as a formula goes as text (spreadsheetText). The blank row of an empty table is no row of
// it.
std::unique_ptr<QMimeData> rowsMimeData(const DataGridModel &model, int first, int last, bool titles);

} // namespace orvane
