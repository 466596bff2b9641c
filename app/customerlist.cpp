/*
 * Lists the rows of an invoice table whose customer matches a typed text, in a dialog where one of
 * them can be chosen. The model turns a listed row into a table position through m_rows and reads
 * the cell from the table when asked. m_order holds the positions in sort order and m_rows the
 * matching ones among them: a table change rebuilds the search and both lists, a sort redoes both
 * lists, and typing redoes only m_rows. The dialog passes the box's text to the model, makes the
 * first row current again and emits the chosen row's folio.
 */
#include "customerlist.h"

#include "adotable.h"
#include "fieldtext.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

namespace orvane {

namespace {

struct ColumnSpec {
    const char *field, *title;
    int width; // pixels at 96 dots per inch; the customer's takes what is left
};

// Indexed by CustomerListModel::Column, so the entries must stay in that enum's order. A width of
// 0 tells createLayout() to stretch the column.
const ColumnSpec kColumns[] = {
    {"DocNum", "Folio", 70},
    {"DocDate", "Fecha", 120},
    {"CardName", "Cliente", 0},
    {"DocTotal", "Total", 100},
};

// A value's place in ascending order, for every kind but text: nulls first.
double sortKey(const Value &value)
{
    // Minus infinity is below every finite key, so nulls come last in descending order, and among
    // themselves they keep the table's order.
    if (value.isNull())
        return -std::numeric_limits<double>::infinity();
    switch (value.kind()) {
    case FieldKind::Integer:
        return double(value.asInteger());
    case FieldKind::Fixed4:
        // The units are ten-thousandths: 123400 units give the key 12.34.
        return double(value.asFixed4().units) / 10000.0;
    case FieldKind::DateTime:
        return double(value.asDateTime().msecs);
    default:
        return value.toDouble();
    }
}

} // namespace

CustomerListModel::CustomerListModel(TADOTable &invoices, QObject *parent)
    : QAbstractTableModel(parent), m_table(invoices), m_search(invoices)
{
    // Every change of the table's rows may move any row: the list is read again whole.
    auto before = [this] { beginResetModel(); };
    // The reset ends only after the positions are rebuilt, so a view that asks again does not read
    // through the old ones.
    auto after = [this] {
        reread();
        endResetModel();
    };
    connect(&m_table, &TADOTable::rowsAboutToBeReplaced, this, before);
    connect(&m_table, &TADOTable::rowsReplaced, this, after);
    connect(&m_table, &TADOTable::rowAboutToBeInserted, this, before);
    connect(&m_table, &TADOTable::rowInserted, this, after);
    connect(&m_table, &TADOTable::rowAboutToBeRemoved, this, before);
    connect(&m_table, &TADOTable::rowRemoved, this, after);
    // This signal has no "about to" partner here, so the reset begins and ends in one go. A full
    // reread is needed because an edit may change the customer or the sort key, and the row may
    // then move, appear or vanish. The two lambdas are captured by copy because they are locals of
    // the constructor.
    connect(&m_table, &TADOTable::rowChanged, this, [=] {
        before();
        after();
    });
    reread();
}

void CustomerListModel::setRegionalFormats(const RegionalFormats &formats)
{
    m_formats = formats;
    // A change signal instead of a reset leaves the view's current row alone. An empty list has no
    // last row to name, so nothing is emitted.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

// The order of the steps matters: orderRows() uses the field indexes and the rebuilt search, and
// keepMatching() walks the order that orderRows() leaves. Callers other than the constructor must
// wrap this in a model reset.
void CustomerListModel::reread()
{
    // An inactive table or an absent field gives -1. Cells of that column then read as a default
    // Value, and sorting by it keeps the table's order, except for the customer, which is sorted
    // by the search's rank.
    for (int c = 0; c < ColumnCount; ++c)
        m_fields[std::size_t(c)] = m_table.active() ? m_table.fieldIndex(QString::fromLatin1(kColumns[c].field)) : -1;
    m_search.rebuild();
    orderRows();
    keepMatching();
}

void CustomerListModel::orderRows()
{
    const int rows = m_search.rowCount();
    m_order.resize(std::size_t(rows));
    // Starting from 0, 1, 2... each time, not from the previous order, is what makes equal keys
    // fall back to the table's order.
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn < 0)
        return;
    const int field = m_fields[std::size_t(m_sortColumn)];
    auto sortBy = [&](auto key) {
        // Descending swaps the operands instead of reversing the result, so equal keys stay in
        // table order both ways. Keys 5, 7, 5 at positions 0, 1, 2 give 0, 2, 1 ascending and 1,
        // 0, 2 descending.
        if (m_sortOrder == Qt::AscendingOrder)
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return key(a) < key(b); });
        else
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return key(b) < key(a); });
    };
    if (m_sortColumn == Customer) {
        sortBy([&](int position) { return m_search.nameRank(position); });
    } else if (field >= 0 && m_table.field(field).kind == FieldKind::Text) {
        // The keys are read once per row, so the many comparisons of the sort do not go back to
        // the table. The array is indexed by table position, not by place in m_order.
        std::vector<QString> keys(static_cast<std::size_t>(rows));
        for (int p = 0; p < rows; ++p)
            keys[std::size_t(p)] = displayText(m_table.valueAt(p, field), m_formats);
        sortBy([&](int position) { return keys[std::size_t(position)]; });
    } else if (field >= 0) {
        std::vector<double> keys(static_cast<std::size_t>(rows));
        for (int p = 0; p < rows; ++p)
            keys[std::size_t(p)] = sortKey(m_table.valueAt(p, field));
        sortBy([&](int position) { return keys[std::size_t(position)]; });
    }
}

void CustomerListModel::keepMatching()
{
    m_rows.clear();
    for (const int position : m_order)
        if (m_search.matches(position))
            m_rows.push_back(position);
}

void CustomerListModel::setFilterText(const QString &typed)
{
    // The sort order does not depend on the text, so m_order is reused as it stands.
    beginResetModel();
    m_search.setText(typed);
    keepMatching();
    endResetModel();
}

void CustomerListModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    beginResetModel();
    // Any negative column is stored as -1, which orderRows() takes as the table's own order.
    m_sortColumn = std::max(column, -1);
    m_sortOrder = order;
    orderRows();
    keepMatching();
    endResetModel();
}

// The row must be a listed one, since m_rows is indexed without a check; folio() and data() check
// it first.
Value CustomerListModel::value(int row, int column) const
{
    const int field = m_fields[std::size_t(column)];
    return field < 0 ? Value() : m_table.valueAt(m_rows[std::size_t(row)], field);
}

QString CustomerListModel::folio(int row) const
{
    // A view without a current row passes -1 here and gets an empty folio, which choose() ignores.
    if (row < 0 || row >= rowCount())
        return {};
    const Value v = value(row, Folio);
    // Goes around displayText(), so the regional formats do not touch the folio that is handed on.
    return v.isNull() ? QString() : v.kind() == FieldKind::Text ? v.asText() : v.toString();
}

int CustomerListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CustomerListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int field = m_fields[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(value(index.row(), index.column()), m_formats);
    case Qt::TextAlignmentRole:
        return field < 0 ? QVariant() : QVariant(displayAlignment(m_table.field(field).kind) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kColumns[section].title);
    return QAbstractTableModel::headerData(section, orientation, role);
}

CustomerSearchWindow::CustomerSearchWindow(TADOTable &invoices, QWidget *parent)
    : QDialog(parent), m_model(new CustomerListModel(invoices, this))
{
    setObjectName(QStringLiteral("CustomerSearch"));
    setWindowTitle(QStringLiteral("Buscar cliente"));
    createLayout();
    wireEvents();
    // The box starts empty and so sends no textChanged; this call fills in the count and makes the
    // first row current.
    filter(QString());
}

void CustomerSearchWindow::createLayout()
{
    // Sizes are given for 96 dots per inch: at 144 the scale is 1.5 and the 70 pixel folio column
    // becomes 105.
    const double scale = logicalDpiY() / 96.0;
    auto *label = new QLabel(QStringLiteral("&Cliente, código o RFC:"), this);
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("customerBox"));
    m_box->setClearButtonEnabled(true);
    label->setBuddy(m_box);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("customerList"));
    m_list->setAccessibleName(QStringLiteral("Facturas del cliente"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then moves on to the next widget instead of walking through the cells.
    m_list->setTabKeyNavigation(false);
    m_list->setAlternatingRowColors(true);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Rows of one height: the view then never measures the rows it does not show.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + qRound(6 * scale));
    // No indicator before sorting is on: the list starts in the table's order.
    m_list->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_list->setSortingEnabled(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    // The header has these sections only once the model is set, so this must come after
    // setModel().
    for (int c = 0; c < CustomerListModel::ColumnCount; ++c) {
        if (kColumns[c].width > 0)
            m_list->setColumnWidth(c, qRound(kColumns[c].width * scale));
        else
            m_list->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    }

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("customerCount"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_box);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count);
    resize(QSize(620, 400) * scale);
}

void CustomerSearchWindow::wireEvents()
{
    connect(m_box, &QLineEdit::textChanged, this, &CustomerSearchWindow::filter);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    // Both widgets are watched, so Enter chooses the current row whichever of them has the focus.
    m_box->installEventFilter(this);
    m_list->installEventFilter(this);
}

void CustomerSearchWindow::start()
{
    m_box->selectAll();
    m_box->setFocus(Qt::ActiveWindowFocusReason);
    // show() returns at once, so the choice arrives later through invoiceChosen.
    show();
    raise();
    activateWindow();
}

void CustomerSearchWindow::filter(const QString &typed)
{
    // The model resets here, which clears the view's current index; that is why a row is made
    // current again below.
    m_model->setFilterText(typed);
    const int rows = m_model->rowCount();
    // The first row stands chosen, so that Enter after typing takes the invoice in sight.
    if (rows > 0)
        m_list->setCurrentIndex(m_model->index(0, 0));
    m_count->setText(rows == 1 ? QStringLiteral("1 factura") : QStringLiteral("%L1 facturas").arg(rows));
}

void CustomerSearchWindow::choose(int row)
{
    const QString folio = m_model->folio(row);
    if (folio.isEmpty())
        return;
    // The window closes before the signal goes out, so receivers run with the dialog already
    // hidden.
    accept();
    emit invoiceChosen(folio);
}

bool CustomerSearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys of the numeric pad carry this modifier; without removing it, the pad's Enter would
        // not count as unmodified.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            choose(m_list->currentIndex().row());
            // Consumed even when no row is current, so Enter goes no further to the box, the list
            // or the dialog.
            return true;
        }
        // The box keeps the focus while the arrows walk the list.
        if (watched == m_box && modifiers == Qt::NoModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
             key->key() == Qt::Key_PageDown)) {
            // The copy passes through this filter again, now with the list as the watched object,
            // so it is not redirected a second time. sendEvent() delivers before it returns, so a
            // local event is enough.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(m_list, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvane
