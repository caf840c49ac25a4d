#include "network_recovery.h"

#include "async/clock.h"
#include "log/debug_print.h"
#include "platform/network_watch.h"
#include "tunnel_session.h"

#include <QTimer>

NetworkRecovery::NetworkRecovery(TunnelSession &session, QObject *parent)
    : QObject(parent), m_session(session), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] { emit reconnect(m_reason); });
    connect(&m_session, &TunnelSession::stateChanged, this, &NetworkRecovery::stateChanged);
}

void NetworkRecovery::stateChanged()
{
    const TunnelSession::State state = m_session.state();
    if (state != TunnelSession::Connected)
        m_settle->stop();
    if (state == TunnelSession::Connecting && !m_watch) {
        m_watch = new NetworkWatch(QStringLiteral("utun244"), 244, this);
        connect(m_watch, &NetworkWatch::changed, this, &NetworkRecovery::networkChanged);
    }
}

void NetworkRecovery::networkChanged(const QString &why)
{
    if (m_session.state() != TunnelSession::Connected || m_session.recovering() || !m_session.line())
        return;
    debugPrint(QStringLiteral("network changed: ") + why);
    m_reason = why;
    m_settle->start(Clock::scaled(TunnelSession::kRecoverySettle));
}
