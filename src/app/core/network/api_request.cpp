/*
 * Runs a request as a coroutine and turns its outcome, exceptions included, into a Reply. The
 * request is taken by value, so its callbacks live as long as the coroutine.
 */
#include "api_request.h"

#include "core/overlays/api_feedback.h"
#include "data/net/api_service.h"
#include "log/debug_print.h"

namespace api {

QCoro::Task<Reply> send(Request request)
{
    const auto live = [&request] { return !request.token.isCancelled() && (!request.live || request.live()); };
    try {
        ApiService service(request.token, request.base);
        QCoro::Task<BaseReponseData> pending = request.call(service);
        const BaseReponseData r = co_await pending;
        // Liveness is asked first, so a caller that has gone causes no toast.
        if (!live() || !NetReponseDataCheck::checkCode(r, request.onFailure != OnFailure::Log))
            co_return Reply::Refused;
        // Without an apply function, a successful code alone counts as Applied.
        co_return !request.apply || request.apply(r) ? Reply::Applied : Reply::Refused;
    } catch (const std::exception &e) {
        if (!live())
            co_return Reply::Failed;
        debugPrint(request.what + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        if (request.onFailure == OnFailure::Toast)
            handleDioException(e);
        if (request.failed)
            request.failed(e);
    }
    co_return Reply::Failed;
}

}  // namespace api
