#pragma once

#include "core/controller/app_context.h"
#include "core/controller/controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class TunnelSession;

class UserController;
class ConfigController;

// The account tab: who is signed in, both memberships, the action grid and
// its dialogs (close-window choice, password change, rebind, sign-out).
class DeskMyController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the dashboard's account tab")
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY closeToTrayChanged)
    Q_PROPERTY(QString closeTrailing READ closeTrailing NOTIFY closeToTrayChanged)
    // The interface language: English or Chinese, named in its own script.
    Q_PROPERTY(bool english READ english CONSTANT)
    Q_PROPERTY(QString languageTrailing READ languageTrailing CONSTANT)
    // The kill switch setting and the cell's trailing text.
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY killSwitchChanged)
    Q_PROPERTY(QString killSwitchTrailing READ killSwitchTrailing NOTIFY killSwitchChanged)
    Q_PROPERTY(QString allowLanTrailing READ allowLanTrailing NOTIFY allowLanChanged)
    // The profile card.
    Q_PROPERTY(QString uidText READ uidText NOTIFY profileChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY profileChanged)
    Q_PROPERTY(bool isBound READ isBound NOTIFY profileChanged)
    Q_PROPERTY(bool canRebind READ canRebind NOTIFY profileChanged)
    Q_PROPERTY(bool vipExpired READ vipExpired NOTIFY profileChanged)
    Q_PROPERTY(bool svipExpired READ svipExpired NOTIFY profileChanged)
    Q_PROPERTY(QString vipSubtitle READ vipSubtitle NOTIFY profileChanged)
    Q_PROPERTY(QString svipSubtitle READ svipSubtitle NOTIFY profileChanged)
    Q_PROPERTY(bool versionBadge READ versionBadge NOTIFY versionBadgeChanged)
    // The open dialog and the dialogs' state.
    Q_PROPERTY(int dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(bool passwordBusy READ passwordBusy NOTIFY passwordBusyChanged)
    Q_PROPERTY(int rebindCountdown READ rebindCountdown NOTIFY rebindChanged)
    Q_PROPERTY(QString codeButtonText READ codeButtonText NOTIFY rebindChanged)
    Q_PROPERTY(bool codeButtonActive READ codeButtonActive NOTIFY rebindChanged)
    Q_PROPERTY(bool rebindBusy READ rebindBusy NOTIFY rebindChanged)
public:
    enum Dialog { NoDialog = 0, CloseWindowDialog, PasswordDialog, RebindDialog, LogoutDialog, LanguageDialog };
    Q_ENUM(Dialog)

    explicit DeskMyController(AppContext app = {}, QObject *parent = nullptr);

    void onInit() override;
    void onClose() override;

    QString version() const { return m_version; }
    bool closeToTray() const { return m_closeToTray; }
    // " 最小化" or " 退出".
    QString closeTrailing() const;
    Q_INVOKABLE void setCloseToTray(bool value);
    bool english() const;
    QString languageTrailing() const;
    // Switches the language and builds the dashboard anew on this tab.
    Q_INVOKABLE void setEnglish(bool english);
    bool killSwitch() const { return m_killSwitch; }
    QString killSwitchTrailing() const;
    // Turns the kill switch on or off, with a toast that says what it does.
    Q_INVOKABLE void toggleKillSwitch();
    // Whether the kill switch lets the local networks through.
    bool allowLan() const { return m_allowLan; }
    QString allowLanTrailing() const;
    Q_INVOKABLE void toggleAllowLan();
    void killSwitchSettled(bool on, const QString &error);

    QString uidText() const;
    QString accountText() const;
    bool isBound() const;
    bool canRebind() const;
    bool vipExpired() const;
    bool svipExpired() const;
    // "未开通", or the expiry text and " 到期".
    QString vipSubtitle() const;
    QString svipSubtitle() const;
    bool versionBadge() const;

    // True when the password was changed.
    QCoro::Task<bool> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<> checkVersion();

    int dialog() const { return m_dialog; }
    Q_INVOKABLE void openDialog(int dialog);
    Q_INVOKABLE void closeDialog();

    // The change-password dialog's "确定": trims, checks, changes, closes on success.
    Q_INVOKABLE void submitPassword(const QString &oldPassword, const QString &newPassword);
    QCoro::Task<> submitPasswordAsync(QString oldPassword, QString newPassword);
    bool passwordBusy() const { return m_passwordBusy; }

    // The rebind dialog's code button and "确认换绑".
    Q_INVOKABLE void sendRebindCode(const QString &account);
    QCoro::Task<> sendRebindCodeAsync(QString account);
    Q_INVOKABLE void confirmRebind(const QString &account, const QString &code);
    QCoro::Task<> confirmRebindAsync(QString account, QString code);
    int rebindCountdown() const { return m_countdown; }
    QString codeButtonText() const;
    bool codeButtonActive() const { return m_countdown <= 0 && !m_sending; }
    bool rebindBusy() const { return m_rebindBusy; }

    // The grid and the card.
    Q_INVOKABLE void copyUid();
    Q_INVOKABLE void copyAccount();
    Q_INVOKABLE void openMembership();
    Q_INVOKABLE void openCoupons();
    Q_INVOKABLE void openOrders();
    Q_INVOKABLE void openFindUs();
    // "诊断信息": how the service is reached, the tunnel, route data, version.
    Q_INVOKABLE void openDiagnostics();
    Q_INVOKABLE void runVersionCheck();
    Q_INVOKABLE void confirmLogout();

signals:
    void versionChanged();
    void closeToTrayChanged();
    void killSwitchChanged();
    void allowLanChanged();
    void profileChanged();
    void versionBadgeChanged();
    void dialogChanged();
    void passwordBusyChanged();
    void rebindChanged();

private:
    void openPage(const QString &id);
    AppContext m_app;
    QPointer<TunnelSession> m_tunnel;
    void loadVersion();
    void _loadCloseToTray();
    void watch();
    void stopCountdown();
    UserController *users() const;

    QString m_version;
    bool m_closeToTray = false;
    bool m_killSwitch = false;
    bool m_allowLan = true;
    bool m_killSwitchPending = false;  // asked, the answer not in yet
    int m_dialog = NoDialog;
    bool m_passwordBusy = false;
    int m_countdown = 0;
    bool m_sending = false;
    bool m_rebindBusy = false;
    QTimer m_timer;
    QPointer<UserController> m_users;
    QPointer<ConfigController> m_config;
};
