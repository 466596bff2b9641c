/*
 * Widens a table with made-up extra columns and supplies values for those whose contents differ
 * from row to row. The constructor plans the columns by fixed shares, shuffles them with a seeded
 * generator and names them, keeping the full list and, beside it, the varying columns with their
 * fill rules. layout() then weaves the full list into a narrow table's columns, while
 * appendValues() adds one value per varying column to a row, in the order the constructor stored
 * them. The remaining columns get no value there and rely on their defaults. The same count and
 * salt give the same columns.
 */
#include "widecolumns.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

// One kind of extra column: its names' stems, its type and default, and how its rows are filled.
using Fill = ExtraColumns::Fill;
struct Kind {
    std::vector<const char *> stems;
    const char *type;
    const char *defaultValue; // nullptr: NULL
    Fill fill;
};

// The share of each kind among a table's extra columns, in hundredths; varying kinds get at least
// `least` columns, so that even a narrower table has some of each.
struct Share {
    Kind kind;
    int percent, least;
};

// Order matters here: the constructor tops up with the first entry and trims from the end of its
// plan, which follows this order. The percentages add up to 98, so some topping up is normal.
// Defaults are SQL text, which is why the flags carry their own quotes.
const std::array<Share, 13> kShares = {{
    {{{"PrintFlag", "BlockFlag", "ConfFlag", "ExportFlag", "ManualFlag", "AutoFlag", "PostFlag"},
      "char(1)",
      "'N'",
      Fill::Default},
     30,
     0},
    {{{"WtApplied", "HasLines", "UseBase", "DpmApplied"}, "char(1)", "'Y'", Fill::Default}, 7, 0},
    {{{"TotalFC", "TotalSC", "Freight", "Rounding", "Withhold", "Deposit", "Expense", "DiscAmnt"},
      "numeric(19,6)",
      "0",
      Fill::Default},
     25,
     0},
    {{{"Instal", "Segment", "Period", "Batch"}, "int", "0", Fill::Default}, 5, 0},
    {{{"AtcEntry", "PickEntry", "ExtRef"}, "int", nullptr, Fill::Default}, 4, 0},
    {{{"Contact", "Phone", "Street", "City", "County", "Building"}, "nvarchar(50)", nullptr, Fill::Default}, 8, 0},
    {{{"ZipCode", "Block", "StateCode"}, "nvarchar(10)", nullptr, Fill::Default}, 3, 0},
    {{{"ExtName", "Attention"}, "nvarchar(100)", nullptr, Fill::Default}, 3, 0},
    {{{"BranchCd", "RegionCd", "AgentCd", "RouteCd", "ClassCd", "ZoneCd"}, "nvarchar(20)", nullptr, Fill::Code}, 5, 2},
    {{{"IsPaid", "IsSent", "IsPrinted", "IsApproved"}, "char(1)", "'N'", Fill::Flag}, 3, 1},
    {{{"ShipDate", "CloseDate", "ReqDate", "VatDate"}, "datetime", nullptr, Fill::Date}, 3, 1},
    {{{"BaseAmnt", "GrossAmnt", "NetAmnt"}, "numeric(19,6)", "0", Fill::Amount}, 2, 1},
    {{{"Footer", "Header", "ShipAddr", "PayAddr", "Notes"}, "nvarchar(254)", nullptr, Fill::Remark}, 2, 2},
}};

// The short codes that code columns repeat.
const char *const kCodes[] = {"GEN", "01", "02", "NORTE", "SUR", "CENTRO", "A", "B", "P1", "ALM1", "ALM2", "MXN"};

// Each phrase ends in a space because remarks are built by joining them directly.
const char *const kPhrases[] = {
    "Entregar en el almacén de la planta norte, en horario de 9:00 a 14:00. ",
    "Favor de citar el número de pedido en todo documento. ",
    "Mercancía revisada por el cliente a su entera satisfacción. ",
    "Pago por transferencia a la cuenta señalada en el contrato. ",
    "Precios sujetos a cambio sin previo aviso. ",
    "Se anexa copia del comprobante de entrega firmado. ",
    "Calle Hidalgo 214, interior 3, colonia Centro, entre Allende y Juárez. ",
};

// Platform-independent, as the generator's: no standard distribution.
int below(std::mt19937_64 &rng, int n) { return int(rng() % quint64(n)); }

} // namespace

// For a count of 240 the shares give 72, 16, 60, 12, 9, 19, 7, 7, 12, 7, 7, 4 and 4, which is 236,
// and four more 'N' flags complete the plan.
ExtraColumns::ExtraColumns(int count, quint64 salt)
{
    struct Planned {
        const Kind *kind;
        int variant;
    };
    std::vector<Planned> plan;
    for (const Share &share : kShares) {
        const int n = std::max(share.least, count * share.percent / 100);
        for (int i = 0; i < n; ++i)
            plan.push_back({&share.kind, i});
    }
    // The shares round down: the rest are 'N' flags, the commonest kind.
    for (int i = 0; int(plan.size()) < count; ++i)
        plan.push_back({&kShares[0].kind, 1000 + i});
    // The minimums can overshoot a small count: with a count of 0 they alone plan seven columns,
    // all cut here. The max keeps a negative count from turning into a huge unsigned size.
    plan.resize(std::size_t(std::max(0, count)));
    // A hand-written shuffle over mt19937_64, whose sequence the C++ standard fixes. std::shuffle
    // may differ between libraries and would give each platform its own column order.
    std::mt19937_64 rng(salt);
    for (std::size_t i = plan.size(); i > 1; --i)
        std::swap(plan[i - 1], plan[std::size_t(below(rng, int(i)))]);

    // Names numbered in table order, per stem: "PrintFlag1", "PrintFlag2"... The last twelfth are
    // user-defined fields, added at the table's end as a company adds them.
    std::vector<int> used(kShares.size(), 0);
    // layout() repeats this division by twelve to find the same tail. Change both together, or
    // columns with the U_ prefix end up among the ordinary ones.
    const std::size_t userFrom = plan.size() - plan.size() / 12;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Kind &kind = *plan[i].kind;
        // The kind is found by address, which works because the plan points into kShares itself.
        // The topped-up flags point to its first entry and so share that kind's counter, which
        // keeps their names from repeating.
        const std::size_t kindIndex =
            std::size_t(std::find_if(kShares.begin(), kShares.end(), [&](const Share &s) { return &s.kind == &kind; }) -
                        kShares.begin());
        const int n = used[kindIndex]++;
        const std::size_t stems = kind.stems.size();
        // The stems take turns before the number rises: with seven flag stems, n = 0 gives
        // PrintFlag1, n = 6 PostFlag1 and n = 7 PrintFlag2.
        QString name = QString::fromLatin1(kind.stems[std::size_t(n) % stems]) + QString::number(n / int(stems) + 1);
        if (i >= userFrom)
            name.prepend(QLatin1String("U_"));
        TableColumn column{name, QString::fromLatin1(kind.type),
                           kind.defaultValue ? QString::fromLatin1(kind.defaultValue) : QString()};
        if (kind.fill != Fill::Default) {
            // m_varying and m_fills grow together, so one index means the same column in both.
            m_varying.push_back(column);
            m_fills.push_back({kind.fill, plan[i].variant});
        }
        m_all.push_back(std::move(column));
    }
}

// The narrow columns keep their order, each followed by its part of the extra ones, and the
// user-defined columns close the table.
std::vector<TableColumn> ExtraColumns::layout(const std::vector<TableColumn> &narrow) const
{
    const std::size_t user = m_all.size() / 12, spread = m_all.size() - user;
    std::vector<TableColumn> columns;
    columns.reserve(narrow.size() + m_all.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        columns.push_back(narrow[i]);
        // Multiplying before dividing spreads the remainder without losing a column: 10 extras
        // over 3 narrow columns fall into 0-2, 3-5 and 6-9.
        for (std::size_t e = i * spread / narrow.size(); e < (i + 1) * spread / narrow.size(); ++e)
            columns.push_back(m_all[e]);
    }
    columns.insert(columns.end(), m_all.end() - qsizetype(user), m_all.end());
#ifndef NDEBUG
    // Lower case, because SQL column names commonly compare without regard to case. This also
    // catches an extra name that collides with a narrow one.
    QSet<QString> names;
    for (const TableColumn &c : columns)
        names.insert(c.name.toLower());
    Q_ASSERT(std::size_t(names.size()) == columns.size());
#endif
    return columns;
}

// The k-th value added belongs to m_varying[k], so every branch must add exactly one, NULL
// included. The generator is the caller's and the number of draws depends on the results, so an
// added or removed draw changes everything drawn after it.
void ExtraColumns::appendValues(std::vector<Value> &row, qint64 serial, const DateTime &date,
                                std::mt19937_64 &rng) const
{
    for (const Varying &f : m_fills) {
        const int v = f.variant;
        switch (f.fill) {
        case Fill::Code: {
            // Each column repeats a few codes of its own; every other one is empty on a quarter of rows.
            const int codes = 2 + v % 5, pick = below(rng, 4 * codes);
            // With v = 3 there are 5 codes and pick runs from 0 to 19: 15 and up give NULL, while
            // 7 gives entry 3 + 2 = 5, "CENTRO".
            if (v % 2 == 1 && pick >= 3 * codes)
                row.emplace_back();
            else
                row.emplace_back(QString::fromLatin1(kCodes[std::size_t(v + pick % codes) % std::size(kCodes)]));
            break;
        }
        case Fill::Flag:
            // 'Y' comes up once in 4 to 11 rows, depending on the column's variant.
            row.emplace_back(QString(QLatin1Char(below(rng, 4 + v % 8) == 0 ? 'Y' : 'N')));
            break;
        case Fill::Date:
            // A third of the rows stay NULL, the others fall 0 to 44 days after the given date.
            // The product is widened to 64 bits because 44 days in milliseconds exceed an int.
            if (below(rng, 3) == 0)
                row.emplace_back();
            else
                row.emplace_back(DateTime{date.msecs + qint64(below(rng, 45)) * 86400000});
            break;
        case Fill::Amount:
            if (below(rng, 2) == 0)
                row.emplace_back(Decimal{0, 0});
            else
                row.emplace_back(Decimal{qint64(1 + below(rng, 10000000)), 2});
            break;
        case Fill::Remark: {
            if (below(rng, 5 + v % 6) != 0) {
                row.emplace_back();
                break;
            }
            // Between 100 and 254 characters, the most that the nvarchar(254) column holds. Raise
            // the two together.
            const int length = 100 + below(rng, 155);
            QString text = QStringLiteral("Ref. %1. ").arg(serial);
            // Starts at a random phrase and goes on in order, wrapping round, until the text is
            // long enough to be cut to the exact length.
            for (int p = below(rng, int(std::size(kPhrases))); text.size() < length; ++p)
                text += QString::fromUtf8(kPhrases[std::size_t(p) % std::size(kPhrases)]);
            text.truncate(length);
            row.emplace_back(text);
            break;
        }
        // Not reached, since the constructor leaves such columns out of m_fills.
        case Fill::Default:
            break;
        }
    }
}

} // namespace orvane
