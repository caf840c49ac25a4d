/*
 * Keeps trying to bring a lost connection back within one overall time limit. A health failure or
 * a network change leads to begin, which has the session reconnect and starts the limit timer.
 * Each failed try then arms the retry timer, and leaving recovery, by success or otherwise, stops
 * both.
 */
#include "tunnel_recovery.h"

#include "network_recovery.h"
#include "tunnel_health.h"
#include "tunnel_kill_switch.h"
#include "tunnel_session.h"

#include "async/clock.h"
#include "core/stores/storage_utils.h"
#include "log/debug_print.h"

#include <QTimer>

using namespace std::chrono_literals;

TunnelRecovery::TunnelRecovery(TunnelSession &session, TunnelBackend &backend, QObject *parent)
    : QObject(parent), m_session(session), m_network(new NetworkRecovery(session, backend, this)),
      m_limit(new QTimer(this)), m_retry(new QTimer(this))
{
    connect(new TunnelHealth(session, backend, this), &TunnelHealth::failing, this, &TunnelRecovery::begin);
    connect(m_network, &NetworkRecovery::reconnect, this, &TunnelRecovery::begin);
    connect(&m_session, &TunnelSession::stateChanged, this, &TunnelRecovery::stateChanged);

    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        if (!m_session.recovering())
            return;
        debugPrint(QStringLiteral("reconnect gave up"));
        m_retry->stop();
        m_session.giveUp(StorageUtils::getKillSwitch() && m_session.killSwitch().engaged());
    });

    // Another try shortly, until the limit; tries alternate between the
    // document in force and a fresh one.
    m_retry->setSingleShot(true);
    // begin sets m_tries to 0, so the first retry counts 1 and asks for a fresh document, the
    // second counts 2 and reuses the one in force.
    connect(m_retry, &QTimer::timeout, this, [this] { m_session.retry(++m_tries % 2 == 0); });
    connect(&m_session, &TunnelSession::recoveryTryFailed, this, [this] { m_retry->start(Clock::scaled(1s)); });
}

void TunnelRecovery::networkChanged(const QString &why) { m_network->networkChanged(why); }

void TunnelRecovery::begin(const QString &why)
{
    // The session refuses unless it is connected and not yet recovering, so a second report during
    // a reconnect neither resets the count nor extends the limit.
    if (!m_session.reconnect(why))
        return;
    m_tries = 0;
    m_startMs = Clock::nowMs();
    m_limit->start(Clock::scaled(Durations::recoveryLimit));
}

void TunnelRecovery::stateChanged()
{
    const bool recovering = m_session.recovering();
    if (recovering == m_recovering)
        return;
    m_recovering = recovering;
    if (recovering)
        return;
    m_limit->stop();
    m_retry->stop();
    if (m_session.state() == TunnelSession::Connected)
        debugPrint(QStringLiteral("reconnected after %1 ms").arg(Clock::nowMs() - m_startMs));
}
