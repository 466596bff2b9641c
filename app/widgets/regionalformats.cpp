/*
 * Derives display formats from a QLocale, with a point where it names no decimal separator, and
 * takes time-zone letters out of time formats.
 */
#include "regionalformats.h"

namespace orvane {

RegionalFormats RegionalFormats::fromLocale(const QLocale &locale)
{
    RegionalFormats f;
    const QString point = locale.decimalPoint();
    f.decimalSeparator = point.isEmpty() ? QChar(u'.') : point.front();
    f.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    f.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    f.locale = locale;
    return f;
}

QString withoutTimeZone(const QString &timeFormat)
{
    QString out;
    bool quoted = false;
    for (const QChar c : timeFormat) {
        if (c == u'\'')
            quoted = !quoted;
        // "HH:mm:ss t" becomes "HH:mm:ss"; a t between single quotes is literal text and stays.
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back().isSpace()) // the blank that separated it
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

} // namespace orvane
