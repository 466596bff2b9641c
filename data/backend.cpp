/*
 * Builds the SQL text for inserts and whole-table reads, and collects result sets into typed
 * columns. Statements take their values as ? markers, and insertReturning passes the parameters
 * beside the text. For batches, lastResultNamed tests each result set with answersWith and reads
 * the matching ones through readAll.
 */
#include "backend.h"

#include "errors.h"

#include <algorithm>

namespace orvane {

QString quoteIdentifier(const QString &name, QChar open, QChar close)
{
    QString quoted = name;
    // Only the closing character can end the name early, so an opening one stays single: a]b
    // between brackets becomes [a]]b].
    quoted.replace(close, QString(2, close));
    return open + quoted + close;
}

void throwCancelled() { throw ProviderError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"), 0); }

QString Backend::insertStatement(const QString &table, const QStringList &names, const QString &output) const
{
    // An empty column list is not valid everywhere, so an insert without names takes this form.
    // The output text follows the table name directly and must bring its own leading space.
    if (names.isEmpty())
        return QStringLiteral("%1 INTO %2%3 DEFAULT VALUES")
            .arg(writeVerb(QStringLiteral("INSERT")), quoteIdentifier(table), output);
    QStringList quoted, marks;
    for (const QString &name : names) {
        quoted << quoteIdentifier(name);
        marks << QStringLiteral("?");
    }
    // One arg() call fills all places in a single pass, so a %1 inside a column name is not taken
    // for a place.
    return QStringLiteral("%1 INTO %2 (%3)%4 VALUES (%5)")
        .arg(writeVerb(QStringLiteral("INSERT")), quoteIdentifier(table), quoted.join(QLatin1String(", ")), output,
             marks.join(QLatin1String(", ")));
}

QString Backend::selectEveryRow(const QString &table, const QStringList &columns) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1String(", ")), table);
}

bool sameDescription(const ColumnInfo &a, const ColumnInfo &b)
{
    return a.name == b.name && a.kind == b.kind && a.precision == b.precision && a.scale == b.scale &&
           a.family == b.family;
}

InsertedRow Backend::insertReturning(const QString &table, const QStringList &names,
                                     const std::vector<Parameter> &params)
{
    return {execute(insertStatement(table, names), params), std::nullopt};
}

std::vector<Column> readAll(ResultSet &result)
{
    std::vector<Column> columns;
    for (const ColumnInfo &info : result.columns())
        columns.emplace_back(info);
    // A short block does not end the loop, only a fetch of 0 rows does. With no rows the columns
    // come back empty, but still one per result column.
    while (result.fetch(columns, 64) > 0) {
    }
    return columns;
}

bool answersWith(const ResultSet &result, const QStringList &names)
{
    const std::vector<ColumnInfo> &columns = result.columns();
    // With both ends given, std::equal also compares the lengths, so a missing or extra column
    // gives false.
    return std::equal(columns.begin(), columns.end(), names.begin(), names.end(),
                      [](const ColumnInfo &c, const QString &name) { return c.name == name; });
}

std::optional<std::vector<Column>> lastResultNamed(ResultSet &result, const QStringList &names)
{
    std::optional<std::vector<Column>> found;
    // The result already stands on its first set, so that one is tested before nextResult() moves
    // on. A later match replaces an earlier one, even when it has no rows.
    do {
        if (answersWith(result, names))
            found = readAll(result);
    } while (result.nextResult());
    return found;
}

} // namespace orvane
