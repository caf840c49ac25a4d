#pragma once

#include "http_client.h"

// Sends requests whose endpoint needs the adapter through it; the response
// still passes every answer hook of the chain.
class GatewayInterceptor : public Interceptor {
public:
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
};
