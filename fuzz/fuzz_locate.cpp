// TADOTable::Locate with any text, the way the folio search passes what the user typed: a text value,
// here on a column of every kind, with every option and under a few filters. A locate on an open
// table in browse state has no error to give (a closed table, a refused post and a found row that
// is not shown are the only ones), and it finds what a plain scan over the rows finds: the first
// shown row, in ascending order of the column, whose value the text denotes.
//
// Input: one byte choosing the column, the options and the filter, then the text, in UTF-8.

#include "adoconnection.h"
#include "adotable.h"
#include "backend.h"
#include "fuzzsupport.h"
#include "sqlitebackend.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::fuzz;

namespace {

// Twelve invoices; the values sit where lookups go wrong: duplicates, the ends of 64 bits, prefixes
// of one another, accents and case pairs, negative zero, NULLs.
struct Row {
    Value entry, num, name, total, amount, rate, date;
};

Value dec(const char *text) { return *Decimal::parse(std::string_view(text)); }
Value txt(const char *utf8) { return QString::fromUtf8(utf8); }
Value when(const char *text) { return *DateTime::parse(std::string_view(text)); }

const Row kRows[] = {
    {1, 120, txt("Ángel"), dec("100"), dec("12.5"), 0.5, when("2026-03-15")},
    {2, 12, txt("Beto"), dec("0.5"), dec("0"), 0.1, when("2026-03-15 10:00:00")},
    {3, 7, txt("Carla"), dec("-0.5"), dec("-3.25"), 1e15, when("1899-12-30")},
    {4, 12, txt("Ñoño"), dec("42.000001"), dec("100"), -0.0, when("2024-02-29 08:05:03.250")},
    {5, Value(), txt("ángela"), dec("0"), Value(), 42.0, Value()},
    {6, -5, txt("Beatriz"), Value(), dec("0.0001"), 9007199254740992.0, when("2026-03-15")},
    {7, 0, txt(""), dec("1234567890123.123456"), dec("99999999999.9999"), Value(), when("0001-01-01")},
    {8, qint64(9223372036854775807), txt("12"), dec("-0.000001"), dec("-99999999999.9999"), 0.0,
     when("9999-12-31 23:59:59.999")},
    {9, qint64(-9223372036854775807 - 1), txt("123"), dec("100.000000"), dec("12.50"), -1e-300, when("1970-01-01")},
    {10, 1200, txt("straße"), dec("7"), dec("7"), 7.0, when("2026-03-15 10:00")},
    {11, 45, txt("İstanbul"), dec("99999999999999.999999"), dec("1"), 1e300, when("2000-02-29")},
    {12, 12, Value(), dec("0"), dec("12.5"), 0.5, when("1969-12-31 23:59:59.999")},
};

enum Col { Entry, Num, Name, Total, Amount, Rate, Date };

struct Fixture {
    QTemporaryDir dir;
    TADOConnection connection;
    TADOTable table;

    Fixture()
    {
        const QString ini = dir.filePath(QStringLiteral("orvane.ini"));
        QFile f(ini);
        // Writable by the user alone whatever the umask, as every settings file must be.
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            f.write("[Database]\nBackend=sqlite\nFile=company.sqlite\n") < 0)
            std::abort();
        f.close();
        {
            SqliteBackend db(dir.filePath(QStringLiteral("company.sqlite")), true);
            db.execute(QStringLiteral(
                "CREATE TABLE \"OINV\" (\"DocEntry\" int NOT NULL PRIMARY KEY, \"DocNum\" int, \"CardName\" "
                "nvarchar(60), \"DocTotal\" numeric(19,6), \"Amount\" money, \"Rate\" float, \"DocDate\" "
                "datetime)"));
            for (const Row &r : kRows)
                db.execute(QStringLiteral("INSERT INTO \"OINV\" VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {{FieldKind::Integer, r.entry},
                            {FieldKind::Integer, r.num},
                            {FieldKind::Text, r.name},
                            {FieldKind::Decimal, r.total},
                            {FieldKind::Fixed4, r.amount},
                            {FieldKind::Float, r.rate},
                            {FieldKind::DateTime, r.date}});
        }
        connection.setConfigurationFile(ini);
        table.setObjectName(QStringLiteral("ADOTable1"));
        table.setConnection(&connection);
        table.setTableName(QStringLiteral("OINV"));
        table.open();
        if (table.recordCount() != int(std::size(kRows)))
            std::abort();
        // SQLite keeps 15 digits of a number it stores as REAL: judge by what was read, not written.
        for (int p = 0; p < table.recordCount(); ++p)
            for (int c = Entry; c <= Date; ++c)
                values[std::size_t(p)][std::size_t(c)] = table.valueAt(p, c);
    }

    // The stored values, as the table read them, by storage row.
    Value stored(std::size_t row, Col col) const { return values[row][std::size_t(col)]; }

    std::array<Value, 7> values[std::size(kRows)];
};

std::optional<qint64> wholeNumber(QStringView t)
{
    bool negative = false;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    unsigned long long magnitude = 0;
    int digits = 0; // past leading zeros
    for (const QChar c : t) {
        if (!isDigit(c))
            return std::nullopt;
        if (magnitude != 0 || c != u'0')
            ++digits;
        if (digits > 19)
            return std::nullopt;
        magnitude = magnitude * 10 + unsigned(c.unicode() - '0');
    }
    if (magnitude > (negative ? (1ull << 63) : (1ull << 63) - 1))
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Whether the typed text denotes the stored value, read apart from the column's own conversions.
bool denotes(const QString &typed, const Value &v, TLocateOptions options)
{
    if (v.isNull())
        return false;
    if (v.kind() == FieldKind::Text) {
        const Qt::CaseSensitivity cs = options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options.testFlag(loPartialKey) ? v.asText().startsWith(typed, cs) : v.asText().compare(typed, cs) == 0;
    }
    const QString t = typed.trimmed();
    switch (v.kind()) {
    case FieldKind::Integer:
        return wholeNumber(t) == v.asInteger();
    case FieldKind::Decimal:
    case FieldKind::Fixed4: {
        const auto r = readDecimal(t);
        return r && r->fits() && r->canonical == v.toString();
    }
    case FieldKind::Float: {
        const auto r = readDecimal(t);
        return r && r->fits() && std::strtod(r->canonical.toLatin1().constData(), nullptr) == v.asFloat();
    }
    case FieldKind::DateTime: {
        const auto r = readDateTime(t);
        return r && r->msecsSinceEpoch() == v.asDateTime().msecs;
    }
    default:
        return false;
    }
}

// Ascending order of the column, ties in row order: texts by their UTF-8 bytes.
bool sortsBefore(const Value &a, std::size_t rowA, const Value &b, std::size_t rowB)
{
    if (a.kind() == FieldKind::Text && a.asText() != b.asText())
        return a.asText().toUtf8() < b.asText().toUtf8();
    return rowA < rowB;
}

const char *const kFilters[] = {"", "DocEntry>3", "DocNum<>12", "DocEntry<0"};

bool passesFilter(const Fixture &f, std::size_t row, int filter)
{
    const Value entry = f.stored(row, Entry), num = f.stored(row, Num);
    switch (filter) {
    case 1:
        return entry.asInteger() > 3;
    case 2:
        return !num.isNull() && num.asInteger() != 12;
    case 3:
        return entry.asInteger() < 0;
    default:
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture f;
    if (size == 0)
        return 0;
    // The key field as the caller names it: any case, blanks around; the last one does not exist.
    static const struct {
        const char *name;
        int col;
    } kFields[] = {{"Docnum", Num},    {" DOCNUM ", Num}, {"CardName", Name}, {"DocTotal", Total},
                   {"amount", Amount}, {"Rate", Rate},    {"DocDate", Date},  {"Nope", -1}};
    const auto &field = kFields[data[0] & 7];
    const TLocateOptions options = TLocateOptions::fromInt((data[0] >> 3) & 3);
    const int filter = (data[0] >> 5) & 3;
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    if (f.table.Filter() != QLatin1String(kFilters[filter]))
        f.table.setFilter(QString::fromLatin1(kFilters[filter]));
    const Value before = f.table.FieldValues(QStringLiteral("DocEntry"));

    std::optional<std::size_t> expected;
    if (field.col >= 0) {
        for (std::size_t row = 0; row < std::size(kRows); ++row) {
            const Value v = f.stored(row, Col(field.col));
            if (passesFilter(f, row, filter) && denotes(typed, v, options) &&
                (!expected || sortsBefore(v, row, f.stored(*expected, Col(field.col)), *expected)))
                expected = row;
        }
    }

    const QString call = QStringLiteral("Locate(%1, %2, options %3) under filter \"%4\"")
                             .arg(QLatin1String(field.name), shown(typed))
                             .arg(options.toInt())
                             .arg(QLatin1String(kFilters[filter]));
    bool found = false;
    try {
        found = f.table.Locate(QString::fromLatin1(field.name), Value(typed), options);
    } catch (const std::exception &e) {
        fail("a locate in browse state gives no error",
             call + QStringLiteral(" threw: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        fail("a locate in browse state gives no error", call + QStringLiteral(" threw something not an exception"));
    }
    const Value now = f.table.FieldValues(QStringLiteral("DocEntry"));
    if (found != expected.has_value() || (expected && now != f.stored(*expected, Entry)) || (!found && now != before))
        fail("a locate finds the first shown row the text denotes, and a miss moves nothing",
             call + QStringLiteral(": found %1, now at DocEntry %2; a scan finds %3")
                        .arg(int(found))
                        .arg(now.toString(),
                             expected ? f.stored(*expected, Entry).toString() : QStringLiteral("nothing")));
    return 0;
}
