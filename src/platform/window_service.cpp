#include "window_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

WindowService &WindowService::instance()
{
    static WindowService service;
    return service;
}

void WindowService::attach(QWindow *window)
{
    disconnect(m_activeConnection);
    m_window = window;
    if (window) {
        m_activeConnection = connect(window, &QWindow::activeChanged, this, [this] {
            if (m_window && m_window->isActive())
                emit focusGained();
        });
    }
}

void WindowService::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowService::close()
{
    if (closeHandler) {
        closeHandler();
        return;
    }
    QCoreApplication::quit();
}

void WindowService::startMove()
{
    if (m_window)
        m_window->startSystemMove();
}

void WindowService::showWithOptions()
{
    if (!m_window)
        return;
    QWindow *w = m_window;
    // No system title bar: the program draws its own top bar.
    w->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    Qt::WindowStates states = w->windowStates();
    states &= ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
    w->setWindowStates(states);
    w->resize(kSize);
    if (QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->setPosition(area.x() + (area.width() - kSize.width()) / 2, area.y() + (area.height() - kSize.height()) / 2);
    }
    w->setMinimumSize(kSize);
    w->show();
    // "Blur" then focus: the window comes up active whatever had focus before.
    w->requestActivate();
}

void WindowService::bringToFront()
{
    if (!m_window)
        return;
    QWindow *w = m_window;
    if (w->windowStates() & Qt::WindowMinimized)
        w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->requestActivate();
}
