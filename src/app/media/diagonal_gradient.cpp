/*
 * Paints a two-colour diagonal fill into a texture smaller than the item, and repaints when either
 * colour changes.
 */
#include "diagonal_gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

DiagonalGradientItem::DiagonalGradientItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    connect(this, &DiagonalGradientItem::colorsChanged, this, [this] { update(); });
}

void DiagonalGradientItem::setColor(QColor &field, const QColor &c)
{
    // An equal colour stops here, so a binding that sets it again causes no signal and no repaint.
    if (field == c)
        return;
    field = c;
    emit colorsChanged();
}

void DiagonalGradientItem::setFromColor(const QColor &c) { setColor(m_from, c); }
void DiagonalGradientItem::setToColor(const QColor &c) { setColor(m_to, c); }

void DiagonalGradientItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    constexpr qreal kScale = 4;
    // Rounded up and at least 1, so a thin or empty item still has a texture: 250 by 101 gives 63
    // by 26.
    setTextureSize(QSize(qMax(1, qCeil(newGeometry.width() / kScale)), qMax(1, qCeil(newGeometry.height() / kScale))));
}

void DiagonalGradientItem::paint(QPainter *painter)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}
