#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

class QGuiApplication;
class QQmlEngine;
class QJSEngine;

// The light theme: a palette seeded from the brand accent and the font stack.
class AppTheme {
public:
    struct Theme {
        QPalette palette;
        QFont font;
        QStringList fontFamilies;
    };
    static const Theme &light();
    // Applies the theme to the whole program (used for light and dark system settings alike).
    static void apply(QGuiApplication &app);
};

// Brand colours and fonts for QML: Theme.accent, Theme.card, ...
class ThemeColors : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor inputFill READ inputFill CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor hint READ hint CONSTANT)
    Q_PROPERTY(QColor badgeRed READ badgeRed CONSTANT)
    Q_PROPERTY(QColor closeHover READ closeHover CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
public:
    static ThemeColors *create(QQmlEngine *, QJSEngine *);

    QColor accent() const;
    QColor surface() const;
    QColor onAccent() const;
    QColor background() const;
    QColor card() const;
    QColor inputFill() const;
    QColor border() const;
    QColor primaryText() const;
    QColor secondaryText() const;
    QColor mutedText() const;
    QColor hint() const;
    QColor badgeRed() const { return QColor::fromRgba(0xFFFF5B5Bu); }
    QColor closeHover() const { return QColor::fromRgba(0xFFE81123u); }
    QString fontFamily() const;
    QString appName() const;

private:
    ThemeColors() = default;
};
