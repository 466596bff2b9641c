/*
 * Turns field values into the text that controls show, and typed text back into values, both by
 * the same regional formats. displayText picks the form by the value's own kind; parseFieldText
 * goes by the column's kind and holds integers and exact decimals to the column's SQL type as
 * well. Text that fails leaves through invalid, which throws. FieldCharacterValidator works
 * earlier, while the user types, and judges single characters only.
 */
#include "fieldtext.h"

#include "errors.h"
#include "numberformat.h"
#include "visibletext.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>

namespace orvane {

namespace {

QString withSeparator(QString text, QChar separator)
{
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

// Only a two-digit year field leaves the century open.
bool hasTwoDigitYear(const QString &format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

// A two-digit year lands within fifty years either side of this one, so "26" is 2026, not 1926.
QDate inCenturyWindow(QDate date)
{
    const int now = QDate::currentDate().year();
    // Only the last two digits of the parsed year count, whatever century the parser put before
    // them. In 2026, 75 gives 2075 and stays, while 76 gives 2076 and drops to 1976; in 2060, 05
    // gives 2005 and rises to 2105. The window holds exactly one hundred years, so a two-digit
    // year has one place in it.
    int year = now - now % 100 + date.year() % 100;
    if (year > now + 49)
        year -= 100;
    else if (year < now - 50)
        year += 100;
    return QDate(year, date.month(), date.day());
}

// Tries each date pattern with the long time first and then alone; the first that matches the
// whole text wins, and a date alone means midnight.
std::optional<DateTime> parseDateTime(const QString &text, const RegionalFormats &formats)
{
    // Where the region writes two-digit years, a year typed in full is still taken as typed: only two
    // digits leave the century open.
    const QString regional = formats.shortDateFormat;
    const bool twoDigitYear = hasTwoDigitYear(regional);
    QStringList dates{regional};
    if (twoDigitYear)
        dates << QString(regional).replace(QLatin1String("yy"), QLatin1String("yyyy"));
    for (const QString &date : std::as_const(dates)) {
        for (const QString &format : {date + u' ' + formats.longTimeFormat, date}) {
            QDateTime dt = formats.locale.toDateTime(text, format);
            if (!dt.isValid())
                continue;
            QDate d = dt.date();
            // A year read by the four-digit pattern, such as 1926, must stay out of the window,
            // which would make it 2026.
            if (twoDigitYear && date == regional)
                d = inCenturyWindow(d);
            const QTime t = dt.time();
            return DateTime::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
        }
    }
    return DateTime::parse(QStringView(text)); // the ISO form is understood in every region
}

// The 38th power is the largest a signed 128-bit integer holds, hence the tests of whole and
// dropped against 38.
Int128 tenTo(int n)
{
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Whether a number fits the field's SQL type as the server would store it: a binary integer within
// its width, an exact decimal with no more digits before the point than its precision less its scale
// once rounded (half away from zero, as servers do) to that scale. A type that says no more fits
// anything the field's kind holds.
bool fitsColumnType(const Decimal &number, const ColumnInfo &field)
{
    if (field.family == SqlFamily::Integer) {
        Q_ASSERT(number.scale == 0);
        switch (field.precision) {
        case 3: // tinyint
            return number.units >= 0 && number.units <= 255;
        case 5:
            return number.units >= -32768 && number.units <= 32767;
        case 10:
            return number.units >= -2147483648LL && number.units <= 2147483647;
        // parseFieldText has already held the number to the range of qint64.
        default:
            return true;
        }
    }
    const int whole = field.precision - field.scale;
    if (field.family != SqlFamily::Decimal || field.precision <= 0 || whole > 38)
        return true;
    Int128 magnitude = number.units < 0 ? -number.units : number.units;
    int scale = number.scale;
    if (scale > field.scale) {
        const int dropped = scale - field.scale;
        // The units stay below half of the 39th power of ten, so the number rounds to zero.
        if (dropped > 38) {
            magnitude = 0;
        } else {
            // For precision 5 and scale 2, 999.995 has units 999995 at scale 3: the divisor is 10
            // and the rest 5, so it rounds up to 100000, whose whole part 1000 is too large;
            // 999.994 gives 99999 and fits. Comparing rest with divisor - rest avoids doubling
            // rest, which could overflow.
            const Int128 divisor = tenTo(dropped), rest = magnitude % divisor;
            magnitude = magnitude / divisor + (rest >= divisor - rest ? 1 : 0);
        }
        scale = field.scale;
    }
    return magnitude / tenTo(scale) < tenTo(std::max(whole, 0));
}

// The single arg call fills all three places in one pass, so a "%2" in the typed text stays as
// typed.
[[noreturn]] void invalid(const QString &text, const char *what, const ColumnInfo &field)
{
    throw Error(
        QStringLiteral("'%1' is not a valid %2 value for field '%3'").arg(text, QLatin1String(what), field.name));
}

} // namespace

QString displayText(const Value &value, const RegionalFormats &formats)
{
    if (value.isNull())
        return QString();
    switch (value.kind()) {
    case FieldKind::Integer:
        return QString::number(value.asInteger());
    case FieldKind::Decimal:
        return withSeparator(value.asDecimal().toString(), formats.decimalSeparator);
    case FieldKind::Fixed4:
        // The units count ten-thousandths: 12500 at scale 4 reads 1.25.
        return withSeparator(Decimal{value.asFixed4().units, 4}.toString(), formats.decimalSeparator);
    case FieldKind::Float:
        return formatGeneral(value.asFloat(), formats.decimalSeparator);
    case FieldKind::DateTime: {
        int y, mo, d, h, mi, s, ms;
        value.asDateTime().toParts(y, mo, d, h, mi, s, ms);
        QString text = formats.locale.toString(QDate(y, mo, d), formats.shortDateFormat);
        if (h || mi || s || ms)
            text += u' ' + formats.locale.toString(QTime(h, mi, s, ms), formats.longTimeFormat);
        return text;
    }
    case FieldKind::Text:
        return visibleText(value.asText());
    }
    return QString();
}

bool isNumeric(FieldKind kind)
{
    return kind == FieldKind::Integer || kind == FieldKind::Decimal || kind == FieldKind::Fixed4 ||
           kind == FieldKind::Float;
}

Qt::Alignment displayAlignment(FieldKind kind)
{
    return (isNumeric(kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

Value parseFieldText(const QString &text, const ColumnInfo &field, const RegionalFormats &formats)
{
    // Blanks are not empty: an integer field refuses them and a text field stores them. An emptied
    // text field becomes null, not an empty string.
    if (text.isEmpty())
        return Value();
    switch (field.kind) {
    case FieldKind::Integer: {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        // toLongLong skips surrounding blanks, so the comparison with the trimmed text is what
        // refuses " 12".
        if (!ok || text.trimmed() != text || !fitsColumnType(Decimal::fromInteger(v), field))
            invalid(text, "integer", field);
        return v;
    }
    case FieldKind::Decimal:
    case FieldKind::Fixed4:
    case FieldKind::Float: {
        // Only the regional separator marks decimals: "1.5" where the separator is "," is no number.
        if (formats.decimalSeparator != u'.' && text.contains(u'.'))
            invalid(text, field.kind == FieldKind::Float ? "floating point" : "decimal", field);
        const QString plain = QString(text).replace(formats.decimalSeparator, u'.');
        const std::optional<Decimal> d = Decimal::parse(QStringView(plain));
        if (field.kind == FieldKind::Float) {
            if (!d)
                invalid(text, "floating point", field);
            return d->toDouble();
        }
        // For Fixed4, rescaled(4) serves only as a test; the value returned is still the Decimal
        // as parsed.
        if (!d || (field.kind == FieldKind::Fixed4 && !d->rescaled(4)) || !fitsColumnType(*d, field))
            invalid(text, "decimal", field);
        return *d;
    }
    case FieldKind::DateTime:
        if (const std::optional<DateTime> dt = parseDateTime(text.trimmed(), formats))
            return *dt;
        invalid(text, "date and time", field);
    case FieldKind::Text:
        return text;
    }
    return text;
}

bool hasCharacterFilter(FieldKind kind) { return isNumeric(kind); }

FieldCharacterValidator::FieldCharacterValidator(FieldKind kind, QChar decimalSeparator, QObject *parent)
    : QValidator(parent), m_kind(kind), m_separator(decimalSeparator)
{
}

bool FieldCharacterValidator::accepts(QChar c) const
{
    // isDigit also accepts the digits of other scripts; the bound of 128 leaves only 0 to 9 for
    // numeric fields.
    if (c.isDigit() && c.unicode() < 128)
        return true;
    if (c == u'+' || c == u'-')
        return true;
    switch (m_kind) {
    case FieldKind::Integer:
        return false;
    case FieldKind::Decimal:
    case FieldKind::Fixed4:
        return c == m_separator;
    case FieldKind::Float:
        return c == m_separator || c == u'e' || c == u'E';
    default:
        return true;
    }
}

// There is no Intermediate answer: "", "-" and "1-+" are all Acceptable, so a half-typed number
// does not hold the user in the box, and parseFieldText decides at the write.
QValidator::State FieldCharacterValidator::validate(QString &input, int &) const
{
    for (const QChar c : input)
        if (!accepts(c))
            return Invalid;
    return Acceptable;
}

} // namespace orvane
