#pragma once

#include "http_client.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace testutil {
// The error of a request, or none when it succeeded.
inline QCoro::Task<std::optional<HttpError>> failureOf(HttpClient *client, RequestOptions o)
{
    try {
        co_await client->fetch(std::move(o));
    } catch (const HttpError &e) {
        co_return e;
    }
    co_return std::nullopt;
}
}  // namespace testutil
