#include "searchmiss.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace orvane {

SearchMiss::SearchMiss(QLineEdit *box, QLabel *label) : QObject(box), m_box(box), m_label(label)
{
    m_label->hide();
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &SearchMiss::clear);
}

void SearchMiss::show(const QString &message)
{
    m_box->selectAll();
    // Another miss may say something else: the words follow the latest.
    m_label->setText(message);
    m_label->show();
    m_box->setToolTip(message);
    m_box->setAccessibleDescription(message);
    if (!m_shown) {
        m_palette = m_box->palette();
        m_ownPalette = m_box->testAttribute(Qt::WA_SetPalette);
        // A fifth of red over the box's own background: readable in light and dark palettes alike.
        QPalette tinted = m_palette;
        const QColor base = m_palette.color(QPalette::Active, QPalette::Base);
        const QColor tint(qRound(base.red() * 0.8 + 255 * 0.2), qRound(base.green() * 0.8), qRound(base.blue() * 0.8));
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            tinted.setColor(group, QPalette::Base, tint);
        m_box->setPalette(tinted);
        m_shown = true;
    }
    QApplication::beep();
}

void SearchMiss::clear()
{
    if (!m_shown)
        return;
    m_shown = false;
    // A box that followed its window's palette follows it again.
    m_box->setPalette(m_ownPalette ? m_palette : QPalette());
    m_box->setToolTip(QString());
    m_box->setAccessibleDescription(QString());
    m_label->hide();
    m_label->clear();
}

bool SearchMiss::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        clear();
    // False lets the box still handle the key.
    return false;
}

} // namespace orvane
