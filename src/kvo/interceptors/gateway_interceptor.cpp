/*
 * Answers requests through the adapter instead of passing them on, and turns its response or
 * exception into a resolve or reject step.
 */
#include "gateway_interceptor.h"

#include "adapter.h"
#include "kvo.h"
#include "utils/kvo_log.h"
#include "utils/kvo_utils.h"

QCoro::Task<RequestStep> GatewayInterceptor::onRequest(RequestOptions options)
{
    // Without an adapter, even a non-standard request continues down the chain.
    if (KvoUtils::engine(options) == KvoEngine::standard || !Kvo::adapter)
        co_return RequestStep::next(std::move(options));
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    try {
        // Not moved: the catch below still needs options.
        QCoro::Task<HttpResponse> pending = Kvo::adapter->fetch(options);
        response = co_await pending;
    } catch (const HttpError &e) {
        error = e;
    } catch (const std::exception &e) {
        error = HttpError(HttpErrorType::unknown, QString::fromUtf8(e.what()), options);
    }
    if (response)
        co_return RequestStep::resolve(std::move(*response), /*runAnswerHooks*/ true);
    // Must come before the next line moves the error out.
    kvoLog(QStringLiteral("🔔 kvo<net> [900] %1\n(stack not available)").arg(error->toString()));
    co_return RequestStep::reject(std::move(*error), /*runErrorHooks*/ false);
}
