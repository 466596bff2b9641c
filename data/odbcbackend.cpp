#include "odbcbackend.h"

#include "connectionloss.h"
#include "connectionsecrets.h"
#include "errors.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

// wide() and fromWide() reinterpret the buffers without converting them, so a four-byte SQLWCHAR
// would garble the text both ways.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t),
              "the driver manager must pass wide text as UTF-16 (unixODBC, Windows)");

namespace orvane {

// Frees the handle held so far, then leaves the other one null so that a single owner remains.
// Without the self check, reset() would free the very handle about to be taken over.
OdbcHandle &OdbcHandle::operator=(OdbcHandle &&other) noexcept
{
    if (this != &other) {
        reset();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

// Leaves null behind, so a second call frees nothing.
void OdbcHandle::reset() noexcept
{
    if (m_handle)
        SQLFreeHandle(m_type, m_handle);
    m_handle = nullptr;
}

namespace {

// ODBC declares its wide text arguments non-const even where it just reads them, hence the
// const_cast. The pointer leads into the string's own storage: the string must live, unchanged,
// until the call returns or, for a bound parameter, until the statement has run.
SQLWCHAR *wide(const QString &s)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(s.utf16())));
}

// A count of -1 reads up to the terminating zero.
QString fromWide(const SQLWCHAR *text, qsizetype units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), units);
}

// SQL_NO_DATA is not a success here, so callers for whom it is a normal answer must test for it
// themselves.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A driver that cannot answer gives Unknown rather than False, which leaves connectionLost() to
// judge with the SQLSTATE at hand.
DeadFlag connectionDead(SQLHDBC connection)
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!ok(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return DeadFlag::Unknown;
    return dead == SQL_CD_TRUE ? DeadFlag::True : DeadFlag::False;
}

// "[unixODBC][FreeTDS][SQL Server]Login failed" is "Login failed": the tags name the layers the
// message passed through, which tells the user nothing.
QString withoutComponentTags(QString text)
{
    // Stops at the first character that opens no tag, so brackets further on stay: "[A][B]x [C]"
    // becomes "x [C]". A "[" without its "]" must end the loop, since nothing would be removed and
    // it would run forever.
    while (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            break;
        text.remove(0, close + 1);
    }
    return text;
}

struct DiagnosticRecord {
    QString sqlState, text;
    SQLINTEGER native = 0;
};

// Reads at most eight records, numbered from 1 in the driver's order, and stops at the first call
// that does not succeed, which includes SQL_NO_DATA after the last record. A null handle gives an
// empty list.
std::vector<DiagnosticRecord> diagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagnosticRecord> records;
    for (SQLSMALLINT n = 1; handle && n <= 8; ++n) {
        // Five characters of SQLSTATE and the terminator.
        SQLWCHAR state[6] = {};
        DiagnosticRecord r;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            SQLGetDiagRecW(handleType, handle, n, state, &r.native, text.data(), SQLSMALLINT(text.size()), &length);
        // The length is that of the full message without its terminator, so 1024 or more means
        // that the text was cut at 1023 units. Reading a record does not use it up, so the same
        // number is asked for again with enough room.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) { // longer than the buffer
            text.resize(std::size_t(length) + 1);
            rc =
                SQLGetDiagRecW(handleType, handle, n, state, &r.native, text.data(), SQLSMALLINT(text.size()), &length);
        }
        if (!ok(rc))
            break;
        r.sqlState = fromWide(state, 5);
        // The clamp keeps the read inside the buffer whatever length the driver reports.
        r.text = trimProviderMessage(
            withoutComponentTags(fromWide(text.data(), std::clamp<qsizetype>(length, 0, qsizetype(text.size()) - 1))));
        records.push_back(std::move(r));
    }
    return records;
}

// The driver's words. A failure to connect comes as a generic first record ("Unable to connect:
// Adaptive Server is unavailable or does not exist") with the cause in the records after it (refused,
// no such host, timed out): those are shown too, one a line. Other failures show the first record,
// the server's own sentence; the records after it repeat it or the statement. `connection` is the open session's
// handle, null while connecting: a failure on an open session that lost it says so, so that the user knows to wait for
// the server rather than to change what they typed.
ProviderError diagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, SQLHDBC connection)
{
    // The records come first: connectionDead() below makes another call on the connection, which
    // may discard the ones stored on that handle.
    const std::vector<DiagnosticRecord> records = diagnosticRecords(handleType, handle);
    QString message, sqlState;
    qint64 native = 0;
    if (records.empty()) {
        // The return code is shown as eight hex digits: SQL_ERROR, which is -1, appears as
        // ffffffff.
        message = QStringLiteral("ODBC error %1").arg(quint32(rc), 8, 16, QLatin1Char('0'));
    } else {
        sqlState = records.front().sqlState;
        native = records.front().native;
        const bool detailed = !connection;
        QStringList lines;
        for (const DiagnosticRecord &r : records) {
            if (!r.text.isEmpty() && !lines.contains(r.text))
                lines << r.text;
            // On an open session the first record that has a text ends the loop, so an empty first
            // record does not leave the message empty. State and native code still come from the
            // first record.
            if (!detailed && !lines.isEmpty())
                break;
        }
        message = lines.isEmpty() ? QStringLiteral("ODBC error, SQLSTATE %1, native code %2").arg(sqlState).arg(native)
                                  : lines.join(u'\n');
    }
    message = scrubConnectionSecrets(message);
    // Without an open session nothing can be lost, so a failed attempt to connect is not marked,
    // whatever its SQLSTATE.
    const bool lost = connection && connectionLost(sqlState, connectionDead(connection));
    if (lost)
        message = QStringLiteral("The connection to the server was lost: ") + message;
    return ProviderError(message, sqlState, native, lost);
}

[[noreturn]] void throwDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, SQLHDBC connection)
{
    throw diagnosticsError(handleType, handle, rc, connection);
}

void checkStatement(SQLRETURN rc, SQLHSTMT stmt, SQLHDBC connection)
{
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_STMT, stmt, rc, connection);
}

// Makes a statement the session's running one, reachable by cancel(), for as long as it lives; it
// must go before the handle is freed. Fails at once when the work was cancelled already.
class StatementWatch
{
public:
    StatementWatch() = default;
    StatementWatch(std::shared_ptr<ActiveStatement> active, SQLHSTMT stmt) : m_active(std::move(active)), m_stmt(stmt)
    {
        // Test and registration share one lock. Were they apart, a cancel() between them would
        // find no handle to cancel, and the statement would run on regardless.
        const std::lock_guard lock(m_active->mutex);
        if (m_active->cancelled)
            throwCancelled();
        m_active->handle = stmt;
    }
    // The handle keeps its value, so the registration stays good. The source is left without
    // m_active, which makes its destructor return at once instead of clearing the slot.
    StatementWatch(StatementWatch &&other) noexcept
        : m_active(std::move(other.m_active)), m_stmt(std::exchange(other.m_stmt, nullptr))
    {
    }
    StatementWatch &operator=(StatementWatch &&) = delete;
    ~StatementWatch()
    {
        if (!m_active)
            return;
        const std::lock_guard lock(m_active->mutex);
        // The slot holds the statement registered last. If another was started while this one was
        // still open, the slot is no longer this one's to clear, or cancel() could not reach the
        // newer one.
        if (m_active->handle == m_stmt)
            m_active->handle = nullptr;
    }

private:
    std::shared_ptr<ActiveStatement> m_active;
    SQLHSTMT m_stmt = nullptr;
};

// Storage for one bound parameter; it must stay put until the statement has run.
struct ParameterBuffer {
    qint64 integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    QByteArray chars;
    QString text;
    // The length in bytes, SQL_NTS for zero-terminated text, or SQL_NULL_DATA. The driver reads it
    // at execution, not when it is bound.
    SQLLEN indicator = 0;
};

// Sorts the driver's SQL type into a family and leaves the choice of field kind to fieldKindFor().
// Types not listed, such as GUIDs and binary data, count as text.
ColumnInfo describe(SQLSMALLINT type, const QString &name, SQLULEN size, SQLSMALLINT digits)
{
    SqlFamily family = SqlFamily::Text;
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
        family = SqlFamily::Integer;
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        family = SqlFamily::Decimal;
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        family = SqlFamily::Float;
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        family = SqlFamily::DateTime;
        break;
    default:
        break;
    }
    // Clamped before the cast, since the size is unsigned and can be larger than an int holds:
    // 2^32 - 1 becomes 1000 instead of a negative precision.
    const int precision = int(std::min<SQLULEN>(size, 1000));
    return {name, fieldKindFor(family, precision, digits), precision, digits, family};
}

// A column as the catalogue's words name its type, described as describe() describes a result's
// column of that type; nothing for a type the driver may describe otherwise as its options say (a
// PostgreSQL text, boolean or unsized numeric), or one not held here. Lengths and precisions are the
// catalogue's own, null (-1) where it has none.
std::optional<ColumnInfo> catalogueDescription(Dialect dialect, const QString &name, const QString &type, qint64 length,
                                               qint64 precision, qint64 scale, qint64 fraction)
{
    const bool sqlServer = dialect == Dialect::SqlServer;
    const auto is = [&](const char *word) { return type == QLatin1String(word); };
    auto column = [&](SQLSMALLINT sqlType, qint64 size, qint64 digits) {
        return describe(sqlType, name, SQLULEN(size), SQLSMALLINT(digits));
    };
    if (is("integer") || is("int"))
        return column(SQL_INTEGER, 10, 0);
    if (is("smallint"))
        return column(SQL_SMALLINT, 5, 0);
    if (is("bigint"))
        return column(SQL_BIGINT, 19, 0);
    if (sqlServer && is("tinyint"))
        return column(SQL_TINYINT, 3, 0);
    if (sqlServer && is("bit"))
        return column(SQL_BIT, 1, 0);
    if ((is("numeric") || is("decimal") || (sqlServer && (is("money") || is("smallmoney")))) && precision > 0 &&
        scale >= 0)
        return column(SQL_DECIMAL, precision, scale);
    // SQL Server's date and datetime2 reach a driver speaking an older TDS than 7.3 as texts.
    if (!sqlServer && is("date"))
        return column(SQL_TYPE_DATE, 10, 0);
    if (sqlServer && is("datetime"))
        return column(SQL_TYPE_TIMESTAMP, 23, 3);
    if (sqlServer && is("smalldatetime"))
        return column(SQL_TYPE_TIMESTAMP, 16, 0);
    if (!sqlServer && is("timestamp without time zone")) {
        if (fraction < 0)
            return std::nullopt;
        return column(SQL_TYPE_TIMESTAMP, fraction > 0 ? 20 + fraction : 19, fraction);
    }
    // A sized text; (max) on SQL Server (-1) is described by each driver in its own way.
    const bool sizedText = sqlServer ? is("nvarchar") || is("varchar") || is("nchar") || is("char")
                                     : is("character varying") || is("character");
    if (sizedText && length > 0)
        return column(SQL_WVARCHAR, length, 0);
    return std::nullopt;
}

// One column's bound array (or, for long texts, nothing bound: read piecewise with SQLGetData).
struct Binding {
    SQLSMALLINT cType = SQL_C_WCHAR;
    // Also the distance between cells: row r starts at r * elementBytes in data, and its length or
    // NULL mark is indicators[r].
    SQLLEN elementBytes = 0;
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

class OdbcResultSet : public ResultSet
{
public:
    // Takes the statement after it ran; results without columns (row counts of earlier statements
    // in a batch) are skipped to the first that has some.
    OdbcResultSet(OdbcHandle stmt, StatementWatch watch, SQLHDBC connection, std::vector<ParameterBuffer> parameters)
        : m_stmt(std::move(stmt)), m_watch(std::move(watch)), m_connection(connection),
          m_parameters(std::move(parameters))
    {
        const SQLHSTMT handle = m_stmt.get();
        SQLSMALLINT count = 0;
        check(SQLNumResultCols(handle, &count));
        // When no result has columns, moveToResultWithColumns() has set both end flags: columns()
        // stays empty, and fetch() returns 0 without touching the driver.
        if (count == 0 && !moveToResultWithColumns())
            return;
        m_parameters.clear(); // the statement has read them by now
        describeColumns();
    }

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }

    bool nextResult() override
    {
        // Once the driver has said that the batch is over, it is not asked for more.
        if (m_batchDone)
            return false;
        // The buffers and the row status of the result set being left must not be written into by
        // the next one's fetches.
        const SQLHSTMT handle = m_stmt.get();
        check(SQLFreeStmt(handle, SQL_UNBIND));
        // bind() returns early for a piecewise result and sets none of these attributes. It relies
        // on finding one row a fetch and no status pointers here.
        check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0));
        check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0));
        check(SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0));
        m_columns.clear();
        m_bindings.clear();
        m_rowStatus.clear();
        m_arraySize = m_blockSize = 1;
        m_fetched = 0;
        m_piecewise = false;
        m_done = false;
        if (!moveToResultWithColumns())
            return false;
        describeColumns();
        return true;
    }

    // `into` needs a column for each one in columns(), in that order and of the same kind, because
    // cells are decoded by the target column's kind. Returns the number of rows appended. That may
    // be fewer than maxRows, as one call reads at most one block of bound rows; 0 for a positive
    // maxRows means the end.
    std::size_t fetch(std::vector<Column> &into, std::size_t maxRows) override
    {
        if (m_piecewise) {
            std::size_t rows = 0;
            // The limit is tested before the fetch, or a row would be taken from the driver and
            // then dropped. Columns go from left to right, the order in which SQLGetData works
            // with any driver.
            for (; rows < maxRows && fetchBlock(); ++rows)
                for (std::size_t c = 0; c < m_columns.size(); ++c)
                    readPiece(into[c], SQLUSMALLINT(c + 1));
            return rows;
        }
        // Zero is no valid array size for the driver.
        if (maxRows == 0)
            return 0;
        // The array may shrink for a short block and grow back later: ODBC allows it between fetches.
        const std::size_t block = std::min(maxRows, m_arraySize);
        // The buffers hold m_arraySize rows, so a block is at most that. With 1024, a call for 100
        // rows sets the array to 100, and a later call for 5000 sets it back to 1024.
        if (block != m_blockSize) {
            check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(block), 0));
            m_blockSize = block;
        }
        if (!fetchBlock())
            return 0;
        // A row the driver could not read has buffers of no meaning: fail the read, store nothing.
        for (SQLULEN r = 0; r < m_fetched; ++r)
            if (m_rowStatus[r] == SQL_ROW_ERROR)
                throwDiagnostics(SQL_HANDLE_STMT, m_stmt.get(), SQL_ERROR, m_connection);
        // m_fetched is the count the driver wrote during the fetch, so a last, partly filled block
        // leaves the stale cells behind it unread. Each column gains the same number of cells,
        // which keeps the rows aligned.
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Binding &b = m_bindings[c];
            Column &column = into[c];
            for (SQLULEN r = 0; r < m_fetched; ++r)
                readBound(column, b, r);
        }
        return m_fetched;
    }

private:
    void check(SQLRETURN rc) { checkStatement(rc, m_stmt.get(), m_connection); }

    // Skips results without columns (row counts); false, with nothing left to read, at the batch's end.
    bool moveToResultWithColumns()
    {
        // Starts at zero so that the loop moves on at least once: the current result is left
        // behind even if it has columns.
        SQLSMALLINT count = 0;
        while (count == 0) {
            const SQLRETURN rc = SQLMoreResults(m_stmt.get());
            if (rc == SQL_NO_DATA) {
                m_done = m_batchDone = true;
                return false;
            }
            // An error in a later statement of the batch comes to light here, not when the batch
            // was started.
            check(rc);
            check(SQLNumResultCols(m_stmt.get(), &count));
        }
        return true;
    }

    // Needs the statement to stand on a result with columns, and m_columns to be empty. The raw
    // types are collected beside it because bind() must tell long texts from short ones, which
    // ColumnInfo no longer shows.
    void describeColumns()
    {
        const SQLHSTMT handle = m_stmt.get();
        SQLSMALLINT count = 0;
        check(SQLNumResultCols(handle, &count));
        std::vector<std::pair<SQLSMALLINT, SQLULEN>> types;
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            // nameLength is the full length even when the name was cut, hence the limit of the 255
            // units the buffer can hold beside the terminator.
            check(SQLDescribeColW(handle, i, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size, &digits,
                                  &nullable));
            m_columns.push_back(describe(
                type,
                QString::fromUtf16(reinterpret_cast<const char16_t *>(name), std::min<qsizetype>(nameLength, 255)),
                size, digits));
            types.emplace_back(type, size);
        }
        bind(types);
    }

    // Fills the bound arrays or, with nothing bound, just moves to the next row. A block in which
    // some rows failed still counts as a success with information, which is why fetch() looks
    // through the row status afterwards.
    bool fetchBlock()
    {
        if (m_done)
            return false;
        const SQLRETURN rc = SQLFetch(m_stmt.get());
        if (rc == SQL_NO_DATA) {
            m_done = true;
            return false;
        }
        check(rc);
        return true;
    }

    // Chooses the C type and cell size of each column, then binds arrays for all of them or for
    // none: a single long text switches the whole result set to piecewise reading.
    void bind(const std::vector<std::pair<SQLSMALLINT, SQLULEN>> &types)
    {
        std::size_t rowBytes = 0;
        m_bindings.resize(m_columns.size());
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            Binding &b = m_bindings[c];
            switch (m_columns[c].kind) {
            case FieldKind::Integer:
                b.cType = SQL_C_SBIGINT;
                b.elementBytes = sizeof(qint64);
                break;
            case FieldKind::Float:
                b.cType = SQL_C_DOUBLE;
                b.elementBytes = sizeof(double);
                break;
            case FieldKind::Decimal:
            case FieldKind::Fixed4:
                b.cType = SQL_C_CHAR; // digits are ASCII in every client character set
                // Room to spare: 38 digits with sign, leading zero, point and terminator take 42
                // bytes.
                b.elementBytes = 64;
                break;
            case FieldKind::DateTime:
                b.cType = SQL_C_TYPE_TIMESTAMP;
                b.elementBytes = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case FieldKind::Text: {
                const auto [type, size] = types[c];
                // ODBC gives size 0 where it cannot determine a length, so 0 counts as long, not
                // as empty.
                const bool isLong = type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY ||
                                    size == 0 || size > 4000;
                if (isLong)
                    m_piecewise = true;
                // A declared size of 50 gives (50 * 2 + 1) * 2 = 202 bytes a cell. For a long text
                // the figure goes unused, as nothing is bound.
                b.cType = SQL_C_WCHAR;
                // A character may take two UTF-16 units; one more for the terminator.
                b.elementBytes = SQLLEN((std::min<SQLULEN>(size, 4000) * 2 + 1) * sizeof(SQLWCHAR));
                break;
            }
            }
            rowBytes += std::size_t(b.elementBytes) + sizeof(SQLLEN);
        }
        if (m_piecewise) // unbounded texts cannot go in arrays: one row a fetch, every value by SQLGetData
            return;
        // As many rows as fit about 4 MiB, but from 1 to 1024. With eight-byte indicators, a lone
        // Integer column takes 16 bytes a row and reaches the limit of 1024, while a lone text of
        // 4000 characters takes 16010 and gets 261 rows.
        m_arraySize = std::clamp<std::size_t>((4u << 20) / std::max<std::size_t>(rowBytes, 1), 1, 1024);
        m_blockSize = m_arraySize;
        m_rowStatus.resize(m_arraySize);
        const SQLHSTMT stmt = m_stmt.get();
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0));
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(m_arraySize), 0));
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, m_rowStatus.data(), 0));
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0));
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            Binding &b = m_bindings[c];
            // Given its full size before the address goes to the driver, since a later resize
            // could move it. A smaller block needs no new binding: cells stay elementBytes apart,
            // and just the front of the array is used.
            b.data.resize(m_arraySize * std::size_t(b.elementBytes));
            b.indicators.resize(m_arraySize);
            check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), b.cType, b.data.data(), b.elementBytes, b.indicators.data()));
        }
    }

    void appendWide(Column &column, const char16_t *text, std::size_t units)
    {
        // Codes, names and amounts in words are nearly always ASCII, whose UTF-8 is its UTF-16 units
        // narrowed: that costs a pass over the text, not the encoder's call and set-up per cell.
        std::size_t ascii = 0;
        if (units <= kNarrowedMax) {
            while (ascii < units && text[ascii] < 0x80) {
                m_narrowed[ascii] = char(text[ascii]);
                ++ascii;
            }
        }
        if (ascii == units)
            return column.appendText(std::string_view(m_narrowed, units));
        const QStringView view(text, qsizetype(units));
        if (const auto need = std::size_t(m_encoder.requiredSpace(view.size())); m_utf8.size() < need)
            m_utf8.resize(need * 2); // grows only, so the buffer is not refilled for every cell
        char *end = m_encoder.appendToBuffer(m_utf8.data(), view);
        column.appendText(std::string_view(m_utf8.data(), std::size_t(end - m_utf8.data())));
    }

    void appendNumeric(Column &column, std::string_view text)
    {
        const auto d = Decimal::parse(text);
        if (!d)
            throw DatabaseError(QStringLiteral("Column '%1' returned '%2', which is not a number")
                                    .arg(column.name(), QString::fromLatin1(text.data(), qsizetype(text.size()))));
        if (column.kind() == FieldKind::Decimal)
            return column.appendDecimal(*d);
        column.appendFixed4(*d);
    }

    // The fraction counts nanoseconds, so 123000000 is 123 ms. Anything finer is cut, not rounded:
    // 123999999 is also 123.
    static void appendTimestamp(Column &column, const SQL_TIMESTAMP_STRUCT &ts)
    {
        column.appendInteger(
            DateTime::fromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000))
                .msecs);
    }

    void readBound(Column &column, const Binding &b, SQLULEN r)
    {
        // NULL is ruled out first, as the cell then holds nothing of meaning and the mark itself
        // is a negative number, not a length.
        const SQLLEN indicator = b.indicators[r];
        if (indicator == SQL_NULL_DATA)
            return column.appendNull();
        // In an Integer column, row 2 starts at byte 16. The values are copied out with memcpy
        // because the array is plain bytes, not objects of their type.
        const char *cell = b.data.data() + r * SQLULEN(b.elementBytes);
        switch (column.kind()) {
        case FieldKind::Integer: {
            qint64 v;
            std::memcpy(&v, cell, sizeof v);
            return column.appendInteger(v);
        }
        case FieldKind::Float: {
            double v;
            std::memcpy(&v, cell, sizeof v);
            return column.appendFloat(v);
        }
        case FieldKind::Decimal:
        case FieldKind::Fixed4:
            return appendNumeric(column, std::string_view(cell, std::strlen(cell)));
        case FieldKind::DateTime: {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, cell, sizeof ts);
            return appendTimestamp(column, ts);
        }
        case FieldKind::Text:
            // The indicator gives the bytes of the whole value without its terminator: a 202-byte
            // cell holds at most 200. A larger figure means that the text was cut, and storing it
            // would pass a part off as the whole.
            if (indicator == SQL_NO_TOTAL || indicator >= b.elementBytes)
                throw DatabaseError(QStringLiteral("A value of column '%1' is longer than the column's declared size")
                                        .arg(column.name()));
            return appendWide(column, reinterpret_cast<const char16_t *>(cell),
                              std::size_t(indicator) / sizeof(SQLWCHAR));
        }
    }

    // Reads one value of the current row straight from the driver; n counts from 1. A fixed-size
    // value can be fetched just once, so each column is read a single time per row. The types are
    // those bind() would have used, which gives the same values either way.
    void readPiece(Column &column, SQLUSMALLINT n)
    {
        SQLLEN indicator = 0;
        switch (column.kind()) {
        case FieldKind::Integer: {
            qint64 v = 0;
            check(SQLGetData(m_stmt.get(), n, SQL_C_SBIGINT, &v, 0, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : column.appendInteger(v);
        }
        case FieldKind::Float: {
            double v = 0;
            check(SQLGetData(m_stmt.get(), n, SQL_C_DOUBLE, &v, 0, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : column.appendFloat(v);
        }
        case FieldKind::Decimal:
        case FieldKind::Fixed4: {
            char text[64] = {};
            check(SQLGetData(m_stmt.get(), n, SQL_C_CHAR, text, sizeof text, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull()
                                              : appendNumeric(column, std::string_view(text, std::strlen(text)));
        }
        case FieldKind::DateTime: {
            SQL_TIMESTAMP_STRUCT ts{};
            check(SQLGetData(m_stmt.get(), n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : appendTimestamp(column, ts);
        }
        case FieldKind::Text: {
            // Each call continues where the last one stopped, and the indicator gives the bytes
            // that were left before it. A text of 10000 units reports 20000, then 11810, then 3620
            // bytes: two pieces of 4095 units and a last one of 1810.
            std::u16string text;
            char16_t chunk[4096];
            for (;;) {
                const SQLRETURN rc = SQLGetData(m_stmt.get(), n, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
                // Everything was already handed over. This ends a text whose driver does not tell
                // how much is left.
                if (rc == SQL_NO_DATA)
                    break;
                check(rc);
                if (indicator == SQL_NULL_DATA)
                    return column.appendNull();
                // One unit of each piece is the terminator, which must not end up in the middle of
                // the text.
                const std::size_t max = std::size(chunk) - 1;
                const bool truncated = indicator == SQL_NO_TOTAL || std::size_t(indicator) / 2 > max;
                const std::size_t units = truncated ? max : std::size_t(indicator) / 2;
                text.append(chunk, units);
                if (!truncated)
                    break;
            }
            return appendWide(column, text.data(), text.size());
        }
        }
    }

    OdbcHandle m_stmt;
    StatementWatch m_watch; // after the handle, so that it goes first
    SQLHDBC m_connection;
    std::vector<ParameterBuffer> m_parameters; // bound until the statement has run
    std::vector<ColumnInfo> m_columns;
    std::vector<Binding> m_bindings;
    std::size_t m_arraySize = 1;
    std::size_t m_blockSize = 1;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_fetched = 0;
    bool m_piecewise = false;
    bool m_done = false;      // no more rows in this result set
    bool m_batchDone = false; // no more result sets
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::string m_utf8;
    static constexpr std::size_t kNarrowedMax = 256;
    char m_narrowed[kNarrowedMax];
};

// Binds the parameters in order to the statement's question marks. The driver stores addresses and
// reads the values at execution, so `buffers` takes its final size before any address is taken and
// must not be resized until then. Moving the whole vector, as query() does, leaves its elements
// where they are.
void bindParameters(SQLHSTMT stmt, SQLHDBC connection, const std::vector<Parameter> &params,
                    std::vector<ParameterBuffer> &buffers)
{
    auto check = [&](SQLRETURN rc) { checkStatement(rc, stmt, connection); };
    buffers.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Parameter &p = params[i];
        ParameterBuffer &b = buffers[i];
        const bool isNull = p.value.isNull();
        b.indicator = isNull ? SQL_NULL_DATA : 0;
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER data = nullptr;
        SQLLEN bufferLength = 0;
        switch (p.kind) {
        case FieldKind::Integer:
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            size = 19;
            b.integer = isNull ? 0 : p.value.toInt64();
            data = &b.integer;
            break;
        case FieldKind::Float:
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            b.real = isNull ? 0 : p.value.toDouble();
            data = &b.real;
            break;
        case FieldKind::Decimal:
        case FieldKind::Fixed4: {
            cType = SQL_C_CHAR;
            sqlType = SQL_DECIMAL;
            // This size and the digits below stand for NULL; an actual number replaces both with
            // its own.
            size = 19;
            digits = p.kind == FieldKind::Fixed4 ? 4 : 6;
            if (!isNull) {
                const auto d = p.value.toDecimal();
                // A value with no decimal form is refused here, before anything reaches the
                // server.
                if (!d)
                    throwConversionError(p.value.typeName(), kindName(p.kind));
                b.chars = d->toString().toLatin1();
                // The declared scale follows the text, so that no digit is rounded away: "-12.50"
                // has its point at 3, which gives 6 - 3 - 1 = 2 digits and a size of 6. The size
                // also counts sign and point, which merely makes it generous, and it stops at 38.
                const auto point = b.chars.indexOf('.');
                digits = SQLSMALLINT(point < 0 ? 0 : b.chars.size() - point - 1);
                size = SQLULEN(std::clamp<qsizetype>(b.chars.size(), digits + 1, 38));
                b.indicator = SQL_NTS;
            }
            data = b.chars.data();
            bufferLength = b.chars.size() + 1;
            break;
        }
        case FieldKind::DateTime: {
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // The length of "yyyy-mm-dd hh:mm:ss.fff", of which three digits are the fraction.
            size = 23;
            digits = 3;
            if (!isNull) {
                // Text that looks like a date is not parsed: asDateTime() is reached with a
                // DateTime value alone.
                if (p.value.kind() != FieldKind::DateTime)
                    throwConversionError(p.value.typeName(), kindName(p.kind));
                int y, mo, d, h, mi, s, ms;
                p.value.asDateTime().toParts(y, mo, d, h, mi, s, ms);
                // Milliseconds become nanoseconds, the reverse of appendTimestamp(): 123 is sent
                // as 123000000.
                b.timestamp = {SQLSMALLINT(y),   SQLUSMALLINT(mo), SQLUSMALLINT(d),           SQLUSMALLINT(h),
                               SQLUSMALLINT(mi), SQLUSMALLINT(s),  SQLUINTEGER(ms) * 1000000u};
            }
            data = &b.timestamp;
            break;
        }
        case FieldKind::Text:
            cType = SQL_C_WCHAR;
            b.text = isNull ? QString() : p.value.toString();
            // At least 1, because 0 is no valid length for SQL_WVARCHAR; an empty text is told by
            // its indicator instead.
            size = SQLULEN(std::max<qsizetype>(b.text.size(), 1));
            sqlType = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            // In bytes, two a unit: "abc" has size 3 and indicator 6. An empty text gives 0 and so
            // stays distinct from NULL.
            b.indicator = isNull ? SQL_NULL_DATA : SQLLEN(b.text.size() * 2);
            data = wide(b.text);
            bufferLength = SQLLEN(b.text.size() * 2);
            break;
        }
        check(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits, data,
                               bufferLength, &b.indicator));
    }
}

} // namespace

// Sets up the environment, then the connection handle, then its attributes, then connects; the
// order matters, as the login time-out and packet size take effect only when set before
// connecting. Each handle goes into its OdbcHandle member as soon as it exists, so a later throw
// leaves it to that owner although the destructor of the backend does not run.
OdbcBackend::OdbcBackend(const QString &connectionString, const OdbcOptions &options) : m_options(options)
{
    SQLHANDLE env = nullptr;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw ProviderError(QStringLiteral("The ODBC driver manager could not be initialised"), QString(), 0);
    m_env = OdbcHandle(SQL_HANDLE_ENV, env);
    // Must come before a connection handle is allocated, which needs the version to be known.
    SQLRETURN rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_ENV, env, rc, nullptr);
    SQLHANDLE dbc = nullptr;
    rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // No connection handle exists yet, so the driver manager keeps the reason on the environment.
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_ENV, env, rc, nullptr);
    m_dbc = OdbcHandle(SQL_HANDLE_DBC, dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, SQLPOINTER(SQLULEN(options.loginTimeoutSeconds)), 0);
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, SQLPOINTER(SQLULEN(options.loginTimeoutSeconds)), 0);
    if (options.packetSize)
        SQLSetConnectAttr(dbc, SQL_ATTR_PACKET_SIZE, SQLPOINTER(SQLULEN(*options.packetSize)), 0);
    // No completed string asked back: it would hold the password in one more place.
    rc = SQLDriverConnectW(dbc, nullptr, wide(connectionString), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The null connection says that no session was open, so the message includes the causes found
    // in the later records.
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, dbc, rc, nullptr);
    m_connected = true;

    // Both buffers start as zeros, so a driver that does not answer leaves an empty name. The
    // dialect then keeps its initial value, and insertReturning() goes the general way.
    SQLWCHAR dbms[128] = {};
    SQLSMALLINT dbmsLength = 0;
    SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
    const QString name = fromWide(dbms, -1);
    if (name.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
        m_dialect = Dialect::SqlServer;
    else if (name.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        m_dialect = Dialect::PostgreSQL;
    SQLWCHAR quote[4] = {};
    SQLSMALLINT quoteLength = 0;
    // A blank is how ODBC says that quoting is not supported; m_quote then keeps its initial
    // value.
    if (ok(SQLGetInfoW(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &quoteLength)) && quote[0] != u' ' &&
        quote[0] != 0)
        m_quote = QChar(char16_t(quote[0]));
}

// Result sets must be gone by now, since disconnecting also drops the statements they still hold.
// The connection handle is freed with the members, after this body, because ODBC refuses to free
// one that is still connected.
OdbcBackend::~OdbcBackend()
{
    if (!m_connected)
        return;
    // Some drivers commit what is pending when they disconnect: a half-done write must not land.
    if (m_inTransaction)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    SQLDisconnect(m_dbc.get());
}

QString OdbcBackend::quoteIdentifier(const QString &name) const
{
    // SQL Server takes brackets whatever its setting for quoted identifiers, which double quotes
    // depend on.
    if (m_dialect == Dialect::SqlServer)
        return orvane::quoteIdentifier(name, u'[', u']');
    return orvane::quoteIdentifier(name, m_quote, m_quote);
}

// On SQL Server, INDEX(0) makes the server scan the table or its clustered index instead of
// another index. The hint is appended, so the inherited statement must end with the table's name.
QString OdbcBackend::selectEveryRow(const QString &table, const QStringList &columns) const
{
    const QString select = Backend::selectEveryRow(table, columns);
    return m_dialect == Dialect::SqlServer ? select + QStringLiteral(" WITH (INDEX(0))") : select;
}

// Inserts one row and gives back the count together with the row as stored, defaults and trigger
// changes included where the server returns it in the same statement.
InsertedRow OdbcBackend::insertReturning(const QString &table, const QStringList &names,
                                         const std::vector<Parameter> &params)
{
    switch (m_dialect) {
    case Dialect::PostgreSQL: {
        std::vector<Column> row =
            readAll(*query(insertStatement(table, names) + QStringLiteral(" RETURNING *"), params));
        // Counted from the rows returned: when a trigger suppresses the insert, the columns come
        // back with no rows and the count is 0.
        const qint64 rows = row.empty() ? 0 : qint64(row.front().size());
        return {rows, std::move(row)};
    }
    case Dialect::SqlServer:
        return insertOnSqlServer(table, names, params);
    default:
        return Backend::insertReturning(table, names, params);
    }
}

// First tries to get the row from the insert itself, in one trip. If the table's triggers forbid
// that, it inserts with a plain statement, asks for count and identity in the same batch, and
// reads the row in a second trip.
InsertedRow OdbcBackend::insertOnSqlServer(const QString &table, const QStringList &names,
                                           const std::vector<Parameter> &params)
{
    try {
        std::vector<Column> row =
            readAll(*query(insertStatement(table, names, QStringLiteral(" OUTPUT INSERTED.*")), params));
        const qint64 rows = row.empty() ? 0 : qint64(row.front().size());
        return {rows, std::move(row)};
    } catch (const ProviderError &e) {
        constexpr qint64 kOutputOnTableWithTriggers = 334;
        // This one error means that the server refused the statement as written, so nothing was
        // inserted and the insert can be sent again. After any other error it is not repeated.
        if (e.nativeCode() != kOutputOnTableWithTriggers)
            throw;
    }
    // A table with triggers takes no OUTPUT clause: the count and the identity the insert made come
    // from the same batch, the row then by its identity (or, by the caller, by its key). The triggers
    // may return rows of their own before the batch's: its result set is the last one of its shape.
    const std::optional<std::vector<Column>> made = lastResultNamed(
        *query(insertStatement(table, names) + QStringLiteral("; SELECT @@ROWCOUNT AS [Inserted], "
                                                              "CAST(SCOPE_IDENTITY() AS bigint) AS [Made]"),
               params),
        {QStringLiteral("Inserted"), QStringLiteral("Made")});
    if (!made)
        throw DatabaseError(QStringLiteral("The row was not saved: the server did not confirm it"));
    // The confirming result must have exactly one row; any other shape counts as nothing inserted.
    const qint64 rows = (*made)[0].size() == 1 ? (*made)[0].value(0).toInt64() : 0;
    // SCOPE_IDENTITY() leaves out identities made inside triggers, which @@IDENTITY would return
    // instead. It is NULL for a table without an identity column, and the count then goes back
    // without a row.
    const Value identity = rows == 1 ? (*made)[1].value(0) : Value();
    if (identity.isNull())
        return {rows, std::nullopt};
    // $IDENTITY stands for the table's identity column, so its name need not be known.
    return {rows, readAll(*query(QStringLiteral("SELECT * FROM %1 WHERE $IDENTITY = ?").arg(quoteIdentifier(table)),
                                 {{FieldKind::Integer, identity}}))};
}

// The statements of this class are made here, so they share one time-out, where 0 means no limit.
// A failed allocation is recorded on the connection, not on the statement that never came to be.
OdbcHandle OdbcBackend::newStatement()
{
    SQLHSTMT stmt = nullptr;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc.get(), &stmt);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, m_dbc.get(), rc, m_dbc.get());
    // Drivers that cannot honour it answer with a warning, which is fine: the time-out is a courtesy.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(SQLULEN(m_options.queryTimeoutSeconds)), 0);
    return OdbcHandle(SQL_HANDLE_STMT, stmt);
}

std::unique_ptr<ResultSet> OdbcBackend::query(const QString &sql, const std::vector<Parameter> &params)
{
    OdbcHandle stmt = newStatement();
    // Declared after the statement so that it is destroyed first: if binding or running throws,
    // cancel() loses sight of the handle before it is freed.
    StatementWatch watch(m_active, stmt.get());
    std::vector<ParameterBuffer> buffers;
    bindParameters(stmt.get(), m_dbc.get(), params, buffers);
    const SQLRETURN rc = SQLExecDirectW(stmt.get(), wide(sql), SQL_NTS);
    // A batch that begins with an UPDATE matching no row answers SQL_NO_DATA. That is no failure,
    // and the result set goes on to look for a result with columns.
    if (!ok(rc) && rc != SQL_NO_DATA)
        throwDiagnostics(SQL_HANDLE_STMT, stmt.get(), rc, m_dbc.get());
    return std::make_unique<OdbcResultSet>(std::move(stmt), std::move(watch), m_dbc.get(), std::move(buffers));
}

// Runs a statement for its effect and returns the number of rows it touched.
qint64 OdbcBackend::execute(const QString &sql, const std::vector<Parameter> &params)
{
    OdbcHandle stmt = newStatement();
    const StatementWatch watch(m_active, stmt.get());
    std::vector<ParameterBuffer> buffers;
    bindParameters(stmt.get(), m_dbc.get(), params, buffers);
    SQLRETURN rc = SQLExecDirectW(stmt.get(), wide(sql), SQL_NTS);
    if (rc == SQL_NO_DATA) // ODBC 3 says so for a searched UPDATE or DELETE that matched nothing
        return 0;
    checkStatement(rc, stmt.get(), m_dbc.get());
    // A trigger that does not silence its counts reports them before the statement's own, which
    // comes last.
    SQLLEN rows = 0;
    // Reads to the end of the results even once a count is known, because an error raised after
    // the first result shows up just here. With counts of 5 from a trigger and then 1 from the
    // statement, the answer is 1.
    do {
        checkStatement(SQLRowCount(stmt.get(), &rows), stmt.get(), m_dbc.get());
        rc = SQLMoreResults(stmt.get());
        if (!ok(rc) && rc != SQL_NO_DATA)
            throwDiagnostics(SQL_HANDLE_STMT, stmt.get(), rc, m_dbc.get());
    } while (rc != SQL_NO_DATA);
    return rows;
}

// The key's column names in key order, or an empty list for a table without a key. Catalog and
// schema are left open, so the table is looked up by its bare name.
QStringList OdbcBackend::primaryKey(const QString &table)
{
    OdbcHandle stmt = newStatement();
    const StatementWatch watch(m_active, stmt.get());
    const SQLHSTMT handle = stmt.get();
    auto check = [&](SQLRETURN rc) { checkStatement(rc, handle, m_dbc.get()); };
    check(SQLPrimaryKeysW(handle, nullptr, 0, nullptr, 0, wide(table), SQL_NTS));
    std::vector<std::pair<int, QString>> columns;
    SQLRETURN rc;
    while (ok(rc = SQLFetch(handle))) {
        SQLWCHAR name[256] = {};
        SQLLEN nameLength = 0, seqLength = 0;
        SQLSMALLINT seq = 0;
        // In the result ODBC defines for this call, column 4 is the column's name and column 5 its
        // place in the key, counted from 1. They are read in ascending order, as SQLGetData may
        // demand.
        check(SQLGetData(handle, 4, SQL_C_WCHAR, name, sizeof name, &nameLength));
        check(SQLGetData(handle, 5, SQL_C_SSHORT, &seq, 0, &seqLength));
        columns.emplace_back(seq, fromWide(name, -1));
    }
    // The loop ends on the last row as well as on a failure; this tells them apart, so that a
    // broken read does not pass for a shorter key.
    if (rc != SQL_NO_DATA)
        check(rc);
    // Pairs compare by their first member, so the place in the key decides: (2, "A") and (1, "B")
    // give B, A.
    std::sort(columns.begin(), columns.end());
    QStringList key;
    for (const auto &c : columns)
        key << c.second;
    return key;
}

namespace {

// One row per column in "SELECT *" order: its name, its type in INFORMATION_SCHEMA's words, the
// length, precision, scale and fractional digits that apply to it (null where none does), and its
// place in the primary key (null outside it). The table is named by the one parameter, as a statement
// would name it: found in the schema the server itself looks in.
QString catalogueStatement(Dialect dialect)
{
    if (dialect == Dialect::SqlServer)
        return QStringLiteral(
            "SELECT c.COLUMN_NAME, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, c.NUMERIC_SCALE, "
            "c.DATETIME_PRECISION, k.ORDINAL_POSITION "
            "FROM INFORMATION_SCHEMA.COLUMNS c "
            "LEFT JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND "
            "t.TABLE_NAME = c.TABLE_NAME AND t.CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "LEFT JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA AND "
            "k.CONSTRAINT_NAME = t.CONSTRAINT_NAME AND k.TABLE_SCHEMA = c.TABLE_SCHEMA AND "
            "k.TABLE_NAME = c.TABLE_NAME AND k.COLUMN_NAME = c.COLUMN_NAME "
            "CROSS JOIN (SELECT OBJECT_ID(QUOTENAME(CAST(? AS nvarchar(128)))) AS id) o "
            "WHERE c.TABLE_NAME = OBJECT_NAME(o.id) AND c.TABLE_SCHEMA = OBJECT_SCHEMA_NAME(o.id) "
            "ORDER BY c.ORDINAL_POSITION");
    // PostgreSQL's INFORMATION_SCHEMA views take longer to answer than the two questions they would
    // replace: its own catalogue, with the types spelt and measured as those views do.
    if (dialect == Dialect::PostgreSQL)
        return QStringLiteral(
            "SELECT a.attname, CASE t.typname WHEN 'int4' THEN 'integer' WHEN 'int2' THEN 'smallint' "
            "WHEN 'int8' THEN 'bigint' WHEN 'varchar' THEN 'character varying' WHEN 'bpchar' THEN 'character' "
            "WHEN 'timestamp' THEN 'timestamp without time zone' ELSE t.typname END, "
            "CASE WHEN t.typname IN ('varchar', 'bpchar') AND a.atttypmod >= 4 THEN a.atttypmod - 4 END, "
            "CASE WHEN t.typname = 'numeric' AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535 END, "
            "CASE WHEN t.typname = 'numeric' AND a.atttypmod >= 4 THEN (a.atttypmod - 4) & 65535 END, "
            "CASE WHEN t.typname = 'timestamp' THEN CASE WHEN a.atttypmod >= 0 THEN a.atttypmod ELSE 6 END END, "
            "pg_catalog.array_position(CAST(i.indkey AS int2[]), a.attnum) - "
            "pg_catalog.array_lower(CAST(i.indkey AS int2[]), 1) + 1 " // an int2vector counts from 0
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
            "WHERE a.attrelid = pg_catalog.to_regclass(pg_catalog.quote_ident(CAST(? AS text))) AND a.attnum > 0 "
            "AND NOT a.attisdropped ORDER BY a.attnum");
    return {};
}

} // namespace

std::optional<TableDescription> OdbcBackend::describeTable(const QString &table)
{
    const QString sql = catalogueStatement(m_dialect);
    if (sql.isEmpty())
        return std::nullopt;
    const std::vector<Column> rows = readAll(*query(sql, {{FieldKind::Text, Value(table)}}));
    if (rows.size() != 7 || rows.front().size() == 0)
        return std::nullopt;
    auto number = [&](std::size_t column, std::size_t row) {
        return rows[column].isNull(row) ? qint64(-1) : rows[column].value(row).toInt64();
    };
    TableDescription shape;
    shape.typesExact = true;
    std::vector<std::pair<qint64, QString>> key;
    for (std::size_t r = 0; r < rows.front().size(); ++r) {
        const QString name = rows[0].value(r).toString();
        const std::optional<ColumnInfo> info =
            catalogueDescription(m_dialect, name, rows[1].value(r).toString().toLower(), number(2, r), number(3, r),
                                 number(4, r), number(5, r));
        shape.typesExact = shape.typesExact && info.has_value();
        shape.columns.push_back(info ? *info : ColumnInfo{name});
        if (const qint64 place = number(6, r); place > 0)
            key.emplace_back(place, name);
    }
    std::sort(key.begin(), key.end());
    for (const auto &k : key)
        shape.key << k.second;
    return shape;
}

void OdbcBackend::beginTransaction()
{
    // A transaction whose rollback failed is still open, with auto-commit off so that nothing
    // commits it: end it before anything else is written. If it still cannot be undone, the
    // session is given up, and the server undoes it when the session goes.
    if (m_inTransaction) {
        try {
            rollback();
        } catch (const ProviderError &e) {
            // Raised again with connectionLost set, whatever the driver reported, so that the
            // caller stops using this session.
            throw ProviderError(e.message(), e.sqlState(), e.nativeCode(), true);
        }
    }
    // ODBC has no call to begin a transaction: with auto-commit off, the next statement opens one.
    // The flag below is set after this succeeded, so a failure here leaves nothing to roll back.
    const SQLRETURN rc = SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, m_dbc.get(), rc, m_dbc.get());
    m_inTransaction = true;
}

// After a commit, or after a refused commit that could be rolled back, the transaction is over,
// though the latter still throws the commit's error. If the rollback fails, m_inTransaction stays
// set and auto-commit stays off, and the next beginTransaction() or the destructor tries to roll
// back again.
void OdbcBackend::endTransaction(bool commit)
{
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), commit ? SQL_COMMIT : SQL_ROLLBACK);
    std::optional<ProviderError> failure;
    if (!ok(rc)) {
        // Read before any other call on the handle, which would clear the driver's words.
        failure = diagnosticsError(SQL_HANDLE_DBC, m_dbc.get(), rc, m_dbc.get());
        // rc now tells whether the rollback worked, which decides below if the transaction is
        // over; the commit's error is kept in `failure`.
        if (commit) // a refused commit must leave nothing half open
            rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    }
    // Turning auto-commit back on would commit what a failed rollback left: only once it is done.
    if (ok(rc)) {
        m_inTransaction = false;
        SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
    }
    // Thrown last, when flag and auto-commit already match the state of the session.
    if (failure)
        throw *failure;
}

// Meant for another thread than the one running the statement. The lock is held during SQLCancel
// because the watch's destructor needs it too, so the handle cannot be freed meanwhile. The flag
// is set even when nothing runs and stays set, so that later statements fail at once until
// resetCancel().
void OdbcBackend::cancel()
{
    const std::lock_guard lock(m_active->mutex);
    m_active->cancelled = true;
    if (m_active->handle)
        SQLCancel(m_active->handle);
}

// Needed before new work after a cancel(), or query() and execute() go on throwing. It does not
// call back a cancel already sent to a running statement.
void OdbcBackend::resetCancel()
{
    const std::lock_guard lock(m_active->mutex);
    m_active->cancelled = false;
}

// Neither this nor rollback() opens a statement, so cancelled work can still be rolled back before
// resetCancel() is called.
void OdbcBackend::commit() { endTransaction(true); }
void OdbcBackend::rollback() { endTransaction(false); }

} // namespace orvane
