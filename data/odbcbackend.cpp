#include "odbcbackend.h"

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

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 for wide text");

namespace orvane {

namespace {

SQLWCHAR *wide(const QString &s) { return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(s.utf16()))); }

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The driver's first diagnostic record; falls back to SQLSTATE and native code, then to the return code.
[[noreturn]] void throwDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const QString &secret)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[2048] = {};
    SQLSMALLINT length = 0;
    QString message, sqlState;
    if (handle && ok(SQLGetDiagRecW(handleType, handle, 1, state, &native, text, SQLSMALLINT(std::size(text)), &length))) {
        sqlState = QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
        message = trimProviderMessage(QString::fromUtf16(reinterpret_cast<const char16_t *>(text),
                                                         std::min<qsizetype>(length, std::size(text) - 1)));
        if (message.isEmpty())
            message = QStringLiteral("ODBC error, SQLSTATE %1, native code %2").arg(sqlState).arg(native);
    } else {
        message = QStringLiteral("ODBC error %1").arg(quint32(rc), 8, 16, QLatin1Char('0'));
    }
    if (!secret.isEmpty())
        message.replace(secret, QStringLiteral("********"));
    throw ProviderError(message, sqlState, native);
}

struct Statement {
    SQLHSTMT handle = nullptr;
    ~Statement()
    {
        if (handle)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
};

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
    const int precision = int(std::min<SQLULEN>(size, 1000));
    return {name, fieldKindFor(family, precision, digits), precision, digits};
}

// One column's bound array (or, for long texts, nothing bound: read piecewise with SQLGetData).
struct Binding {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN elementBytes = 0;
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

class OdbcResultSet : public ResultSet
{
public:
    OdbcResultSet(SQLHSTMT stmt, QString secret) : m_secret(std::move(secret))
    {
        m_stmt.handle = stmt;
        SQLSMALLINT count = 0;
        check(SQLNumResultCols(stmt, &count));
        std::vector<std::pair<SQLSMALLINT, SQLULEN>> types;
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            check(SQLDescribeColW(stmt, i, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size, &digits,
                                  &nullable));
            m_columns.push_back(describe(type,
                                         QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                                            std::min<qsizetype>(nameLength, 255)),
                                         size, digits));
            types.emplace_back(type, size);
        }
        bind(types);
    }

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }

    std::size_t fetch(std::vector<Column> &into, std::size_t) override
    {
        if (m_done)
            return 0;
        const SQLRETURN rc = SQLFetch(m_stmt.handle);
        if (rc == SQL_NO_DATA) {
            m_done = true;
            return 0;
        }
        check(rc);
        if (m_piecewise) {
            for (std::size_t c = 0; c < m_columns.size(); ++c)
                readPiece(into[c], SQLUSMALLINT(c + 1));
            return 1;
        }
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Binding &b = m_bindings[c];
            Column &column = into[c];
            for (SQLULEN r = 0; r < m_fetched; ++r)
                readBound(column, b, r);
        }
        return m_fetched;
    }

private:
    void check(SQLRETURN rc)
    {
        if (!ok(rc))
            throwDiagnostics(SQL_HANDLE_STMT, m_stmt.handle, rc, m_secret);
    }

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
                b.elementBytes = 64;
                break;
            case FieldKind::DateTime:
                b.cType = SQL_C_TYPE_TIMESTAMP;
                b.elementBytes = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case FieldKind::Text: {
                const auto [type, size] = types[c];
                const bool isLong = type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR ||
                                    type == SQL_LONGVARBINARY || size == 0 || size > 4000;
                if (isLong)
                    m_piecewise = true;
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
        m_arraySize = std::clamp<std::size_t>((4u << 20) / std::max<std::size_t>(rowBytes, 1), 1, 1024);
        check(SQLSetStmtAttr(m_stmt.handle, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0));
        check(SQLSetStmtAttr(m_stmt.handle, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(m_arraySize), 0));
        check(SQLSetStmtAttr(m_stmt.handle, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0));
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            Binding &b = m_bindings[c];
            b.data.resize(m_arraySize * std::size_t(b.elementBytes));
            b.indicators.resize(m_arraySize);
            check(SQLBindCol(m_stmt.handle, SQLUSMALLINT(c + 1), b.cType, b.data.data(), b.elementBytes,
                             b.indicators.data()));
        }
    }

    void appendWide(Column &column, const char16_t *text, std::size_t units)
    {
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
        column.append(Value(*d));
    }

    static void appendTimestamp(Column &column, const SQL_TIMESTAMP_STRUCT &ts)
    {
        column.appendInteger(DateTime::fromParts(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                                 int(ts.fraction / 1000000))
                                 .msecs);
    }

    void readBound(Column &column, const Binding &b, SQLULEN r)
    {
        const SQLLEN indicator = b.indicators[r];
        if (indicator == SQL_NULL_DATA)
            return column.appendNull();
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
            if (indicator == SQL_NO_TOTAL || indicator >= b.elementBytes)
                throw DatabaseError(QStringLiteral("A value of column '%1' is longer than the column's declared size")
                                        .arg(column.name()));
            return appendWide(column, reinterpret_cast<const char16_t *>(cell), std::size_t(indicator) / sizeof(SQLWCHAR));
        }
    }

    void readPiece(Column &column, SQLUSMALLINT n)
    {
        SQLLEN indicator = 0;
        switch (column.kind()) {
        case FieldKind::Integer: {
            qint64 v = 0;
            check(SQLGetData(m_stmt.handle, n, SQL_C_SBIGINT, &v, 0, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : column.appendInteger(v);
        }
        case FieldKind::Float: {
            double v = 0;
            check(SQLGetData(m_stmt.handle, n, SQL_C_DOUBLE, &v, 0, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : column.appendFloat(v);
        }
        case FieldKind::Decimal:
        case FieldKind::Fixed4: {
            char text[64] = {};
            check(SQLGetData(m_stmt.handle, n, SQL_C_CHAR, text, sizeof text, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull()
                                              : appendNumeric(column, std::string_view(text, std::strlen(text)));
        }
        case FieldKind::DateTime: {
            SQL_TIMESTAMP_STRUCT ts{};
            check(SQLGetData(m_stmt.handle, n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator));
            return indicator == SQL_NULL_DATA ? column.appendNull() : appendTimestamp(column, ts);
        }
        case FieldKind::Text: {
            std::u16string text;
            char16_t chunk[4096];
            for (;;) {
                const SQLRETURN rc = SQLGetData(m_stmt.handle, n, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
                if (rc == SQL_NO_DATA)
                    break;
                check(rc);
                if (indicator == SQL_NULL_DATA)
                    return column.appendNull();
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

    Statement m_stmt;
    QString m_secret;
    std::vector<ColumnInfo> m_columns;
    std::vector<Binding> m_bindings;
    std::size_t m_arraySize = 1;
    SQLULEN m_fetched = 0;
    bool m_piecewise = false;
    bool m_done = false;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::string m_utf8;
};

// Storage for one bound parameter; it must stay put until the statement has run.
struct ParameterBuffer {
    qint64 integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    QByteArray chars;
    QString text;
    SQLLEN indicator = 0;
};

} // namespace

OdbcBackend::OdbcBackend(const QString &connectionString, const OdbcOptions &options) : m_options(options)
{
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw ProviderError(QStringLiteral("The ODBC driver manager could not be initialised"), QString(), 0);
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_ENV, m_env, rc, m_options.secret);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, SQLPOINTER(SQLULEN(options.loginTimeoutSeconds)), 0);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_TIMEOUT, SQLPOINTER(SQLULEN(options.loginTimeoutSeconds)), 0);
    if (options.packetSize)
        SQLSetConnectAttr(m_dbc, SQL_ATTR_PACKET_SIZE, SQLPOINTER(SQLULEN(*options.packetSize)), 0);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    rc = SQLDriverConnectW(m_dbc, nullptr, wide(connectionString), SQL_NTS, out, SQLSMALLINT(std::size(out)),
                           &outLength, SQL_DRIVER_NOPROMPT);
    std::fill(std::begin(out), std::end(out), 0); // the completed string holds the password
    if (!ok(rc)) {
        try {
            throwDiagnostics(SQL_HANDLE_DBC, m_dbc, rc, m_options.secret);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            throw;
        }
    }
    SQLWCHAR dbms[128] = {};
    SQLSMALLINT dbmsLength = 0;
    SQLGetInfoW(m_dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength);
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dbms));
    if (name.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
        m_dialect = Dialect::SqlServer;
    else if (name.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        m_dialect = Dialect::PostgreSQL;
}

OdbcBackend::~OdbcBackend()
{
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void *OdbcBackend::newStatement()
{
    SQLHSTMT stmt = nullptr;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, m_dbc, rc, m_options.secret);
    // Drivers that cannot honour it answer with a warning, which is fine: the time-out is a courtesy.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, SQLPOINTER(SQLULEN(m_options.queryTimeoutSeconds)), 0);
    return stmt;
}

std::unique_ptr<ResultSet> OdbcBackend::query(const QString &sql)
{
    Statement stmt{newStatement()};
    const SQLRETURN rc = SQLExecDirectW(stmt.handle, wide(sql), SQL_NTS);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_STMT, stmt.handle, rc, m_options.secret);
    auto result = std::make_unique<OdbcResultSet>(std::exchange(stmt.handle, nullptr), m_options.secret);
    return result;
}

qint64 OdbcBackend::execute(const QString &sql, const std::vector<Parameter> &params)
{
    Statement stmt{newStatement()};
    std::vector<ParameterBuffer> buffers(params.size());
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
            size = 19;
            digits = p.kind == FieldKind::Fixed4 ? 4 : 6;
            if (!isNull) {
                const auto d = p.value.toDecimal();
                if (!d)
                    throwConversionError(p.value.typeName(), kindName(p.kind));
                b.chars = d->toString().toLatin1();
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
            size = 23;
            digits = 3;
            if (!isNull) {
                if (p.value.kind() != FieldKind::DateTime)
                    throwConversionError(p.value.typeName(), kindName(p.kind));
                int y, mo, d, h, mi, s, ms;
                p.value.asDateTime().toParts(y, mo, d, h, mi, s, ms);
                b.timestamp = {SQLSMALLINT(y), SQLUSMALLINT(mo), SQLUSMALLINT(d), SQLUSMALLINT(h), SQLUSMALLINT(mi),
                               SQLUSMALLINT(s), SQLUINTEGER(ms) * 1000000u};
            }
            data = &b.timestamp;
            break;
        }
        case FieldKind::Text:
            cType = SQL_C_WCHAR;
            b.text = isNull ? QString() : p.value.toString();
            size = SQLULEN(std::max<qsizetype>(b.text.size(), 1));
            sqlType = size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            b.indicator = isNull ? SQL_NULL_DATA : SQLLEN(b.text.size() * 2);
            data = wide(b.text);
            bufferLength = SQLLEN(b.text.size() * 2);
            break;
        }
        const SQLRETURN rc = SQLBindParameter(stmt.handle, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size,
                                              digits, data, bufferLength, &b.indicator);
        if (!ok(rc))
            throwDiagnostics(SQL_HANDLE_STMT, stmt.handle, rc, m_options.secret);
    }
    const SQLRETURN rc = SQLExecDirectW(stmt.handle, wide(sql), SQL_NTS);
    if (rc == SQL_NO_DATA) // ODBC 3 says so for a searched UPDATE or DELETE that matched nothing
        return 0;
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_STMT, stmt.handle, rc, m_options.secret);
    SQLLEN rows = 0;
    SQLRowCount(stmt.handle, &rows);
    return rows;
}

QStringList OdbcBackend::primaryKey(const QString &table)
{
    Statement stmt{newStatement()};
    SQLRETURN rc = SQLPrimaryKeysW(stmt.handle, nullptr, 0, nullptr, 0, wide(table), SQL_NTS);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_STMT, stmt.handle, rc, m_options.secret);
    std::vector<std::pair<int, QString>> columns;
    while (ok(rc = SQLFetch(stmt.handle))) {
        SQLWCHAR name[256] = {};
        SQLLEN nameLength = 0, seqLength = 0;
        SQLSMALLINT seq = 0;
        SQLGetData(stmt.handle, 4, SQL_C_WCHAR, name, sizeof name, &nameLength);
        SQLGetData(stmt.handle, 5, SQL_C_SSHORT, &seq, 0, &seqLength);
        columns.emplace_back(seq, QString::fromUtf16(reinterpret_cast<const char16_t *>(name)));
    }
    if (rc != SQL_NO_DATA)
        throwDiagnostics(SQL_HANDLE_STMT, stmt.handle, rc, m_options.secret);
    std::sort(columns.begin(), columns.end());
    QStringList key;
    for (const auto &c : columns)
        key << c.second;
    return key;
}

void OdbcBackend::beginTransaction()
{
    const SQLRETURN rc = SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, m_dbc, rc, m_options.secret);
}

void OdbcBackend::endTransaction(bool commit)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
    if (!ok(rc))
        throwDiagnostics(SQL_HANDLE_DBC, m_dbc, rc, m_options.secret);
}

void OdbcBackend::commit() { endTransaction(true); }
void OdbcBackend::rollback() { endTransaction(false); }

} // namespace orvane
