#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"
#include "texts/interface_text.h"
#include "data/models/user.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The form the sign-in screen shows.
namespace DeskLoginFormType {
Q_NAMESPACE
QML_ELEMENT
enum Value { Login = 0, Register = 1, Forget = 2 };
Q_ENUM_NS(Value)
}  // namespace DeskLoginFormType

// Controller of the sign-in screen: sign in, register, reset the password.
class DeskLoginController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created for the sign-in route")
    Q_PROPERTY(QString phoneInput READ phoneInput WRITE setPhoneInput NOTIFY phoneInputChanged)
    Q_PROPERTY(QString passwordInput READ passwordInput WRITE setPasswordInput NOTIFY passwordInputChanged)
    Q_PROPERTY(QString codeInput READ codeInput WRITE setCodeInput NOTIFY codeInputChanged)
    Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible NOTIFY isPasswordVisibleChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int formType READ formType NOTIFY formTypeChanged)
    Q_PROPERTY(int registerCountdown READ registerCountdown NOTIFY countdownChanged)
    Q_PROPERTY(int forgetCountdown READ forgetCountdown NOTIFY countdownChanged)
    Q_PROPERTY(int smsCountdown READ smsCountdown NOTIFY countdownChanged)
    Q_PROPERTY(QString codeButtonText READ codeButtonText NOTIFY countdownChanged)
    Q_PROPERTY(bool codeButtonActive READ codeButtonActive NOTIFY countdownChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString officialUrl READ officialUrl NOTIFY officialUrlChanged)
    // The other interface language, named in its own script ("English", "中文").
    Q_PROPERTY(QString otherLanguage READ otherLanguage NOTIFY languageChanged)
public:
    explicit DeskLoginController(AppContext app = {}, QObject *parent = nullptr)
        : Controller(parent), m_app(std::move(app))
    {}

    void onInit() override;
    void onClose() override;

    QString phoneInput() const { return m_phone; }
    void setPhoneInput(const QString &text);
    QString passwordInput() const { return m_password; }
    void setPasswordInput(const QString &text);
    QString codeInput() const { return m_code; }
    void setCodeInput(const QString &text);
    bool isPasswordVisible() const { return m_passwordVisible; }
    // A sign-in, registration or reset runs (the form's button spins).
    bool busy() const { return m_busy; }
    int formType() const { return m_formType; }
    int registerCountdown() const { return m_registerCountdown; }
    int forgetCountdown() const { return m_forgetCountdown; }
    int smsCountdown() const;
    // "42s" while the form's countdown runs, else "获取验证码".
    QString codeButtonText() const;
    bool codeButtonActive() const { return smsCountdown() <= 0; }
    QString version() const { return m_version; }
    bool isSendingCode() const { return m_sendingCode; }
    QString officialUrl();
    QDateTime lastFocusRefresh() const { return m_lastFocusRefresh; }

    Q_INVOKABLE void doLogin();
    Q_INVOKABLE void doRegister();
    Q_INVOKABLE void doForgetPassword();
    // The button or Enter of the form shown: sign in, register or reset.
    Q_INVOKABLE void submitForm();
    Q_INVOKABLE void sendSmsCode();
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void clearFields(bool keepPhone = false);
    // Form switches keep the account and clear the rest.
    Q_INVOKABLE void showLoginForm() { showForm(DeskLoginFormType::Login); }
    Q_INVOKABLE void showRegisterForm() { showForm(DeskLoginFormType::Register); }
    Q_INVOKABLE void showForgetForm() { showForm(DeskLoginFormType::Forget); }
    Q_INVOKABLE void openOfficialSite();
    QString otherLanguage() const;
    // Switches to the other language; what the forms hold stays.
    Q_INVOKABLE void switchLanguage();
    void onWindowFocus();

    // The tasks behind the actions (tests await them).
    QCoro::Task<> doLoginAsync();
    QCoro::Task<> doRegisterAsync();
    QCoro::Task<> doForgetPasswordAsync();
    QCoro::Task<> sendSmsCodeAsync();

    static bool validateAccount(const QString &text);
    static bool validatePassword(const QString &text, const QString &label = uiText("密码"));
    static bool validateCode(const QString &text);
    // The two account patterns, matched whole.
    static bool isPhoneNumber(const QString &text);
    static bool isEmailAddress(const QString &text);

    void startCountdown(bool isRegister);
    void resetCountdown();
    void loadLastPhone();
    void loadVersion();

signals:
    void phoneInputChanged();
    void passwordInputChanged();
    void codeInputChanged();
    void isPasswordVisibleChanged();
    void busyChanged();
    void formTypeChanged();
    void countdownChanged();
    void languageChanged();
    void versionChanged();
    void officialUrlChanged();

private:
    AppContext m_app;
    void showForm(DeskLoginFormType::Value type);
    void setBusy(bool on);
    // A request of the screen runs: the others wait.
    bool working() const { return m_busy || m_sendingCode; }
    // A fresh token for the screen's next request; switching forms or
    // closing cancels it.
    CancelToken startFlow();
    void cancelFlow();
    void setPasswordVisible(bool on);
    QCoro::Task<> _handleLoginSuccess(User user, QString account);
    // Signs in with the user record a request answers (sign-in or
    // registration; `userRequired`: an answer without one is a failure).
    QCoro::Task<> signInWith(QString what, QString account, ApiCall call, bool userRequired);
    void tick(bool isRegister);

    QString m_phone;
    QString m_password;
    QString m_code;
    bool m_passwordVisible = false;
    bool m_busy = false;
    int m_formType = DeskLoginFormType::Login;
    int m_registerCountdown = 0;
    int m_forgetCountdown = 0;
    QTimer *m_registerTimer = nullptr;
    QTimer *m_forgetTimer = nullptr;
    bool m_sendingCode = false;
    CancelToken m_flow;
    QString m_version;
    QDateTime m_lastFocusRefresh;  // invalid: never, so the first focus refreshes
    QMetaObject::Connection m_focusConnection;
};
