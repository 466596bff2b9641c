#pragma once

#include "column.h"

#include <QString>

#include <vector>

namespace orvane {

// A filter text: one comparison of a numeric column with an integer literal, such as
// "DocEntry=42" or "receiptnum>0". Column names match without regard to case.
//
// Or noRows(), "1=0", the one comparison of two numbers the engine takes: it passes no row. It names
// no column, so every table takes it, open or closed, and no value anyone writes into a row can ever
// make that row pass, as a comparison with an unlikely number ("DocEntry=-1") would.
struct FilterExpression {
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

    static QString noRows() { return QStringLiteral("1=0"); }

    bool passesNone = false; // noRows(): column, op and literal mean nothing
    std::size_t column = 0;
    Op op = Op::Equal;
    qint64 literal = 0;

    // Throws DatabaseError (prefixed with the component's name) for a text the engine cannot take.
    static FilterExpression parse(const QString &text, const std::vector<Column> &columns, const QString &component);

    // NULL (and a float's NaN) never passes.
    bool matches(const Column &column, std::size_t row) const;
};

// The index of the named column, matched without regard to case; -1 when there is none.
int findColumn(const std::vector<Column> &columns, QStringView name);

} // namespace orvane
