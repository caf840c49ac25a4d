#include "tunnel_health.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "tunnel_client/tunnel_backend.h"
#include "tunnel_session.h"

#include <QPointer>
#include <QTimer>

TunnelHealth::TunnelHealth(TunnelSession &session, TunnelBackend &backend, QObject *parent)
    : QObject(parent), m_session(session), m_backend(backend), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] { async::detach(check(m_round)); });
    connect(&m_session, &TunnelSession::stateChanged, this, &TunnelHealth::stateChanged);
}

void TunnelHealth::stateChanged()
{
    const int state = m_session.state();
    if (state == m_lastState)
        return;
    m_lastState = state;
    ++m_round;
    m_figures.clear();
    if (state == TunnelSession::Connected)
        m_timer->start(Clock::scaled(Durations::tunnelHealthCheck));
    else
        m_timer->stop();
}

QCoro::Task<> TunnelHealth::check(quint64 round)
{
    QPointer<TunnelHealth> self(this);
    QCoro::Task<QString> asking = m_backend.stats();
    const QString answer = co_await asking;
    if (!self || round != m_round || m_session.state() != TunnelSession::Connected || m_session.recovering())
        co_return;
    const Json stats = Json::parse(answer.toStdString(), nullptr, false);
    if (!stats.is_object())
        co_return;
    if (const auto connected = stats.find("connected"); connected != stats.end() && *connected == false) {
        emit failing(QStringLiteral("the tunnel ended"));
        co_return;
    }
    const auto rx = stats.find("rx_bytes");
    const auto tx = stats.find("tx_bytes");
    if (rx == stats.end() || tx == stats.end() || !rx->is_number_integer() || !tx->is_number_integer())
        co_return;  // a library without figures
    const qint64 now = Clock::nowMs();
    const qint64 window = Clock::scaled(Durations::tunnelSilence).count();
    m_figures.push_back({now, rx->get<qint64>(), tx->get<qint64>()});
    // The newest figures at least a window old, and at least half one old.
    const Figures *start = nullptr;
    const Figures *half = nullptr;
    for (const Figures &f : m_figures) {
        if (now - f.atMs >= window)
            start = &f;
        if (now - f.atMs >= window / 2)
            half = &f;
    }
    // Nothing came back over the whole window, though more than keepalives
    // went out early enough in it for an answer to arrive (a live peer
    // answers data within 10 s, with a keepalive at least).
    const bool silent = start && half && m_figures.back().rx == start->rx && half->tx - start->tx > 64;
    if (start) {
        const Figures keep = *start;
        std::erase_if(m_figures, [&keep](const Figures &f) { return f.atMs < keep.atMs; });
    }
    if (silent)
        emit failing(QStringLiteral("the line stopped answering"));
}
