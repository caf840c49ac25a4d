#pragma once

#include "config_controller.h"
#include "navigator.h"
#include "user_controller.h"

#include <QPointer>

// The app-state objects a screen's controller works with, handed to it by
// its factory. Each reads as null once it has closed (sign-out) or is gone,
// so a controller checks before use.
class AppContext {
public:
    AppContext() = default;
    AppContext(UserController *users, ConfigController *config, Navigator *navigator = nullptr)
        : m_users(users), m_config(config), m_navigator(navigator)
    {}

    UserController *users() const { return open(m_users); }
    ConfigController *config() const { return open(m_config); }
    // The frame that shows the screen's pages; none for a top-level route.
    Navigator *navigator() const { return open(m_navigator); }
    AppContext withNavigator(Navigator *navigator) const { return AppContext(m_users, m_config, navigator); }

private:
    template<typename T>
    static T *open(const QPointer<T> &p)
    {
        return p && !p->isClosed() ? p.data() : nullptr;
    }

    QPointer<UserController> m_users;
    QPointer<ConfigController> m_config;
    QPointer<Navigator> m_navigator;
};
