#pragma once

#include "http_types.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

// What a hook does with what it was given: pass it on (possibly changed),
// resolve the request with a response, or reject it with an error.
template<typename T>
struct HookStep {
    enum class Action { next, resolve, reject };
    Action action = Action::next;
    std::optional<T> value;
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    bool callFollowing = false;  // resolve: run the answer hooks; reject: run the error hooks

    static HookStep next(T v) { return HookStep{Action::next, std::move(v), std::nullopt, std::nullopt, false}; }
    static HookStep resolve(HttpResponse r, bool runAnswerHooks = false)
    {
        return HookStep{Action::resolve, std::nullopt, std::move(r), std::nullopt, runAnswerHooks};
    }
    static HookStep reject(HttpError e, bool runErrorHooks = false)
    {
        return HookStep{Action::reject, std::nullopt, std::nullopt, std::move(e), runErrorHooks};
    }
};

using RequestStep = HookStep<RequestOptions>;
using ResponseStep = HookStep<HttpResponse>;
using ErrorStep = HookStep<HttpError>;

// One link of the client's ordered hook chain. Each hook may suspend.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<RequestStep> onRequest(RequestOptions options);
    virtual QCoro::Task<ResponseStep> onResponse(HttpResponse response);
    virtual QCoro::Task<ErrorStep> onError(HttpError error);
};

// The HTTP client: request hooks, then the transport, then answer hooks, and
// error hooks for failures. Throws HttpError.
class HttpClient {
public:
    std::vector<std::shared_ptr<Interceptor>> interceptors;

    QCoro::Task<HttpResponse> fetch(RequestOptions options);

    // Shorthands.
    QCoro::Task<HttpResponse> get(QString url, ResponseType type = ResponseType::json);
};
