#pragma once

#include "config_controller.h"
#include "core/session/session.h"
#include "navigator.h"
#include "user_controller.h"

#include <QPointer>

class TunnelSession;

// What a screen's controller works with, handed to it by its factory: the
// account's session and the navigator. The session (and what it holds)
// reads as null once it has closed at sign-out, so a controller checks
// before use; the navigator is null only for a controller made without one.
class AppContext {
public:
    AppContext() = default;
    explicit AppContext(Session *session, Navigator *navigator = nullptr) : m_session(session), m_navigator(navigator)
    {}

    Session *session() const { return m_session && !m_session->isClosed() ? m_session.data() : nullptr; }
    UserController *users() const { return session() ? open(session()->users()) : nullptr; }
    ConfigController *config() const { return session() ? open(session()->config()) : nullptr; }
    TunnelSession *tunnel() const { return session() ? session()->tunnel() : nullptr; }
    Navigator *navigator() const { return m_navigator; }
    AppContext withNavigator(Navigator *navigator) const { return AppContext(m_session, navigator); }

private:
    template<typename T>
    static T *open(T *p)
    {
        return p && !p->isClosed() ? p : nullptr;
    }

    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
};
