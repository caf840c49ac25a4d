#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A fill from `fromColor` at the top-left corner to `toColor` at the
// bottom-right one. The scene graph has no diagonal gradient; a turned
// rectangle gives one, but the software renderer draws a turned gradient
// slowly (about 2 ms for the sign-in panel, at every frame it is in).
// A linear gradient loses nothing when scaled up, so it is painted at a
// quarter of the item's size each way and the scene graph scales it.
class DiagonalGradientItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DiagonalGradient)
    Q_PROPERTY(QColor fromColor READ fromColor WRITE setFromColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor toColor READ toColor WRITE setToColor NOTIFY colorsChanged)
public:
    explicit DiagonalGradientItem(QQuickItem *parent = nullptr);

    QColor fromColor() const { return m_from; }
    QColor toColor() const { return m_to; }
    void setFromColor(const QColor &c);
    void setToColor(const QColor &c);

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void colorsChanged();

private:
    void setColor(QColor &field, const QColor &c);

    QColor m_from;
    QColor m_to;
};
