#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWindow>

#include <functional>

// Our layer over the platform window: options, show, focus, bring to front.
class WindowService : public QObject {
    Q_OBJECT
public:
    static WindowService &instance();

    static constexpr QSize kSize{810, 520};

    void attach(QWindow *window);
    QWindow *window() const { return m_window; }
    // The window is shown and not minimised: motion on it is seen.
    bool onScreen() const;

    // Applies the window options in their fixed order, then shows, blurs and focuses.
    void showWithOptions();
    // Restores a minimised or hidden window, shows it and brings it to the front.
    void bringToFront();

    void minimize();
    // Asks to close the window: runs the close handler (hide to the tray or
    // quit); with none set, the program quits.
    void close();
    std::function<void()> closeHandler;
    // While set, a close request of the system comes to close() instead of
    // closing the window.
    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool preventClose() const { return m_preventClose; }
    // Starts moving the window with the pointer (the frameless top bar's drag):
    // the window manager's move where it has one, otherwise the window
    // follows the pointer until the button is released.
    void startMove();
    // Where in the window the last button press was (window coordinates),
    // and when (ms since the epoch, 0 for never).

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The window became the active window.
    void focusGained();
    void onScreenChanged();

private:
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_activeConnection;
    QMetaObject::Connection m_visibilityConnection;
    QPoint m_lastPress;   // global position of the last button press
    QPoint m_dragOffset;  // pointer minus window position while following
    bool m_following = false;
    bool m_preventClose = false;
};
