#include "user_controller.h"

#include "core/utils/api_feedback.h"

#include "async/combinators.h"
#include "config_controller.h"
#include "controller_registry.h"
#include "core/stores/storage_utils.h"
#include "data/models/marquee.h"
#include "data/net/api_service.h"
#include "global_controller.h"
#include "log/debug_print.h"

#include <QDateTime>
#include <QVariant>

namespace {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A refreshed record without a token keeps the stored one.
User withStoredToken(User user)
{
    const auto stored = StorageUtils::getUser();
    if (user.token.isEmpty() && stored)
        user.token = stored->token;
    return user;
}
}  // namespace

void UserController::onInit()
{
    async::detach(requestUserInfo());
    async::detach(requestFeedbackLast());
    loadUserData();
}

QVariantMap UserController::userMap() const
{
    if (!m_user)
        return {};
    QVariantMap map;
    const auto json = m_user->toJson();
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == "token" || it.key() == "password")
            continue;  // never handed to views
        if (it->is_number_integer())
            map.insert(QString::fromStdString(it.key()), QVariant::fromValue(it->get<qint64>()));
        else if (it->is_string())
            map.insert(QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>()));
    }
    return map;
}

QCoro::Task<> UserController::requestUserInfo()
{
    if (!GlobalController::checkUserLogin())
        co_return;
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.userRefresh();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r, true) || !r.data.is_object())
            co_return;
        StorageUtils::setUser(withStoredToken(User::fromJson(r.data)));
        loadUserData();
    } catch (const std::exception &e) {
        if (alive)
            debugPrint(QStringLiteral("UserController.requestUserInfo error: %1").arg(errorText(e)));
    }
}

void UserController::loadUserData()
{
    m_user = StorageUtils::getUser();
    m_isBound = m_user && m_user->phone && !m_user->phone->isEmpty();
    if (m_user) {
        const qint64 now = GlobalController::getCurrentTime();
        m_isExpired = m_user->expire_time < now;
        m_isVipExpired = m_user->vip_expire_time < now;
        m_expireTimeText = formatExpireTime(m_user->expire_time);
        m_vipExpireTimeText = formatExpireTime(m_user->vip_expire_time);
    }
    emit userChanged();
}

QCoro::Task<> UserController::requestFeedbackLast()
{
    if (!GlobalController::checkUserLogin())
        co_return;
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.feedbackLast();
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return;
        if (!NetReponseDataCheck::checkCode(r) || !r.data.is_object())
            co_return;
        const FeedbackLast last = FeedbackLast::fromJson(r.data);
        if (auto *config = ControllerRegistry::instance().find<ConfigController>()) {
            config->setLatestFeedbackId(last.id.value_or(0));
            config->updateShowBadge();
        }
    } catch (const std::exception &e) {
        if (alive)
            debugPrint(QStringLiteral("UserController.requestFeedbackLast error: %1").arg(errorText(e)));
    }
}

QCoro::Task<bool> UserController::updateUsername(QString username, QString captcha)
{
    auto alive = guard();
    try {
        ApiService api(cancelToken());
        QCoro::Task<BaseReponseData> pending = api.updateUsername(username, captcha);
        const BaseReponseData r = co_await pending;
        if (!alive)
            co_return false;
        if (!NetReponseDataCheck::checkCode(r, true))
            co_return false;
        if (r.data.is_object())
            StorageUtils::setUser(withStoredToken(User::fromJson(r.data)));
        StorageUtils::setLastPhone(username);
        loadUserData();
        co_return true;
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        handleDioException(e);
        debugPrint(QStringLiteral("updateUsername error: %1").arg(errorText(e)));
    }
    co_return false;
}

QString UserController::formatExpireTime(qint64 seconds)
{
    if (seconds < 1)
        return QString();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return QStringLiteral("%1-%2").arg(t.date().year()).arg(t.toString(QStringLiteral("MM-dd HH:mm")));
}
