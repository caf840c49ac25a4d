#include "window_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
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
    disconnect(m_visibilityConnection);
    if (m_window)
        m_window->removeEventFilter(this);
    m_following = false;
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        m_activeConnection = connect(window, &QWindow::activeChanged, this, [this] {
            if (m_window && m_window->isActive())
                emit focusGained();
        });
        m_visibilityConnection = connect(window, &QWindow::visibilityChanged, this, &WindowService::onScreenChanged);
    }
    emit onScreenChanged();
}

bool WindowService::onScreen() const
{
    return m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized;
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
    if (!m_window || m_window->startSystemMove())
        return;
    // No system move here (a bare X server, some Wayland shells).
    m_dragOffset = m_lastPress - m_window->position();
    m_following = true;
}

bool WindowService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize: {
        // The minimum size holds on every platform, also where the window
        // system does not enforce it (a bare X server, offscreen).
        const QSize min = m_window->minimumSize();
        const QSize size = m_window->size();
        if (size.width() < min.width() || size.height() < min.height())
            m_window->resize(size.expandedTo(min));
        return false;
    }
    case QEvent::Close:
        // A close from the user through the system (title bar, task bar,
        // Alt+F4) asks like our button does. The application's own quit
        // (session end, a quit from the dock) closes windows non-spontaneously
        // and goes through.
        if (m_preventClose && event->spontaneous()) {
            event->ignore();
            close();
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        m_lastPress = press->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove:
        if (m_following)
            m_window->setPosition(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
        break;
    case QEvent::MouseButtonRelease: m_following = false; break;
    default: break;
    }
    return false;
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
