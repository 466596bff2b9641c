#pragma once

#include "value.h"

#include <QString>

#include <random>
#include <vector>

namespace orvane {

// A column as created: its generic SQL type (see sqlType) and the SQL literal that fills it when an
// INSERT leaves it out (empty: NULL).
struct TableColumn {
    QString name;
    QString type;
    QString defaultValue;
};

// The columns a real company's table carries beyond those the demo company has: mostly 'N'/'Y' flags,
// zero amounts, numbers and empty texts, all left to their defaults by the INSERTs (which keeps writing
// a million wide lines fast), and a few that vary from row to row: short codes repeated over the rows,
// dates, flags, amounts and long remarks on a share of the rows. Names and layout are invented and the
// same on every run.
class ExtraColumns
{
public:
    ExtraColumns() = default;
    // `count` columns; `salt` tells one table's names and layout from another's.
    ExtraColumns(int count, quint64 salt);

    // The table as created: `narrow` in its order, with these spread among its columns as a real
    // table's rarely used columns are.
    std::vector<TableColumn> layout(const std::vector<TableColumn> &narrow) const;
    // The columns an INSERT names after the narrow ones, in the order appendValues gives their values.
    const std::vector<TableColumn> &varying() const { return m_varying; }
    // One row's values for varying(). `serial` makes the row's long texts its own, `date` is the
    // document's; `rng` is the caller's, so that the narrow columns' values do not depend on the width.
    void appendValues(std::vector<Value> &row, qint64 serial, const DateTime &date, std::mt19937_64 &rng) const;

    // How a column's rows get their values: the default, or one of the ways values vary.
    enum class Fill { Default, Code, Flag, Date, Amount, Remark };

private:
    struct Varying {
        Fill fill;
        int variant; // picks the code list, the share of rows filled
    };
    std::vector<TableColumn> m_all; // in the order they are spread
    std::vector<TableColumn> m_varying;
    std::vector<Varying> m_fills;
};

} // namespace orvane
