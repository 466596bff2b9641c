/*
 * Turns a glyph value into a QIcon that draws itself as vector shapes whenever a picture is
 * wanted. navigatorIcon wraps the value in an icon engine; paint builds the shape afresh, scales
 * it to the target rectangle and fills it from the application's palette. Requests for pixmaps go
 * through scaledPixmap, which paints once into a transparent pixmap and afterwards serves it from
 * Qt's shared pixmap cache.
 */
#include "navigatoricons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <QtMath>

#include <cmath>

namespace orvane {

namespace {

// The glyphs are drawn in a 16 x 16 box and scaled to the icon's size.
QPainterPath glyphPath(NavigatorGlyph glyph)
{
    QPainterPath p;
    // Adds a closed triangle to the path, beside whatever the path holds already.
    auto triangle = [&p](QPointF a, QPointF b, QPointF c) {
        p.moveTo(a);
        p.lineTo(b);
        p.lineTo(c);
        p.closeSubpath();
    };
    switch (glyph) {
    case NavigatorGlyph::BarLeftTriangle:
        p.addRect(QRectF(3.5, 3.5, 2, 9));
        triangle({11.5, 3.5}, {11.5, 12.5}, {7, 8});
        break;
    case NavigatorGlyph::LeftTriangle:
        triangle({10.5, 3.5}, {10.5, 12.5}, {6, 8});
        break;
    case NavigatorGlyph::RightTriangle:
        triangle({5.5, 3.5}, {5.5, 12.5}, {10, 8});
        break;
    case NavigatorGlyph::RightTriangleBar:
        triangle({4.5, 3.5}, {4.5, 12.5}, {9, 8});
        p.addRect(QRectF(10.5, 3.5, 2, 9));
        break;
    case NavigatorGlyph::Plus:
        p.addRect(QRectF(3.5, 7, 9, 2));
        p.addRect(QRectF(7, 3.5, 2, 9));
        // The two bars overlap in the square from (7, 7) to (9, 9). Under the default odd-even
        // rule that square, covered twice, would be a hole.
        p.setFillRule(Qt::WindingFill);
        break;
    case NavigatorGlyph::Minus:
        p.addRect(QRectF(3.5, 7, 9, 2));
        break;
    case NavigatorGlyph::UpTriangle:
        triangle({3.5, 11}, {12.5, 11}, {8, 5});
        break;
    case NavigatorGlyph::Check: {
        QPainterPath stroke;
        stroke.moveTo(3.5, 8);
        stroke.lineTo(6.5, 11);
        stroke.lineTo(12.5, 5);
        QPainterPathStroker stroker;
        stroker.setWidth(2);
        // paint fills shapes and uses no pen, so an open line would not show as a line. The
        // stroker turns it into the outline of a band 2 units wide.
        p = stroker.createStroke(stroke);
        break;
    }
    case NavigatorGlyph::Cross: {
        QPainterPath stroke;
        stroke.moveTo(4.5, 4.5);
        stroke.lineTo(11.5, 11.5);
        stroke.moveTo(11.5, 4.5);
        stroke.lineTo(4.5, 11.5);
        QPainterPathStroker stroker;
        stroker.setWidth(2);
        p = stroker.createStroke(stroke);
        // The strokes cross in the middle, and winding fill keeps that part solid.
        p.setFillRule(Qt::WindingFill);
        break;
    }
    case NavigatorGlyph::CircularArrow: {
        // Three quarters of a circle, open at the right, with an arrow head on its upper end turning
        // clockwise.
        const QPointF centre(8, 8);
        // Qt measures arc angles in degrees, counter-clockwise from three o'clock. The arc runs
        // from 30 through 270 degrees to 300, which leaves a gap of 90.
        const qreal radius = 4.5, start = 30;
        QPainterPath stroke;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        stroke.arcMoveTo(circle, start);
        stroke.arcTo(circle, start, 270);
        QPainterPathStroker stroker;
        stroker.setWidth(1.6);
        p = stroker.createStroke(stroke);
        const qreal a = qDegreesToRadians(start);
        // The sine is negated because y grows downwards: 30 degrees gives about (11.9, 5.75),
        // right of the centre and above it.
        const QPointF end = centre + radius * QPointF(std::cos(a), -std::sin(a));
        // Unit vectors at the arc's start: along is the clockwise tangent, about (0.5, 0.87), and
        // across points outwards from the centre. The head's tip lies 3 units ahead and its base
        // 0.8 behind, 5.6 wide.
        const QPointF along(std::sin(a), std::cos(a)), across(std::cos(a), -std::sin(a));
        QPainterPath head;
        head.moveTo(end + 3 * along);
        head.lineTo(end - 0.8 * along + 2.8 * across);
        head.lineTo(end - 0.8 * along - 2.8 * across);
        head.closeSubpath();
        // Merged into one outline, so that the overlap of head and arc stays filled.
        p = p.united(head);
        break;
    }
    }
    return p;
}

class GlyphIconEngine : public QIconEngine
{
public:
    explicit GlyphIconEngine(NavigatorGlyph glyph) : m_glyph(glyph) {}
    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QGuiApplication::palette();
        const QPainterPath path = glyphPath(m_glyph);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->translate(rect.topLeft());
        // A rectangle 24 pixels wide gives a factor of 1.5. Width and height scale apart, so one
        // that is not square stretches the glyph.
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (mode == QIcon::Disabled) {
            // Greyed the classic way: the shape in grey over its own light shadow.
            painter->setBrush(palette.color(QPalette::Light));
            // The offset is in glyph units: at 32 pixels the shadow lies 2 pixels right and down.
            // It is drawn first, so that the grey shape covers it.
            painter->drawPath(path.translated(1, 1));
            painter->setBrush(palette.color(QPalette::Disabled, QPalette::ButtonText));
        } else {
            painter->setBrush(palette.color(QPalette::Active, QPalette::ButtonText));
        }
        painter->drawPath(path);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize pixels = size * scale;
        // The key holds all that changes the picture. The palette's cache key makes a new palette
        // miss the old pictures, and modes other than Disabled share one entry because paint draws
        // them alike.
        const QString key = QStringLiteral("orvane-navigator-%1-%2-%3x%4-%5")
                                .arg(int(m_glyph))
                                .arg(mode == QIcon::Disabled ? 1 : 0)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(QGuiApplication::palette().cacheKey());
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(pixels);
        // A new pixmap starts with undefined contents, and paint covers just the glyph.
        pm.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is changed, cached and returned.
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), pixels), mode, state);
        }
        // Set after painting, so that paint works in real pixels: size 16 x 16 at scale 2 fills 32
        // x 32.
        pm.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, pm);
        return pm;
    }

private:
    NavigatorGlyph m_glyph;
};

} // namespace

// The QIcon takes ownership of the engine.
QIcon navigatorIcon(NavigatorGlyph glyph) { return QIcon(new GlyphIconEngine(glyph)); }

} // namespace orvane
