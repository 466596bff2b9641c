#pragma once

#include "column.h"

#include <QHash>

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The non-null rows of one column in ascending value order, ties in row order. Built once on first
// use, so that a link filter or a locate on a million rows is a binary search, not a scan.
class ColumnIndex
{
public:
    explicit ColumnIndex(const Column &column);

    // Rows whose value equals the key (which must already be of the column's kind), in row order.
    std::span<const std::uint32_t> equalRange(const Value &key) const;
    // Rows whose text starts with the prefix, in ascending text order. Text columns only.
    std::span<const std::uint32_t> prefixRange(std::string_view utf8Prefix) const;
    // Every indexed row in ascending value order.
    std::span<const std::uint32_t> all() const { return m_rows; }

private:
    int compare(std::uint32_t row, const Value &key) const;
    static qint64 integerKey(const Value &key);

    const Column &m_column;
    std::vector<std::uint32_t> m_rows;
    // For integers, four-decimal values and date-times: each value's run in m_rows, so that an
    // equality costs a hash probe whatever the table's size, not a binary search through it.
    QHash<qint64, std::pair<std::uint32_t, std::uint32_t>> m_runs;
};

} // namespace orvane
