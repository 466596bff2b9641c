/*
 * Lists the installed ODBC drivers and the databases a connected server lets its user open. The
 * two functions share no state: one asks the driver manager through an ODBC environment it makes
 * and frees itself, the other sends the given Backend a single catalogue query chosen by its
 * dialect. Neither needs the other called first.
 */
#include "serverdatabases.h"

#include "backend.h"
#include "errors.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace orvane {

QStringList installedOdbcDrivers()
{
    SQLHENV env = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return {};
    QStringList drivers;
    // The driver manager lists nothing until the environment has declared its ODBC version. If
    // that fails the list stays empty, and the handle is still freed below.
    if (SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0))) {
        // The wide call: the narrow one is the wide one under another name where UNICODE is defined.
        SQLWCHAR name[512];
        SQLWCHAR attributes[2048];
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // A name longer than the buffer comes truncated (SQL_SUCCESS_WITH_INFO): no driver has one.
        while (SQL_SUCCEEDED(SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)), &nameLength, attributes,
                                         SQLSMALLINT(std::size(attributes)), &attributesLength))) {
            static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
            // Read up to the terminating null, so nameLength is not needed.
            drivers << QString::fromUtf16(reinterpret_cast<const char16_t *>(name));
            direction = SQL_FETCH_NEXT;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
#ifndef _WIN32
    const auto freeTds = std::find_if(drivers.begin(), drivers.end(),
                                      [](const QString &d) { return d.compare(u"FreeTDS", Qt::CaseInsensitive) == 0; });
    // Moves FreeTDS to the front and keeps the others in order: A, B, FreeTDS, C becomes FreeTDS,
    // A, B, C.
    if (freeTds != drivers.end())
        std::rotate(drivers.begin(), freeTds, freeTds + 1);
#endif
    return drivers;
}

ServerDatabaseList serverDatabases(Backend &db)
{
    // One name more than the list holds tells whether there are others.
    const qsizetype asked = kMostServerDatabases + 1;
    QString sql, column;
    switch (db.dialect()) {
    case Dialect::SqlServer:
        sql = QStringLiteral("SELECT TOP (%1) name FROM sys.databases WHERE HAS_DBACCESS(name) = 1 ORDER BY name");
        column = QStringLiteral("name");
        break;
    case Dialect::PostgreSQL:
        sql = QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                             "AND has_database_privilege(datname, 'CONNECT') ORDER BY datname LIMIT %1");
        column = QStringLiteral("datname");
        break;
    case Dialect::SQLite:
    case Dialect::Other:
        return {};
    }
    auto result = db.query(sql.arg(asked));
    // Checked before front() is taken below, which needs a column to be there.
    if (!answersWith(*result, {column}))
        throw DatabaseError(QStringLiteral("The server answered the list of databases with other columns than asked"));
    std::vector<Column> columns;
    columns.emplace_back(result->columns().front());
    // Held to the bound here too, whatever the server makes of the limit.
    while (qsizetype(columns[0].size()) < asked && result->fetch(columns, 256) > 0) {
    }
    ServerDatabaseList list;
    for (std::size_t row = 0; row < columns[0].size() && list.names.size() < kMostServerDatabases; ++row)
        if (!columns[0].isNull(row))
            list.names << columns[0].value(row).toString();
    // Counts rows read, not names kept: 2000 rows give false, while 2001 give true and the last
    // one is not listed. A final fetch may pass 2001, hence the comparison with the bound.
    list.more = qsizetype(columns[0].size()) > kMostServerDatabases;
    return list;
}

} // namespace orvane
