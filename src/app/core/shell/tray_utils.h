#pragma once

#include <QIcon>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "core/shell/tray_icon.h"

// The notification-area icon with its exit menu, what closing the window
// means (hide to the tray or quit, by the user's choice), bringing the window
// to the front, and the orderly exit.
class TrayUtils : public QObject {
    Q_OBJECT
public:
    static TrayUtils &instance();
    // The program's icon at the sizes a tray draws (up to 64 px).
    static QIcon iconPictures();

    // Once, at the end of start-up: close requests come to onWindowClose,
    // the tray icon and its menu appear.
    QCoro::Task<> initialize();
    // Restores, shows and focuses the window, lifting it above others.
    QCoro::Task<> showMainWindow();
    // The user closed the window: hide it or quit, by "storage_key_close_to_tray".
    QCoro::Task<> onWindowClose();
    // Disconnects the tunnel (3 s at most) and ends the program with 0.
    QCoro::Task<> exitApp();

    TrayIcon *trayIcon() const { return m_icon; }

private:
    TrayUtils() = default;
    void onActivated(int reason);

    QPointer<TrayIcon> m_icon;
};
