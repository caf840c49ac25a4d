#include "controller.h"

#include "core/overlays/api_feedback.h"

#include "data/net/api_service.h"
#include "log/debug_print.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

void Controller::start()
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    onInit();
    QPointer<Controller> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->onReady();
    });
}

void Controller::close()
{
    if (m_token.isCancelled())
        return;
    m_token.cancel(QStringLiteral("controller closed"));
    onClose();
}

QCoro::Task<Controller::Reply> Controller::request(QString what, ApiCall call, ApiApply apply, OnFailure onFailure,
                                                   std::optional<CancelToken> flow, ApiFailed failed)
{
    auto alive = guard();
    const CancelToken token = flow.value_or(cancelToken());
    const auto live = [&alive, &token] { return alive && !token.isCancelled(); };
    try {
        ApiService api(token);
        QCoro::Task<BaseReponseData> pending = call(api);
        const BaseReponseData r = co_await pending;
        if (!live() || !NetReponseDataCheck::checkCode(r, onFailure != OnFailure::Log))
            co_return Reply::Refused;
        co_return !apply || apply(r) ? Reply::Applied : Reply::Refused;
    } catch (const std::exception &e) {
        if (!live())
            co_return Reply::Failed;
        debugPrint(what + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
        if (onFailure == OnFailure::Toast)
            handleDioException(e);
        if (failed)
            failed(e);
    }
    co_return Reply::Failed;
}
