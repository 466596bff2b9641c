#pragma once

#include "customersearch.h"
#include "regionalformats.h"
#include "value.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace orvane {

class TADOTable;

// The invoices the invoice table's filter shows whose customer matches a typed text: folio, date,
// customer and total, in the controls' display forms. A view of the table's rows, answered on demand
// from the table; it keeps only which positions it lists and in what order. Sorting orders every row
// once; typing then keeps the rows of that order whose customer matches.
class CustomerListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Folio, Date, Customer, Total, ColumnCount };

    explicit CustomerListModel(TADOTable &invoices, QObject *parent = nullptr);

    void setRegionalFormats(const RegionalFormats &formats);
    void setFilterText(const QString &typed);
    // The folio of a listed row as the search box takes it: plain digits for a number.
    QString folio(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // In the table's order until sorted (and when sorted by column -1); rows of equal keys stay in
    // the table's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void reread();
    void orderRows();
    void keepMatching();
    Value value(int row, int column) const;

    TADOTable &m_table;
    CustomerSearch m_search;
    RegionalFormats m_formats;
    std::array<int, ColumnCount> m_fields{};
    std::vector<int> m_order; // every position the table shows, in the list's order
    std::vector<int> m_rows;  // those of them whose customer matches
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// "Buscar cliente": a box that filters as the user types and the list of matching invoices, its first
// row current. Enter (on the current row) or a double click on a row closes the window and announces
// the row's folio; Esc closes it and announces nothing.
class CustomerSearchWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CustomerSearchWindow(TADOTable &invoices, QWidget *parent = nullptr);

    void setRegionalFormats(const RegionalFormats &formats) { m_model->setRegionalFormats(formats); }
    // Shows the window with the last text selected, ready for typing over it.
    void start();

    QLineEdit *box() const { return m_box; }
    QTableView *list() const { return m_list; }
    CustomerListModel *model() const { return m_model; }

signals:
    void invoiceChosen(const QString &folio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createLayout();
    void wireEvents();
    void filter(const QString &typed);
    void choose(int row);

    CustomerListModel *m_model;
    QLineEdit *m_box = nullptr;
    QTableView *m_list = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace orvane
