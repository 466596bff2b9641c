// Measures the data layer on the benchmark company (generated here): load time of the five tables
// against the raw driver draining the same SELECTs, memory held per loaded cell against the
// payload, the time of a navigation step and a locate at two table sizes, a navigator "Next"
// with the window's data-bound controls shown (offscreen) through to their last repaint, the
// key index's build and lookup on plain keys and on keys chosen to collide, and the printed and
// exported invoice with one cell of up to a megabyte; the open of the five tables on the small
// company, first on a connection and again on it, with the statements each sent. Then the same company
// at a real company's width beside the narrow one: the time from starting the program to its
// window painted and the peak memory of that start (the program's own start-up in a child
// process), and the raw drain of every column and of the columns the program uses. Prints figures
// and ratios; judges nothing.
//
//   orvane-bench [--invoices N] [--small-invoices N] [--postgres INI] [--sqlserver FILE]
//                [--window-runs N] [--wide-runs N] [--narrow-only] [--key-index-only]
//                [--invoice-output-only] [--open-only]
//
// PostgreSQL is measured when --postgres names a configuration file, or when ORVANE_TEST_PG_* say
// where a server is (tools/run-tests.sh's throw-away server, for instance). SQL Server is measured
// when ORVANE_TEST_MSSQL holds an ODBC connection string to one, as for the tests, or --sqlserver
// names a file private to the user that holds one (its tables OINV, INV1, ORCT, ORIN and OITR are
// replaced by the benchmark company). Never on the command line, where every user's "ps" shows it.
// On a server the narrow company is measured first, then replaced by the full-width one.

#include "adoconnection.h"
#include "adotable.h"
#include "backend.h"
#include "columnindex.h"
#include "connectionsecrets.h"
#include "connectionsettings.h"
#include "connectionstring.h"
#include "customerlist.h"
#include "datasource.h"
#include "dbedit.h"
#include "dbgrid.h"
#include "dbnavigator.h"
#include "demodata.h"
#include "errors.h"
#include "invoicebrowser.h"
#include "invoicedocument.h"
#include "invoicewriter.h"
#include "odbcconnectionstring.h"
#include "passingsession.h"
#include "sessionfactory.h"
#include "settingsfile.h"
#include "sqlitebackend.h"
#include "windowstart.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QToolButton>

#ifdef _WIN32
#include <windows.h> // sql.h's types
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#ifdef __linux__
#include <malloc.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

using namespace orvane;

namespace {

const char *const kTables[] = {"OINV", "INV1", "ORCT", "ORIN", "OITR"};

// The columns the program uses of each table, in the order of kTables: the key, the window's bound
// edit boxes and grid columns, the filters' fields and the fields the browsing logic reads (the
// reconciliations' grid also names DocDate, DocNum, DocTotal and Series, which OITR lacks). The
// program reads every column today; draining these alone shows what reading only what it uses can
// come down to. This is the one list: a column the window or the browsing logic starts to read
// belongs here.
const std::vector<const char *> kUsedColumns[] = {
    {"DocEntry", "DocNum", "DocDate", "CardName", "VatSum", "DocTotal", "ReceiptNum"},
    {"DocEntry", "LineNum", "ItemCode", "Dscription", "Quantity", "Price", "LineTotal"},
    {"DocEntry", "DocNum", "DocDate", "DocTotal", "Series"},
    {"DocEntry", "ReceiptNum", "DocNum", "DocDate", "DocTotal", "Series"},
    {"ReconNum", "InitObjAbs"},
};

enum class Columns { All, Used };

// The statement that drains table `t` (an index into kTables); names quoted as the tables quote them.
QString drainSql(std::size_t t, Columns columns, bool sqlServer)
{
    auto quote = [&](const char *name) {
        return sqlServer ? u'[' + QString::fromLatin1(name) + u']' : u'"' + QString::fromLatin1(name) + u'"';
    };
    QStringList list;
    for (const char *column : kUsedColumns[t])
        list << quote(column);
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(columns == Columns::All ? QStringLiteral("*") : list.join(QLatin1String(", ")), quote(kTables[t]));
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// 0 where it is not measured: the figures are taken on Linux.
std::size_t residentBytes()
{
#ifdef __linux__
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
#else
    return 0;
#endif
}

volatile std::uint64_t g_sink;

// What a drain of SQLite found: the payload in bytes, the cells and each table's columns.
struct Drain {
    std::uint64_t payload = 0;
    qint64 cells = 0;
    QString widths;
};

// sqlite3_step over the columns of every row, into nothing.
Drain drainSqlite(const QString &file, Columns columns = Columns::All)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr); // as the data layer
    Drain drain;
    std::uint64_t payload = 0, sink = 0;
    QStringList widths;
    for (std::size_t table = 0; table < std::size(kTables); ++table) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = drainSql(table, columns, false).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        widths << QString::number(n);
        std::vector<bool> isDecimal(std::size_t(n), false);
        for (int i = 0; i < n; ++i) {
            const char *decl = sqlite3_column_decltype(stmt, i);
            isDecimal[std::size_t(i)] = decl && QByteArray(decl).startsWith("numeric");
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            drain.cells += n;
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    sink += std::uint64_t(sqlite3_column_int64(stmt, i));
                    payload += 8;
                    break;
                case SQLITE_FLOAT:
                    sink += std::uint64_t(sqlite3_column_double(stmt, i));
                    payload += 8;
                    break;
                case SQLITE_TEXT: {
                    const auto *t = sqlite3_column_text(stmt, i);
                    const int bytes = sqlite3_column_bytes(stmt, i);
                    sink += t[0];
                    // Decimals count 16 bytes and date-times 8, whatever their spelling in SQLite.
                    const bool date = bytes == 19 && t[4] == '-' && t[10] == ' ';
                    payload += isDecimal[std::size_t(i)] ? 16 : date ? 8 : std::uint64_t(bytes);
                    break;
                }
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    g_sink = sink;
    drain.payload = payload;
    drain.widths = widths.join(u' ');
    return drain;
}

// An ODBC array fetch of the columns of the five tables into nothing, bound as the data layer binds.
void drainOdbc(const ConnectionSettings &settings, Columns columns = Columns::All)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QString cs = odbcConnectionString(settings);
    if (!SQL_SUCCEEDED(
            SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.utf16(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        throw Error(QStringLiteral("raw ODBC connection failed"));
    std::uint64_t sink = 0;
    for (std::size_t t = 0; t < std::size(kTables); ++t) {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // The same statement the tables send: bracketed names on SQL Server.
        const QString sql = drainSql(t, columns, settings.backend == BackendKind::SqlServer);
        SQLExecDirectW(stmt, (SQLWCHAR *)sql.utf16(), SQL_NTS);
        SQLSMALLINT n = 0;
        SQLNumResultCols(stmt, &n);
        struct Buffer {
            SQLSMALLINT cType;
            SQLLEN bytes;
            std::vector<char> data;
            std::vector<SQLLEN> ind;
        };
        std::vector<Buffer> buffers(static_cast<std::size_t>(n));
        std::size_t rowBytes = 0;
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
            SQLSMALLINT type, digits, nullable, nameLength;
            SQLULEN size;
            SQLWCHAR name[128];
            SQLDescribeColW(stmt, c, name, 128, &nameLength, &type, &size, &digits, &nullable);
            Buffer &b = buffers[c - 1];
            switch (type) {
            case SQL_INTEGER:
            case SQL_SMALLINT:
            case SQL_BIGINT:
            case SQL_TINYINT:
                b = {SQL_C_SBIGINT, 8, {}, {}};
                break;
            case SQL_DOUBLE:
            case SQL_FLOAT:
            case SQL_REAL:
                b = {SQL_C_DOUBLE, 8, {}, {}};
                break;
            case SQL_NUMERIC:
            case SQL_DECIMAL:
                b = {SQL_C_CHAR, 64, {}, {}};
                break;
            case SQL_TYPE_TIMESTAMP:
                b = {SQL_C_TYPE_TIMESTAMP, SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT)), {}, {}};
                break;
            default:
                b = {SQL_C_WCHAR, SQLLEN((std::min<SQLULEN>(size, 4000) * 2 + 1) * 2), {}, {}};
            }
            rowBytes += std::size_t(b.bytes) + sizeof(SQLLEN);
        }
        const std::size_t rows = std::clamp<std::size_t>((4u << 20) / rowBytes, 1, 1024);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
            Buffer &b = buffers[c - 1];
            b.data.resize(rows * std::size_t(b.bytes));
            b.ind.resize(rows);
            SQLBindCol(stmt, c, b.cType, b.data.data(), b.bytes, b.ind.data());
        }
        while (SQL_SUCCEEDED(SQLFetch(stmt)))
            for (const Buffer &b : buffers)
                sink += std::uint64_t(b.ind[0]) + std::uint64_t(b.data[0]);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    g_sink = sink;
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

struct Company {
    TADOConnection connection;
    std::vector<std::unique_ptr<TADOTable>> tables;

    explicit Company(const ConnectionSettings &settings)
    {
        connection.setObjectName(QStringLiteral("ADOConnection1"));
        connection.setSettings(settings);
        int n = 1;
        for (const char *name : kTables) {
            auto t = std::make_unique<TADOTable>();
            t->setObjectName(QStringLiteral("ADOTable%1").arg(n++));
            t->setConnection(&connection);
            t->setTableName(QString::fromLatin1(name));
            tables.push_back(std::move(t));
        }
        tables[0]->setFilter(QStringLiteral("receiptnum>0"));
    }
    void open()
    {
        for (auto &t : tables)
            t->open();
    }
    void close()
    {
        for (auto &t : tables)
            t->close();
    }
};

// The company with the browsing logic over its five tables, the columns in use declared.
struct DeclaredCompany : Company {
    PlainTextBox netAmount, folio;
    InvoiceBrowser browser;

    explicit DeclaredCompany(const ConnectionSettings &settings)
        : Company(settings), browser({*tables[0], *tables[1], *tables[2], *tables[3], *tables[4]}, netAmount, folio)
    {
        browser.useFields(); // as the window does: only the columns in use are read
        CustomerSearch::useFields(*tables[0]);
    }
};

// The same, opened.
struct BrowsedCompany : DeclaredCompany {
    explicit BrowsedCompany(const ConnectionSettings &settings) : DeclaredCompany(settings) { open(); }
};

// A session that passes everything on, counting the statements and catalogue questions sent.
class CountedSession : public PassingSession
{
public:
    CountedSession(std::unique_ptr<Backend> db, int &calls) : PassingSession(std::move(db)), m_calls(calls) {}
    std::unique_ptr<ResultSet> query(const QString &sql, const std::vector<Parameter> &params) override
    {
        ++m_calls;
        return inner().query(sql, params);
    }
    qint64 execute(const QString &sql, const std::vector<Parameter> &params) override
    {
        ++m_calls;
        return inner().execute(sql, params);
    }
    QStringList primaryKey(const QString &table) override
    {
        ++m_calls;
        return inner().primaryKey(table);
    }
    std::optional<TableDescription> describeTable(const QString &table) override
    {
        ++m_calls;
        return inner().describeTable(table);
    }
    InsertedRow insertReturning(const QString &t, const QStringList &n, const std::vector<Parameter> &p) override
    {
        ++m_calls;
        return inner().insertReturning(t, n, p);
    }

private:
    int &m_calls;
};

// The open of the five tables with the columns in use declared, the session already open: the first
// on a connection, as at the program's start, and again on the same connection, the tables closed
// in between. With the statements each sent, the five reads among them.
void measureOpens(const char *label, const ConnectionSettings &settings, int runs)
{
    std::vector<double> first, again;
    int firstCalls = 0, againCalls = 0;
    for (int r = 0; r < runs; ++r) {
        int calls = 0;
        DeclaredCompany company(settings);
        company.connection.setSessionOpener([&calls](const ConnectionSettings &s) -> std::unique_ptr<Backend> {
            return std::make_unique<CountedSession>(openBackend(s), calls);
        });
        company.connection.open();
        QElapsedTimer t;
        t.start();
        company.open();
        first.push_back(seconds(t) * 1e3);
        firstCalls = calls;
        company.close();
        calls = 0;
        t.restart();
        company.open();
        again.push_back(seconds(t) * 1e3);
        againCalls = calls;
    }
    std::printf("%-16s open of the five tables: first on a connection %.2f ms, %d statements; again on it %.2f ms, "
                "%d statements (medians of %d runs; 5 of the statements are the reads)\n",
                label, median(first), firstCalls, median(again), againCalls, runs);
}

struct LoadFigures {
    double load = 0, drain = 0; // seconds, medians
    std::size_t added = 0;      // resident bytes the first load added
};

LoadFigures measureLoad(const char *label, const ConnectionSettings &settings, const std::function<void()> &raw,
                        std::uint64_t payload, qint64 cells, int runs = 3)
{
    std::vector<double> rawTimes, loadTimes;
    std::size_t added = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        raw();
        rawTimes.push_back(seconds(t));

        Company company(settings);
        company.connection.open();
        const std::size_t before = residentBytes();
        t.restart();
        company.open();
        loadTimes.push_back(seconds(t));
        if (run == 0)
            added = residentBytes() - before;
    }
    const double rawMedian = median(rawTimes), loadMedian = median(loadTimes);
    std::printf("%-16s load of the five tables: %.2f s; raw driver drain: %.2f s; ratio %.2f (goal <= 1.25)\n", label,
                loadMedian, rawMedian, loadMedian / rawMedian);
    std::printf("%-16s memory added: %.1f MB for %lld cells, %.1f bytes a cell; payload %.1f MB, %.1f bytes a cell;"
                " ratio %.2f (goal <= 1.5)\n",
                label, double(added) / 1e6, cells, double(added) / double(cells), double(payload) / 1e6,
                double(payload) / double(cells), double(added) / double(payload));
    return {loadMedian, rawMedian, added};
}

// A company's figures for the side-by-side table. Payloads are SQLite's (the same rows on every
// target).
struct CompanyFigures {
    Drain all, used;
    LoadFigures load;
    double usedDrain = 0;         // seconds, median
    WindowStart window;           // median time; the highest peak; the tables read at once
    WindowStart sequentialWindow; // the same with ParallelReads=false: one table after another
};

// Loads in process (with the memory it adds), drains every column and the used ones, and starts the
// program on the company `runs` times (each a fresh process).
CompanyFigures measureCompany(const char *label, const ConnectionSettings &settings, const Drain &all,
                              const Drain &used, int runs, int windowRuns, const QString &configHome)
{
    auto drain = [&](Columns columns) {
        if (settings.backend == BackendKind::Sqlite)
            drainSqlite(settings.file, columns);
        else
            drainOdbc(settings, columns);
    };
    CompanyFigures f{all, used, {}, 0, {}, {}};
    f.load = measureLoad(
        label, settings, [&] { drain(Columns::All); }, all.payload, all.cells, runs);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        drain(Columns::Used);
        times.push_back(seconds(t));
    }
    f.usedDrain = median(times);
    auto timeWindow = [&](bool parallel) {
        ConnectionSettings program = settings;
        program.parallelReads = parallel;
        writeProgramSettings(configHome, program);
        WindowStart figures;
        times.clear();
        for (int run = 0; run < windowRuns; ++run) {
            const WindowStart start = timeWindowStart(configHome);
            times.push_back(start.seconds);
            figures.peakResidentBytes = std::max(figures.peakResidentBytes, start.peakResidentBytes);
        }
        figures.seconds = median(times);
        return figures;
    };
    f.sequentialWindow = timeWindow(false);
    f.window = timeWindow(true);
    std::printf("%-16s time to the painted window %.2f s read at once, %.2f s one table after another; peak "
                "resident memory %.1f MB and %.1f MB (%d runs each); drain of the used columns %.2f s: %.2fx and "
                "%.2fx that drain (goal <= 1.0 at once)\n",
                label, f.window.seconds, f.sequentialWindow.seconds, double(f.window.peakResidentBytes) / 1e6,
                double(f.sequentialWindow.peakResidentBytes) / 1e6, windowRuns, f.usedDrain,
                f.window.seconds / f.usedDrain, f.sequentialWindow.seconds / f.usedDrain);
    return f;
}

void printSideBySide(const char *label, const CompanyFigures &narrow, const CompanyFigures &wide)
{
    auto row = [](const char *what, double n, double w, const char *unit, const char *note = "") {
        std::printf("  %-36s %13.2f %-2s %13.2f %-2s %11.2f %s\n", what, n, unit, w, unit, w / n, note);
    };
    auto mb = [](double bytes) { return bytes / 1e6; };
    std::printf("%s, the narrow company beside the full-width one:\n  %-36s %16s %16s %11s\n", label, "", "narrow",
                "full-width", "full/narrow");
    std::printf("  %-36s %16s %16s\n", "columns (OINV INV1 ORCT ORIN OITR)", qPrintable(narrow.all.widths),
                qPrintable(wide.all.widths));
    row("time to the painted window", narrow.window.seconds, wide.window.seconds, "s", "(goal <= 1.5)");
    row("  the same, tables one after another", narrow.sequentialWindow.seconds, wide.sequentialWindow.seconds, "s");
    row("peak resident memory to the window", mb(double(narrow.window.peakResidentBytes)),
        mb(double(wide.window.peakResidentBytes)), "MB");
    row("  the same, tables one after another", mb(double(narrow.sequentialWindow.peakResidentBytes)),
        mb(double(wide.sequentialWindow.peakResidentBytes)), "MB");
    row("raw drain, SELECT *", narrow.load.drain, wide.load.drain, "s");
    row("raw drain, the used columns", narrow.usedDrain, wide.usedDrain, "s");
    row("payload, SELECT *", mb(double(narrow.all.payload)), mb(double(wide.all.payload)), "MB");
    row("payload, the used columns", mb(double(narrow.used.payload)), mb(double(wide.used.payload)), "MB");
    row("load of the five tables in process", narrow.load.load, wide.load.load, "s");
    row("memory the load added", mb(double(narrow.load.added)), mb(double(wide.load.added)), "MB");
    auto ratio = [](const char *what, double n, double w, const char *note = "") {
        std::printf("  %-36s %16.2f %16.2f %11s %s\n", what, n, w, "", note);
    };
    ratio("time to window / SELECT * drain", narrow.window.seconds / narrow.load.drain,
          wide.window.seconds / wide.load.drain, "(goal <= 0.25 full-width)");
    ratio("time to window / used-columns drain", narrow.window.seconds / narrow.usedDrain,
          wide.window.seconds / wide.usedDrain, "(goal <= 1.0)");
    ratio("  the same, one table after another", narrow.sequentialWindow.seconds / narrow.usedDrain,
          wide.sequentialWindow.seconds / wide.usedDrain);
    ratio("peak memory / payload, SELECT *", double(narrow.window.peakResidentBytes) / double(narrow.all.payload),
          double(wide.window.peakResidentBytes) / double(wide.all.payload));
    ratio("peak memory / payload, used columns", double(narrow.window.peakResidentBytes) / double(narrow.used.payload),
          double(wide.window.peakResidentBytes) / double(wide.used.payload));
}

// Writes the company into a server through ODBC, with progress for the long writes.
void writeServerCompany(const char *label, const ConnectionSettings &settings, DemoOptions options)
{
    QElapsedTimer t, shown;
    t.start();
    shown.start();
    options.progress = [&](int invoices) {
        if (shown.elapsed() < 10000)
            return;
        shown.restart();
        std::printf("  %s: %d of %d invoices written (%.0f s)\n", label, invoices, options.invoices, seconds(t));
    };
    auto db = openBackend(settings);
    generateCompany(*db, options);
    std::printf("%s written through ODBC in %.1f s\n", label, seconds(t));
    if (db->dialect() != Dialect::PostgreSQL)
        return;
    // Otherwise the server's autovacuum and checkpointer go over the new million rows while the loads
    // are being timed, on the same two cores.
    t.restart();
    for (const char *table : kTables)
        db->execute(QStringLiteral("VACUUM ANALYZE \"%1\"").arg(QLatin1String(table)));
    try {
        db->execute(QStringLiteral("CHECKPOINT"));
    } catch (const Error &) { // needs rights the login may not have
    }
    std::printf("%s vacuumed in %.1f s\n", label, seconds(t));
}

struct Timing {
    double median, p99;
};

std::pair<Timing, Timing> measureSteps(const ConnectionSettings &settings, std::mt19937_64 &rng)
{
    BrowsedCompany company(settings);
    TADOTable &invoices = *company.tables[0];
    InvoiceBrowser &browser = company.browser;
    const int count = invoices.recordCount();
    std::vector<double> steps, locates;
    auto step = [&](int position) {
        invoices.moveTo(position);
        QElapsedTimer t;
        t.start();
        try {
            browser.RefreshInvoiceDetails();
        } catch (const Error &) { // an invoice whose payment is missing: the step still counts
        }
        return double(t.nsecsElapsed()) / 1e3;
    };
    step(0); // builds the indexes once
    for (int i = 0; i < 5000; ++i)
        steps.push_back(step(int(rng() % quint64(count))));
    std::vector<QString> folios;
    for (int i = 0; i < 5000; ++i) {
        invoices.moveTo(int(rng() % quint64(count)));
        folios.push_back(invoices.FieldValues(QStringLiteral("DocNum")).toString());
    }
    invoices.Locate(QStringLiteral("Docnum"), Value(folios[0]), loPartialKey);
    for (const QString &f : folios) {
        QElapsedTimer t;
        t.start();
        invoices.Locate(QStringLiteral("Docnum"), Value(f), loPartialKey);
        locates.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    // A locate over every line, whatever the filter: the million-row case.
    TADOTable &lines = *company.tables[1];
    std::vector<double> lineLocates;
    for (int i = 0; i < 5000; ++i) {
        const QString entry = QString::number(1 + rng() % quint64(count));
        QElapsedTimer t;
        t.start();
        lines.Locate(QStringLiteral("DocEntry"), Value(entry), {});
        lineLocates.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    lines.setFilter(QString());
    std::printf("  %d invoices, %d invoice lines: navigation step median %.1f us, p99 %.1f us; locate of a folio "
                "median %.1f us, p99 %.1f us; locate among the lines median %.1f us, p99 %.1f us\n",
                count, lines.recordCount(), median(steps), percentile(steps, 0.99), median(locates),
                percentile(locates, 0.99), median(lineLocates), percentile(lineLocates, 0.99));
    return {{median(steps), percentile(steps, 0.99)}, {median(lineLocates), percentile(lineLocates, 0.99)}};
}

// Counts the paint events that reach widgets, to show that a timed step ends with its repaints.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    qint64 paints = 0;
};

// The window's data-bound controls, where the window places them, on the five tables; the navigator's
// click runs the detail refresh as the window's handler will.
struct BoundControls {
    QWidget window;
    std::vector<std::unique_ptr<TDataSource>> sources;
    TDBNavigator *navigator = nullptr;

    explicit BoundControls(Company &company)
    {
        window.resize(698, 567);
        for (auto &t : company.tables) {
            sources.push_back(std::make_unique<TDataSource>());
            sources.back()->setDataSet(t.get());
        }
        navigator = new TDBNavigator(&window);
        navigator->setGeometry(177, 29, 240, 25);
        navigator->setDataSource(sources[0].get());
        struct Box {
            int source;
            const char *field;
            QRect place;
            bool readOnly;
        };
        const Box boxes[] = {
            {0, "DocNum", {88, 32, 65, 21}, true},      {0, "DocDate", {88, 64, 65, 21}, true},
            {0, "CardName", {88, 96, 393, 21}, true},   {0, "VatSum", {280, 128, 121, 21}, true},
            {0, "DocTotal", {472, 128, 121, 21}, true}, {0, "ReceiptNum", {605, 82, 84, 21}, false},
            {2, "DocEntry", {605, 109, 84, 21}, false},
        };
        for (const Box &b : boxes) {
            auto *edit = new TDBEdit(&window);
            edit->setGeometry(b.place);
            edit->setDataSource(sources[std::size_t(b.source)].get());
            edit->setDataField(QLatin1String(b.field));
            edit->setReadOnly(b.readOnly);
        }
        const QList<GridColumn> documents = {{QStringLiteral("DocDate"), QStringLiteral("Fecha"), 82},
                                             {QStringLiteral("DocNum"), QStringLiteral("Folio"), 48},
                                             {QStringLiteral("DocTotal"), QStringLiteral("Importe"), 84},
                                             {QStringLiteral("Series"), QString(), 48}};
        struct Grid {
            int source;
            QRect place;
            bool readOnly;
            QList<GridColumn> columns;
        };
        const Grid grids[] = {
            {1,
             {8, 168, 681, 179},
             true,
             {{QStringLiteral("ItemCode"), QStringLiteral("Producto"), 59},
              {QStringLiteral("Dscription"), QStringLiteral("Descripción"), 364},
              {QStringLiteral("Quantity"), QStringLiteral("Cantidad"), 61},
              {QStringLiteral("Price"), QStringLiteral("Precio"), 70},
              {QStringLiteral("LineTotal"), QStringLiteral("Importe"), 89}}},
            {2, {8, 376, 313, 73}, false, documents},
            {3, {344, 376, 345, 73}, false, documents},
            {4, {8, 480, 681, 73}, false, documents},
        };
        for (const Grid &g : grids) {
            auto *grid = new TDBGrid(&window);
            grid->setGeometry(g.place);
            grid->setColumns(g.columns);
            grid->setReadOnly(g.readOnly);
            grid->setDataSource(sources[std::size_t(g.source)].get());
        }
    }
};

Timing measureNavigatorNext(const ConnectionSettings &settings, std::mt19937_64 &rng)
{
    BrowsedCompany company(settings);
    TADOTable &invoices = *company.tables[0];
    InvoiceBrowser &browser = company.browser;
    auto refresh = [&] {
        try {
            browser.RefreshInvoiceDetails();
        } catch (const Error &) { // an invoice whose payment is missing: the step still counts
        }
    };
    BoundControls controls(company);
    QObject::connect(controls.navigator, &TDBNavigator::click, refresh);
    controls.window.show();
    refresh();
    QApplication::processEvents();
    PaintCounter counter;
    qApp->installEventFilter(&counter);

    QToolButton *next = controls.navigator->button(nbNext);
    const int count = invoices.recordCount();
    std::vector<double> steps;
    for (int i = 0; i < 2000; ++i) {
        invoices.moveTo(int(rng() % quint64(count - 1)));
        refresh();
        QApplication::processEvents(); // settled before the step
        const qint64 paintsBefore = counter.paints;
        QElapsedTimer t;
        t.start();
        next->click();
        QApplication::processEvents(); // the repaints the step posted
        steps.push_back(double(t.nsecsElapsed()) / 1e3);
        if (counter.paints == paintsBefore)
            std::printf("  (a step without a repaint)\n");
    }
    qApp->removeEventFilter(&counter);
    std::printf("  %d invoices: navigator Next with 4 grids and 7 edit boxes shown, through the last repaint: "
                "median %.2f ms, p99 %.2f ms\n",
                count, median(steps) / 1e3, percentile(steps, 0.99) / 1e3);
    return {median(steps), percentile(steps, 0.99)};
}

// The customer search window on the invoice table: names, codes and tax numbers typed a letter at a
// time, each keystroke timed from the key through the list's repaint.
Timing measureCustomerSearch(const ConnectionSettings &settings)
{
    BrowsedCompany company(settings);
    TADOTable &invoices = *company.tables[0];
    QElapsedTimer t;
    t.start();
    CustomerSearchWindow window(invoices);
    window.start();
    QApplication::processEvents();
    const double opening = double(t.nsecsElapsed()) / 1e6;
    QLineEdit *box = window.box();
    auto type = [&](std::vector<double> &times) {
        for (const char *text : {"tortilleria los angeles", "FERRETERÍA", "cna120304", "C00012", "panaderia x"}) {
            box->clear();
            QApplication::processEvents();
            for (const QChar c : QString::fromUtf8(text)) {
                t.restart();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(box, &press);
                QApplication::processEvents();
                times.push_back(double(t.nsecsElapsed()) / 1e3);
            }
        }
    };
    std::vector<double> keystrokes;
    for (int round = 0; round < 4; ++round)
        type(keystrokes);
    t.restart();
    window.model()->sort(CustomerListModel::Customer);
    QApplication::processEvents();
    const double sorting = double(t.nsecsElapsed()) / 1e6;
    std::vector<double> sorted;
    type(sorted);
    std::printf("  %d invoices: opening the window %.1f ms; a keystroke through the list's repaint median %.2f ms, "
                "p99 %.2f ms (%zu keystrokes; goal median <= 30 ms); sorting by customer %.1f ms, then a keystroke "
                "median %.2f ms\n",
                invoices.recordCount(), opening, median(keystrokes) / 1e3, percentile(keystrokes, 0.99) / 1e3,
                keystrokes.size(), sorting, median(sorted) / 1e3);
    return {median(keystrokes), percentile(keystrokes, 0.99)};
}

// An invoice whose line holds one very long text (a document pasted into a description, say): the
// time to lay it out and paint its pages into a PDF, as printing and the export do, and to write its
// CSV. The text as words, and as one unbroken word.
void measureInvoiceOutput()
{
    std::printf("Printed and exported invoice with one long cell (A4 PDF; CSV):\n");
    for (const qsizetype size : {qsizetype(4000), qsizetype(400000), qsizetype(1) << 20}) {
        for (const bool words : {true, false}) {
            QString text;
            text.reserve(size);
            while (text.size() < size)
                text += words ? QStringLiteral("tornillo de acero inoxidable ") : QStringLiteral("x");
            text.truncate(size);
            InvoiceDocument invoice;
            invoice.title = QStringLiteral("Factura 1");
            invoice.header = {{QStringLiteral("Folio"), QStringLiteral("1")},
                              {QStringLiteral("Cliente"), QStringLiteral("Ferretería López")}};
            invoice.tables << DocumentTable{
                QStringLiteral("Líneas"),
                {QStringLiteral("Producto"), QStringLiteral("Descripción"), QStringLiteral("Importe")},
                {false, false, true},
                {60, 360, 90},
                {{QStringLiteral("P0001"), text, QStringLiteral("1")}}};
            invoice.company = QStringLiteral("EMPRESA");
            invoice.printed = QStringLiteral("05/03/2026 10:15");

            QElapsedTimer t;
            t.start();
            QBuffer pdf;
            pdf.open(QIODevice::WriteOnly);
            int pages = 0;
            {
                QPdfWriter writer(&pdf);
                writer.setPageSize(QPageSize(QPageSize::A4));
                QPainter painter(&writer);
                pages = paintInvoice(invoice, writer, painter);
            }
            const double printing = seconds(t);
            t.restart();
            const QByteArray csv = invoiceCsv(invoice, u',').toUtf8();
            const double exporting = seconds(t);
            std::printf("  %8lld characters as %-8s PDF %7.3f s (%d pages, %lld KB); CSV %.3f s (%lld KB)\n",
                        static_cast<long long>(size), words ? "words," : "a word,", printing, pages,
                        static_cast<long long>(pdf.size() / 1024), exporting,
                        static_cast<long long>(csv.size() / 1024));
        }
    }
}

// Keys that a fixed multiplicative hash (the golden-ratio constant) sends to the first slot of a table
// of any size: the product of each with the constant is a small number. A file or a server can hand
// the program such keys, so the index must not slow down on them.
std::vector<qint64> keysAgainstGoldenRatioHash(std::size_t count)
{
    constexpr quint64 kGolden = 0x9E3779B97F4A7C15ull;
    quint64 inverse = kGolden; // Newton's iteration: each round doubles the correct low bits
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kGolden * inverse;
    std::vector<qint64> keys(count);
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = qint64(quint64(i + 1) * inverse);
    return keys;
}

Column integerColumn(const std::vector<qint64> &keys)
{
    Column column(ColumnInfo{QStringLiteral("DocEntry"), FieldKind::Integer, 10, 0});
    for (const qint64 k : keys)
        column.appendInteger(k);
    return column;
}

// The index over an integer column (built on a link filter's or a locate's first use): its build on
// plain keys (a table's entries, in a shuffled order) and on colliding ones, and the equality lookup.
void measureKeyIndex()
{
    std::mt19937_64 rng(11);
    std::printf("Key index (integer column, distinct keys):\n");
    for (const std::size_t rows : {std::size_t(20000), std::size_t(80000), std::size_t(1000000)}) {
        std::vector<qint64> plain(rows);
        for (std::size_t i = 0; i < rows; ++i)
            plain[i] = qint64(i + 1);
        std::shuffle(plain.begin(), plain.end(), rng);
        const Column plainColumn = integerColumn(plain);
        const Column craftedColumn = integerColumn(keysAgainstGoldenRatioHash(rows));
        auto buildMs = [](const Column &column) {
            std::vector<double> times;
            for (int run = 0; run < 4; ++run) { // the first run pays for fresh memory: not counted
                QElapsedTimer t;
                t.start();
                const ColumnIndex index(column);
                if (run > 0)
                    times.push_back(double(t.nsecsElapsed()) / 1e6);
                g_sink = index.all().size();
            }
            return median(times);
        };
        const double plainBuild = buildMs(plainColumn), craftedBuild = buildMs(craftedColumn);

        const ColumnIndex index(plainColumn);
        std::vector<Value> probes;
        for (int i = 0; i < 200000; ++i)
            probes.emplace_back(qint64(1 + rng() % rows));
        std::vector<double> rounds;
        for (int run = 0; run < 5; ++run) {
            std::uint64_t sink = 0;
            QElapsedTimer t;
            t.start();
            for (const Value &key : probes)
                sink += index.equalRange(key).front();
            rounds.push_back(double(t.nsecsElapsed()) / double(probes.size()));
            g_sink = sink;
        }
        std::printf("  %7zu rows: build %7.1f ms on plain keys, %7.1f ms on keys colliding under a fixed "
                    "hash; equality lookup on plain keys %.0f ns\n",
                    rows, plainBuild, craftedBuild, median(rounds));
    }
}

ConnectionSettings sqliteSettings(const QString &file)
{
    ConnectionSettings s;
    s.backend = BackendKind::Sqlite;
    s.file = file;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    orvane::keepProcessMemoryPrivate(); // it may hold a server's password from its environment
    if (argc > 1 && qstrcmp(argv[1], kWindowChild) == 0)
        return runWindowChild(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured, even into a file
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the controls are shown, but nowhere
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("invoices"), QStringLiteral("Invoices in the large company."), QStringLiteral("n"),
                      QStringLiteral("200000")});
    parser.addOption({QStringLiteral("small-invoices"), QStringLiteral("Invoices in the small company."),
                      QStringLiteral("n"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("postgres"), QStringLiteral("Configuration file of a PostgreSQL target."),
                      QStringLiteral("ini")});
    parser.addOption({QStringLiteral("sqlserver"),
                      QStringLiteral("File (readable by you alone) holding the ODBC connection string of a SQL "
                                     "Server target whose OINV, INV1, ORCT, ORIN and OITR tables may be replaced; "
                                     "by default ORVANE_TEST_MSSQL."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("window-runs"),
                      QStringLiteral("Starts of the program timed on the narrow company (default 3)."),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("wide-runs"),
                      QStringLiteral("Loads, drains and starts timed on the full-width company (default 1)."),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("narrow-only"), QStringLiteral("Leave the full-width company out.")});
    parser.addOption({QStringLiteral("open-only"),
                      QStringLiteral("Measure the open of the five tables alone, on the small company.")});
    parser.addOption({QStringLiteral("key-index-only"), QStringLiteral("Measure the key index alone.")});
    parser.addOption(
        {QStringLiteral("invoice-output-only"), QStringLiteral("Measure the printed and exported invoice alone.")});
    parser.process(app);

    try {
        QTemporaryDir dir;
        std::mt19937_64 rng(7);
        const bool outputOnly = parser.isSet(QStringLiteral("invoice-output-only"));
        const bool openOnly = parser.isSet(QStringLiteral("open-only"));
        if (!outputOnly && !openOnly)
            measureKeyIndex();
        if (parser.isSet(QStringLiteral("key-index-only")))
            return 0;
        if (!openOnly)
            measureInvoiceOutput();
        if (outputOnly)
            return 0;
        DemoOptions big;
        big.invoices = parser.value(QStringLiteral("invoices")).toInt();
        big.specialCases = false;
        DemoOptions small = big;
        small.invoices = parser.value(QStringLiteral("small-invoices")).toInt();
        DemoOptions wide = big;
        wide.fullWidth = true;
        const bool fullWidth = !parser.isSet(QStringLiteral("narrow-only"));
        const int windowRuns = std::max(1, parser.value(QStringLiteral("window-runs")).toInt()),
                  wideRuns = std::max(1, parser.value(QStringLiteral("wide-runs")).toInt());
        const QString configHome = dir.filePath(QStringLiteral("config"));

        const QString bigFile = dir.filePath(QStringLiteral("big.sqlite")),
                      smallFile = dir.filePath(QStringLiteral("small.sqlite")),
                      wideFile = dir.filePath(QStringLiteral("wide.sqlite"));
        QElapsedTimer t;
        t.start();
        if (!openOnly) {
            SqliteBackend db(bigFile, true);
            const DemoCounts c = generateCompany(db, big);
            std::printf("Benchmark company: %lld invoices, %lld lines, %lld payments, %lld credit notes, %lld "
                        "reconciliations (31-34 columns a table); SQLite written in %.1f s\n",
                        c.invoices, c.lines, c.payments, c.creditNotes, c.reconciliations, seconds(t));
        }
        {
            SqliteBackend db(smallFile, true);
            generateCompany(db, small);
        }
        const int openRuns = 21;
        measureOpens("SQLite", sqliteSettings(smallFile), openRuns);
        std::optional<ConnectionSettings> pg;
        if (parser.isSet(QStringLiteral("postgres"))) {
            pg = ConnectionSettings::load(parser.value(QStringLiteral("postgres")));
        } else if (qEnvironmentVariableIsSet("ORVANE_TEST_PG_PORT")) {
            ConnectionSettings s;
            s.backend = BackendKind::Odbc;
            s.driver = QStringLiteral("PostgreSQL Unicode");
            s.server = QStringLiteral("127.0.0.1");
            s.port = qEnvironmentVariableIntValue("ORVANE_TEST_PG_PORT");
            s.database = qEnvironmentVariable("ORVANE_TEST_PG_DATABASE");
            s.user = qEnvironmentVariable("ORVANE_TEST_PG_USER");
            s.password = qEnvironmentVariable("ORVANE_TEST_PG_PASSWORD");
            pg = s;
        }
        if (openOnly) {
            if (pg) {
                writeServerCompany("PostgreSQL", *pg, small);
                measureOpens("PostgreSQL", *pg, openRuns);
            }
            return 0;
        }
        const Drain narrowAll = drainSqlite(bigFile), narrowUsed = drainSqlite(bigFile, Columns::Used);
        const CompanyFigures sqliteNarrow =
            measureCompany("SQLite", sqliteSettings(bigFile), narrowAll, narrowUsed, 3, windowRuns, configHome);
        Drain wideAll, wideUsed;
        if (fullWidth) {
            t.restart();
            {
                SqliteBackend db(wideFile, true);
                generateCompany(db, wide);
            }
            wideAll = drainSqlite(wideFile);
            wideUsed = drainSqlite(wideFile, Columns::Used);
            std::printf("Full-width company (%s columns) written into SQLite in %.1f s\n", qPrintable(wideAll.widths),
                        seconds(t));
            const CompanyFigures sqliteWide = measureCompany("SQLite wide", sqliteSettings(wideFile), wideAll, wideUsed,
                                                             wideRuns, wideRuns, configHome);
            printSideBySide("SQLite", sqliteNarrow, sqliteWide);
        }

        // A server holds one company at a time: the narrow one is measured, then replaced.
        auto measureServer = [&](const char *label, const ConnectionSettings &settings) {
            writeServerCompany(label, settings, big);
            const CompanyFigures narrow =
                measureCompany(label, settings, narrowAll, narrowUsed, 3, windowRuns, configHome);
            measureOpens(label, settings, 3);
            if (!fullWidth)
                return;
            const QByteArray wideLabel = QByteArray(label) + " wide";
            writeServerCompany(wideLabel.constData(), settings, wide);
            const CompanyFigures full =
                measureCompany(wideLabel.constData(), settings, wideAll, wideUsed, wideRuns, wideRuns, configHome);
            printSideBySide(label, narrow, full);
        };

        if (pg)
            measureServer("PostgreSQL", *pg);
        else
            std::printf("PostgreSQL: no server given (--postgres INI or ORVANE_TEST_PG_*), not measured\n");
        QString sqlServer = qEnvironmentVariable("ORVANE_TEST_MSSQL");
        if (parser.isSet(QStringLiteral("sqlserver"))) {
            const QString file = parser.value(QStringLiteral("sqlserver"));
            SettingsFileText read = readSettingsFile(file);
            if (!read.privateToUser)
                throw ConfigurationError(
                    QStringLiteral("%1 holds a password but is not private to you: chmod 600 %1").arg(file));
            sqlServer = read.text.section(u'\n', 0, 0).trimmed();
            wipe(read.text);
        }
        if (!sqlServer.isEmpty()) {
            const ConnectionSettings mssql = sqlServerSettings(sqlServer);
            wipe(sqlServer);
            measureServer("SQL Server", mssql);
        } else {
            std::printf("SQL Server: no server given (ORVANE_TEST_MSSQL or --sqlserver FILE), not measured\n");
        }

        std::printf("Navigation (moving to an invoice and refreshing its details: net amount and the three link "
                    "filters) and locate by folio:\n");
        const auto [smallStep, smallLocate] = measureSteps(sqliteSettings(smallFile), rng);
        const auto [bigStep, bigLocate] = measureSteps(sqliteSettings(bigFile), rng);
        std::printf("  large/small median ratio: navigation %.2f, locate %.2f (goal <= 2; goal median <= 50 us)\n",
                    bigStep.median / smallStep.median, bigLocate.median / smallLocate.median);

        std::printf("Data-bound controls (a navigator Next, its detail refresh and the repaints it causes):\n");
        const Timing smallNext = measureNavigatorNext(sqliteSettings(smallFile), rng);
        const Timing bigNext = measureNavigatorNext(sqliteSettings(bigFile), rng);
        std::printf("  large/small median ratio %.2f, p99 ratio %.2f (goal <= 2; goal median <= 2 ms)\n",
                    bigNext.median / smallNext.median, bigNext.p99 / smallNext.p99);
        if (fullWidth) {
            std::printf("  the full-width company:\n");
            const Timing wideNext = measureNavigatorNext(sqliteSettings(wideFile), rng);
            std::printf("  full-width/narrow median ratio %.2f (goal median <= 2 ms)\n",
                        wideNext.median / bigNext.median);
            QFile::remove(wideFile);
        }
        std::printf("Search by customer (the list filtered as each letter is typed):\n");
        measureCustomerSearch(sqliteSettings(smallFile));
        measureCustomerSearch(sqliteSettings(bigFile));
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
