// DateTime::parse on any text, as SQLite date columns and users hold them: it accepts exactly the
// grammar's texts that name a real moment, both overloads read alike, the moment is the text's, and
// its ISO text reads back as itself.

#include "fuzzsupport.h"
#include "value.h"

#include <string_view>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

QString describe(const std::optional<DateTime> &dt) { return dt ? dt->toIsoString() : QStringLiteral("rejected"); }

void check(const QString &text, std::optional<DateTime> parsed)
{
    const auto fromText = DateTime::parse(QStringView(text));
    if (parsed != fromText)
        fail("both overloads read a text alike",
             shown(text) + QStringLiteral(": %1 and %2").arg(describe(parsed), describe(fromText)));

    const auto reading = readDateTime(text);
    if (fromText.has_value() != reading.has_value())
        fail("a text is accepted exactly when it names a real moment",
             shown(text) + QStringLiteral(" was ") + describe(fromText));
    if (!fromText)
        return;
    if (fromText->msecs != reading->msecsSinceEpoch())
        fail("the moment is the text's",
             shown(text) + QStringLiteral(": %1 ms, not %2").arg(fromText->msecs).arg(reading->msecsSinceEpoch()));

    int y, mo, d, h, mi, s, ms;
    fromText->toParts(y, mo, d, h, mi, s, ms);
    if (y != reading->year || mo != reading->month || d != reading->day || h != reading->hour ||
        mi != reading->minute || s != reading->second || ms != reading->msec)
        fail("toParts gives the text's parts back", shown(text) + QStringLiteral(" -> ") + fromText->toIsoString());

    QString expectedIso = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    if (ms != 0)
        expectedIso += QString::asprintf(".%03d", ms);
    const QString iso = fromText->toIsoString();
    if (iso != expectedIso)
        fail("toIsoString writes yyyy-MM-dd HH:mm:ss[.zzz]", shown(text) + QStringLiteral(" -> ") + iso);
    if (DateTime::parse(QStringView(iso)) != fromText)
        fail("the ISO text reads back as the same moment", shown(text) + QStringLiteral(" -> ") + iso);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Byte for byte, and as the UTF-8 the database hands over (no other character may pass as a digit).
    check(QString::fromLatin1(bytes.data(), qsizetype(size)), DateTime::parse(bytes));
    const QString utf8 = QString::fromUtf8(bytes.data(), qsizetype(size));
    check(utf8, DateTime::parse(QStringView(utf8)));
    return 0;
}
