#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWindow>


// Our layer over the platform window: options, show, focus, bring to front.
class WindowService : public QObject {
    Q_OBJECT
public:
    static WindowService &instance();

    static constexpr QSize kSize{810, 520};

    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    // Applies the window options in their fixed order, then shows, blurs and focuses.
    void showWithOptions();
    // Restores a minimised or hidden window, shows it and brings it to the front.
    void bringToFront();

private:
    QPointer<QWindow> m_window;
};
