#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

// The header uses these types by pointer or reference alone, so forward declarations do and
// includers are spared the heavier headers.
class QGuiApplication;
class QQmlEngine;
class QJSEngine;

// The light theme: a palette seeded from the brand accent and the font stack.
class AppTheme {
public:
    struct Theme {
        QPalette palette;
        // A default QFont with just the family list set; size and weight stay at Qt's defaults.
        QFont font;
        // In order of preference. Must not be empty, because ThemeColors::fontFamily() takes the
        // first entry: the CJK face off Windows, Microsoft YaHei on it.
        QStringList fontFamilies;
    };
    static const Theme &light();
    // Applies the theme to the whole program (used for light and dark system settings alike).
    static void apply(QGuiApplication &app);
    // The icon font's family, registered on first use. Registering a font
    // drops the font database's resolved faces, so apply() does it before any
    // text is laid out.
    static QString iconFamily();
    // Only the regular face of the CJK family is listed, so bold text is the
    // regular face emboldened and one face is opened instead of two (each
    // holds about 3 MiB). The list is built from the system's font
    // configuration, which takes milliseconds to read: prepareOneCjkFace(),
    // before the application object, starts that on a thread of its own;
    // useOneCjkFace() waits for it and makes it current, before Qt first
    // reads the font list (apply() calls it). No effect where fonts do not
    // come from fontconfig.
    static void prepareOneCjkFace();
    static void useOneCjkFace();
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
    // A line's measured latency: under 100 ms, under 200 ms, slower.
    Q_PROPERTY(QColor latencyGood READ latencyGood CONSTANT)
    Q_PROPERTY(QColor latencyFair READ latencyFair CONSTANT)
    Q_PROPERTY(QColor latencyPoor READ latencyPoor CONSTANT)
    Q_PROPERTY(QColor info READ info CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QColor onDark READ onDark CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    // The logo's art (assets/images/app_logo.svg)
    Q_PROPERTY(QColor logoLight READ logoLight CONSTANT)
    Q_PROPERTY(QColor logoDeep READ logoDeep CONSTANT)
    Q_PROPERTY(QColor logoInk READ logoInk CONSTANT)
    // Spacing
    Q_PROPERTY(int spaceXxs MEMBER m_spaceXxs CONSTANT)
    Q_PROPERTY(int spaceXs MEMBER m_spaceXs CONSTANT)
    Q_PROPERTY(int spaceS MEMBER m_spaceS CONSTANT)
    Q_PROPERTY(int spaceM MEMBER m_spaceM CONSTANT)
    Q_PROPERTY(int spaceL MEMBER m_spaceL CONSTANT)
    Q_PROPERTY(int spaceXl MEMBER m_spaceXl CONSTANT)
    Q_PROPERTY(int spaceXxl MEMBER m_spaceXxl CONSTANT)
    // Radii
    Q_PROPERTY(int radiusS MEMBER m_radiusS CONSTANT)
    Q_PROPERTY(int radiusM MEMBER m_radiusM CONSTANT)
    Q_PROPERTY(int radiusL MEMBER m_radiusL CONSTANT)
    Q_PROPERTY(int radiusXl MEMBER m_radiusXl CONSTANT)
    // Type scale (pixel sizes)
    Q_PROPERTY(int fontCaption MEMBER m_fontCaption CONSTANT)
    Q_PROPERTY(int fontBody MEMBER m_fontBody CONSTANT)
    Q_PROPERTY(int fontSubtitle MEMBER m_fontSubtitle CONSTANT)
    Q_PROPERTY(int fontTitle MEMBER m_fontTitle CONSTANT)
    Q_PROPERTY(int fontHeadline MEMBER m_fontHeadline CONSTANT)
    // Icon sizes
    Q_PROPERTY(int iconS MEMBER m_iconS CONSTANT)
    Q_PROPERTY(int iconM MEMBER m_iconM CONSTANT)
    Q_PROPERTY(int iconL MEMBER m_iconL CONSTANT)
    // Control and frame metrics
    Q_PROPERTY(int fieldHeight MEMBER m_fieldHeight CONSTANT)
    Q_PROPERTY(int codeButtonWidth MEMBER m_codeButtonWidth CONSTANT)
    Q_PROPERTY(int formMaxWidth MEMBER m_formMaxWidth CONSTANT)
    Q_PROPERTY(int topBarHeight MEMBER m_topBarHeight CONSTANT)
    Q_PROPERTY(int windowButtonWidth MEMBER m_windowButtonWidth CONSTANT)
    Q_PROPERTY(int sideNavWidth MEMBER m_sideNavWidth CONSTANT)
    Q_PROPERTY(int brandPanelWidth MEMBER m_brandPanelWidth CONSTANT)
    Q_PROPERTY(int navBadgeSize MEMBER m_navBadgeSize CONSTANT)
    Q_PROPERTY(int barBadgeSize MEMBER m_barBadgeSize CONSTANT)
    Q_PROPERTY(int tooltipDelay MEMBER m_tooltipDelay CONSTANT)
    Q_PROPERTY(int formFadeMs MEMBER m_formFadeMs CONSTANT)
    // The platform's double-click interval: how long a closing modal layer
    // keeps taking clicks.
    Q_PROPERTY(int doubleClickMs READ doubleClickMs CONSTANT)
public:
    // Hands every QML engine the same static object. It is marked as C++ owned, since an engine
    // that deleted it would be freeing static storage.
    static ThemeColors *create(QQmlEngine *, QJSEngine *);

    // The brand getters ask BrandManager on each call and keep no copy, yet a CONSTANT property
    // has no change signal, so existing bindings would not follow a new brand.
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
    // fromRgba takes alpha first: 0xFFFF5B5B is alpha FF, red FF, green 5B, blue 5B. Without the
    // leading FF the colour would be fully transparent.
    QColor badgeRed() const { return QColor::fromRgba(0xFFFF5B5Bu); }
    QColor closeHover() const { return QColor::fromRgba(0xFFE81123u); }
    // The latency colours carry no thresholds; whoever reads them compares the measured time and
    // picks one.
    QColor latencyGood() const { return QColor::fromRgba(0xFF2EA043u); }
    QColor latencyFair() const { return QColor::fromRgba(0xFFD48806u); }
    QColor latencyPoor() const { return QColor::fromRgba(0xFFE5484Du); }
    // Neutral blue of in-progress states.
    QColor info() const { return QColor::fromRgba(0xFF4A9DF0u); }
    // One family name rather than the whole stack, namely the stack's first.
    QString fontFamily() const;
    QString iconFamily() const;
    QString appName() const;
    QColor onDark() const { return Qt::white; }
    QColor shadow() const { return Qt::black; }
    QColor logoLight() const { return QColor(0xF6, 0xD7, 0x9A); }
    QColor logoDeep() const { return QColor(0xC8, 0x96, 0x4A); }
    QColor logoInk() const { return QColor(0x11, 0x14, 0x19); }
    // A colour at the given opacity.
    Q_INVOKABLE QColor alpha(const QColor &color, qreal opacity) const;

private:
    // Private so that QML cannot construct the singleton itself: it would prefer a public default
    // constructor to create(), and C++ and QML could then hold different objects.
    ThemeColors() = default;

    // These metrics are exposed through MEMBER, so they need no getters. Nothing signals a change,
    // so treat them as fixed once QML has loaded.
    int m_spaceXxs = 2;
    int m_spaceXs = 4;
    int m_spaceS = 8;
    int m_spaceM = 12;
    int m_spaceL = 16;
    int m_spaceXl = 24;
    int m_spaceXxl = 32;
    int m_radiusS = 6;
    int m_radiusM = 8;
    int m_radiusL = 11;
    int m_radiusXl = 12;
    int m_fontCaption = 12;
    int m_fontBody = 14;
    int m_fontSubtitle = 15;
    int m_fontTitle = 16;
    int m_fontHeadline = 22;
    int m_iconS = 15;
    int m_iconM = 18;
    int m_iconL = 24;
    int m_fieldHeight = 44;
    int m_codeButtonWidth = 110;
    int m_formMaxWidth = 360;
    int m_topBarHeight = 40;
    int m_windowButtonWidth = 46;
    int m_sideNavWidth = 140;
    int m_brandPanelWidth = 300;
    int m_navBadgeSize = 7;
    int m_barBadgeSize = 6;
    int m_tooltipDelay = 100;
    int m_formFadeMs = 200;
    // Asks the platform's style hints instead of holding a number. The property can use it
    // although it is private, as the generated meta-object code belongs to the class.
    static int doubleClickMs();
};
