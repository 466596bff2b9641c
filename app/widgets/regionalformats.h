#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

namespace orvane {

// The user's regional settings that decide how field values read: the decimal separator, the short
// date format and the long time format (QLocale's format strings). Controls take a copy, so tests and
// the window can show values in any region without touching the system's settings.
struct RegionalFormats {
    QChar decimalSeparator = u'.';
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
    // Names of months, days and the AM/PM markers, for formats that use them.
    QLocale locale = QLocale::c();

    static RegionalFormats fromLocale(const QLocale &locale);
    static RegionalFormats system() { return fromLocale(QLocale::system()); }
};

// Field values are naive date-times: a long time format's time-zone designator ("t") would name a
// zone they do not have, so it goes, with the blank before it.
QString withoutTimeZone(const QString &timeFormat);

} // namespace orvane
