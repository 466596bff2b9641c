#pragma once

#include "column.h"
#include "filterexpression.h"
#include "value.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class ColumnIndex;

// How a locate compares a key with a text column's values.
struct TextMatch {
    bool caseInsensitive = false;
    bool prefix = false; // the key is the start of the value
};

// A table's local copy, held column by column, and the view a filter makes of it.
//
// A row has two numbers: its storage row, its place in the columns (the order it was read in, rows
// appended after), and its position, its place among the rows the view shows, 0 .. viewSize() - 1, in
// storage order. Without a filter every row is shown and the two are the same.
//
// The view holds what the last filter let through, and rows appended since, at its end: a row stays
// in sight until the next filter, even when its values no longer pass it. append, setRow and erase
// keep the view, the positions and the key indexes right; nothing else changes the columns.
//
// A column may be unread: it has its name and kind but no values yet, an empty Column, and its owner
// fills it later from rows read by key. append, setRow and erase leave unread columns alone, so that
// a fill needs nothing but the rows stored by then.
//
// positionOf and locate build their indexes on first use, const as they are. What reads without
// building anything (columns, value, rowAt, the sizes) may run on another thread while the owner's
// thread waits, as a write's server work does.
class RowStore
{
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete; // the key indexes point into the columns
    RowStore &operator=(const RowStore &) = delete;

    // Takes new columns, every row shown. Those `read` says false are unread (and must be empty);
    // without it every column is read.
    void reset(std::vector<Column> columns, std::vector<bool> read = {});
    void clear();

    const std::vector<Column> &columns() const { return m_columns; }
    std::size_t columnCount() const { return m_columns.size(); }
    const Column &column(std::size_t index) const { return m_columns[index]; }
    std::size_t storedRows() const { return m_rows; }
    bool isRead(std::size_t column) const { return m_read[column]; }
    bool allRead() const { return std::find(m_read.begin(), m_read.end(), false) == m_read.end(); }

    // What fillByKey found.
    struct KeyMatch {
        std::size_t storedRowsMissed = 0; // stored rows no row read matched: their values are NULL
        std::size_t rowsLeftOut = 0;      // rows read that match no stored row
    };
    // Fills unread columns from rows read apart: `rows` holds the key columns (read ones, named by
    // `key`), then one column for each of `columns`, in that order. Each stored row takes the values
    // of the row read with the same key, never a row by its place. Changes every column or, when a
    // value cannot be held, none. Rows of another shape (columns of unequal lengths, too few or too
    // many) throw DatabaseError and change nothing.
    KeyMatch fillByKey(const std::vector<std::size_t> &key, const std::vector<std::size_t> &columns,
                       const std::vector<Column> &rows);

    // Shows the rows that pass the filter, or every row when there is none.
    void applyFilter(const std::optional<FilterExpression> &filter);
    // The storage rows that pass the filter, ascending: what applyFilter would show, the view left
    // as it is.
    std::vector<std::uint32_t> passing(const FilterExpression &filter) const;
    int viewSize() const { return m_allRows ? int(storedRows()) : int(m_view.size()); }
    std::size_t rowAt(int position) const { return m_allRows ? std::size_t(position) : m_view[std::size_t(position)]; }
    // Nothing for a row the view does not show.
    std::optional<int> positionOf(std::size_t row) const;
    Value value(int position, std::size_t column) const
    {
        Q_ASSERT_X(m_read[column], "RowStore::value", "the column has not been read");
        return m_columns[column].value(rowAt(position));
    }

    // The position of the first shown row, in ascending order of the column's values, whose value
    // matches the key; every row is searched, whatever the view shows. A text key is read as a value
    // of the column's kind, blanks around it ignored; a null key, or one the column cannot hold,
    // matches nothing. The match options apply to text columns only.
    std::optional<int> locate(std::size_t column, const Value &key, TextMatch match) const;
    // Whether a row the view does not show matches as locate would match it.
    bool hiddenMatch(std::size_t column, const Value &key, TextMatch match) const;

    // Each takes one value per column, converted to the column's kind, and changes every column or,
    // when one of them cannot take its value (ConversionError, DatabaseError), none.
    // A new last row, shown at the end of the view; returns its position.
    int append(const std::vector<Value> &values);
    // New values for the row at the position, which stays where it is in the view.
    void setRow(int position, const std::vector<Value> &values);
    void erase(int position);

private:
    const ColumnIndex &index(std::size_t column) const;
    // The first stored row, in ascending order of the column's values, that matches the key as locate
    // says and that `eligible` takes.
    std::optional<std::size_t> firstMatch(std::size_t column, const Value &key, TextMatch match,
                                          const std::function<bool(std::size_t row)> &eligible) const;
    void dropIndexes();
    void viewChanged() const;

    std::vector<Column> m_columns;
    std::vector<bool> m_read;
    std::size_t m_rows = 0;
    mutable std::vector<std::unique_ptr<ColumnIndex>> m_indexes; // per column, built on first use
    bool m_allRows = true;                                       // the view is every row, not materialised
    std::vector<std::uint32_t> m_view;                           // storage rows shown, ascending
    static constexpr std::uint32_t kHidden = ~std::uint32_t(0);
    mutable std::vector<std::uint32_t> m_rowPositions; // storage row -> position, built on demand
};

} // namespace orvane
