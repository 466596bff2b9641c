/*
 * Fills a database with an invented company: invoices with their lines, and the payments, credit
 * notes and reconciliations that refer to them. The column lists become table shapes, from which
 * the tables are created and the INSERT statements built; generateCompany then makes one invoice
 * at a time, with everything that hangs on it, and hands the rows to one buffering inserter per
 * table. Rows are matched to columns by position alone. The narrow values come from one seeded
 * random stream, so the order of the draws decides the data. Buffers must be flushed before the
 * commit.
 */
#include "demodata.h"

#include "backend.h"
#include "value.h"
#include "widecolumns.h"

#include <QStringList>

#include <array>
#include <optional>
#include <random>
#include <vector>

namespace orvane {

namespace {

// One column of a generated table. The order within each list below is a contract: generateCompany
// writes its rows as plain value lists in that order, so a column added, removed or moved here
// needs the same change there. The type text is used twice, by sqlType for the CREATE TABLE and by
// Inserter to choose the kind of each parameter.
struct ColumnSpec {
    const char *name;
    const char *type; // generic: int, smallint, numeric(19,6), datetime, nvarchar(n), char(1)
};

// Tables shaped as the accounting database's: the columns the program reads and a realistic handful of the rest.
const std::vector<ColumnSpec> kDocumentHeader = {
    {"DocEntry", "int"},
    {"DocNum", "int"},
    {"DocType", "char(1)"},
    {"CANCELED", "char(1)"},
    {"DocStatus", "char(1)"},
    {"ObjType", "nvarchar(20)"},
    {"DocDate", "datetime"},
    {"DocDueDate", "datetime"},
    {"TaxDate", "datetime"},
    {"CardCode", "nvarchar(15)"},
    {"CardName", "nvarchar(100)"},
    {"Address", "nvarchar(254)"},
    {"NumAtCard", "nvarchar(100)"},
    {"VatPercent", "numeric(19,6)"},
    {"VatSum", "numeric(19,6)"},
    {"DiscPrcnt", "numeric(19,6)"},
    {"DiscSum", "numeric(19,6)"},
    {"DocCur", "nvarchar(3)"},
    {"DocRate", "numeric(19,6)"},
    {"DocTotal", "numeric(19,6)"},
    {"PaidToDate", "numeric(19,6)"},
    {"Ref1", "nvarchar(11)"},
    {"Comments", "nvarchar(254)"},
    {"JrnlMemo", "nvarchar(50)"},
    {"TransId", "int"},
    {"ReceiptNum", "int"},
    {"GroupNum", "smallint"},
    {"SlpCode", "int"},
    {"Series", "smallint"},
    {"UserSign", "smallint"},
    {"CreateDate", "datetime"},
    {"UpdateDate", "datetime"},
    {"LicTradNum", "nvarchar(32)"},
    {"Project", "nvarchar(20)"},
};

// DocEntry repeats the invoice's own number and LineNum counts from 0 within it; together they are
// the primary key.
const std::vector<ColumnSpec> kInvoiceLine = {
    {"DocEntry", "int"},
    {"LineNum", "int"},
    {"ItemCode", "nvarchar(50)"},
    {"Dscription", "nvarchar(100)"},
    {"Quantity", "numeric(19,6)"},
    {"Price", "numeric(19,6)"},
    {"Currency", "nvarchar(3)"},
    {"Rate", "numeric(19,6)"},
    {"DiscPrcnt", "numeric(19,6)"},
    {"LineTotal", "numeric(19,6)"},
    {"TotalSumSy", "numeric(19,6)"},
    {"OpenSum", "numeric(19,6)"},
    {"WhsCode", "nvarchar(8)"},
    {"SlpCode", "int"},
    {"AcctCode", "nvarchar(15)"},
    {"TaxCode", "nvarchar(8)"},
    {"VatPrcnt", "numeric(19,6)"},
    {"VatSum", "numeric(19,6)"},
    {"PriceBefDi", "numeric(19,6)"},
    {"DocDate", "datetime"},
    {"BaseType", "int"},
    {"BaseEntry", "int"},
    {"BaseLine", "int"},
    {"LineStatus", "char(1)"},
    {"TargetType", "int"},
    {"unitMsr", "nvarchar(20)"},
    {"NumPerMsr", "numeric(19,6)"},
    {"GTotal", "numeric(19,6)"},
    {"ObjType", "nvarchar(20)"},
    {"LineType", "char(1)"},
    {"Project", "nvarchar(20)"},
    {"OcrCode", "nvarchar(8)"},
};

// An invoice points at its payment through ReceiptNum, which holds this table's DocEntry. Nothing
// in the payment row points back.
const std::vector<ColumnSpec> kPayment = {
    {"DocEntry", "int"},
    {"DocNum", "int"},
    {"DocType", "char(1)"},
    {"Canceled", "char(1)"},
    {"DocDate", "datetime"},
    {"DocDueDate", "datetime"},
    {"TaxDate", "datetime"},
    {"CardCode", "nvarchar(15)"},
    {"CardName", "nvarchar(100)"},
    {"Address", "nvarchar(254)"},
    {"CashAcct", "nvarchar(15)"},
    {"CashSum", "numeric(19,6)"},
    {"CheckAcct", "nvarchar(15)"},
    {"CheckSum", "numeric(19,6)"},
    {"TrsfrAcct", "nvarchar(15)"},
    {"TrsfrSum", "numeric(19,6)"},
    {"TrsfrDate", "datetime"},
    {"TrsfrRef", "nvarchar(27)"},
    {"DocCurr", "nvarchar(3)"},
    {"DocRate", "numeric(19,6)"},
    {"DocTotal", "numeric(19,6)"},
    {"Ref1", "nvarchar(11)"},
    {"Ref2", "nvarchar(11)"},
    {"CounterRef", "nvarchar(8)"},
    {"Comments", "nvarchar(254)"},
    {"JrnlMemo", "nvarchar(50)"},
    {"TransId", "int"},
    {"Series", "smallint"},
    {"UserSign", "smallint"},
    {"CreateDate", "datetime"},
    {"ObjType", "nvarchar(20)"},
    {"PayNoDoc", "char(1)"},
};

// Internal reconciliations have neither DocDate, DocNum, DocTotal nor Series, as in the real schema.
const std::vector<ColumnSpec> kReconciliation = {
    {"ReconNum", "int"},
    {"IsCard", "char(1)"},
    {"ReconType", "int"},
    {"ReconDate", "datetime"},
    {"Total", "numeric(19,6)"},
    {"ReconCurr", "nvarchar(3)"},
    {"Canceled", "char(1)"},
    {"InitObjTyp", "nvarchar(20)"},
    {"InitObjAbs", "int"},
    {"CancelAbs", "int"},
    {"CreateDate", "datetime"},
    {"UserSign", "smallint"},
    {"CardOrAcct", "nvarchar(15)"},
    {"IsSystem", "char(1)"},
    {"ReconJEId", "int"},
    {"ReconRate", "numeric(19,6)"},
    {"ReconSum", "numeric(19,6)"},
    {"ReconSumFC", "numeric(19,6)"},
    {"ReconSumSC", "numeric(19,6)"},
    {"SrcObjTyp", "nvarchar(20)"},
    {"SrcObjAbs", "int"},
    {"ShortName", "nvarchar(15)"},
    {"Account", "nvarchar(15)"},
    {"TransId", "int"},
    {"TransRowId", "int"},
    {"LineSeq", "int"},
    {"IsCredit", "char(1)"},
    {"CashDisc", "numeric(19,6)"},
    {"UpdateDate", "datetime"},
    {"UserSign2", "smallint"},
    {"Comments", "nvarchar(254)"},
};

// The strings are UTF-8 and go through text(), except that the code is also read as Latin-1 for
// the journal memo, so codes must stay plain ASCII.
struct Customer {
    const char *code, *name, *rfc, *address;
};
const std::array<Customer, 12> kCustomers = {{
    {"C00001", "Abarrotes Don Chuy S.A. de C.V.", "ADC950101AB1", "Av. Juárez 120, Centro, Guadalajara, Jal."},
    {"C00002", "Ferretería La Güera", "FLG010203CD2", "Calle Morelos 45, San Pedro, Monterrey, N.L."},
    {"C00003", "Comercializadora Ñandú S. de R.L.", "CÑA120304EF3", "Blvd. Díaz Ordaz 800, Puebla, Pue."},
    {"C00004", "Panadería Santa Mónica", "PSM980405GH4", "5 de Mayo 17, Querétaro, Qro."},
    {"C00005", "Refaccionaria El Águila", "REA870506IJ5", "Av. López Mateos 2300, León, Gto."},
    {"C00006", "Tortillería Los Ángeles", "TLA030607KL6", "Calle 60 No. 488, Mérida, Yuc."},
    {"C00007", "Papelería Núñez Hermanos", "PNH910708MN7", "Independencia 210, Oaxaca, Oax."},
    {"C00008", "Farmacias del Bajío S.A. de C.V.", "FBA060809OP8", "Av. Constituyentes 55, Celaya, Gto."},
    {"C00009", "Constructora Río Bravo", "CRB000910QR9", "Carr. Nacional km 12, Reynosa, Tamps."},
    {"C00010", "Lácteos Peñuelas", "LPE150111ST1", "Camino Real 3, Aguascalientes, Ags."},
    {"C00011", "Muebles Artesanales de Michoacán", "MAM891212UV2", "Portal Hidalgo 9, Morelia, Mich."},
    {"C00012", "Cafetería El Mañanero", "CEM190213WX3", "Av. Universidad 1010, Coyoacán, CDMX"},
}};

// Prices are whole cents, so that every sum and tax is exact integer arithmetic: 4250 is 42.50.
struct Item {
    const char *code, *description, *unit;
    qint64 priceCents;
};
const std::array<Item, 10> kItems = {{
    {"PAN-001", "Pan blanco de caja 680 g", "Pieza", 4250},
    {"ACE-210", "Aceite comestible 1 L", "Botella", 3890},
    {"TOR-050", "Tornillo galvanizado 1/4\" x 2\" (caja con 100)", "Caja", 18500},
    {"CEM-050", "Cemento gris 50 kg", "Bulto", 24900},
    {"PAP-500", "Papel bond tamaño carta, 500 hojas", "Paquete", 11990},
    {"CAF-250", "Café de Chiapas molido 250 g", "Bolsa", 9500},
    {"LEC-001", "Leche entera 1 L", "Caja", 2690},
    {"AZU-002", "Azúcar estándar 2 kg", "Bolsa", 5400},
    {"TAL-010", "Taladro percutor 1/2\" 650 W", "Pieza", 129900},
    {"CAB-100", "Cable eléctrico calibre 12 (rollo 100 m)", "Rollo", 159000},
}};

// Platform-independent: the standard distributions are not the same everywhere.
class Random
{
public:
    // The C++ standard fixes the output of mt19937_64 for a given seed, so one seed gives the same
    // draws on every platform.
    explicit Random(quint64 seed) : m_engine(seed) {}
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero. The slight bias of
    // the remainder does not matter for ranges as small as these.
    int below(int n) { return int(m_engine() % quint64(n)); }
    // True about once in oneIn draws. It uses up a draw whatever the answer, so adding or dropping
    // a call changes all the data generated after it.
    bool chance(int oneIn) { return below(oneIn) == 0; }

private:
    std::mt19937_64 m_engine;
};

// The second number is the count of decimal places, so money(4250) is 42.50, while Decimal{16, 0}
// elsewhere is a plain 16.
Value money(qint64 cents) { return Decimal{cents, 2}; }
Value text(const char *s) { return QString::fromUtf8(s); }
Value text(const QString &s) { return s; }

// The empty third member means no default value; createTable writes a DEFAULT clause only where
// that text is not empty.
std::vector<TableColumn> columnsOf(const std::vector<ColumnSpec> &specs)
{
    std::vector<TableColumn> columns;
    for (const ColumnSpec &c : specs)
        columns.push_back({QString::fromLatin1(c.name), QString::fromLatin1(c.type), QString()});
    return columns;
}

// A number of the table's own for its extra columns' layout and values: the same on every platform,
// which a library's hash need not be.
quint64 nameSalt(const char *table)
{
    quint64 h = 14695981039346656037ull; // FNV-1a
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // change the result between platforms. The product wraps modulo 2^64, as unsigned arithmetic
    // does by definition.
    for (const char *c = table; *c; ++c)
        h = (h ^ quint64(static_cast<unsigned char>(*c))) * 1099511628211ull;
    return h;
}

// A table as written: the narrow columns the generator fills, and at full width the extra ones.
struct TableShape {
    const char *name;
    std::vector<TableColumn> narrow;
    ExtraColumns extra;
    QStringList key;

    // The width is the total wanted, not the number to add: 300 for a header list of 34 columns
    // asks for 266 extra ones. A width of 0, or one below the list's own length, asks for none,
    // because the difference is clamped at zero. Column names in the key must be spelled exactly
    // as in the list.
    TableShape(const char *table, const std::vector<ColumnSpec> &specs, int width, QStringList keyColumns)
        : name(table), narrow(columnsOf(specs)), extra(std::max(0, width - int(specs.size())), nameSalt(table)),
          key(std::move(keyColumns))
    {
    }
};

// Buffers rows and writes them in multi-row INSERTs, the fastest portable path through ODBC. The extra
// columns that keep their defaults are left out of the statements, so that a wide table costs little
// more to write than a narrow one.
class Inserter
{
public:
    // Keeps references to the database and to the table's extra columns, so both must outlive the
    // inserter. The extra values draw from a stream of their own, seeded from the seed and the
    // table's name; turning the full width on or off therefore leaves the narrow columns' values
    // as they were.
    Inserter(Backend &db, const TableShape &table, quint64 seed)
        : m_db(db), m_extra(table.extra), m_columns(table.narrow), m_rng(seed ^ nameSalt(table.name))
    {
        // The varying extra columns follow the narrow ones, the same order in which add() extends
        // a row.
        m_columns.insert(m_columns.end(), m_extra.varying().begin(), m_extra.varying().end());
        QStringList names;
        for (const TableColumn &c : m_columns) {
            names << db.quoteIdentifier(c.name);
            // Contains "int" covers both int and smallint. Whatever matches none of the tests,
            // such as nvarchar(20) or char(1), is sent as text.
            m_kinds.push_back(c.type.startsWith(QLatin1String("numeric")) ? FieldKind::Decimal
                              : c.type.contains(QLatin1String("int"))     ? FieldKind::Integer
                              : c.type == QLatin1String("datetime")       ? FieldKind::DateTime
                                                                          : FieldKind::Text);
        }
        m_prefix = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                       .arg(db.quoteIdentifier(QString::fromLatin1(table.name)), names.join(QLatin1String(", ")));
        // SQL Server takes at most 2100 parameters a statement. psqlODBC mangles the text of long
        // multi-row statements it expands parameters into (seen: a type name cut to "timestam"), so
        // it gets short ones.
        const std::size_t most = db.dialect() == Dialect::PostgreSQL ? 10 : 100;
        // Staying at 2000 parameters leaves room below the limit. A 34-column header gets 2000 /
        // 34 = 58 rows a statement, which is 1972 parameters; on PostgreSQL the cap of 10 rows
        // applies instead. The outer maximum keeps at least one row when a table has more than
        // 2000 columns to fill.
        m_rowsPerStatement = std::max<std::size_t>(1, std::min<std::size_t>(most, 2000 / m_columns.size()));
    }

    // `row` holds the narrow columns' values; `date` is the document's, for the extra columns' dates.
    void add(std::vector<Value> row, const DateTime &date)
    {
        // Rows are numbered from 1, hence the + 1 before the counter has moved. The call must add
        // exactly one value for each varying column, or the parameters would no longer line up
        // with the column names.
        m_extra.appendValues(row, m_total + 1, date, m_rng);
        Q_ASSERT(row.size() == m_columns.size());
        // Parameters are stored row after row, the order in which the question marks of the
        // statement are filled.
        for (std::size_t i = 0; i < row.size(); ++i)
            m_pending.push_back({m_kinds[i], std::move(row[i])});
        ++m_rows;
        ++m_total;
        if (m_rows == m_rowsPerStatement)
            flush();
    }
    // Counts the rows given to add(), including those still waiting in the buffer.
    qint64 total() const { return m_total; }

    // Writes what is buffered and does nothing when that is empty. There is no destructor to do
    // this, so the last, partly filled batch is lost unless the caller flushes before committing.
    void flush()
    {
        if (m_rows == 0)
            return;
        // The statement text depends only on the number of rows, so full batches share one text
        // and it is rebuilt only when the count changes, normally just for the shorter last batch.
        // With 3 columns and 2 rows the values part is (?,?,?),(?,?,?).
        if (m_rows != m_preparedRows) {
            QString one =
                QStringLiteral("(") + QStringList(int(m_columns.size()), QStringLiteral("?")).join(u',') + u')';
            m_sql = m_prefix + QStringList(int(m_rows), one).join(u',');
            m_preparedRows = m_rows;
        }
        m_db.execute(m_sql, m_pending);
        m_pending.clear();
        m_rows = 0;
    }

private:
    Backend &m_db;
    const ExtraColumns &m_extra;
    std::vector<TableColumn> m_columns;
    std::mt19937_64 m_rng;
    std::vector<FieldKind> m_kinds;
    QString m_prefix, m_sql;
    // A zero in m_preparedRows means no statement has been built; the first flush has at least one
    // row, so it differs and builds one.
    std::size_t m_rowsPerStatement, m_rows = 0, m_preparedRows = 0;
    qint64 m_total = 0;
    std::vector<Parameter> m_pending;
};

// Replaces the table: an existing one of that name is dropped with its rows. It is called before
// the transaction begins, because in PostgreSQL a failed statement, such as dropping a table that
// is not there, would make the rest of an open transaction fail too.
void createTable(Backend &db, const TableShape &table)
{
    const QString name = db.quoteIdentifier(QString::fromLatin1(table.name));
    try {
        db.execute(QStringLiteral("DROP TABLE ") + name);
    } catch (const std::exception &) { // not there yet
    }
    QStringList defs;
    // The layout covers the narrow and the extra columns together, including those the inserter
    // leaves out, which is why their defaults are declared here. The default is pasted in as SQL,
    // so it must already be a valid literal. NOT NULL is spelled out for key columns because
    // SQLite otherwise accepts nulls in most primary keys.
    for (const TableColumn &c : table.extra.layout(table.narrow)) {
        defs << db.quoteIdentifier(c.name) + u' ' + sqlType(db, c.type) +
                    (c.defaultValue.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.defaultValue) +
                    (table.key.contains(c.name) ? QStringLiteral(" NOT NULL") : QString());
    }
    QStringList keyColumns;
    for (const QString &k : table.key)
        keyColumns << db.quoteIdentifier(k);
    defs << QStringLiteral("PRIMARY KEY (%1)").arg(keyColumns.join(QLatin1String(", ")));
    db.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QLatin1String(", "))));
}

// Day 0 is 2 January 2026 and day 30 is 1 February. The offset is widened first, since 25 days in
// milliseconds already exceed a 32-bit int.
DateTime day(int offset) { return DateTime{DateTime::fromParts(2026, 1, 2).msecs + qint64(offset) * 86400000}; }

} // namespace

// Maps a generic type to the dialect's own. Types without a rule, such as int, smallint and
// char(1), pass through unchanged, and SQL Server takes all of them as they stand.
QString sqlType(Backend &db, const QString &generic)
{
    // SQLite's NUMERIC affinity would turn a decimal text into a binary REAL, losing digits past the
    // 15th; a type name that also says TEXT keeps the digits as written, and still reads as numeric.
    if (db.dialect() == Dialect::SQLite && generic.startsWith(QLatin1String("numeric")))
        return QStringLiteral("numeric text") + generic.mid(7);
    // Must come before the general nvarchar rule, which would make varchar(max), a type PostgreSQL
    // does not have.
    if (db.dialect() != Dialect::SqlServer && generic == QLatin1String("nvarchar(max)"))
        return QStringLiteral("text");
    if (db.dialect() == Dialect::PostgreSQL) {
        if (generic == QLatin1String("datetime"))
            return QStringLiteral("timestamp");
        // Dropping the first letter turns nvarchar(20) into varchar(20).
        if (generic.startsWith(QLatin1String("nvarchar")))
            return generic.mid(1);
    }
    return generic;
}

// Replaces the five tables and returns how many rows each received. An invoice count of zero or
// less leaves them empty. The tables are created before the transaction, so a failure later rolls
// back the rows but does not bring back tables that were there before.
DemoCounts generateCompany(Backend &db, const DemoOptions &options)
{
    // Every narrow value that is drawn comes from this one stream, so inserting, removing or
    // reordering a draw below changes the data from that point on for the same seed.
    Random rng(options.seed);
    // A real company's widths; the reconciliations' narrow table is already wider than a real one.
    auto width = [&](int full) { return options.fullWidth ? full : 0; };
    const QStringList byEntry = {QStringLiteral("DocEntry")};
    // These shapes are declared outside the try block because the inserters refer to them until
    // the end.
    const TableShape invoiceTable("OINV", kDocumentHeader, width(300), byEntry),
        lineTable("INV1", kInvoiceLine, width(250), {QStringLiteral("DocEntry"), QStringLiteral("LineNum")}),
        paymentTable("ORCT", kPayment, width(150), byEntry),
        creditNoteTable("ORIN", kDocumentHeader, width(300), byEntry),
        reconciliationTable("OITR", kReconciliation, width(20), {QStringLiteral("ReconNum")});
    for (const TableShape *table : {&invoiceTable, &lineTable, &paymentTable, &creditNoteTable, &reconciliationTable})
        createTable(db, *table);

    // One transaction for all rows spares a commit per statement, and makes the filling all or
    // nothing.
    db.beginTransaction();
    try {
        Inserter invoices(db, invoiceTable, options.seed), lines(db, lineTable, options.seed),
            payments(db, paymentTable, options.seed), creditNotes(db, creditNoteTable, options.seed),
            reconciliations(db, reconciliationTable, options.seed);
        // The numbers the next rows will take, starting at 1. They advance only when a row is
        // really written, so each table is numbered without gaps.
        int nextPayment = 1, nextCreditNote = 1, nextRecon = 1;
        int sharedPayment = 0;
        for (int i = 0; i < options.invoices; ++i) {
            // Reports the number of invoices finished so far, at 1000, 2000 and so on. A run of
            // 1000 or fewer never calls it, and the final total is not reported.
            if (options.progress && i > 0 && i % 1000 == 0)
                options.progress(i);
            const int docEntry = i + 1;
            const Customer &customer = kCustomers[std::size_t(rng.below(int(kCustomers.size())))];
            // Spreads the invoices over about 300 days in order, with 0 to 2 days of jitter: of
            // 3000 invoices, number 1500 falls on day 150, 151 or 152. Neighbouring invoices can
            // therefore be slightly out of date order.
            const DateTime date = day(i * 300 / std::max(1, options.invoices) + rng.below(3));
            // A time of day from 08:00 to 17:59 on the document's date.
            const DateTime stamped{date.msecs + (8 + rng.below(10)) * 3600000LL + rng.below(60) * 60000LL};

            // Lines first: the header's amounts are their sums.
            int lineCount = 1 + rng.below(9);
            qint64 net = 0;
            // Held back until the header has been added, because the header needs the total of the
            // lines.
            std::vector<std::vector<Value>> lineRows;
            enum Special {
                None,
                Exact1160,
                Exact1234,
                ReceiptZero,
                ReceiptNull,
                PaymentMissing,
                NoLines,
                SharedFirst,
                SharedSecond,
                Negative,
                ZeroTotal
            };
            // The first ten invoices take the special cases in the order of the enum: i = 0 is
            // Exact1160 and i = 9 is ZeroTotal. The order matters, since SharedSecond uses the
            // payment number that SharedFirst has stored, and the bound of 10 must match the
            // number of cases after None.
            const Special special = options.specialCases && i < 10 ? Special(i + 1) : None;
            // Optional rather than zero by default, because ZeroTotal fixes both amounts at a real
            // zero.
            std::optional<qint64> fixedNet, fixedTax; // cents
            switch (special) {
            // 1000.00 net and 160.00 tax give a total of exactly 1160.00. This invoice is also
            // sure to get a credit note and a reconciliation below.
            case Exact1160:
                lineCount = 1;
                fixedNet = 100000;
                fixedTax = 16000;
                break;
            // 1222.22 net and 12.34 tax give 1234.56; the tax is set outright, not worked out as
            // 16 percent.
            case Exact1234:
                lineCount = 1;
                fixedNet = 122222;
                fixedTax = 1234;
                break;
            // The header carries 500.00 net and 80.00 tax, 580.00 in all, with no line to account
            // for it.
            case NoLines:
                lineCount = 0;
                fixedNet = 50000;
                fixedTax = 8000;
                break;
            // A total of -116.00. The line keeps a positive price and takes a quantity of -1.
            case Negative:
                lineCount = 1;
                fixedNet = -10000;
                fixedTax = -1600;
                break;
            case ZeroTotal:
                lineCount = 1;
                fixedNet = 0;
                fixedTax = 0;
                break;
            default:
                break;
            }
            for (int l = 0; l < lineCount; ++l) {
                const Item &item = kItems[std::size_t(rng.below(int(kItems.size())))];
                int quantity = 1 + rng.below(20);
                qint64 price = item.priceCents;
                // The item is still drawn for its code and description, but the drawn quantity and
                // price are replaced.
                if (fixedNet) { // the single line carries the fixed amount
                    quantity = *fixedNet < 0 ? -1 : 1;
                    price = *fixedNet < 0 ? -*fixedNet : *fixedNet;
                }
                const qint64 total = quantity * price;
                net += total;
                // 16 percent in whole cents; adding 50 before the division rounds a positive
                // amount to the nearest cent. For 3890 that is (62240 + 50) / 100 = 622, or 6.22.
                const qint64 tax = (total * 16 + 50) / 100;
                // One value for each entry of kInvoiceLine, in its order; an empty Value() is a
                // null.
                lineRows.push_back({docEntry,
                                    l,
                                    text(item.code),
                                    text(item.description),
                                    Decimal{quantity, 0},
                                    money(price),
                                    text("MXN"),
                                    Decimal{1, 0},
                                    Decimal{0, 0},
                                    money(total),
                                    money(total),
                                    money(total),
                                    text("01"),
                                    1 + rng.below(5),
                                    text("4100-000-000"),
                                    text("IVA16"),
                                    Decimal{16, 0},
                                    money(tax),
                                    money(price),
                                    date,
                                    -1,
                                    Value(),
                                    Value(),
                                    text("C"),
                                    -1,
                                    text(item.unit),
                                    Decimal{1, 0},
                                    money(total + tax),
                                    text("13"),
                                    text("I"),
                                    Value(),
                                    Value()});
            }
            // Needed for NoLines, where the loop has added nothing and the net would stay zero.
            if (fixedNet)
                net = *fixedNet;
            // Worked out from the summed net, not from the lines' rounded taxes. Lines of 3890 and
            // 2690 carry 622 and 430, together 1052, while the header gets 1053 from 6580.
            const qint64 tax = fixedTax ? *fixedTax : (net * 16 + 50) / 100;
            const qint64 total = net + tax;

            // Null until a case sets it, and ReceiptNull leaves it so. The receipt is what the
            // invoice says about its payment, and withPayment whether a payment row is written;
            // the special cases make the two disagree.
            Value receipt;
            bool withPayment = true;
            switch (special) {
            case ReceiptZero:
                receipt = 0;
                withPayment = false;
                break;
            case ReceiptNull:
                withPayment = false;
                break;
            case PaymentMissing:
                // The fifth invoice points at payment 900005, a number far above those a run of
                // ordinary size hands out.
                receipt = 900000 + docEntry;
                withPayment = false;
                break;
            case SharedSecond:
                receipt = sharedPayment;
                withPayment = false;
                break;
            default:
                // Only read here; the counter advances when the payment row is written below, so
                // nothing may take a payment number in between.
                receipt = nextPayment;
                break;
            }
            if (special == SharedFirst)
                sharedPayment = nextPayment;
            // Reused for the related documents with an offset: a 2 here becomes 12 on the payment
            // and 22 on the credit note.
            const int series = 1 + rng.below(3);
            // Follows kDocumentHeader position by position. The status is "O" only when the
            // receipt is null; a receipt of 0 gives "C" with nothing paid. Any other receipt
            // counts the whole total as paid, even when its payment does not exist. The journal
            // number 100000 + i comes back in the invoice's reconciliations.
            invoices.add({docEntry,
                          1001 + i,
                          text("I"),
                          text("N"),
                          text(withPayment || !receipt.isNull() ? "C" : "O"),
                          text("13"),
                          date,
                          DateTime{date.msecs + 30LL * 86400000},
                          date,
                          text(customer.code),
                          text(customer.name),
                          text(customer.address),
                          text(QStringLiteral("OC-%1").arg(4000 + i)),
                          Decimal{16, 0},
                          money(tax),
                          Decimal{0, 0},
                          Decimal{0, 0},
                          text("MXN"),
                          Decimal{1, 0},
                          money(total),
                          money(receipt.isNull() || receipt == Value(0) ? 0 : total),
                          text(QString::number(1001 + i)),
                          text(rng.chance(4) ? "Entrega en almacén" : ""),
                          text(QStringLiteral("Facturas clientes - %1").arg(QString::fromLatin1(customer.code))),
                          100000 + i,
                          receipt,
                          qint64(1 + rng.below(4)),
                          1 + rng.below(5),
                          qint64(series),
                          qint64(1),
                          stamped,
                          stamped,
                          text(customer.rfc),
                          Value()},
                         date);
            for (auto &row : lineRows)
                lines.add(std::move(row), date);

            if (withPayment) {
                // The same number the invoice received as its receipt.
                const int payment = nextPayment++;
                // Decides which of the two sums carries the whole amount; the other is zero. The
                // transfer date and reference are filled only for a transfer.
                const bool transfer = rng.chance(2);
                // Follows kPayment. The payment is dated 1 to 20 days after the invoice, while its
                // due and tax dates stay the invoice's. The amount is that of this invoice alone,
                // also for the payment a second invoice shares.
                payments.add({payment,
                              5001 + payment,
                              text("C"),
                              text("N"),
                              DateTime{date.msecs + 86400000LL * (1 + rng.below(20))},
                              date,
                              date,
                              text(customer.code),
                              text(customer.name),
                              text(customer.address),
                              text("1100-000-000"),
                              money(transfer ? 0 : total),
                              text(""),
                              money(0),
                              text("1020-000-000"),
                              money(transfer ? total : 0),
                              transfer ? Value(date) : Value(),
                              text(transfer ? QStringLiteral("SPEI%1").arg(700000 + payment) : QString()),
                              text("MXN"),
                              Decimal{1, 0},
                              money(total),
                              text(QString::number(5001 + payment)),
                              text(""),
                              text(""),
                              text("Pago recibido"),
                              text("Pagos recibidos"),
                              200000 + payment,
                              qint64(series + 10),
                              qint64(1),
                              stamped,
                              text("24"),
                              text("N")},
                             date);
                // Some payments carry a credit note: a return or a discount given afterwards.
                if (rng.chance(6) || special == Exact1160) {
                    // A tenth of the invoice's net, but at least 1.00, which also keeps the credit
                    // positive for a zero or negative invoice. For the 1160.00 invoice it is
                    // 100.00 net plus 16.00 tax.
                    const qint64 creditNet = std::max<qint64>(net / 10, 100), creditTax = (creditNet * 16 + 50) / 100;
                    const int note = nextCreditNote++;
                    // Uses the same column list as an invoice, but its ReceiptNum holds the
                    // payment just written, which links the credit note to the invoice through
                    // their common payment.
                    creditNotes.add({note,
                                     7001 + note,
                                     text("I"),
                                     text("N"),
                                     text("C"),
                                     text("14"),
                                     date,
                                     date,
                                     date,
                                     text(customer.code),
                                     text(customer.name),
                                     text(customer.address),
                                     text(QStringLiteral("NC-%1").arg(note)),
                                     Decimal{16, 0},
                                     money(creditTax),
                                     Decimal{0, 0},
                                     Decimal{0, 0},
                                     text("MXN"),
                                     Decimal{1, 0},
                                     money(creditNet + creditTax),
                                     money(creditNet + creditTax),
                                     text(QString::number(7001 + note)),
                                     text("Devolución de mercancía"),
                                     text("Notas de crédito clientes"),
                                     300000 + note,
                                     payment,
                                     qint64(1),
                                     1,
                                     qint64(series + 20),
                                     qint64(1),
                                     stamped,
                                     stamped,
                                     text(customer.rfc),
                                     Value()},
                                    date);
                }
            }
            // An invoice without lines is skipped before the draw. For the others the draw comes
            // first, so it is used up even where the special case decides.
            if (lineCount > 0 && (rng.chance(3) || special == Exact1160)) {
                const int count = 1 + rng.below(2);
                for (int r = 0; r < count; ++r) {
                    const int recon = nextRecon++;
                    // Names the invoice as the initiating object and its receipt as the source,
                    // null if there is none. With two rows for one invoice, r numbers them 0 and 1
                    // in TransRowId and LineSeq, and each carries the full total.
                    reconciliations.add({recon,
                                         text("C"),
                                         1 + rng.below(3),
                                         date,
                                         money(total),
                                         text("MXN"),
                                         text("N"),
                                         text("13"),
                                         docEntry,
                                         Value(),
                                         stamped,
                                         qint64(1),
                                         text(customer.code),
                                         text("N"),
                                         400000 + recon,
                                         Decimal{1, 0},
                                         money(total),
                                         money(0),
                                         money(total),
                                         text("24"),
                                         receipt.isNull() ? Value() : receipt,
                                         text(customer.code),
                                         text("1105-000-000"),
                                         100000 + i,
                                         r,
                                         r,
                                         text("N"),
                                         money(0),
                                         stamped,
                                         qint64(1),
                                         text("Reconciliación interna")},
                                        date);
                }
            }
        }
        DemoCounts counts;
        // Before the commit, so that the last partial batches belong to the transaction and the
        // totals below are rows actually written.
        invoices.flush();
        lines.flush();
        payments.flush();
        creditNotes.flush();
        reconciliations.flush();
        counts = {invoices.total(), lines.total(), payments.total(), creditNotes.total(), reconciliations.total()};
        db.commit();
        return counts;
    } catch (...) {
        // Catches everything, including what the progress callback may throw, and passes the same
        // exception on once the rows are undone.
        db.rollback();
        throw;
    }
}

} // namespace orvane
