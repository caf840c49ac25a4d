/*
 * Backs the account tab: it loads stored settings, relays changes from the user, config and tunnel
 * objects to QML, and runs the dialogs' requests. QML-facing actions detach coroutines, which set
 * a busy flag, await the server, and touch members again once a guard shows the controller still
 * exists. One dialog is open at a time, held in m_dialog, and coroutines recheck it after waiting,
 * since it may have changed meanwhile. The profile getters keep no copy of the user: they read
 * through the user controller, so onInit must have run watch() before they show anything but the
 * signed-out values.
 */
#include "desk_my_controller.h"

#include "texts/interface_text.h"
#include "core/languages/language_store.h"
#include "core/overlays/api_feedback.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "core/overlays/loading_scope.h"
#include "core/controller/config_controller.h"
#include "core/controller/global_controller.h"
#include "core/controller/tunnel_kill_switch.h"
#include "core/controller/tunnel_session.h"
#include "core/controller/user_controller.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "data/net/api_service.h"
#include "core/navigation/page_catalogue.h"
#include "modules_desk/desk_login/controllers/desk_login_controller.h"
#include "log/debug_print.h"

#include <QClipboard>
#include <QGuiApplication>

// m_tunnel is read from m_app, not from the parameter, which has been moved from by then. This
// relies on m_app being declared before m_tunnel in the class.
DeskMyController::DeskMyController(AppContext app, QObject *parent)
    : Controller(parent), m_app(std::move(app)), m_tunnel(m_app.tunnel())
{
    m_timer.setInterval(Clock::scaled(Durations::countdownTick));
    // One tick lowers the count by one and the timer stops itself at zero: from 1 the count
    // becomes 0, which is below 1, so that tick is the last. The signal goes out on that tick too,
    // so the code button turns active again.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        --m_countdown;
        if (m_countdown < 1) {
            m_countdown = 0;
            m_timer.stop();
        }
        emit rebindChanged();
    });
    if (m_tunnel)
        connect(&m_tunnel->killSwitch(), &TunnelKillSwitch::wantedSettled, this, &DeskMyController::killSwitchSettled);
}

void DeskMyController::onInit()
{
    loadVersion();
    _loadCloseToTray();
    watch();
}

void DeskMyController::onClose() { stopCountdown(); }

void DeskMyController::loadVersion()
{
    m_version = PackageInfo::versionLabel();
    emit versionChanged();
}

// Loads the kill switch and local network settings as well as the close choice. The signals are
// sent without comparing old and new values, so bindings made earlier read the stored ones.
void DeskMyController::_loadCloseToTray()
{
    m_closeToTray = StorageUtils::getCloseToTray();
    emit closeToTrayChanged();
    m_killSwitch = StorageUtils::getKillSwitch();
    emit killSwitchChanged();
    m_allowLan = StorageUtils::getAllowLan();
    emit allowLanChanged();
}

QString DeskMyController::killSwitchTrailing() const { return m_killSwitch ? uiText(" 已开启") : uiText(" 已关闭"); }

QString DeskMyController::allowLanTrailing() const { return m_allowLan ? uiText(" 已开启") : uiText(" 已关闭"); }

void DeskMyController::toggleAllowLan()
{
    m_allowLan = !m_allowLan;
    // Saved before refresh(), which is passed no value and so has to find the new setting
    // elsewhere.
    StorageUtils::setAllowLan(m_allowLan);
    emit allowLanChanged();
    if (m_tunnel)
        m_tunnel->killSwitch().refresh();
    AppUtils::showToasts(m_allowLan ? uiText("允许局域网访问已开启：断网保护不拦截局域网内的设备")
                                    : uiText("允许局域网访问已关闭：断网保护同时拦截局域网流量"));
}

// Asks for the opposite state but leaves m_killSwitch alone; the shown value changes in
// killSwitchSettled(), once the tunnel side has answered. Further clicks are ignored until then.
void DeskMyController::toggleKillSwitch()
{
    if (m_killSwitchPending)
        return;
    if (!m_tunnel)
        return;
    // Set before the call, so an answer that arrives during setWanted() still counts as asked for.
    m_killSwitchPending = true;
    m_tunnel->killSwitch().setWanted(!m_killSwitch);
}

void DeskMyController::killSwitchSettled(bool on, const QString &error)
{
    // The signal can also come without a click on this tab. The shown state follows it either way,
    // but the toast is kept for a change asked for here.
    const bool asked = m_killSwitchPending;
    m_killSwitchPending = false;
    m_killSwitch = on;
    emit killSwitchChanged();
    // A failure is told by the tunnel session, wherever the user is.
    if (asked && error.isEmpty())
        AppUtils::showToasts(on ? uiText("断网保护已开启：加速中断时，本应走加速的流量将被拦截")
                                : uiText("断网保护已关闭"));
}

// The controllers are held in QPointers, which turn null if the objects are destroyed, so the
// getters test them on each read. One userChanged refreshes the whole profile card, as its
// properties share profileChanged.
void DeskMyController::watch()
{
    m_users = m_app.users();
    if (m_users)
        connect(m_users, &UserController::userChanged, this, &DeskMyController::profileChanged);
    m_config = m_app.config();
    if (m_config)
        connect(m_config, &ConfigController::badgesChanged, this, &DeskMyController::versionBadgeChanged);
}

UserController *DeskMyController::users() const { return m_users; }

QString DeskMyController::closeTrailing() const { return m_closeToTray ? uiText(" 最小化") : uiText(" 退出"); }

bool DeskMyController::english() const { return language_store::getLanguage().isEnglish(); }

QString DeskMyController::languageTrailing() const
{
    return english() ? QStringLiteral(" English") : QStringLiteral(" 简体中文");
}

void DeskMyController::setEnglish(bool english)
{
    // Closes the dialog even when the chosen language is already the current one.
    closeDialog();
    if (english == this->english())
        return;
    language_store::switchTo(english ? AppLocale::english() : AppLocale::chinese());
    // The language properties are CONSTANT and have no change signal, so the page is built anew to
    // show the new values.
    if (m_app.navigator())
        m_app.navigator()->rebuild(QStringLiteral("my"));
}

void DeskMyController::setCloseToTray(bool value)
{
    if (value != m_closeToTray) {
        m_closeToTray = value;
        emit closeToTrayChanged();
    }
    StorageUtils::setCloseToTray(value);
}

QString DeskMyController::uidText() const
{
    return users() && users()->user() ? QString::number(users()->user()->uid) : QString();
}

bool DeskMyController::isBound() const { return users() && users()->isBound(); }

QString DeskMyController::accountText() const
{
    // Dereferences the user once isBound() is true, so isBound() must hold only while there is a
    // user record.
    return isBound() ? users()->user()->phone.value_or(QString()) : uiText("未绑定");
}

bool DeskMyController::canRebind() const
{
    return users() && users()->user() && !users()->user()->username.value_or(QString()).isEmpty();
}

// The names shift by one level here: this tab's vip is the user controller's plain expiry, and its
// svip is the user controller's vip expiry. Without a user controller both count as expired, which
// also keeps the subtitles below from dereferencing null.
bool DeskMyController::vipExpired() const { return !users() || users()->isExpired(); }
bool DeskMyController::svipExpired() const { return !users() || users()->isVipExpired(); }

QString DeskMyController::vipSubtitle() const
{
    return vipExpired() ? uiText("未开通") : uiText("%1 到期").arg(users()->expireTimeText());
}

QString DeskMyController::svipSubtitle() const
{
    return svipExpired() ? uiText("未开通") : uiText("%1 到期").arg(users()->vipExpireTimeText());
}

bool DeskMyController::versionBadge() const { return m_config && m_config->showVersionBadge(); }

void DeskMyController::openDialog(int dialog)
{
    // Values outside the enum are ignored, and so is the dialog already open, so closeDialog()
    // with nothing open emits nothing.
    if (dialog < NoDialog || dialog > LanguageDialog || dialog == m_dialog)
        return;
    // Leaving the rebind dialog by any route drops the countdown, so it starts from zero when
    // opened again.
    if (m_dialog == RebindDialog)
        stopCountdown();
    m_dialog = dialog;
    emit dialogChanged();
}

void DeskMyController::closeDialog() { openDialog(NoDialog); }

void DeskMyController::stopCountdown()
{
    m_timer.stop();
    if (m_countdown != 0) {
        m_countdown = 0;
        emit rebindChanged();
    }
}

// ---- password ----

QCoro::Task<bool> DeskMyController::changePassword(QString oldPassword, QString newPassword)
{
    QCoro::Task<Reply> pending = request(
        QStringLiteral("changePassword"),
        [oldPassword, newPassword](ApiService &api) { return api.passwordUpdate(oldPassword, newPassword); },
        [this](const BaseReponseData &r) {
            // The password has changed whatever the data holds; only a user
            // record replaces the stored one.
            if (r.data.is_object()) {
                // A record that fails to parse is logged and goes no further: the password has
                // changed on the server, so success is still reported.
                try {
                    User user = User::fromJson(r.data);
                    // The answer may carry no token. The stored one is copied over first, since
                    // saving the record as it came would wipe it.
                    if (user.token.isEmpty()) {
                        if (const auto stored = StorageUtils::getUser())
                            user.token = stored->token;
                    }
                    StorageUtils::setUser(user);
                    if (users())
                        users()->loadUserData();
                } catch (const std::exception &e) {
                    debugPrint(QStringLiteral("changePassword user error: ") + QString::fromUtf8(e.what()));
                }
            }
            AppUtils::showToasts(uiText("密码修改成功"));
            return true;
        },
        OnFailure::Toast);
    const Reply reply = co_await pending;
    // Any outcome other than Applied reads as not changed, which keeps the dialog open for another
    // try.
    co_return reply == Reply::Applied;
}

void DeskMyController::submitPassword(const QString &oldPassword, const QString &newPassword)
{
    // The coroutine takes its strings by value, so they outlive the references passed in here,
    // which may be gone once it first suspends.
    async::detach(submitPasswordAsync(oldPassword, newPassword));
}

QCoro::Task<> DeskMyController::submitPasswordAsync(QString oldPassword, QString newPassword)
{
    if (m_passwordBusy)
        co_return;
    const QString oldText = oldPassword.trimmed();
    const QString newText = newPassword.trimmed();
    if (oldText.isEmpty()) {
        AppUtils::showToasts(uiText("请输入旧密码"));
        co_return;
    }
    // Counted after trimming: " 12345 " has 5 characters left and is refused.
    if (newText.size() < 6) {
        AppUtils::showToasts(uiText("新密码至少6位"));
        co_return;
    }
    auto alive = guard();
    m_passwordBusy = true;
    emit passwordBusyChanged();
    const bool changed = co_await changePassword(oldText, newText);
    // The controller may be destroyed during the wait, so no member is touched before this check.
    if (!alive)
        co_return;
    m_passwordBusy = false;
    emit passwordBusyChanged();
    // The user may have moved to another dialog during the request; that one stays open.
    if (changed && m_dialog == PasswordDialog)
        closeDialog();
}

// ---- rebind ----

QString DeskMyController::codeButtonText() const
{
    return m_countdown > 0 ? QStringLiteral("%1s").arg(m_countdown) : uiText("获取验证码");
}

void DeskMyController::sendRebindCode(const QString &account) { async::detach(sendRebindCodeAsync(account)); }

QCoro::Task<> DeskMyController::sendRebindCodeAsync(QString account)
{
    if (!codeButtonActive())
        co_return;
    const QString username = account.trimmed();
    if (!DeskLoginController::validateAccount(username))
        co_return;
    auto alive = guard();
    // Keeps the code button inactive from the click until the answer, while the countdown is still
    // 0; a second click returns at the top.
    m_sending = true;
    emit rebindChanged();
    QCoro::Task<Reply> pending = request(
        QStringLiteral("sendRebindCode"), [username](ApiService &api) { return api.sendCaptcha(username, 2); },
        [this](const BaseReponseData &) {
            // The dialog may have closed while the code was on its way.
            if (m_dialog == RebindDialog) {
                AppUtils::showToasts(uiText("验证码已发送"));
                m_countdown = 60;
                m_timer.start();
            }
            return true;
        },
        OnFailure::Toast);
    co_await pending;
    if (!alive)
        co_return;
    // On success the countdown already stands at 60, so the button passes from sending to counting
    // without turning active between. The signal below publishes both changes. After a failure the
    // count is still 0 and the button can be used again.
    m_sending = false;
    emit rebindChanged();
}

void DeskMyController::confirmRebind(const QString &account, const QString &code)
{
    async::detach(confirmRebindAsync(account, code));
}

QCoro::Task<> DeskMyController::confirmRebindAsync(QString account, QString code)
{
    if (m_rebindBusy)
        co_return;
    const QString username = account.trimmed();
    if (!DeskLoginController::validateAccount(username))
        co_return;
    const QString captcha = code.trimmed();
    if (captcha.isEmpty()) {
        AppUtils::showToasts(uiText("请输入验证码"));
        co_return;
    }
    UserController *owner = users();
    if (!owner)
        co_return;
    auto alive = guard();
    m_rebindBusy = true;
    emit rebindChanged();
    try {
        const bool done = co_await owner->updateUsername(username, captcha);
        if (!alive)
            co_return;
        if (done) {
            AppUtils::showToasts(uiText("换绑成功"));
            if (m_dialog == RebindDialog)
                closeDialog();
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        // Falls through to the lines below, so a failed rebind also clears the busy flag and the
        // dialog can be submitted again.
        handleDioException(e);
    }
    m_rebindBusy = false;
    emit rebindChanged();
}

// ---- grid and card ----

QCoro::Task<> DeskMyController::checkVersion()
{
    // A failed check is logged, not shown. No member is used after the wait, so no guard is needed
    // here.
    QPointer<ConfigController> config = m_config;
    if (!config)
        co_return;
    try {
        co_await config->requestVersion(true);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("checkVersion error: ") + QString::fromUtf8(e.what()));
    }
}

void DeskMyController::runVersionCheck() { async::detach(checkVersion()); }

void DeskMyController::copyUid()
{
    QGuiApplication::clipboard()->setText(uidText());
    AppUtils::showToasts(uiText("ID已复制"));
}

void DeskMyController::copyAccount()
{
    // Unbound, accountText() is a placeholder, which must not reach the clipboard.
    if (!isBound())
        return;
    QGuiApplication::clipboard()->setText(accountText());
    AppUtils::showToasts(uiText("已复制"));
}

void DeskMyController::openMembership()
{
    if (m_app.navigator())
        m_app.navigator()->showTab(QStringLiteral("vip"));
}

void DeskMyController::openCoupons() { openPage(QStringLiteral("coupons")); }
void DeskMyController::openOrders() { openPage(QStringLiteral("orders")); }
void DeskMyController::openFindUs() { openPage(QStringLiteral("find_us")); }

void DeskMyController::openDiagnostics() { openPage(QStringLiteral("diagnostics")); }

void DeskMyController::openPage(const QString &id)
{
    if (m_app.navigator())
        m_app.navigator()->openPage(id, {}, this);
}

void DeskMyController::confirmLogout()
{
    // The dialog is closed first, and no member is touched after logout().
    closeDialog();
    GlobalController::logout();
}

void registerDeskMyPages(PageCatalogue &catalogue)
{
    // The id is the one setEnglish() passes to rebuild(), so the two must stay equal. QT_TR_NOOP
    // only marks the title for translation; the source text is what gets stored. The factory
    // creates the controller without a parent, so its lifetime is up to whoever calls it.
    PageSpec tab{PageSpec::Tab,
                 QStringLiteral("my"),
                 QString::fromUtf8(QT_TR_NOOP("我的")),
                 QUrl(QStringLiteral("qrc:/Vyr/modules_desk/desk_my/views/DeskMyView.qml")),
                 &DeskMyController::staticMetaObject,
                 [](const PageRequest &r) -> Controller * { return new DeskMyController(r.app); }};
    tab.order = 2;
    catalogue.add(std::move(tab));
}
