#pragma once

#include <QString>

#include <vector>

namespace orvane {

class TADOTable;

// A text as it is compared while searching: decomposed, without its accents and case-folded, so
// that "tortilleria" meets "Tortillería".
QString foldForSearch(const QString &text);

// Which invoices, of those the invoice table's filter shows, belong to a customer matching what the
// user typed: by name, code or tax number (CardName, CardCode, LicTradNum where the table has it),
// ignoring case and accents. It keeps one customer number per row and each customer's folded texts,
// never the rows' values, and reads nothing from the server; rebuild() when the table's rows change.
class CustomerSearch
{
public:
    explicit CustomerSearch(const TADOTable &invoices);

    // Declares to the table the fields this reads, so that they come with the rows at open.
    static void useFields(TADOTable &invoices);

    // Learns the customer of every row the table shows now. Matches nothing until then.
    void rebuild();
    int rowCount() const { return int(m_customerOfRow.size()); }

    // Sets the typed text that matches() answers for; an empty one (or only spaces) matches every row.
    void setText(const QString &typed);
    bool matches(int position) const { return m_matched[m_customerOfRow[std::size_t(position)]]; }
    // The place of the row's customer name among all of them in the user's alphabetical order.
    int nameRank(int position) const { return m_nameRank[m_customerOfRow[std::size_t(position)]]; }

private:
    const TADOTable &m_invoices;
    std::vector<QString> m_folded;    // per customer: code, name and tax number, one per line
    std::vector<QString> m_names;     // per customer, as stored
    std::vector<int> m_nameRank;      // per customer
    std::vector<char> m_matched;      // per customer, for the last text set
    std::vector<int> m_customerOfRow; // per row position
};

} // namespace orvane
