#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace orvane {

// A text as a spreadsheet program should take it when pasted or opened: as the text, never as a
// formula. A text starting with '=', '+', '-', '@', a tab or a carriage return, which spreadsheets
// read as a formula (a hyperlink carrying other cells' contents, say), gets a leading apostrophe,
// their mark for "text as typed"; except a number as the program shows numbers in either regional
// form ("-4.5", "-1,234.50", "-1.234,50", "-1.5E20"), which stays a number. Any other text is
// returned as it is.
QString spreadsheetText(const QString &text);

// Texts as spreadsheet programs read them in delimited files and pasted rows: each as
// spreadsheetText() makes it, then a field holding the separator, a double quote or a line break is
// wrapped in double quotes, each quote inside doubled; any other field goes as it is.
QString delimitedField(const QString &text, QChar separator);
// The fields of one row, each as above, between separators; no line end.
QString delimitedRow(const QStringList &fields, QChar separator);

// The list separator that goes with a decimal separator: where the decimal point is a comma,
// numbers hold commas and fields are separated by semicolons.
QChar listSeparator(QChar decimalSeparator);

} // namespace orvane
