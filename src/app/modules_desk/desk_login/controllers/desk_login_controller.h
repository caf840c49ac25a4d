#pragma once

#include "core/controller/controller.h"

#include <QtQml/qqmlregistration.h>

// Controller of the sign-in screen.
class DeskLoginController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by DeskLoginBinding")
public:
    using Controller::Controller;
};
