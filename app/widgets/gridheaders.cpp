/*
 * Paints a grid's two headers: a vertical one that marks rows with small glyphs, and a horizontal
 * one that tints the title under the mouse. Both let QHeaderView draw the section first and add
 * their own marks on top. The row header asks the model for the indicator at each paint and keeps
 * no copy; the title header remembers in m_styleShowsHover whether the style already shows
 * hovering, until changeEvent clears it.
 */
#include "gridheaders.h"

#include "datagridmodel.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

namespace orvane {

IndicatorHeader::IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionsClickable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save(); // the section's frame, without text

    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const int indicator = model()
                              ? model()->headerData(logicalIndex, Qt::Vertical, DataGridModel::IndicatorRole).toInt()
                              : DataGridModel::NoIndicator;
    if (indicator == DataGridModel::NoIndicator)
        return;
    // Glyphs of about 5 x 9 pixels, centred in the section.
    const QPointF c = QRectF(rect).center();
    painter->save();
    // Without smoothing, the one-pixel strokes stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::ButtonText);
    switch (indicator) {
    case DataGridModel::BrowseIndicator: {
        const int x = int(c.x()), y = int(c.y());
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        // Points right: around (10, 12) the corners are (8, 8), (12, 12) and (8, 16).
        painter->drawPolygon(QPolygon({QPoint(x - 2, y - 4), QPoint(x + 2, y), QPoint(x - 2, y + 4)}));
        break;
    }
    case DataGridModel::EditIndicator: {
        // A text cursor: an upright stroke with a bar at each end.
        painter->setPen(QPen(ink, 1));
        const int x = int(c.x()), top = int(c.y()) - 4, bottom = int(c.y()) + 4;
        painter->drawLine(x, top, x, bottom);
        painter->drawLine(x - 2, top, x + 2, top);
        painter->drawLine(x - 2, bottom, x + 2, bottom);
        break;
    }
    case DataGridModel::InsertIndicator: {
        // An asterisk: one upright stroke crossed by two slanting ones.
        painter->setPen(QPen(ink, 1));
        const int x = int(c.x()), y = int(c.y());
        painter->drawLine(x, y - 3, x, y + 3);
        painter->drawLine(x - 3, y - 2, x + 3, y + 2);
        painter->drawLine(x - 3, y + 2, x + 3, y - 2);
        break;
    }
    default:
        break;
    }
    painter->restore();
}

TitleHeader::TitleHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true); // QHeaderView hot-tracks clickable sections only
    setHighlightSections(false);
    setSectionsMovable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    // Lets the user drag a column narrower than the style's own minimum.
    setMinimumSectionSize(1);
    setAttribute(Qt::WA_Hover); // not every style asks for hover events on headers
}

void TitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    // The hover state is tested first, so the trial drawing in styleShowsHover waits until a title
    // is first hovered.
    if ((opt.state & QStyle::State_MouseOver) && !styleShowsHover()) {
        QColor tint = palette().color(QPalette::Highlight);
        // At 48 of 255 the tint is about a fifth opaque, so the title already painted beneath
        // stays readable.
        tint.setAlpha(48);
        painter->fillRect(rect.adjusted(0, 0, -1, -1), tint);
    }
}

// Whether the style draws a title under the mouse differently, found by drawing one both ways.
bool TitleHeader::styleShowsHover() const
{
    // -1 means not yet tested; 0 and 1 are the remembered answers.
    if (m_styleShowsHover < 0) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(0, 0, 40, 20);
        opt.state |= QStyle::State_Enabled;
        QImage plain(opt.rect.size(), QImage::Format_ARGB32_Premultiplied), hovered = plain;
        for (QImage *image : {&plain, &hovered}) {
            // A new QImage has undefined pixels; unfilled, they could make the two images differ
            // by themselves.
            image->fill(Qt::transparent);
            QPainter p(image);
            style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
            // Set after the first pass, so plain is drawn without the mouse state and hovered with
            // it.
            opt.state |= QStyle::State_MouseOver;
        }
        m_styleShowsHover = plain != hovered;
    }
    return m_styleShowsHover;
}

void TitleHeader::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    // Either change can alter how titles are drawn, so the next hovered paint tests again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        m_styleShowsHover = -1;
}

} // namespace orvane
