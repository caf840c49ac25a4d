#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The application's logo from the geometry of assets/images/app_logo.svg (an
// 80 unit square), painted at the item's size: a rounded square in a
// diagonal gradient from `light` to `deep`, the letter and its mark in `ink`.
// Painted here, it needs neither the image plugins nor the shapes module.
class LogoArtItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LogoArt)
    Q_PROPERTY(QColor light READ light WRITE setLight NOTIFY colorsChanged)
    Q_PROPERTY(QColor deep READ deep WRITE setDeep NOTIFY colorsChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY colorsChanged)
public:
    explicit LogoArtItem(QQuickItem *parent = nullptr);

    QColor light() const { return m_light; }
    QColor deep() const { return m_deep; }
    QColor ink() const { return m_ink; }
    void setLight(const QColor &c);
    void setDeep(const QColor &c);
    void setInk(const QColor &c);

    void paint(QPainter *painter) override;

signals:
    void colorsChanged();

private:
    void setColor(QColor &field, const QColor &c);

    QColor m_light;
    QColor m_deep;
    QColor m_ink;
};
