#include "user_controller.h"

#include "core/overlays/api_feedback.h"

#include "async/combinators.h"
#include "config_controller.h"
#include "core/stores/storage_utils.h"
#include "data/models/marquee.h"
#include "data/net/api_service.h"
#include "global_controller.h"
#include "log/debug_print.h"

#include <QDateTime>
#include <QVariant>

namespace {
// A refreshed record without a token keeps the stored one.
User withStoredToken(User user)
{
    // Has to run before setUser replaces the stored record, because the old token is read from
    // there.
    const auto stored = StorageUtils::getUser();
    if (user.token.isEmpty() && stored)
        user.token = stored->token;
    return user;
}
}  // namespace

UserController::UserController(ConfigController *config, QObject *parent) : Controller(parent), m_config(config) {}

void UserController::onInit()
{
    async::detach(requestUserInfo());
    async::detach(requestFeedbackLast());
    // Neither request is awaited, so the stored user is published without waiting for the network.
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
        // Only integers and strings get through: a null, boolean, fractional or nested field has
        // no entry in the map.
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
    QCoro::Task<Reply> pending = request(
        QStringLiteral("UserController.requestUserInfo"), [](ApiService &api) { return api.userRefresh(); },
        [this](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            StorageUtils::setUser(withStoredToken(User::fromJson(r.data)));
            loadUserData();
            return true;
        },
        OnFailure::ToastRefusal);
    co_await pending;
}

void UserController::loadUserData()
{
    m_user = StorageUtils::getUser();
    m_isBound = m_user && m_user->phone && !m_user->phone->isEmpty();
    if (m_user) {
        const qint64 now = GlobalController::getCurrentTime();
        // The comparison is strict: with now at 1000, an expire_time of 1000 is not yet expired
        // and 999 is.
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
    QCoro::Task<Reply> pending = request(
        QStringLiteral("UserController.requestFeedbackLast"), [](ApiService &api) { return api.feedbackLast(); },
        [this](const BaseReponseData &r) {
            if (!r.data.is_object())
                return false;
            const FeedbackLast last = FeedbackLast::fromJson(r.data);
            if (ConfigController *config = m_config.data()) {
                config->setLatestFeedbackId(last.id.value_or(0));
                config->updateShowBadge();
            }
            return true;
        });
    co_await pending;
}

QCoro::Task<bool> UserController::updateUsername(QString username, QString captcha)
{
    QCoro::Task<Reply> pending = request(
        QStringLiteral("UserController.updateUsername"),
        [username, captcha](ApiService &api) { return api.updateUsername(username, captcha); },
        [this, username](const BaseReponseData &r) {
            if (r.data.is_object())
                StorageUtils::setUser(withStoredToken(User::fromJson(r.data)));
            StorageUtils::setLastPhone(username);
            loadUserData();
            return true;
        },
        OnFailure::Toast);
    co_return co_await pending == Reply::Applied;
}

QString UserController::formatExpireTime(qint64 seconds)
{
    if (seconds < 1)
        return QString();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return QStringLiteral("%1-%2").arg(t.date().year()).arg(t.toString(QStringLiteral("MM-dd HH:mm")));
}
