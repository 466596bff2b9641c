#pragma once

#include <QHeaderView>

namespace orvane {

// The headers of the grids. Both keep the painter's state around QHeaderView::paintSection: the
// style restores the clip it found as a clip region, which clips everything when there was none.

// The grid's indicator column: a narrow vertical header that marks the current row with an arrow
// when browsing, an I-beam when editing and an asterisk when inserting (DataGridModel::IndicatorRole).
class IndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit IndicatorHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// The grid's title row. Titles are hot-tracked: the style's own look for a title under the mouse, or
// a tint where the style has none (Fusion draws every title alike).
class TitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    bool styleShowsHover() const;
    mutable int m_styleShowsHover = -1; // unknown until the first title is painted
};

} // namespace orvane
