#pragma once

// What the tests of the data-bound controls share: a recorder standing in for the error box, and a
// small SQLite company whose tables differ only in how many rows they hold.

#include "errorhandler.h"
#include "regionalformats.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace orvane::testing {

// Stands in for the window's error box: keeps the message of every error handed over.
class ErrorRecorder : public ErrorHandler
{
public:
    void handleError(std::exception_ptr error) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const Error &e) {
            messages << e.message();
        } catch (const std::exception &e) {
            messages << QString::fromUtf8(e.what());
        }
    }
    QStringList messages;
};

// Three tables of one shape: DOCS with three rows, ONE with the first of them, NONE empty. A receipt
// number below zero is refused by the server, which makes posts fail on demand. On SQLite unless
// another backend is named.
//   DocEntry DocNum ReceiptNum DocDate               DocTotal  CardName  GroupNum (smallint)
//   1        101    5          2026-03-15 00:00:00   1160      Ángel     1
//   2        102    6          2026-03-16 10:30:00   185.6     Beto      1
//   3        103    7          2026-03-17 00:00:00   0.16      Carla     1
class SmallCompany
{
public:
    explicit SmallCompany(const QString &backend = QStringLiteral("sqlite"))
        : m_db(backend), m_other(m_db.open()), m_connection(m_db.connection())
    {
        for (const char *name : {"DOCS", "ONE", "NONE"}) {
            const QString table = QString::fromLatin1(name);
            recreate(*m_other, table,
                     QStringLiteral("\"DocEntry\" int NOT NULL PRIMARY KEY, \"DocNum\" int, "
                                    "\"ReceiptNum\" int CHECK (\"ReceiptNum\" >= 0), \"DocDate\" %1, "
                                    "\"DocTotal\" %2, \"CardName\" %3, \"GroupNum\" smallint")
                         .arg(sqlType(*m_other, QStringLiteral("datetime")),
                              sqlType(*m_other, QStringLiteral("numeric(19,6)")),
                              sqlType(*m_other, QStringLiteral("nvarchar(60)"))));
            const int rows = table == QLatin1String("DOCS") ? 3 : table == QLatin1String("ONE") ? 1 : 0;
            const char *totals[] = {"1160.000000", "185.600000", "0.160000"};
            for (int i = 0; i < rows; ++i)
                m_other->execute(
                    QStringLiteral("INSERT INTO \"%1\" VALUES (?, ?, ?, ?, ?, ?, ?)").arg(table),
                    {{FieldKind::Integer, Value(i + 1)},
                     {FieldKind::Integer, Value(101 + i)},
                     {FieldKind::Integer, Value(5 + i)},
                     {FieldKind::DateTime, DateTime::fromParts(2026, 3, 15 + i, i == 1 ? 10 : 0, i == 1 ? 30 : 0)},
                     {FieldKind::Decimal, *Decimal::parse(std::string_view(totals[i]))},
                     {FieldKind::Text, QString::fromUtf8(i == 0   ? "Ángel"
                                                         : i == 1 ? "Beto"
                                                                  : "Carla")},
                     {FieldKind::Integer, Value(1)}});
        }
    }

    TADOConnection &connection() { return *m_connection; }
    // A statement of another user's session.
    void execute(const QString &sql) { m_other->execute(sql); }
    // A text column of a row set through another user's session, as a parameter: any characters.
    void setText(const QString &table, const QString &column, int docEntry, const QString &text)
    {
        m_other->execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"DocEntry\" = ?").arg(table, column),
                         {{FieldKind::Text, Value(text)}, {FieldKind::Integer, Value(docEntry)}});
    }

    // An open table component on one of the three tables, named as the window names its first.
    std::unique_ptr<TADOTable> open(const QString &table, bool readOnly = false)
    {
        auto t = makeTable(*m_connection, QStringLiteral("ADOTable1"), table);
        t->setReadOnly(readOnly);
        t->open();
        return t;
    }

    // A column's value of a row as the server holds it, read through another session.
    Value serverValue(const QString &table, const QString &column, int docEntry) const
    {
        auto result = m_other->query(
            QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"DocEntry\" = %3").arg(column, table).arg(docEntry));
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        while (result->fetch(columns, 16) > 0) {
        }
        return columns[0].size() == 1 ? columns[0].value(0) : Value(QStringLiteral("<no such row>"));
    }

    qint64 serverRows(const QString &table) const
    {
        auto result = m_other->query(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
        std::vector<Column> columns;
        for (const auto &info : result->columns())
            columns.emplace_back(info);
        while (result->fetch(columns, 16) > 0) {
        }
        return columns[0].value(0).toInt64();
    }

private:
    TestDatabase m_db;
    std::unique_ptr<Backend> m_other;
    std::unique_ptr<TADOConnection> m_connection;
};

// Types text a key a character. QTest::keyClicks sends Latin-1 alone, and keyboards of other scripts
// type their own digits: those go as the text of a key of no known code.
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Regional formats fixed for the tests, whatever the machine's region.
inline RegionalFormats formatsWith(QChar separator)
{
    RegionalFormats f;
    f.decimalSeparator = separator;
    f.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    f.longTimeFormat = QStringLiteral("HH:mm:ss");
    f.locale = QLocale::c();
    return f;
}

// Right-clicks the widget at the point (in its own coordinates) and answers the menu that opens: its
// entries, "" for a separator and a disabled one in brackets, after choosing the one named (if any).
inline QStringList contextMenu(QWidget *w, QPoint at, const QString &choose = QString())
{
    QStringList entries{QStringLiteral("<no menu>")};
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        entries.clear();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries << (action->isEnabled() ? action->text() : u'[' + action->text() + u']');
            if (action->text() == choose && !choose.isEmpty())
                chosen = action;
        }
        menu->close();
        if (chosen) // the menu's own actions go with it once it returns
            chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    QCoreApplication::processEvents(); // a menu that pops up without waiting (a line edit's) is answered here
    return entries;
}

} // namespace orvane::testing
