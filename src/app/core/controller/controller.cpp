#include "controller.h"

#include "data/net/api_service.h"
#include "platform/debug_print.h"

QCoro::Task<Controller::Reply> Controller::request(QString what, ApiCall call, ApiApply apply, OnFailure onFailure)
{
    auto alive = guard();
    const bool toast = onFailure == OnFailure::Toast;
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = call(api);
        const BaseReponseData r = co_await pending;
        if (!alive || !NetReponseDataCheck::checkCode(r, toast))
            co_return Reply::Refused;
        co_return !apply || apply(r) ? Reply::Applied : Reply::Refused;
    } catch (const std::exception &e) {
        if (!alive)
            co_return Reply::Failed;
        if (toast)
            handleDioException(e);
        else
            debugPrint(what + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    co_return Reply::Failed;
}
