/*
 * Keeps a connected tunnel working when the machine's network changes. A change reported by the
 * watch starts a settle timer; when it fires, the backend is asked to move its routes, and the
 * tunnel's counters then show whether traffic comes back. If the move fails, or data goes out with
 * no answer, the reconnect signal is emitted with the reason. A change number shared by these
 * steps makes an older attempt drop out once a newer change arrives or the connection ends.
 */
#include "network_recovery.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "log/debug_print.h"
#include "platform/json.h"
#include "platform/network_watch.h"
#include "tunnel_client/tunnel_backend.h"
#include "tunnel_session.h"

#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

using namespace std::chrono_literals;

namespace {
// How long traffic may go out on the new way with nothing coming back.
constexpr auto kFlowStep = 100ms;
// With 100 ms a step, the wait is 15 x 100 ms = 1.5 s before scaling, plus the time the readings
// take.
constexpr int kFlowSteps = 15;

struct Counters {
    qint64 tx = 0;
    qint64 rx = 0;
};

std::optional<Counters> countersIn(const QString &stats)
{
    // With exceptions turned off, text that is not JSON yields a discarded value, which fails the
    // is_object test and ends as no counters.
    const Json doc = Json::parse(stats.toStdString(), nullptr, false);
    if (!doc.is_object() || !doc.contains("tx_bytes") || !doc.contains("rx_bytes") ||
        !doc["tx_bytes"].is_number_integer() || !doc["rx_bytes"].is_number_integer())
        return std::nullopt;
    return Counters{doc["tx_bytes"].get<qint64>(), doc["rx_bytes"].get<qint64>()};
}
}  // namespace

NetworkRecovery::NetworkRecovery(TunnelSession &session, TunnelBackend &backend, QObject *parent)
    : QObject(parent), m_session(session), m_backend(backend), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] { async::detach(repinOrReconnect()); });
    connect(&m_session, &TunnelSession::stateChanged, this, &NetworkRecovery::stateChanged);
}

void NetworkRecovery::stateChanged()
{
    const TunnelSession::State state = m_session.state();
    if (state != TunnelSession::Connected) {
        m_settle->stop();
        ++m_change;  // a re-pin under way no longer speaks for this connection
    }
    // Created at the first connection attempt and kept for later ones; changes seen while not
    // connected are dropped in networkChanged.
    if (state == TunnelSession::Connecting && !m_watch) {
        m_watch = new NetworkWatch(QStringLiteral("utun244"), 244, this);
        connect(m_watch, &NetworkWatch::changed, this, &NetworkRecovery::networkChanged);
    }
}

bool NetworkRecovery::connected() const
{
    return m_session.state() == TunnelSession::Connected && !m_session.recovering() && m_session.line();
}

void NetworkRecovery::networkChanged(const QString &why)
{
    if (!connected())
        return;
    debugPrint(QStringLiteral("network changed: ") + why);
    m_reason = why;
    // Makes a re-pin still waiting on the backend stop at its next check, since it worked for the
    // previous network.
    ++m_change;
    // Starting a running timer begins its wait anew, so a burst of changes leads to one re-pin
    // after the last of them.
    m_settle->start(Clock::scaled(TunnelSession::kRecoverySettle));
}

QCoro::Task<> NetworkRecovery::repinOrReconnect()
{
    QPointer<NetworkRecovery> self(this);
    const quint64 change = m_change;
    // To be asked after each await, before members are touched: this object may be gone by then,
    // which is why self is tested first.
    auto current = [&] { return self && change == m_change && connected(); };
    QCoro::Task<std::optional<QString>> moving = m_backend.repin();
    const std::optional<QString> moved = co_await moving;
    if (!current())
        co_return;
    // An empty text means the routes moved. No value, or a text with the error, leads to a
    // reconnect.
    if (!moved || !moved->isEmpty()) {
        if (moved)
            debugPrint(QStringLiteral("routes not moved to the new path: ") + *moved);
        emit reconnect(m_reason);
        co_return;
    }
    debugPrint(QStringLiteral("routes moved to the new path"));
    // WireGuard roams by itself: it is seen in the tunnel's counters.
    QCoro::Task<QString> reading = m_backend.stats();
    const std::optional<Counters> first = countersIn(co_await reading);
    if (!current() || !first)
        co_return;  // no figures: the health check watches the tunnel
    Counters now = *first;
    for (int step = 0; step < kFlowSteps; ++step) {
        co_await async::sleep(Clock::scaled(kFlowStep));
        if (!current())
            co_return;
        QCoro::Task<QString> again = m_backend.stats();
        const std::optional<Counters> read = countersIn(co_await again);
        if (!current() || !read)
            co_return;
        now = *read;
        // Compared with the first reading, not the previous one: from 5000 bytes received, a
        // reading of 5148 at any step is enough.
        if (now.rx > first->rx) {
            debugPrint(QStringLiteral("traffic flows on the new path"));
            co_return;
        }
    }
    // All the steps passed with nothing received. If sent bytes rose, say from 900 to 1200, the
    // other end is not answering; if they did not, silence proves nothing and the tunnel is left
    // alone.
    if (now.tx > first->tx) {
        debugPrint(QStringLiteral("no answer on the new path"));
        emit reconnect(m_reason);
    } else {
        debugPrint(QStringLiteral("nothing sent on the new path yet"));  // the health check watches on
    }
}
