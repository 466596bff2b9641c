#include "sqlitebackend.h"

#include "errors.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <sqlite3.h>

namespace orvane {

namespace {

// With a connection, the text is that of its latest failure, so this must run before another call
// on the same connection replaces it. Without one, only the general text for the code is
// available.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc)
{
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw ProviderError(trimProviderMessage(QString::fromUtf8(text)), QString(), rc);
}

// SQLite numbers parameters from 1, so params[0] fills the first placeholder. Placeholders beyond
// the list stay NULL, while a surplus parameter gives SQLITE_RANGE and throws. The statement must
// be new or reset, since SQLite refuses to bind to one that is part way through its rows.
void bindParameters(sqlite3 *db, sqlite3_stmt *stmt, const std::vector<Parameter> &params)
{
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int n = int(i) + 1;
        const Value &v = params[i].value;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, n);
        } else {
            switch (v.kind()) {
            case FieldKind::Integer:
                rc = sqlite3_bind_int64(stmt, n, v.asInteger());
                break;
            case FieldKind::Float:
                rc = sqlite3_bind_double(stmt, n, v.asFloat());
                break;
            // Dates take this way too, as ISO text such as "2024-03-05 14:07:09", the form
            // readCell() parses back.
            default: {
                // Decimals go in as text so that no binary rounding happens on the way; the column's
                // NUMERIC affinity keeps them exact (it only converts when that loses nothing).
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once: the array is gone at the
                // end of this block, before the statement is stepped.
                rc = sqlite3_bind_text(stmt, n, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
    }
}

class SqliteResultSet : public ResultSet
{
public:
    // Takes the statement, bound, and runs it to its first row: only then does it describe what it
    // returns. A statement prepared before another session changed the table's columns is prepared
    // again by that step, and described before it as the table was.
    SqliteResultSet(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const QString message = trimProviderMessage(QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(stmt);
            throw ProviderError(message, QString(), rc);
        }
        m_pending = rc == SQLITE_ROW;
        m_done = rc == SQLITE_DONE;
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            const char *decl = sqlite3_column_decltype(stmt, i);
            m_columns.push_back(
                sqliteColumnInfo(QString::fromUtf8(sqlite3_column_name(stmt, i)), QString::fromUtf8(decl ? decl : "")));
        }
        m_above.resize(m_columns.size());
    }
    ~SqliteResultSet() override { sqlite3_finalize(m_stmt); }

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }

    std::size_t fetch(std::vector<Column> &into, std::size_t maxRows) override
    {
        std::size_t rows = 0;
        while (!m_done && rows < maxRows) {
            if (!std::exchange(m_pending, false)) {
                const int rc = sqlite3_step(m_stmt);
                if (rc == SQLITE_DONE) {
                    m_done = true;
                    break;
                }
                if (rc != SQLITE_ROW)
                    throwSqlite(m_db, rc);
            }
            // The cell's value object, read with the sqlite3_value_* calls: each sqlite3_column_* call
            // looks the cell up again and checks the session's state on the way out, which costs as much
            // as storing the value. The value is only read here, on the one thread that uses the session.
            for (int i = 0; i < int(m_columns.size()); ++i)
                readCell(into[std::size_t(i)], i, sqlite3_column_value(m_stmt, i));
            ++rows;
        }
        return rows;
    }

private:
    void readCell(Column &column, int i, sqlite3_value *cell)
    {
        const int type = sqlite3_value_type(cell);
        if (type == SQLITE_NULL)
            return column.appendNull();
        switch (column.kind()) {
        case FieldKind::Text:
            return column.appendText(textOf(cell));
        case FieldKind::Integer:
            if (type == SQLITE_INTEGER)
                return column.appendInteger(sqlite3_value_int64(cell));
            break;
        case FieldKind::Float:
            return column.appendFloat(sqlite3_value_double(cell));
        case FieldKind::Decimal:
        case FieldKind::Fixed4:
            if (type == SQLITE_INTEGER) {
                const Decimal d = Decimal::fromInteger(sqlite3_value_int64(cell));
                if (column.kind() == FieldKind::Decimal)
                    return column.appendDecimal(d);
                return column.appendFixed4(d);
            }
            // A REAL is rendered with 15 significant digits, which is exactly what NUMERIC affinity
            // kept when it converted the stored text.
            {
                const std::string_view text = textOf(cell);
                if (type == SQLITE_TEXT && repeatsAbove(column, i, text))
                    return;
                if (const auto d = Decimal::parse(text)) {
                    if (column.kind() == FieldKind::Decimal)
                        column.appendDecimal(*d);
                    else
                        column.appendFixed4(*d);
                    return remember(column, i, type == SQLITE_TEXT ? text : std::optional<std::string_view>());
                }
            }
            break;
        case FieldKind::DateTime:
            if (type == SQLITE_TEXT) {
                const std::string_view text = textOf(cell);
                if (repeatsAbove(column, i, text))
                    return;
                if (const auto dt = DateTime::parse(text)) {
                    column.appendInteger(dt->msecs);
                    return remember(column, i, text);
                }
            }
            break;
        }
        // SQLite lets any column hold anything: a value that does not fit the declared type is a
        // damaged database, and saying so beats showing a made-up value.
        throw DatabaseError(QStringLiteral("Column '%1' holds a value that is not a valid %2")
                                .arg(column.name(), kindName(column.kind())));
    }

    // The cell, not NULL, as the text SQLite holds (rendered so when it holds another type).
    static std::string_view textOf(sqlite3_value *cell)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(cell));
        return text ? std::string_view(text, std::size_t(sqlite3_value_bytes(cell))) : std::string_view();
    }

    // Whether the cell's text is that of the one above it, which was parsed into the column last; if
    // so, the column has its value again. Decimals and dates are stored as texts that repeat down a
    // column more often than not, and comparing a few bytes costs much less than parsing them.
    bool repeatsAbove(Column &column, int i, std::string_view text)
    {
        Above &above = m_above[std::size_t(i)];
        if (above.column != &column || above.rows != column.size() ||
            !sameBytes(std::string_view(above.text, above.size), text))
            return false;
        column.appendRepeat();
        ++above.rows;
        return true;
    }
    // After a value was appended from the cell: its text, for the row below, or none when the cell
    // held another type or a text too long to be worth keeping.
    void remember(const Column &column, int i, std::optional<std::string_view> text)
    {
        Above &above = m_above[std::size_t(i)];
        above.column = text && text->size() <= sizeof above.text ? &column : nullptr;
        above.rows = column.size();
        if (above.column) {
            above.size = text->size();
            std::memcpy(above.text, text->data(), text->size());
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    std::vector<ColumnInfo> m_columns;
    bool m_pending = false; // the first row, stepped to by the constructor and not read yet
    bool m_done = false;
    // Per column: the text of the last value read from text, while the column it went into has not
    // changed since (the same column, as many rows as then).
    struct Above {
        const Column *column = nullptr;
        std::size_t rows = 0;
        std::size_t size = 0;
        char text[32]; // a date-time's 19 bytes, a decimal's 38 digits seldom
    };
    std::vector<Above> m_above;
};

} // namespace

// Splits a declaration into name, precision and scale: "numeric(19,6)" gives "numeric", 19 and 6,
// and "nvarchar(100)" gives 100 and 0. One the pattern cannot split, such as "varchar(max)", is
// compared whole and has no size. Whatever fits no family below is Text.
ColumnInfo sqliteColumnInfo(const QString &name, const QString &declaredType)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    const auto m = re.match(declaredType);
    const QString type = m.hasMatch() ? m.captured(1).toLower() : declaredType.toLower();
    const bool sized = m.hasMatch() && !m.captured(2).isEmpty();
    int precision = sized ? m.captured(2).toInt() : 0;
    int scale = m.hasMatch() && !m.captured(3).isEmpty() ? m.captured(3).toInt() : 0;

    SqlFamily family = SqlFamily::Text;
    // A declared size is dropped for integers: "int(11)" gets precision 10 from the table below,
    // not 11.
    if (type.contains(QLatin1String("int")) || type == QLatin1String("bit")) {
        family = SqlFamily::Integer;
        // The digits of the widest value, as ODBC drivers describe these types.
        precision = type == QLatin1String("bit")              ? 1
                    : type.startsWith(QLatin1String("tiny"))  ? 3
                    : type.startsWith(QLatin1String("small")) ? 5
                    : type.startsWith(QLatin1String("big"))   ? 19
                                                              : 10;
    } else if (type.startsWith(QLatin1String("numeric")) || type.startsWith(QLatin1String("decimal"))) {
        family = SqlFamily::Decimal;
        if (!sized) { // no declared size: keep every digit
            precision = 38;
            scale = 6;
        }
    } else if (type.contains(QLatin1String("money"))) {
        family = SqlFamily::Money;
    } else if (type == QLatin1String("real") || type.startsWith(QLatin1String("float")) ||
               type.startsWith(QLatin1String("double"))) {
        family = SqlFamily::Float;
    } else if (type.startsWith(QLatin1String("date")) || type.startsWith(QLatin1String("time")) ||
               type == QLatin1String("smalldatetime")) {
        family = SqlFamily::DateTime;
    }
    return {name, fieldKindFor(family, precision, scale), precision, scale, family};
}

SqliteBackend::SqliteBackend(const QString &path, bool createIfMissing, int busyTimeoutSeconds, bool readOnly)
{
    if (!createIfMissing && !QFileInfo::exists(path))
        throw ProviderError(QStringLiteral("The database file '%1' does not exist").arg(path), QString(), 0);
    // One session is only ever used by one thread at a time: SQLite's own per-call locking is waste.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (createIfMissing ? SQLITE_OPEN_CREATE : 0)) |
        SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = trimProviderMessage(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ProviderError(QStringLiteral("%1: %2").arg(path, message), QString(), rc);
    }
    // A file may come from anywhere, and its schema carries code that runs when it is read or written:
    // that code gets no function or virtual table with side effects (the trusted schema off), and no
    // statement may rewrite the schema or the file's pages behind SQLite's back (defensive mode).
    int defensive = 0, trustedSchema = 1;
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || !defensive ||
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trustedSchema) != SQLITE_OK || trustedSchema) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ProviderError(
            QStringLiteral("%1: this SQLite library cannot shield the program from the file's own code").arg(path),
            QString(), SQLITE_ERROR);
    }
    // The same patience as a server statement; none set is no limit, as there.
    sqlite3_busy_timeout(m_db, busyTimeoutSeconds > 0 ? busyTimeoutSeconds * 1000 : std::numeric_limits<int>::max());
    sqlite3_progress_handler(m_db, 1000, &SqliteBackend::progress, this);
    // A server keeps its references; SQLite does only when asked, once per session.
    sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    // Every table is read whole, each page once: a larger page cache would only hold memory, once for
    // each of the sessions that read the tables at once.
    sqlite3_exec(m_db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
}

SqliteBackend::~SqliteBackend()
{
    // The cached statement goes first, as sqlite3_close() would refuse while it exists. A null one
    // is ignored.
    sqlite3_finalize(m_cached);
    sqlite3_close(m_db);
}

QString SqliteBackend::quoteIdentifier(const QString &name) const { return orvane::quoteIdentifier(name, u'"', u'"'); }

QString SqliteBackend::selectEveryRow(const QString &table, const QStringList &columns) const
{
    // SQLite's grammar takes NOT INDEXED only directly after a table name, so the base statement
    // has to end with its table.
    return Backend::selectEveryRow(table, columns) + QStringLiteral(" NOT INDEXED");
}

QString SqliteBackend::writeVerb(const QString &verb) const { return verb + QStringLiteral(" OR ABORT"); }

std::unique_ptr<ResultSet> SqliteBackend::query(const QString &sql, const std::vector<Parameter> &params)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
    try {
        bindParameters(m_db, stmt, params);
    } catch (const ProviderError &) {
        sqlite3_finalize(stmt);
        throw;
    }
    return std::make_unique<SqliteResultSet>(m_db, stmt);
}

qint64 SqliteBackend::execute(const QString &sql, const std::vector<Parameter> &params)
{
    // Reuse needs exactly the same text, so values must travel as parameters, not inside the SQL.
    if (sql != m_cachedSql || !m_cached) {
        sqlite3_finalize(m_cached);
        m_cached = nullptr;
        m_cachedSql.clear();
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_cached, nullptr);
        if (rc != SQLITE_OK)
            throwSqlite(m_db, rc);
        m_cachedSql = sql;
    }
    // A reset statement accepts new bindings but keeps its old ones; clearing them stops a shorter
    // parameter list from picking up values of the previous run.
    sqlite3_reset(m_cached);
    sqlite3_clear_bindings(m_cached);
    bindParameters(m_db, m_cached, params);
    // The running total includes trigger and foreign key changes: an insert whose trigger logs one
    // row returns 2, and BEGIN returns 0.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    int rc;
    // Any rows are discarded, but the statement must still be stepped to its end to complete its
    // work.
    while ((rc = sqlite3_step(m_cached)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The message is copied before the reset, and the reset comes before the throw, so that
        // the cached statement is left idle and not holding its locks.
        const QString message = trimProviderMessage(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(m_cached);
        throw ProviderError(message, QString(), rc);
    }
    const qint64 changes = sqlite3_total_changes64(m_db) - before;
    sqlite3_reset(m_cached);
    return changes;
}

QStringList SqliteBackend::primaryKey(const QString &table)
{
    // The catalogue's one question answers it: a table it does not find has no key.
    const std::optional<TableDescription> shape = describeTable(table);
    return shape ? shape->key : QStringList();
}

std::optional<TableDescription> SqliteBackend::describeTable(const QString &table)
{
    // table_xinfo, unlike table_info, shows generated columns, which "SELECT *" reads; hidden columns
    // (1) of virtual tables it does not. The declared type is what a result of the table describes.
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT name, type, pk FROM pragma_table_xinfo(?) WHERE hidden <> 1 ORDER BY cid";
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(m_db, rc);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    TableDescription shape;
    std::vector<std::pair<int, QString>> key;
    auto text = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))); };
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        shape.columns.push_back(sqliteColumnInfo(text(0), text(1)));
        if (const int pk = sqlite3_column_int(stmt, 2); pk > 0)
            key.emplace_back(pk, text(0));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throwSqlite(m_db, rc);
    if (shape.columns.empty())
        return std::nullopt;
    std::sort(key.begin(), key.end());
    for (const auto &k : key)
        shape.key << k.second;
    // A table's declared types are what its results describe. A view's columns of no declared type
    // are named here by their affinity, in a result by nothing; but only a table has a key, and only
    // a keyed table leaves columns unread, stored as described here.
    shape.typesExact = !key.empty();
    return shape;
}

InsertedRow SqliteBackend::insertReturning(const QString &table, const QStringList &names,
                                           const std::vector<Parameter> &params)
{
    const qint64 rows = execute(insertStatement(table, names), params);
    // A trigger that writes as well raises the count above 1, and the caller then gets the count
    // without a row.
    if (rows != 1)
        return {rows, std::nullopt};
    const QString made =
        QStringLiteral("SELECT * FROM %1 WHERE _rowid_ = last_insert_rowid()").arg(quoteIdentifier(table));
    // The insert has already succeeded here, so a ProviderError while reading back, even from a
    // cancel, costs only the row and not the result.
    try {
        return {rows, readAll(*query(made))};
    } catch (const ProviderError &) { // a table without row ids
        return {rows, std::nullopt};
    }
}

// A plain BEGIN takes no lock; the first statement that reads or writes does, and any waiting
// happens there.
void SqliteBackend::beginTransaction() { execute(QStringLiteral("BEGIN")); }
void SqliteBackend::commit() { execute(QStringLiteral("COMMIT")); }

void SqliteBackend::rollback()
{
    // A cancelled piece of work must still be able to undo what it did.
    m_rollingBack = true;
    try {
        execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Cleared on failure too, or progress() would ignore every later cancel.
        m_rollingBack = false;
        throw;
    }
    m_rollingBack = false;
}

int SqliteBackend::progress(void *self)
{
    const auto *backend = static_cast<const SqliteBackend *>(self);
    // A nonzero result makes SQLite abort the running statement. Relaxed order is enough because
    // the flag guards no other data: seeing it late costs one more round of steps.
    return backend->m_cancelled.load(std::memory_order_relaxed) && !backend->m_rollingBack ? 1 : 0;
}

void SqliteBackend::cancel()
{
    // The interrupt stops only what is running now; the flag, set first, also catches statements
    // started afterwards.
    m_cancelled = true;
    sqlite3_interrupt(m_db);
}

// Needed before new work on this session, which the old flag would otherwise stop as well.
void SqliteBackend::resetCancel() { m_cancelled = false; }

} // namespace orvane
