#include "api_service.h"

#include "texts/interface_text.h"
#include "dio_client.h"
#include "host_hub.h"
#include "log/debug_print.h"

#include <QFile>
#include <QTimer>
#include <QUrl>

namespace {
QString currentBaseUrl()
{
    HostHub *hub = DioClient::instance().hosts();
    return hub ? hub->current().baseUrl() : QString();
}

const QString kForm = QStringLiteral("application/x-www-form-urlencoded");

// The form flag only selects the content type in compose(); the parameters of a GET travel in the
// query either way.
ApiService::Call get(const char *path, bool form, QList<QPair<QString, QString>> query = {})
{
    ApiService::Call c;
    c.method = QStringLiteral("GET");
    c.path = QString::fromLatin1(path);
    c.form = form;
    c.query = std::move(query);
    return c;
}

// The body has to be a JSON object, since compose() ignores any other kind of value.
ApiService::Call withBody(const char *method, const char *path, bool form, Json body)
{
    ApiService::Call c;
    c.method = QString::fromLatin1(method);
    c.path = QString::fromLatin1(path);
    c.form = form;
    c.body = std::move(body);
    return c;
}

// Json stores text as UTF-8 std::string, which is what toStdString() produces.
std::string s(const QString &text) { return text.toStdString(); }
}  // namespace

ApiService::ApiService(std::optional<QString> base)
    : baseUrl(base ? *base : currentBaseUrl()), m_client(DioClient::instance())
{}

ApiService::ApiService(CancelToken token, std::optional<QString> base) : ApiService(std::move(base))
{
    cancelToken = std::move(token);
}

// Builds on DioClient::baseOptions(), so the timeouts, the size limit and the static hosts apply
// to each call composed here.
RequestOptions ApiService::compose(const Call &call) const
{
    RequestOptions o = DioClient::baseOptions();
    o.method = call.method;
    const QString trimmed = baseUrl.trimmed();
    // The client has no base URL of its own, so a relative one stays relative.
    o.baseUrl = trimmed.isEmpty() ? QString() : QUrl(trimmed).toString();
    o.path = call.path;
    o.query = call.query;
    o.extras = call.extras;
    // A token on the call replaces the service's own token; the two are not combined. For such a
    // call, cancelling the service's token has no effect through these options.
    o.cancelToken = call.cancelToken ? call.cancelToken : cancelToken;
    o.responseType = ResponseType::json;
    o.omitContentType = call.omitContentType;
    if (call.form)
        o.contentType = kForm;
    // File parts win over a body when a call has both. With neither, the body kind stays as
    // baseOptions() left it.
    if (!call.multipart.isEmpty()) {
        o.bodyKind = BodyKind::multipart;
        o.multipart = call.multipart;
    } else if (call.body.is_object()) {
        o.bodyKind = BodyKind::map;
        o.mapBody = call.body;
    }
    return o;
}

QCoro::Task<BaseReponseData> ApiService::send(Call call)
{
    RequestOptions options = compose(call);
    const quint64 generation = m_client.accountGeneration();
    RequestOptions named;
    named.method = options.method;
    named.baseUrl = options.baseUrl;
    named.path = options.path;
    QCoro::Task<HttpResponse> pending = m_client.client().fetch(std::move(options));
    const HttpResponse response = co_await pending;
    // An answer for an account that has signed out meanwhile is never used.
    if (call.accountBound && generation != m_client.accountGeneration())
        throw HttpError(HttpErrorType::cancel, QStringLiteral("signed out while the request ran"), std::move(named));
    if (response.data.is_null())
        throw std::runtime_error("the answer has no body");
    BaseReponseData data = BaseReponseData::fromJson(response.data);
    if (call.accountBound && data.kind() == BaseReponseData::Kind::LoginExpired)
        emit m_client.unauthorized(data.msg);
    co_return data;
}

// Probes a candidate endpoint. The anonymous flag also lets the request past the check in
// HeaderInterceptor::onRequest(), which otherwise refuses requests until an endpoint is trusted;
// without it no endpoint could pass its first check.
QCoro::Task<BaseReponseData> ApiService::domainCheck(CancelToken cancelToken, Host host)
{
    Call c = get("/api/app/v3/check", true);
    // This assignment replaces the extras as a whole, so the flag below has to be set after it.
    c.extras = host.toJson();
    // The endpoint is not trusted yet: no account identity goes with the check.
    c.extras["anonymous"] = true;
    c.cancelToken = cancelToken;
    // The result says something about the host and not about the user, so it stays valid when the
    // account changes during the check.
    c.accountBound = false;
    return send(std::move(c));
}

// Unlike domainCheck() this request is not anonymous, so it goes out only while the current
// endpoint is trusted or no hub exists.
QCoro::Task<BaseReponseData> ApiService::domainReport(qint64 uid, QString deviceId, QStringList domains)
{
    Json list = Json::array();
    for (const QString &d : domains)
        list.push_back(s(d));
    Call c = withBody("POST", "/api/app/v3/report/domain", false,
                      Json{{"uid", uid}, {"device_id", s(deviceId)}, {"domains", list}});
    c.omitContentType = true;
    c.accountBound = false;
    return send(std::move(c));
}

QCoro::Task<BaseReponseData> ApiService::login(QString username, QString password)
{
    return send(
        withBody("POST", "/api/app/v3/user/login", true, Json{{"username", s(username)}, {"password", s(password)}}));
}

QCoro::Task<BaseReponseData> ApiService::register_(QString username, QString captcha, QString password)
{
    return send(withBody("POST", "/api/app/v3/user/register", true,
                         Json{{"username", s(username)}, {"captcha", s(captcha)}, {"password", s(password)}}));
}

QCoro::Task<BaseReponseData> ApiService::userForgetPassword(QString username, QString password, QString captcha)
{
    return send(withBody("PATCH", "/api/app/v3/user/retrieve_password", true,
                         Json{{"username", s(username)}, {"password", s(password)}, {"captcha", s(captcha)}}));
}

QCoro::Task<BaseReponseData> ApiService::sendCaptcha(QString username, int type)
{
    return send(withBody("POST", "/api/app/v3/common/captcha", true, Json{{"username", s(username)}, {"type", type}}));
}

QCoro::Task<BaseReponseData> ApiService::userRefresh() { return send(get("/api/app/v3/user/user_info", true)); }

QCoro::Task<BaseReponseData> ApiService::passwordUpdate(QString oldPassword, QString newPassword)
{
    return send(withBody("PATCH", "/api/app/v3/user/update_password", true,
                         Json{{"old_password", s(oldPassword)}, {"new_password", s(newPassword)}}));
}

QCoro::Task<BaseReponseData> ApiService::updateUsername(QString username, QString captcha)
{
    return send(withBody("POST", "/api/app/v3/user/username/update", true,
                         Json{{"username", s(username)}, {"captcha", s(captcha)}}));
}

QCoro::Task<BaseReponseData> ApiService::configInfo() { return send(get("/api/app/v3/common/config_info", true)); }
QCoro::Task<BaseReponseData> ApiService::marqueeInfo() { return send(get("/api/app/v3/common/marquee_info", true)); }

// Shares its path with marqueeInfo(); the type parameter is what tells the two requests apart.
QCoro::Task<BaseReponseData> ApiService::banner()
{
    return send(get("/api/app/v3/common/marquee_info", false, {{QStringLiteral("type"), QStringLiteral("0")}}));
}

QCoro::Task<BaseReponseData> ApiService::broadcastLast()
{
    return send(get("/api/app/v3/common/broadcast/last", true));
}

QCoro::Task<BaseReponseData> ApiService::versionCheck()
{
    return send(get("/api/app/v3/common/version", true, {{QStringLiteral("type"), QStringLiteral("2")}}));
}

QCoro::Task<BaseReponseData> ApiService::routeList() { return send(get("/api/app/v3/route_list", true)); }

// Query values are text, so the numbers are written in decimal: an id of 7 is sent, and signed, as
// "7".
QCoro::Task<BaseReponseData> ApiService::routeInfo(qint64 id, QString publicKey, int isFullRoute)
{
    return send(get("/api/app/v3/user/route_info", true,
                    {{QStringLiteral("id"), QString::number(id)},
                     {QStringLiteral("public_key"), publicKey},
                     {QStringLiteral("is_full_route"), QString::number(isFullRoute)}}));
}

QCoro::Task<BaseReponseData> ApiService::routeAllot() { return send(get("/api/app/v3/common/route_allot", false)); }
QCoro::Task<BaseReponseData> ApiService::postageInfo() { return send(get("/api/app/v3/order/postage_info", false)); }
QCoro::Task<BaseReponseData> ApiService::payMethodList() { return send(get("/api/app/v3/pay_method/list", false)); }

QCoro::Task<BaseReponseData> ApiService::couponPay(qint64 id)
{
    return send(get("/api/app/v3/order/coupon_pay", false, {{QStringLiteral("id"), QString::number(id)}}));
}

// payType goes into the body with the JSON type the caller gave it, and the signature covers it in
// that same form.
QCoro::Task<BaseReponseData> ApiService::createOrder(qint64 id, qint64 ticketId, Json payType)
{
    return send(withBody("POST", "/api/app/v3/order/buy", true,
                         Json{{"id", id}, {"ticket_id", ticketId}, {"pay_type", payType}}));
}

QCoro::Task<BaseReponseData> ApiService::orderInfo() { return send(get("/api/app/v3/order/info", false)); }
QCoro::Task<BaseReponseData> ApiService::couponInfo() { return send(get("/api/app/v3/user/coupon_info", false)); }
QCoro::Task<BaseReponseData> ApiService::noticeInfo() { return send(get("/api/app/v3/notice/info", false)); }
QCoro::Task<BaseReponseData> ApiService::questionInfo() { return send(get("/api/app/v3/question/info", false)); }

QCoro::Task<BaseReponseData> ApiService::feedback(QString phone, QString desc, QString imgUrl, QString endpoint,
                                                  QString log, QString type)
{
    return send(withBody("POST", "/api/app/v3/common/feedback", true,
                         Json{{"phone", s(phone)},
                              {"desc", s(desc)},
                              {"img_url", s(imgUrl)},
                              {"endpoint", s(endpoint)},
                              {"log", s(log)},
                              {"type", s(type)}}));
}

QCoro::Task<BaseReponseData> ApiService::feedbackReply()
{
    return send(get("/api/app/v3/common/feedback/reply", false));
}
QCoro::Task<BaseReponseData> ApiService::feedbackLast() { return send(get("/api/app/v3/common/feedback/last", true)); }

// Reads the whole file into memory before sending. An unreadable file throws std::runtime_error
// before any request is made, and the caller sees it when awaiting the task.
QCoro::Task<BaseReponseData> ApiService::uploadFile(QString filePath, Json extras)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + filePath + ": " + file.errorString()).toStdString());
    MultipartPart part;
    part.name = QStringLiteral("file");
    part.isFile = true;
    // Windows paths use backslashes; forward slashes are separators too.
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('\\')), filePath.lastIndexOf(QLatin1Char('/')));
    // For C:\tmp\a.png the last separator is at index 6, so the name starts at 7 and is a.png.
    // Without a separator cut is -1 and the whole path is the name.
    part.fileName = filePath.mid(cut + 1);
    part.data = file.readAll();
    Call c;
    c.method = QStringLiteral("POST");
    c.path = QStringLiteral("/api/app/v3/common/upload");
    c.multipart = {part};
    // Null or any other value that is not an object becomes an empty object, as in a fresh Call.
    c.extras = extras.is_object() ? extras : Json::object();
    co_return co_await send(std::move(c));
}

QString dioErrorMessage(const HttpError &error)
{
    switch (error.type) {
    case HttpErrorType::connectionTimeout: return uiText("连接超时");
    case HttpErrorType::sendTimeout: return uiText("发送超时");
    case HttpErrorType::receiveTimeout: return uiText("接收超时");
    case HttpErrorType::badCertificate: return uiText("证书验证失败");
    case HttpErrorType::badResponse:
        if (error.response && error.response->statusCode > 0)
            return uiText("服务器响应异常(%1)").arg(error.response->statusCode);
        return uiText("服务器响应异常");
    case HttpErrorType::cancel: return uiText("请求已取消");
    case HttpErrorType::connectionError: return uiText("网络连接失败");
    case HttpErrorType::unknown: break;
    }
    return uiText("未知网络错误");
}
