#pragma once

#include "http_types.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Carries requests for endpoints the ordinary client cannot reach: a static
// address for the domain (resolve, http3), or the address with the domain in
// the Host header and for TLS (host). Every status comes back as a response.
class Adapter {
public:
    explicit Adapter(std::function<void(const QString &)> log = {});

    QCoro::Task<> init();
    std::optional<bool> initialised() const { return m_initialised; }
    QCoro::Task<HttpResponse> fetch(RequestOptions options);

private:
    std::function<void(const QString &)> m_log;
    std::optional<bool> m_initialised;
};
