#include "desk_login_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "brand/brand_manager.h"
#include "texts/interface_text.h"
#include "core/languages/language_store.h"
#include "core/overlays/loading_scope.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/controller/user_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "host_hub.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "core/navigation/page_catalogue.h"

#include <QRegularExpression>

namespace {
// Starts a host update without waiting for it; with no hub there is nothing to do.
void refreshHosts()
{
    if (HostHub *hub = AppUtils::hostHub())
        async::detach(hub->update());
}

// Carries the code and message of an answer out of the request, shared between the calling
// coroutine and noting(). The code stays 0 if no answer arrives.
struct Answer {
    int code = 0;
    std::optional<QString> msg;
};

// Runs `call`, noting the code and message of its answer.
QCoro::Task<BaseReponseData> noting(std::function<QCoro::Task<BaseReponseData>(ApiService &)> call, ApiService &api,
                                    std::shared_ptr<Answer> answer)
{
    // `call` and `answer` are by-value parameters, so they live in this coroutine's frame across
    // the wait; `api` is a reference and has to outlive it. If the wait throws, the two
    // assignments are skipped and the exception passes on.
    QCoro::Task<BaseReponseData> pending = call(api);
    BaseReponseData r = co_await pending;
    answer->code = r.code;
    answer->msg = r.msg;
    co_return r;
}
}  // namespace

void DeskLoginController::onInit()
{
    // The connection is kept so that onClose() can drop just this one.
    m_focusConnection =
        connect(&WindowService::instance(), &WindowService::focusGained, this, &DeskLoginController::onWindowFocus);
    // This refresh does not set m_lastFocusRefresh, so the first focus gain refreshes the hosts
    // again, however soon it comes.
    refreshHosts();
    loadVersion();
    loadLastPhone();
    if (ConfigController *config = m_app.config())
        connect(config, &ConfigController::configInfoChanged, this, &DeskLoginController::officialUrlChanged);
}

void DeskLoginController::submitForm()
{
    // Enter obeys the same guard as the button: one request at a time.
    if (working())
        return;
    switch (m_formType) {
    case DeskLoginFormType::Register: doRegister(); break;
    case DeskLoginFormType::Forget: doForgetPassword(); break;
    default: doLogin(); break;
    }
}

void DeskLoginController::onClose()
{
    // Cancelling comes first, so that a sign-in or reset still waiting finds its token cancelled
    // and leaves the screen's state alone.
    cancelFlow();
    disconnect(m_focusConnection);
    // The timers are created on first use, so either may still be null.
    for (QTimer *t : {m_registerTimer, m_forgetTimer}) {
        if (t)
            t->stop();
    }
}

void DeskLoginController::setPhoneInput(const QString &text)
{
    // Setting the same text again emits nothing, which keeps a two-way binding with the input
    // field from looping. The other setters here follow the same rule.
    if (m_phone == text)
        return;
    m_phone = text;
    emit phoneInputChanged();
}

void DeskLoginController::setPasswordInput(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    emit passwordInputChanged();
}

void DeskLoginController::setCodeInput(const QString &text)
{
    if (m_code == text)
        return;
    m_code = text;
    emit codeInputChanged();
}

void DeskLoginController::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged();
}

void DeskLoginController::setPasswordVisible(bool on)
{
    if (m_passwordVisible == on)
        return;
    m_passwordVisible = on;
    emit isPasswordVisibleChanged();
}

// The sign-in form has no countdown of its own and reports the one of the reset form.
int DeskLoginController::smsCountdown() const
{
    return m_formType == DeskLoginFormType::Register ? m_registerCountdown : m_forgetCountdown;
}

QString DeskLoginController::codeButtonText() const
{
    const int n = smsCountdown();
    return n > 0 ? QStringLiteral("%1s").arg(n) : uiText("获取验证码");
}

// The configured address wins; the brand's built-in one serves while the configuration is absent
// or its address is empty. onInit() forwards configInfoChanged, so that bindings read this again
// when the configuration arrives.
QString DeskLoginController::officialUrl()
{
    const ConfigController *config = m_app.config();
    const QString remote = config ? config->officialWebsite() : QString();
    return remote.isEmpty() ? BrandManager::config().officialUrl : remote;
}

void DeskLoginController::openOfficialSite() { AppUtils::launchMyUrl(officialUrl()); }

QString DeskLoginController::otherLanguage() const
{
    return language_store::getLanguage().isEnglish() ? QStringLiteral("中文") : QStringLiteral("English");
}

void DeskLoginController::switchLanguage()
{
    const bool english = language_store::getLanguage().isEnglish();
    language_store::switchTo(english ? AppLocale::chinese() : AppLocale::english());
    emit languageChanged();
    emit countdownChanged();  // the code buttons' texts
}

void DeskLoginController::togglePasswordVisibility() { setPasswordVisible(!m_passwordVisible); }

// Goes through the setters, so signals go out just for the fields that change. The password is
// hidden again too, so the next one typed does not start out in plain view.
void DeskLoginController::clearFields(bool keepPhone)
{
    setPasswordInput(QString());
    setCodeInput(QString());
    if (!keepPhone)
        setPhoneInput(QString());
    setPasswordVisible(false);
}

CancelToken DeskLoginController::startFlow()
{
    // A new token replaces the old one because a cancelled token would stop the next request as
    // well. The old one is not cancelled here: callers check busy() first, so no other request of
    // the screen is running.
    m_flow = CancelToken();
    return m_flow;
}

void DeskLoginController::cancelFlow() { m_flow.cancel(QStringLiteral("the sign-in screen moved on")); }

void DeskLoginController::showForm(DeskLoginFormType::Value type)
{
    clearFields(true);
    if (m_formType == type)
        return;
    // What the other form asked is not waited for.
    if (m_busy) {
        cancelFlow();
        setBusy(false);
    }
    m_formType = type;
    emit formTypeChanged();
    emit countdownChanged();  // smsCountdown follows the form
}

// Takes 9 to 16 characters: optional plus signs, one to four digits that may stand in parentheses,
// then digits, spaces, dots, slashes or hyphens. "(020)1234567" has 12 characters and passes;
// "12345678" has the right form but is too short at 8. Parentheses later in the text are refused.
bool DeskLoginController::isPhoneNumber(const QString &text)
{
    static const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+]*[(]{0,1}[0-9]{1,4}[)]{0,1}[-\s\./0-9]*)")));
    return text.size() >= 9 && text.size() <= 16 && phone.match(text).hasMatch();
}

bool DeskLoginController::isEmailAddress(const QString &text)
{
    static const QRegularExpression email(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,})))")));
    return email.match(text).hasMatch();
}

bool DeskLoginController::validateAccount(const QString &text)
{
    if (text.isEmpty()) {
        AppUtils::showToasts(uiText("请输入手机号或邮箱"));
        return false;
    }
    if (isPhoneNumber(text) || isEmailAddress(text))
        return true;
    AppUtils::showToasts(uiText("请输入正确的手机号或邮箱"));
    return false;
}

bool DeskLoginController::validatePassword(const QString &text, const QString &label)
{
    if (text.isEmpty()) {
        AppUtils::showToasts(uiText("请输入%1").arg(label));
        return false;
    }
    if (text.size() < 6) {
        AppUtils::showToasts(uiText("%1至少6位").arg(label));
        return false;
    }
    return true;
}

bool DeskLoginController::validateCode(const QString &text)
{
    if (text.isEmpty()) {
        AppUtils::showToasts(uiText("请输入验证码"));
        return false;
    }
    return true;
}

void DeskLoginController::doLogin() { async::detach(doLoginAsync()); }
void DeskLoginController::doRegister() { async::detach(doRegisterAsync()); }
void DeskLoginController::doForgetPassword() { async::detach(doForgetPasswordAsync()); }
void DeskLoginController::sendSmsCode() { async::detach(sendSmsCodeAsync()); }

QCoro::Task<> DeskLoginController::sendSmsCodeAsync()
{
    const QString account = m_phone.trimmed();
    if (!validateAccount(account))
        co_return;
    const bool isRegister = m_formType == DeskLoginFormType::Register;
    if (working() || (isRegister ? m_registerCountdown : m_forgetCountdown) >= 1)
        co_return;
    m_sendingCode = true;
    LoadingScope loading;
    auto alive = guard();
    const CancelToken flow = startFlow();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("sendSmsCode"),
        [account, isRegister](ApiService &api) { return api.sendCaptcha(account, isRegister ? 0 : 1); },
        [this, isRegister](const BaseReponseData &) {
            AppUtils::showToasts(uiText("验证码已发送"));
            startCountdown(isRegister);
            return true;
        },
        OnFailure::Toast, flow);
    co_await pending;
    loading.dismiss();
    if (alive)
        m_sendingCode = false;
}

void DeskLoginController::startCountdown(bool isRegister)
{
    // A reference to the member pointer, so the timer created below is stored in the member and
    // reused by the next countdown. Its parent is the controller, which deletes it.
    QTimer *&timer = isRegister ? m_registerTimer : m_forgetTimer;
    (isRegister ? m_registerCountdown : m_forgetCountdown) =
        int(Durations::captchaCountdown / Durations::countdownTick);
    if (!timer) {
        timer = new QTimer(this);
        // `isRegister` is captured by value, which ties each timer to its own counter for good.
        connect(timer, &QTimer::timeout, this, [this, isRegister] { tick(isRegister); });
    }
    timer->stop();
    // Only the real interval is scaled; the counter above is worked out from the unscaled
    // durations, so the number shown to the user stays the same.
    timer->start(Clock::scaled(Durations::countdownTick));
    emit countdownChanged();
}

void DeskLoginController::tick(bool isRegister)
{
    int &n = isRegister ? m_registerCountdown : m_forgetCountdown;
    n -= 1;
    // With 2 left, a tick shows 1 and the timer goes on; the next tick gives 0, stops it and makes
    // the code button active again.
    if (n < 1) {
        n = std::max(n, 0);
        (isRegister ? m_registerTimer : m_forgetTimer)->stop();
    }
    emit countdownChanged();
}

// Ends both countdowns whichever form is shown, so a new code can be requested at once.
void DeskLoginController::resetCountdown()
{
    for (QTimer *t : {m_registerTimer, m_forgetTimer}) {
        if (t)
            t->stop();
    }
    m_registerCountdown = 0;
    m_forgetCountdown = 0;
    emit countdownChanged();
}

QCoro::Task<> DeskLoginController::doLoginAsync()
{
    if (working())
        co_return;
    const QString account = m_phone.trimmed();
    const QString password = m_password.trimmed();
    if (!validateAccount(account) || !validatePassword(password))
        co_return;
    QCoro::Task<> signIn = signInWith(
        QStringLiteral("doLogin"), account,
        [account, password](ApiService &api) { return api.login(account, password); }, false);
    co_await signIn;
}

QCoro::Task<> DeskLoginController::doRegisterAsync()
{
    if (working())
        co_return;
    const QString account = m_phone.trimmed();
    const QString code = m_code.trimmed();
    const QString password = m_password.trimmed();
    if (!validateAccount(account) || !validateCode(code) || !validatePassword(password))
        co_return;
    QCoro::Task<> signIn = signInWith(
        QStringLiteral("doRegister"), account,
        [account, code, password](ApiService &api) { return api.register_(account, code, password); }, true);
    co_await signIn;
}

QCoro::Task<> DeskLoginController::signInWith(QString what, QString account, ApiCall call, bool userRequired)
{
    setBusy(true);
    auto alive = guard();
    const CancelToken flow = startFlow();
    std::optional<User> user;
    auto answer = std::make_shared<Answer>();
    QCoro::Task<Reply> pending = request(
        what, [call = std::move(call), answer](ApiService &api) { return noting(call, api, answer); },
        [&user, userRequired](const BaseReponseData &r) {
            if (r.data.is_object())
                user = User::fromJson(r.data);
            else if (userRequired)
                throw std::runtime_error("the answer has no user");
            return user.has_value();
        },
        OnFailure::Toast, flow);
    co_await pending;
    if (!alive || flow.isCancelled())
        co_return;
    if (user) {
        // Still busy: the form stays on screen while it fades out, and an
        // Enter pressed meanwhile must not sign in again.
        QCoro::Task<> success = _handleLoginSuccess(*user, account);
        co_await success;
        co_return;
    }
    if (answer->code == BaseReponseData::kLoginExpired && !GlobalController::checkUserLogin()) {
        // An expired-session answer signs nobody out here: it is said.
        AppUtils::showToasts(answer->msg.value_or(QString()).isEmpty() ? uiText("登录已过期，请重新登录")
                                                                       : *answer->msg);
    }
    setBusy(false);
}

QCoro::Task<> DeskLoginController::doForgetPasswordAsync()
{
    if (working())
        co_return;
    const QString account = m_phone.trimmed();
    const QString code = m_code.trimmed();
    const QString password = m_password.trimmed();
    if (!validateAccount(account) || !validateCode(code) || !validatePassword(password, uiText("新密码")))
        co_return;
    setBusy(true);
    auto alive = guard();
    const CancelToken flow = startFlow();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("doForgetPassword"),
        [account, password, code](ApiService &api) { return api.userForgetPassword(account, password, code); },
        [this](const BaseReponseData &) {
            AppUtils::showToasts(uiText("密码重置成功，请登录"));
            resetCountdown();
            showForm(DeskLoginFormType::Login);
            clearFields();
            return true;
        },
        OnFailure::Toast, flow);
    co_await pending;
    if (alive && !flow.isCancelled())
        setBusy(false);
}

QCoro::Task<> DeskLoginController::_handleLoginSuccess(User user, QString account)
{
    StorageUtils::setUser(user);
    StorageUtils::setLastPhone(account);
    try {
        if (UserController *users = m_app.users()) {
            users->loadUserData();
            async::detach(users->requestUserInfo());
            async::detach(users->requestFeedbackLast());
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("_handleLoginSuccess error: %1").arg(QString::fromUtf8(e.what())));
    }
    AppNavigator::instance().replaceRoot(AppPages::kDashboard);
    co_return;
}

void DeskLoginController::onWindowFocus()
{
    const QDateTime now = Clock::now();
    // Focus gains that come too soon are dropped without moving the timestamp, so frequent window
    // switching cannot put off the next refresh forever.
    if (m_lastFocusRefresh.isValid() && m_lastFocusRefresh.msecsTo(now) < Durations::loginFocusRefresh.count())
        return;
    m_lastFocusRefresh = now;
    refreshHosts();
}

void DeskLoginController::loadLastPhone()
{
    const QString last = StorageUtils::getLastPhone();
    // An empty stored value is ignored, so text already in the field is not wiped.
    if (!last.isEmpty())
        setPhoneInput(last);
}

void DeskLoginController::loadVersion()
{
    m_version = PackageInfo::versionLabel();
    emit versionChanged();
}

void registerDeskLoginPages(PageCatalogue &catalogue)
{
    catalogue.add(PageSpec{PageSpec::Route, AppPages::kLogin, QString::fromUtf8(QT_TR_NOOP("登录")),
                           QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_login/views/DeskLoginView.qml")),
                           &DeskLoginController::staticMetaObject,
                           [](const PageRequest &r) -> Controller * { return new DeskLoginController(r.app); }});
}
