#include "delimitedtext.h"

namespace orvane {

QString delimitedField(const QString &text, QChar separator)
{
    const bool quoted = text.contains(separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    QString out = text;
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
