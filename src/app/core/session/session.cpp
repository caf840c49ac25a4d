/*
 * Builds one account's controllers, configuration first because the user controller is given it,
 * and closes them in the reverse order, once, whether by close() or by the destructor.
 */
#include "session.h"

#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/controller/tunnel_session.h"
#include "core/controller/user_controller.h"
#include "texts/interface_text.h"

#include <QTimer>

namespace {
quint64 g_generation = 0;
}  // namespace

Session::Session(QObject *parent) : QObject(parent)
{
    m_config = new ConfigController(this);
    m_users = new UserController(m_config, this);
    m_config->start();
    m_users->start();
}

Session::~Session() { close(); }

TunnelSession *Session::tunnel() const { return m_closed ? nullptr : &TunnelSession::instance(); }

void Session::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_users->close();
    m_config->close();
}

void Session::reportExpired(std::optional<QString> message)
{
    // After the caller has its answer.
    QTimer::singleShot(0, this, [this, message] {
        // Checked when the timer fires, not when the report comes in, since the user may sign out
        // in between; several queued reports then give one signal.
        if (m_closed || m_expiredReported || !GlobalController::checkUserLogin())
            return;
        m_expiredReported = true;
        emit expired(message.value_or(uiText("登录已过期，请重新登录")));
    });
}

quint64 Session::generation() { return g_generation; }

void Session::advanceGeneration() { ++g_generation; }
