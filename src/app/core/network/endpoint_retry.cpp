#include "core/network/endpoint_retry.h"

#include "core/network/app_utils.h"
#include "host_hub.h"
#include "http_types.h"
#include "log/debug_print.h"

EndpointRetry &EndpointRetry::instance()
{
    static auto *retry = new EndpointRetry();
    return *retry;
}

void EndpointRetry::watch(HostHub *hub)
{
    if (m_hub == hub)
        return;
    if (m_hub)
        disconnect(m_hub, nullptr, this, nullptr);
    m_hub = hub;
    if (hub)
        connect(hub, &HostHub::endpointFound, this, &EndpointRetry::onEndpointFound);
}

quint64 EndpointRetry::ticket()
{
    if (!m_hub)
        (void)AppUtils::hostHub();  // made on first use, and watched then
    return m_hub ? m_hub->findCount() : 0;
}

bool EndpointRetry::isUnreachable(const std::exception &e)
{
    const auto *http = dynamic_cast<const HttpError *>(&e);
    if (!http)
        return false;
    switch (http->type) {
    case HttpErrorType::connectionTimeout:
    case HttpErrorType::sendTimeout:
    case HttpErrorType::receiveTimeout:
    case HttpErrorType::badCertificate:
    case HttpErrorType::connectionError: return true;
    case HttpErrorType::badResponse:
    case HttpErrorType::cancel:
    case HttpErrorType::unknown: return false;
    }
    return false;
}

void EndpointRetry::failed(const std::exception &e, quint64 sentAt, const QString &name, QObject *owner,
                           std::function<void()> resend)
{
    if (!isUnreachable(e) || m_resent.value(owner).contains(name))
        return;
    if (owner)
        connect(owner, &QObject::destroyed, this, &EndpointRetry::forgetOwner, Qt::UniqueConnection);
    Pending p{name, owner, owner, std::move(resend)};
    if (m_hub && m_hub->findCount() != sentAt) {
        // The hub found one while this request was under way.
        run(std::move(p));
        return;
    }
    for (Pending &waiting : m_pending) {
        if (waiting.ownerKey == owner && waiting.name == name) {
            waiting = std::move(p);
            return;
        }
    }
    m_pending.push_back(std::move(p));
}

void EndpointRetry::forgetOwner(QObject *owner)
{
    m_resent.remove(owner);
    m_pending.removeIf([owner](const Pending &w) { return w.ownerKey == owner; });
}

bool EndpointRetry::takeOnce(QObject *ownerKey, const QString &name)
{
    QSet<QString> &names = m_resent[ownerKey];
    if (names.contains(name))
        return false;
    names.insert(name);
    return true;
}

void EndpointRetry::run(Pending p)
{
    if (p.ownerKey && !p.owner)
        return;
    if (!takeOnce(p.ownerKey, p.name))
        return;
    debugPrint(QStringLiteral("EndpointRetry: sending %1 again").arg(p.name));
    p.resend();
}

void EndpointRetry::onEndpointFound()
{
    QList<Pending> due;
    due.swap(m_pending);
    for (Pending &p : due)
        run(std::move(p));
}
