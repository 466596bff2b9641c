/*
 * Keeps a row count for each table being read, joins the counts into one label text and repaints
 * it by processing events by hand, with user input left queued. The counts arrive through signal
 * connections that last until the next reading begins. The button, Escape and closing the window
 * stop nothing themselves: they set one flag, which whoever runs the wait reads through
 * cancelRequested.
 */
#include "loadprogress.h"

#include "adotable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {
constexpr qint64 kShowAfterMs = 300; // a demo company loads in far less: no flash
constexpr qint64 kRepaintEveryMs = 100;
} // namespace

LoadProgress::LoadProgress(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_text(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setWindowTitle(QStringLiteral("Conexion SAP"));
    setWindowModality(Qt::ApplicationModal);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 0); // rows to come are unknown: a busy bar
    bar->setTextVisible(false);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->hide(); // until the server keeps the start-up waiting
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    m_text->setMinimumWidth(320);
    m_text->setTextFormat(Qt::PlainText);
    // Counted from construction, so time spent before the first table counts towards kShowAfterMs
    // too.
    m_started.start();
    m_painted.start();
}

void LoadProgress::connecting()
{
    // With no lines left, waitStarted may put its own text on the label.
    m_lines.clear();
    m_text->setText(QStringLiteral("Conectando con la base de datos..."));
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_painted.restart();
}

void LoadProgress::listen(TADOTable *table, std::size_t line)
{
    m_connections.push_back(
        connect(table, &TADOTable::readProgress, this, [this, line](qint64 rows) { rowsRead(line, rows); }));
}

void LoadProgress::reading(TADOTable *table, const QString &description) { readingTogether({{table, description}}); }

void LoadProgress::readingTogether(const QList<std::pair<TADOTable *, QString>> &tables)
{
    // Disconnected before the lines are cleared: each connection holds an index into m_lines,
    // which a late report would use on the new list.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_lines.clear();
    for (const auto &[table, description] : tables) {
        listen(table, m_lines.size());
        // rows stays at -1 until the first report, so the line shows no count; a reported 0 reads
        // "0 filas".
        m_lines.push_back({description});
    }
    say(true);
}

void LoadProgress::rowsRead(std::size_t line, qint64 rows)
{
    m_lines[line].rows = rows;
    say(false);
}

// A report that comes too soon is not painted, but its count stays in m_lines for the next paint.
// Forcing skips the repaint interval, not the delay before showing. While hidden m_painted is not
// restarted, so with reports at 250 and 310 ms the second shows the window.
void LoadProgress::say(bool force)
{
    if (!force && m_painted.elapsed() < kRepaintEveryMs)
        return;
    QStringList lines;
    for (const Line &line : m_lines)
        lines << (line.rows < 0
                      ? QStringLiteral("Leyendo %1...").arg(line.table)
                      : QStringLiteral("Leyendo %1: %2 filas").arg(line.table, QLocale().toString(line.rows)));
    m_text->setText(lines.join(u'\n'));
    if (isHidden() && m_started.elapsed() >= kShowAfterMs)
        show();
    if (isVisible()) {
        // Nothing but painting: the user's input waits until the window is there to take it.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_painted.restart();
    }
}

void LoadProgress::waitStarted(const QString &text)
{
    if (m_lines.empty()) // a table being read says more with its rows
        m_text->setText(text);
    // Clears a request left from before this wait, and enables the button again after cancelling()
    // disabled it.
    m_cancelRequested = false;
    m_cancel->setEnabled(true);
    m_cancel->show();
    show();
}

void LoadProgress::cancelling()
{
    m_text->setText(QStringLiteral("Cancelando..."));
    // Escape and closing check the button too, so from here they ask for nothing more.
    m_cancel->setEnabled(false);
}

void LoadProgress::waitEnded()
{
    m_cancel->hide();
    m_cancelRequested = false;
}

void LoadProgress::closeEvent(QCloseEvent *event)
{
    // Closing it gives up the wait, as "Cancelar" does; the window itself goes with the start-up.
    if (m_cancel->isVisible() && m_cancel->isEnabled())
        m_cancelRequested = true;
    event->ignore();
}

void LoadProgress::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_cancel->isVisible() && m_cancel->isEnabled())
        m_cancelRequested = true;
    QWidget::keyPressEvent(event);
}

} // namespace orvane
