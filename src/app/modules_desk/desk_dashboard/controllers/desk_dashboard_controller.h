#pragma once

#include "core/controller/controller.h"

#include <QtQml/qqmlregistration.h>

// Controller of the dashboard frame.
class DeskDashboardController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by DeskDashboardBinding")
public:
    using Controller::Controller;
};
