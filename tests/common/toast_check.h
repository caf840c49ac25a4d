#pragma once

// The toast on screen, for controller tests.

#include "core/overlays/overlay_services.h"

#include <QCoreApplication>
#include <QString>

// The shown toast's text, empty when none is shown.
inline QString toast() { return ToastService::instance().shown() ? ToastService::instance().text() : QString(); }

inline void clearToast()
{
    ToastService::instance().hide();
    QCoreApplication::processEvents();
}
