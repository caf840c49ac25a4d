/*
 * Carries a request through the hooks in list order: request hooks first, then the transport, then
 * the answer hooks, with the error hooks last. Two optionals in fetch, the response and the error,
 * hold the outcome so far, and the later stages run according to which one is set. A hook that
 * resolves or rejects ends its stage early and, unless it asks otherwise, skips the hooks of later
 * stages too. What is left at the end is returned or thrown.
 */
#include "http_client.h"

#include "curl_engine.h"

QCoro::Task<RequestStep> Interceptor::onRequest(RequestOptions options)
{
    co_return RequestStep::next(std::move(options));
}

QCoro::Task<ResponseStep> Interceptor::onResponse(HttpResponse response)
{
    co_return ResponseStep::next(std::move(response));
}

QCoro::Task<ErrorStep> Interceptor::onError(HttpError error) { co_return ErrorStep::next(std::move(error)); }

namespace {
bool statusOk(int status) { return status >= 200 && status < 300; }

QCoro::Task<HttpResponse> transport(RequestOptions options)
{
    HttpResponse response = co_await CurlEngine::instance().perform(options);
    // With validateStatus on, 204 passes and 304 throws; the response travels inside the error, so
    // error hooks can still read its status and body.
    if (options.validateStatus && !statusOk(response.statusCode)) {
        const QString message = QStringLiteral("status %1 %2").arg(response.statusCode).arg(response.statusMessage);
        throw HttpError(HttpErrorType::badResponse, message, options, response);
    }
    co_return response;
}
}  // namespace

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions options)
{
    // Hooks can suspend, and the member list may change meanwhile; the copy keeps the iteration
    // valid and its shared pointers keep the hooks alive.
    const auto chain = interceptors;  // a copy: the chain of this request
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    // Only a hook's resolve or reject clears these flags, so a failure in the transport reaches
    // the error hooks.
    bool runAnswerHooks = true;
    bool runErrorHooks = true;

    for (const auto &hook : chain) {
        RequestStep step = co_await hook->onRequest(options);
        if (step.action == RequestStep::Action::next) {
            options = std::move(*step.value);
        } else if (step.action == RequestStep::Action::resolve) {
            response = std::move(step.response);
            runAnswerHooks = step.callFollowing;
            break;
        } else {
            error = std::move(step.error);
            runErrorHooks = step.callFollowing;
            break;
        }
    }

    if (!response && !error) {
        // Only the transport is guarded: an exception thrown by a hook itself leaves fetch at
        // once, without passing the error hooks.
        try {
            response = co_await transport(options);
        } catch (const HttpError &e) {
            error = e;
        } catch (const std::exception &e) {
            error = HttpError(HttpErrorType::unknown, QString::fromUtf8(e.what()), options);
        }
    }

    if (response && runAnswerHooks) {
        for (const auto &hook : chain) {
            ResponseStep step = co_await hook->onResponse(std::move(*response));
            if (step.action == ResponseStep::Action::next) {
                response = std::move(step.value);
            } else if (step.action == ResponseStep::Action::resolve) {
                response = std::move(step.response);
                break;
            } else {
                response.reset();
                error = std::move(step.error);
                runErrorHooks = step.callFollowing;
                break;
            }
        }
    }

    if (error && runErrorHooks) {
        // Starts from the front of the chain again, so a hook that already passed the answer on
        // also sees a later hook's rejection.
        for (const auto &hook : chain) {
            ErrorStep step = co_await hook->onError(std::move(*error));
            if (step.action == ErrorStep::Action::next) {
                error = std::move(step.value);
            } else if (step.action == ErrorStep::Action::resolve) {
                error.reset();
                response = std::move(step.response);
                break;
            } else {
                error = std::move(step.error);
                break;
            }
        }
    }

    if (error)
        throw *error;
    co_return std::move(*response);
}

QCoro::Task<HttpResponse> HttpClient::get(QString url, ResponseType type)
{
    RequestOptions o;
    // The whole address goes in as the base; with an empty path, url() joins nothing to it.
    o.baseUrl = url;
    o.responseType = type;
    co_return co_await fetch(std::move(o));
}
