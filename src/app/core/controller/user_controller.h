#pragma once

#include "controller.h"
#include "data/models/user.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include <optional>

class ConfigController;

// The signed-in user in memory, with the flags and texts screens derive from it.
class UserController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an app-state controller")
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY userChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(bool isExpired READ isExpired NOTIFY userChanged)
    Q_PROPERTY(bool isVipExpired READ isVipExpired NOTIFY userChanged)
    Q_PROPERTY(bool isBound READ isBound NOTIFY userChanged)
    Q_PROPERTY(QString expireTimeText READ expireTimeText NOTIFY userChanged)
    Q_PROPERTY(QString vipExpireTimeText READ vipExpireTimeText NOTIFY userChanged)
public:
    // `config` hears the latest feedback id (may be null).
    explicit UserController(ConfigController *config = nullptr, QObject *parent = nullptr);

    void onInit() override;

    // Refers to the live member, whose contents change with the next loadUserData; copy it to keep
    // a value across a co_await.
    const std::optional<User> &user() const { return m_user; }
    QVariantMap userMap() const;
    bool hasUser() const { return m_user.has_value(); }
    bool isExpired() const { return m_isExpired; }
    bool isVipExpired() const { return m_isVipExpired; }
    bool isBound() const { return m_isBound; }
    QString expireTimeText() const { return m_expireTimeText; }
    QString vipExpireTimeText() const { return m_vipExpireTimeText; }

    QCoro::Task<> requestUserInfo();
    // Reads the stored user into the observable values.
    void loadUserData();
    QCoro::Task<> requestFeedbackLast();
    // True only once the server has accepted the change and the stored user has been reloaded.
    QCoro::Task<bool> updateUsername(QString username, QString captcha);

    // "YYYY-MM-DD HH:mm" in local time; empty below 1.
    static QString formatExpireTime(qint64 seconds);

signals:
    void userChanged();

private:
    QPointer<ConfigController> m_config;
    std::optional<User> m_user;
    // Until a stored user has been loaded, both expiry flags read as expired.
    bool m_isExpired = true;
    bool m_isVipExpired = true;
    bool m_isBound = false;
    QString m_expireTimeText;
    QString m_vipExpireTimeText;
};
