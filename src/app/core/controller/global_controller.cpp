/*
 * Static helpers around the stored user and configuration: sign-out, upload of a file, saving the
 * contact picture and the carry-over of an old route choice. Sign-out claims its turn at the
 * navigator, disconnects the tunnel, clears the preferences store and only then opens the sign-in
 * route. The upload and the picture download turn exceptions into a log line, and the caller gets
 * an empty result or the user a toast.
 */
#include "global_controller.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "config_controller.h"
#include "texts/interface_text.h"
#include "tunnel_session.h"
#include "core/network/app_utils.h"
#include "core/network/api_request.h"
#include "data/net/api_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "user_controller.h"
#include "core/stores/storage_utils.h"
#include "log/debug_print.h"
#include "platform/app_paths.h"
#include "brand/brand_manager.h"
#include "data/net/dio_client.h"
#include "http_client.h"

#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

bool GlobalController::checkUserLogin()
{
    const auto user = StorageUtils::getUser();
    return user && user->uid > 0;
}

QString (*GlobalController::channelFolder)() = [] { return QCoreApplication::applicationDirPath(); };

std::optional<QString> GlobalController::readChannelInfo()
{
    // Beside the program, not in the working folder (which whoever starts
    // the program chooses); a name goes into HTTP headers, so only a short
    // token is taken.
    QFile file(QDir(channelFolder()).filePath(QStringLiteral("channel_config.txt")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A longer file is cut at 256 bytes and then judged by the pattern below. Surrounding blanks
    // are trimmed first, so "shop_1" with a line end passes, while "shop 1" is refused for its
    // inner space.
    const QByteArray bytes = file.read(256);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    const QString text = QString::fromLatin1(bytes).trimmed();
    if (!token.match(text).hasMatch()) {
        debugPrint(QStringLiteral("GlobalController: channel_config.txt ignored (not a channel name)"));
        return std::nullopt;
    }
    return text;
}

qint64 GlobalController::getCurrentTime() { return Clock::nowSeconds(); }

void GlobalController::logout()
{
    // One sign-out at a time: a second request while one runs is the same one.
    if (!AppNavigator::instance().beginSignOut())
        return;
    async::detach(logoutAsync());
}

void GlobalController::sessionExpired(const QString &message)
{
    AppUtils::showToasts(message);
    logout();
}

// Expects beginSignOut to have succeeded, as logout sees to; a direct call would skip the
// one-at-a-time check.
QCoro::Task<> GlobalController::logoutAsync()
{
    debugPrint(QStringLiteral("GlobalController.logout: signing out"));
    // A failed disconnect is only logged, so it cannot keep the account signed in.
    try {
        QCoro::Task<> pending = TunnelSession::instance().disconnectIfActive();
        co_await pending;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("logout disconnect error: %1").arg(QString::fromUtf8(e.what())));
    }
    // Whatever happens below, the sign-out ends: a later one is not refused.
    AppNavigator &navigator = AppNavigator::instance();
    // The normal path ends the sign-out itself further down, hence the signingOut check; this
    // guard is for an early exit, such as an exception while the data is cleared.
    auto ending = qScopeGuard([&navigator] {
        if (navigator.signingOut())
            navigator.endSignOut();
    });
    clearUserData();
    // The account's session goes, and with it everything it holds; what
    // the sign-in screen asks for from here on belongs to the next account.
    navigator.endSignOut();
    navigator.replaceRoot(AppPages::kLogin);
}

void GlobalController::clearUserData()
{
    // What has to survive is read into locals before the store is cleared. The last phone number
    // falls back to the stored user's, since that record is lost with the rest.
    QString lastPhone = StorageUtils::getLastPhone();
    if (lastPhone.isEmpty()) {
        const auto user = StorageUtils::getUser();
        lastPhone = user ? user->phone.value_or(QString()) : QString();
    }
    const QString uuid = StorageUtils::getUUID();
    const QString keypair = StorageUtils::getWgKeypair();
    // The kill switch, its LAN choice and the interface language are the
    // device's, not the account's: they outlive sign-out.
    const bool killSwitch = StorageUtils::getKillSwitch();
    const bool allowLan = StorageUtils::getAllowLan();
    const std::optional<QString> language = StorageUtils::getLanguageJson();
    StorageUtils::clear();
    if (language)
        StorageUtils::setLanguageJson(*language);
    // Only a kill switch that is on, and a LAN choice that is off, are written back; the opposite
    // values are left to what the getters answer on a cleared store.
    if (killSwitch)
        StorageUtils::setKillSwitch(true);
    if (!allowLan)
        StorageUtils::setAllowLan(false);
    if (!lastPhone.isEmpty())
        StorageUtils::setLastPhone(lastPhone);
    // Written back even when empty, unlike the phone number and the key pair.
    StorageUtils::setUUID(uuid);
    if (!keypair.isEmpty())
        StorageUtils::setWgKeypair(keypair);
}

QCoro::Task<std::optional<QString>> GlobalController::uploadFile(QString file)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        debugPrint(QStringLiteral("uploadFile file not exist"));
        co_return std::nullopt;
    }
    // The copy sits in the same folder, so "logs/app.txt" is sent from "logs/temp_app.txt" and
    // that folder must be writable.
    const QString copy = info.dir().filePath(QStringLiteral("temp_") + info.fileName());
    std::optional<QString> result;
    try {
        // QFile::copy refuses to overwrite, so a copy left by an interrupted upload would make
        // this one fail.
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            throw std::runtime_error(("cannot copy " + file + " to " + copy).toStdString());
        QCoro::Task<api::Reply> sending =
            api::send({.what = QStringLiteral("uploadFile"),
                       .call = [copy](ApiService &service) { return service.uploadFile(copy, Json::object()); },
                       .apply =
                           [&result](const BaseReponseData &r) {
                               // An answer that is no object, or has a missing or empty file_path,
                               // leaves result unset and returns false, so the caller gets
                               // nothing.
                               const auto path =
                                   r.data.is_object() ? jsonread::optString(r.data, "file_path") : std::nullopt;
                               if (path && !path->isEmpty())
                                   result = *path;
                               return result.has_value();
                           }});
        co_await sending;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("uploadFile error: %1").arg(QString::fromUtf8(e.what())));
    }
    // Reached after success and failure alike, since the handler above swallows the exception; the
    // copy must stay until the awaited send has ended.
    if (QFile::exists(copy))
        QFile::remove(copy);
    co_return result;
}

QCoro::Task<> GlobalController::saveQr()
{
    const auto config = StorageUtils::getConfigInfo();
    const QString url = config && config->contact_us_image_url ? *config->contact_us_image_url : QString();
    if (url.isEmpty()) {
        AppUtils::showToasts(uiText("暂无二维码图片"));
        co_return;
    }
    // Each failing step below throws, so they share one handler: the log gets the reason, the user
    // the same short toast.
    try {
        if (!isHttpsUrl(url))
            throw std::runtime_error("the picture's address is not https");
        RequestOptions o = DioClient::plainOptions(url);
        // Caps the answer's size, as the whole picture is held in memory before it is checked.
        o.maxResponseBytes = ResponseLimit::picture;
        HttpClient client;
        QCoro::Task<HttpResponse> pending = client.fetch(o);
        const HttpResponse r = co_await pending;
        // Only a picture goes to the user's downloads, and as PNG: a PNG as
        // sent, any other picture encoded anew.
        QImage picture;
        if (r.statusCode != 200 || !picture.loadFromData(r.bytes))
            throw std::runtime_error("the answer is not a picture");
        QByteArray png = r.bytes;
        // These eight bytes open every PNG file. A JPEG, for example, fails the test and is
        // written from the decoded picture instead of from the received bytes.
        if (!r.bytes.startsWith("\x89PNG\r\n\x1a\n")) {
            png.clear();
            QBuffer pngOut(&png);
            if (!pngOut.open(QIODevice::WriteOnly) || !picture.save(&pngOut, "PNG"))
                throw std::runtime_error("cannot encode the picture");
        }
        QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (dir.isEmpty())
            dir = AppPaths::supportDir();
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(dir))
            throw std::runtime_error(("cannot create " + dir).toStdString());
        const QString path =
            QDir(dir).filePath(QStringLiteral("qr_%1_%2.png").arg(BrandManager::config().brandId).arg(Clock::nowMs()));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
        // short write leaves no partial picture under the final name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(("cannot write " + path).toStdString());
        AppUtils::showToasts(uiText("已保存到: ") + QDir::toNativeSeparators(path));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("saveQr error: ") + QString::fromUtf8(e.what()));
        AppUtils::showToasts(uiText("保存失败"));
    }
}

void GlobalController::handleLinkUrl(const QString &url)
{
    if (!url.isEmpty())
        AppUtils::launchMyUrl(url);
}

bool GlobalController::isUserWhitelisted()
{
    const auto config = StorageUtils::getConfigInfo();
    if (!config || !config->log_white_list)
        return false;
    const auto user = StorageUtils::getUser();
    // With no stored user the list is searched for uid 0.
    return config->log_white_list->contains(user ? user->uid : 0);
}

void GlobalController::calibrateSmartRouteFromOldCache()
{
    // A manual mark of 1 means the present setting stands and the old one is not looked at.
    if (StorageUtils::getManualSmartRouteModel() == 1)
        return;
    const std::optional<bool> old = StorageUtils::getSmartRouteUserControlOld();
    if (!old)
        return;
    // Reached only with an old choice stored: true becomes model 1 and false model 0. Without one
    // nothing is written, so a later call looks again.
    StorageUtils::setManualSmartRouteModel();
    StorageUtils::setSmartRouteModel(*old ? 1 : 0);
}
