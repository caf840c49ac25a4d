#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QPlatformMenu;
class QPlatformSystemTrayIcon;
class TrayDockWindow;
class TrayMenuWindow;

// The notification-area icon without Qt Widgets. Where the platform has a
// tray of its own (Windows, a StatusNotifier host on the desktop bus) its
// icon and, when it has one, its menu are used; on X11 without one the icon
// is a small window docked in the XEmbed tray. Where the platform gives no
// menu, a right click opens the icon's own popup menu.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum class Reason { Trigger, Context, DoubleClick, MiddleClick, Unknown };
    Q_ENUM(Reason)

    explicit TrayIcon(QIcon icon, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether a notification area can show the icon now.
    static bool isAvailable();

    // Shown by the platform's icon (the XEmbed icon window has none).
    void setToolTip(const QString &text);
    // A menu entry, in order; its action runs when it is chosen.
    int addMenuEntry(const QString &text, std::function<void()> action);
    void setMenuEntryText(int index, const QString &text);

    void show();
    void hide();
    bool isShown() const { return m_shown; }

    // The popup menu's window, while it is open (for tests).
    TrayMenuWindow *openMenu() const;

signals:
    void activated(TrayIcon::Reason reason);

private slots:
    void trayHostChanged();

private:
    void attach();
    void detach();
    struct Entry {
        QString text;
        std::function<void()> action;
    };
    void popUpMenu(const QPoint &globalPos);
    void syncPlatformMenu();

    QIcon m_icon;
    QString m_toolTip;
    QList<Entry> m_entries;
    bool m_shown = false;
    bool m_wanted = false;
    std::unique_ptr<QPlatformSystemTrayIcon> m_platform;
    QPlatformMenu *m_platformMenu = nullptr;  // owned by this object
    std::unique_ptr<TrayDockWindow> m_dock;
    std::unique_ptr<TrayMenuWindow> m_menu;
};
