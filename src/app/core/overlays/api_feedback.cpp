#include "core/overlays/api_feedback.h"

#include "texts/interface_text.h"
#include "core/network/app_utils.h"

#include "data/net/api_service.h"
#include "log/debug_print.h"

bool NetReponseDataCheck::checkCode(const BaseReponseData &data, bool isShowToast)
{
    if (data.kind() == BaseReponseData::Kind::Success)
        return true;
    if (isShowToast && data.kind() != BaseReponseData::Kind::LoginExpired)
        AppUtils::showToasts(data.msg.value_or(QStringLiteral("error")));
    return false;
}

void handleDioException(const std::exception &error)
{
    const auto *dioError = dynamic_cast<const HttpError *>(&error);
    if (!dioError) {
        debugPrint(QStringLiteral("handleDioException error: %1").arg(QString::fromUtf8(error.what())));
        AppUtils::showToasts(uiText("请求失败"));
        return;
    }
    debugPrint(QStringLiteral("handleDioException: %1").arg(dioError->toString()));
    AppUtils::showToasts(dioErrorMessage(*dioError));
}
