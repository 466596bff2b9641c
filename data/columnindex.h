#pragma once

#include "chunkedarray.h"
#include "column.h"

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

    void buildRuns();

    std::size_t slotOf(qint64 key) const;
    std::span<const std::uint32_t> integerRange(qint64 key) const;

    const Column &m_column;
    std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> m_rows;
    // For integers, four-decimal values and date-times: each value's run in m_rows, in an
    // open-addressing table, so that an equality costs one or two memory reads whatever the table's
    // size, not a binary search through it. A slot whose end is 0 is empty (runs are never empty).
    // The keys come from files and servers we do not control: the hash takes a secret drawn for each
    // index, and a run that finds no free slot within a few probes is left out of the table and
    // found by binary search in m_rows, so that no choice of keys makes building or lookups slow.
    struct Run {
        qint64 key;
        std::uint32_t begin, end;
    };
    std::vector<Run, LargeAllocator<Run>> m_runs;
    int m_runBits = 0;
    quint64 m_hashMultiplier = 1, m_hashOffset = 0;
};

} // namespace orvane
