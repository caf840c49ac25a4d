#include "tunnel_kill_switch.h"

#include "texts/interface_text.h"
#include "tunnel_session.h"

#include "async/clock.h"
#include "async/deferred.h"
#include "core/network/app_utils.h"
#include "core/stores/storage_utils.h"
#include "data/net/dio_client.h"
#include "log/debug_print.h"
#include "platform/kill_switch.h"
#include "tunnel_client/tunnel_backend.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThreadPool>

#include <functional>

namespace {
// The kill switch's changes, one after another off the UI thread; the
// program waits for them before it exits.
QThreadPool &queue()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        // At most the exit's own limit: a change stuck on the service (a
        // name look-up of the rules) does not hold the exit; rules left in
        // force are lifted at the next start.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [p] {
            if (!p->waitForDone(int(Clock::scaled(std::chrono::seconds(3)).count())))
                debugPrint(QStringLiteral("kill switch changes still running at exit: left to the next start"));
        });
        return p;
    }();
    return *pool;
}

// Runs `work` in that queue and logs its answer as `what`.
void inBackground(const QString &what, std::function<QString()> work)
{
    queue().start([what, work = std::move(work)] {
        const QString error = work();
        debugPrint(error.isEmpty() ? what : what + QStringLiteral(" failed: ") + error);
    });
}

QString endpointHost(const std::optional<Json> &config)
{
    if (!config)
        return {};
    const auto it = config->find("endpoint");
    if (it == config->end() || !it->is_string())
        return {};
    const QString endpoint = QString::fromStdString(it->get<std::string>());
    return endpoint.left(endpoint.lastIndexOf(QLatin1Char(':')));
}
}  // namespace

TunnelKillSwitch::TunnelKillSwitch(TunnelSession &session, TunnelBackend &backend, QObject *parent)
    : QObject(parent), m_session(session), m_backend(backend)
{
    // Direct: the rules are queued before the session's next step.
    connect(&m_session, &TunnelSession::stateChanged, this, &TunnelKillSwitch::stateChanged);
    connect(&m_session, &TunnelSession::aboutToStart, this, [this] {
        // What is meant for the tunnel waits for it: the rules go in before
        // it is made (again, with this document's endpoint, on a reconnect).
        if (!m_session.routeInclude().isEmpty())
            engage();
    });
    connect(&m_session, &TunnelSession::routesApplied, this, &TunnelKillSwitch::routesApplied);
}

void TunnelKillSwitch::stateChanged()
{
    const TunnelSession::State state = m_session.state();
    if (state == TunnelSession::Disconnecting || (state == TunnelSession::Idle && !m_session.blocked())) {
        release();
        return;
    }
    // Nothing meant for the tunnel leaves beside it while it is replaced,
    // whether or not the kill switch is on.
    if (state == TunnelSession::Connecting && m_session.recovering() && !m_on && !m_session.routeInclude().isEmpty())
        engage();
}

void TunnelKillSwitch::routesApplied()
{
    // The switch on: the rules stay, now with this tunnel's ranges. Off:
    // the connect's guard goes, but for outside DNS in global mode when the
    // tunnel's servers could not be set (blocked rather than leaked).
    if (StorageUtils::getKillSwitch())
        engage();
    else if (m_session.dnsOutsideTunnel() && m_session.routeMode() == 0)
        engage(false, true);
    else
        release();
}

void TunnelKillSwitch::setWanted(bool on)
{
    if (!on) {
        StorageUtils::setKillSwitch(false);
        if (m_session.blocked())  // off after a give-up: the block ends, and with it the rules
            m_session.unblock();
        else if (m_session.state() != TunnelSession::Connecting)  // a connect's guard stays until it ends
            release();
        emit wantedSettled(false, QString());
        return;
    }
    if ((m_session.state() == TunnelSession::Connected || m_on) && !m_session.routeInclude().isEmpty()) {
        engage(true);
        return;
    }
    // Nothing to protect yet: an empty table goes in and out, which shows
    // that the rules can be installed when they are needed.
    QPointer<TunnelKillSwitch> self(this);
    queue().start([self, backend = &m_backend] {
        QString error = backend->setKillSwitch(KillSwitch::Rules{});
        if (error.isEmpty())
            error = backend->setKillSwitch(std::nullopt);
        answer(self, error);
    });
}

void TunnelKillSwitch::refresh()
{
    if (!m_on || !m_session.tunnelConfig())
        return;
    engage();
}

void TunnelKillSwitch::answer(QPointer<TunnelKillSwitch> self, const QString &error)
{
    QMetaObject::invokeMethod(
        qApp,
        [self, error] {
            if (self)
                self->answered(error);
        },
        Qt::QueuedConnection);
}

void TunnelKillSwitch::answered(const QString &error)
{
    if (!error.isEmpty()) {
        debugPrint(QStringLiteral("kill switch could not be turned on: ") + error);
        m_on = false;
        StorageUtils::setKillSwitch(false);
        AppUtils::showToasts(uiText("断网保护未能开启，已关闭：") + error);
        emit wantedSettled(false, error);
        return;
    }
    StorageUtils::setKillSwitch(true);
    emit wantedSettled(true, QString());
    // Connected while the rules were tried: the real ones go in now.
    if (m_session.state() == TunnelSession::Connected && !m_on && !m_session.routeInclude().isEmpty())
        engage();
}

void TunnelKillSwitch::engage(bool settle, bool dnsOnly)
{
    KillSwitch::Rules rules;
    const bool allowLan = StorageUtils::getAllowLan();
    if (!dnsOnly) {
        rules.through = m_session.routeInclude();
        // What may pass while the tunnel is down: the ranges and hosts
        // around it, its endpoint and, when the user allows it, the local
        // networks. The tunnel's DNS servers are reached only through it.
        rules.around = m_session.routeExcludeCidrs();
        if (allowLan)
            rules.around += KillSwitch::localNetworks(QStringLiteral("utun244"));
        for (const QString &host : m_session.routeExcludeHosts()) {
            // "address:port" as the hub may keep it; a name the program maps
            // itself; else a name the kill switch looks up.
            const QString bare = host.count(QLatin1Char(':')) == 1 ? host.section(QLatin1Char(':'), 0, 0) : host;
            if (!QHostAddress(bare).isNull()) {
                rules.around << bare;
                continue;
            }
            QString mapped;
            for (const auto &[name, target] : DioClient::staticHosts())
                mapped = name == bare ? target.section(QLatin1Char(':'), 0, 0) : mapped;
            if (!mapped.isEmpty())
                rules.around << mapped;
            else
                rules.aroundNames << bare;
        }
        rules.around << endpointHost(m_session.tunnelConfig());
    }
    // The tunnel carries no IPv6: none passes beside it in either mode.
    rules.blockIpv6 = true;
    // DNS only through the tunnel, unless its servers could not be set in
    // smart mode (look-ups then go as without the program).
    rules.blockDns = m_session.routeMode() == 0 || !m_session.dnsOutsideTunnel();
    rules.allowLan = allowLan;
    m_on = true;
    const bool guardOnly = !settle && !StorageUtils::getKillSwitch();
    const QString what = QStringLiteral("kill switch on (%1 ranges through, %2 around)")
                             .arg(rules.through.size())
                             .arg(rules.around.size());
    QPointer<TunnelKillSwitch> self(this);
    queue().start([self, backend = &m_backend, rules, what, settle, guardOnly] {
        const QString error = backend->setKillSwitch(rules);
        if (error.isEmpty())
            debugPrint(what);
        if (!error.isEmpty() && guardOnly) {
            debugPrint(QStringLiteral("connect guard not installed: ") + error);
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self && !StorageUtils::getKillSwitch())
                        self->m_on = false;
                },
                Qt::QueuedConnection);
        } else if (!error.isEmpty() || settle) {
            answer(self, error);
        }
    });
}

void TunnelKillSwitch::keepAtExit()
{
    if (!m_on || !StorageUtils::getKillSwitch() ||
        (m_session.state() != TunnelSession::Connected && !m_session.recovering() && !m_session.blocked()))
        return;
    m_keepAtExit = true;
    debugPrint(QStringLiteral("kill switch kept at exit: traffic stays blocked until the next start"));
}

void TunnelKillSwitch::release()
{
    if (!m_on || m_keepAtExit)
        return;
    m_on = false;
    inBackground(QStringLiteral("kill switch off"),
                 [backend = &m_backend] { return backend->setKillSwitch(std::nullopt); });
}

QCoro::Task<> TunnelKillSwitch::settled()
{
    Deferred<bool> done;
    queue().start([done] {
        QMetaObject::invokeMethod(
            qApp, [done]() mutable { done.resolve(true); }, Qt::QueuedConnection);
    });
    (void)co_await done;
}

// A run that ended while connected with the switch on (killed, crashed)
// left its rules in force until now: they go, and the user is told. Rules
// another running copy holds are not this copy's to remove.
void TunnelKillSwitch::releaseStale()
{
    queue().start([backend = &m_backend] {
        if (!backend->killSwitchEngaged())
            return;
        const QString error = backend->setKillSwitch(std::nullopt);
        if (error.contains(QLatin1String("held by another copy of the program"))) {
            debugPrint(QStringLiteral("kill switch held by another copy of the program: left alone"));
            return;
        }
        const bool removed = error.isEmpty();
        debugPrint(removed ? QStringLiteral("kill switch of an earlier run removed")
                           : QStringLiteral("kill switch of an earlier run could not be removed: ") + error);
        const QString said = removed ? uiText("上次退出时断网保护仍在拦截流量，现已解除")
                                     : uiText("上次退出时留下的断网保护规则无法解除，部分流量仍被拦截");
        QMetaObject::invokeMethod(
            qApp, [said] { AppUtils::showToasts(said); }, Qt::QueuedConnection);
    });
}
