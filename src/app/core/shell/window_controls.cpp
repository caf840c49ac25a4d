/*
 * Forwards the QML top bar's window requests to the single WindowService and passes on its
 * screen-state signal, keeping no state of its own.
 */
#include "core/shell/window_controls.h"

#include "platform/window_service.h"

#include <QJSEngine>

WindowControls *WindowControls::create(QQmlEngine *, QJSEngine *)
{
    static WindowControls instance;
    // The instance is a function static, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

WindowControls::WindowControls()
{
    connect(&WindowService::instance(), &WindowService::onScreenChanged, this, &WindowControls::onScreenChanged);
}

bool WindowControls::onScreen() const { return WindowService::instance().onScreen(); }

void WindowControls::minimize() { WindowService::instance().minimize(); }
void WindowControls::close() { WindowService::instance().close(); }
void WindowControls::startMove() { WindowService::instance().startMove(); }
