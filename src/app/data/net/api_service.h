#pragma once

#include "base_response.h"
#include "http_client.h"
#include "models/host.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class DioClient;

// The service's endpoints, each one request on the application's client.
class ApiService {
public:
    // Without a base URL: the host hub's current endpoint at creation.
    explicit ApiService(std::optional<QString> baseUrl = std::nullopt);
    // Every call carries token: cancelling it cancels the requests in flight.
    explicit ApiService(CancelToken token, std::optional<QString> baseUrl = std::nullopt);

    QString baseUrl;
    std::optional<CancelToken> cancelToken;

    QCoro::Task<BaseReponseData> domainCheck(CancelToken cancelToken, Host host);
    QCoro::Task<BaseReponseData> domainReport(qint64 uid, QString deviceId, QStringList domains);
    QCoro::Task<BaseReponseData> login(QString username, QString password);
    // "register" is a reserved word in C++.
    QCoro::Task<BaseReponseData> register_(QString username, QString captcha, QString password);
    QCoro::Task<BaseReponseData> userForgetPassword(QString username, QString password, QString captcha);
    // type: 0 registration, 1 password reset, 2 account rebinding.
    QCoro::Task<BaseReponseData> sendCaptcha(QString username, int type);
    QCoro::Task<BaseReponseData> userRefresh();
    QCoro::Task<BaseReponseData> passwordUpdate(QString oldPassword, QString newPassword);
    QCoro::Task<BaseReponseData> updateUsername(QString username, QString captcha);
    QCoro::Task<BaseReponseData> configInfo();
    QCoro::Task<BaseReponseData> marqueeInfo();
    QCoro::Task<BaseReponseData> banner();
    QCoro::Task<BaseReponseData> broadcastLast();
    QCoro::Task<BaseReponseData> versionCheck();
    QCoro::Task<BaseReponseData> routeList();
    QCoro::Task<BaseReponseData> routeInfo(qint64 id, QString publicKey, int isFullRoute);
    QCoro::Task<BaseReponseData> routeAllot();
    QCoro::Task<BaseReponseData> postageInfo();
    QCoro::Task<BaseReponseData> payMethodList();
    QCoro::Task<BaseReponseData> couponPay(qint64 id);
    QCoro::Task<BaseReponseData> createOrder(qint64 id, qint64 ticketId, Json payType);
    QCoro::Task<BaseReponseData> orderInfo();
    QCoro::Task<BaseReponseData> couponInfo();
    QCoro::Task<BaseReponseData> noticeInfo();
    QCoro::Task<BaseReponseData> questionInfo();
    QCoro::Task<BaseReponseData> feedback(QString phone, QString desc, QString imgUrl, QString endpoint, QString log,
                                          QString type);
    QCoro::Task<BaseReponseData> feedbackReply();
    QCoro::Task<BaseReponseData> feedbackLast();
    // One file part "file" named after the path's last component.
    QCoro::Task<BaseReponseData> uploadFile(QString filePath, Json extras);

    // The request an endpoint sends (before the client's hooks).
    struct Call {
        QString method;
        QString path;
        bool form = false;
        bool omitContentType = false;
        QList<QPair<QString, QString>> query;
        Json body;  // object, or null for no body
        Json extras = Json::object();
        std::optional<CancelToken> cancelToken;
        QList<MultipartPart> multipart;
        // Answers belong to the signed-in account (the host checks do not): one
        // sent before the account ended is dropped, and "login expired" is
        // reported through the client's `unauthorized`.
        bool accountBound = true;
    };
    RequestOptions compose(const Call &call) const;
    QCoro::Task<BaseReponseData> send(Call call);

private:
    DioClient &m_client;  // the application's API client
};

// The message for a request error.
QString dioErrorMessage(const HttpError &error);
