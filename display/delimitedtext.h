#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace orvane {

// Texts as spreadsheet programs read them in delimited files and pasted rows: a field holding the
// separator, a double quote or a line break is wrapped in double quotes, each quote inside doubled;
// any other field goes as it is.
QString delimitedField(const QString &text, QChar separator);
// The fields of one row, each as above, between separators; no line end.
QString delimitedRow(const QStringList &fields, QChar separator);

// The list separator that goes with a decimal separator: where the decimal point is a comma,
// numbers hold commas and fields are separated by semicolons.
QChar listSeparator(QChar decimalSeparator);

} // namespace orvane
