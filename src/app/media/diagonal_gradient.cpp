#include "diagonal_gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

DiagonalGradientItem::DiagonalGradientItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    connect(this, &DiagonalGradientItem::colorsChanged, this, [this] { update(); });
}

void DiagonalGradientItem::setFromColor(const QColor &c)
{
    if (m_from == c)
        return;
    m_from = c;
    emit colorsChanged();
}

void DiagonalGradientItem::setToColor(const QColor &c)
{
    if (m_to == c)
        return;
    m_to = c;
    emit colorsChanged();
}

void DiagonalGradientItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    constexpr qreal kScale = 4;
    setTextureSize(QSize(qMax(1, qCeil(newGeometry.width() / kScale)), qMax(1, qCeil(newGeometry.height() / kScale))));
}

void DiagonalGradientItem::paint(QPainter *painter)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    // In bands: Qt's raster engine splits a fill of more than 95 lines over
    // its thread pool, which costs more threads than this one-time fill.
    constexpr qreal kBand = 64;
    for (qreal y = 0; y < height(); y += kBand)
        painter->fillRect(QRectF(0, y, width(), qMin(kBand, height() - y)), gradient);
}
