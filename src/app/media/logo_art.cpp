/*
 * Draws the logo with plain painter calls in an 80 unit square that is stretched to the item. The
 * colour setters share one path that signals a real change, and that signal asks for a repaint.
 */
#include "logo_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

LogoArtItem::LogoArtItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &LogoArtItem::colorsChanged, this, [this] { update(); });
}

void LogoArtItem::setColor(QColor &field, const QColor &c)
{
    if (field == c)
        return;
    field = c;
    emit colorsChanged();
}

void LogoArtItem::setLight(const QColor &c) { setColor(m_light, c); }
void LogoArtItem::setDeep(const QColor &c) { setColor(m_deep, c); }
void LogoArtItem::setInk(const QColor &c) { setColor(m_ink, c); }

void LogoArtItem::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Width and height scale separately, so a 160 by 80 item draws the logo twice as wide as high.
    painter->scale(width() / 80.0, height() / 80.0);

    QLinearGradient ground(0, 0, 80, 80);
    ground.setColorAt(0, m_light);
    ground.setColorAt(1, m_deep);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 80, 80), 22, 22);
    painter->fillPath(square, ground);

    // The letter T and, beside its stem, the mark.
    const QPolygonF letter{{20, 24}, {60, 24}, {60, 34}, {45, 34}, {45, 60}, {35, 60}, {35, 34}, {20, 34}};
    painter->setBrush(m_ink);
    painter->drawPolygon(letter);
    QColor mark = m_ink;
    // Multiplies the ink's own alpha, so a translucent ink keeps its proportion: 1 gives 0.85, 0.5
    // gives 0.425.
    mark.setAlphaF(mark.alphaF() * 0.85f);
    painter->setBrush(mark);
    painter->drawPolygon(QPolygonF{{47, 42}, {60, 34}, {56, 48}});
}
