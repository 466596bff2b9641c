#include "loadprogress.h"

#include "adotable.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orvane {

namespace {
constexpr qint64 kShowAfterMs = 300;  // a demo company loads in far less: no flash
constexpr qint64 kRepaintEveryMs = 100;
} // namespace

LoadProgress::LoadProgress(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_text(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Conexion SAP"));
    setWindowModality(Qt::ApplicationModal);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 0); // rows to come are unknown: a busy bar
    bar->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(bar);
    m_text->setMinimumWidth(320);
    m_started.start();
    m_painted.start();
}

void LoadProgress::connecting()
{
    m_text->setText(QStringLiteral("Conectando con la base de datos..."));
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_painted.restart();
}

void LoadProgress::reading(TADOTable *table, const QString &description)
{
    disconnect(m_connection);
    m_table = description;
    m_connection = connect(table, &TADOTable::readProgress, this, &LoadProgress::rowsRead);
    say(QStringLiteral("Leyendo %1...").arg(m_table), true);
}

void LoadProgress::rowsRead(qint64 rows)
{
    say(QStringLiteral("Leyendo %1: %2 filas").arg(m_table, QLocale().toString(rows)), false);
}

void LoadProgress::say(const QString &text, bool force)
{
    if (!force && m_painted.elapsed() < kRepaintEveryMs)
        return;
    m_text->setText(text);
    if (isHidden() && m_started.elapsed() >= kShowAfterMs)
        show();
    if (isVisible()) {
        // Nothing but painting: the user's input waits until the window is there to take it.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_painted.restart();
    }
}

} // namespace orvane
