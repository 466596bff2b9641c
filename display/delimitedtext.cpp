#include "delimitedtext.h"

#include <QRegularExpression>

namespace orvane {

namespace {

// A negative number in the program's own number form with either decimal separator, group
// separators of the other kind allowed as they are typed in texts, and the general form's exponent.
// Only digits and separators: nothing a spreadsheet could run.
bool isNegativeNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-(?:(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\\.[0-9]+)?|"
                                                          "(?:[0-9]+|[0-9]{1,3}(?:\\.[0-9]{3})+)(?:,[0-9]+)?)"
                                                          "(?:E-?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString spreadsheetText(const QString &text)
{
    if (text.isEmpty() || !QStringView(u"=+-@\t\r").contains(text.front()))
        return text;
    if (text.front() == u'-' && isNegativeNumber(text))
        return text;
    return u'\'' + text;
}

QString delimitedField(const QString &text, QChar separator)
{
    const QString field = spreadsheetText(text);
    const bool quoted =
        field.contains(separator) || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
    if (!quoted)
        return field;
    QString out = field;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString delimitedRow(const QStringList &fields, QChar separator)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &field : fields)
        out << delimitedField(field, separator);
    return out.join(separator);
}

QChar listSeparator(QChar decimalSeparator) { return decimalSeparator == u',' ? u';' : u','; }

} // namespace orvane
