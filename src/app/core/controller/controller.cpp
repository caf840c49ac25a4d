#include "controller.h"

#include "core/utils/api_feedback.h"

#include "data/net/api_service.h"
#include "log/debug_print.h"

QCoro::Task<Controller::Reply> Controller::request(QString what, ApiCall call, ApiApply apply, OnFailure onFailure,
                                                   std::optional<CancelToken> flow)
{
    auto alive = guard();
    const CancelToken token = flow.value_or(cancelToken());
    const auto live = [&alive, &token] { return alive && !token.isCancelled(); };
    const bool toast = onFailure == OnFailure::Toast;
    try {
        ApiService api(token);
        QCoro::Task<BaseReponseData> pending = call(api);
        const BaseReponseData r = co_await pending;
        if (!live() || !NetReponseDataCheck::checkCode(r, toast))
            co_return Reply::Refused;
        co_return !apply || apply(r) ? Reply::Applied : Reply::Refused;
    } catch (const std::exception &e) {
        if (!live())
            co_return Reply::Failed;
        if (toast)
            handleDioException(e);
        else
            debugPrint(what + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    co_return Reply::Failed;
}
