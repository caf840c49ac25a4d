#include "core/overlays/show_utils.h"

#include "core/network/app_utils.h"
#include "media/bounded_image.h"
#include "async/clock.h"
#include "async/combinators.h"
#include "async/deferred.h"
#include "brand/brand_manager.h"
#include "core/stores/storage_utils.h"
#include "data/net/dio_client.h"
#include "http_client.h"
#include "core/overlays/overlay_services.h"
#include "log/debug_print.h"
#include "platform/window_service.h"
#include "core/navigation/app_navigator.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <limits>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {
int g_activitySerial = 0;

// The pictures of open activity dialogs by serial: the image provider reads
// them on Qt's loader thread.
QMutex g_picturesLock;
QHash<int, QImage> g_pictures;
}  // namespace

// ---- update dialog ----

VersionDialog::VersionDialog(QString key, VersionCheck check, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_check(std::move(check))
{}

QString VersionDialog::updateUrl() const
{
    // Only an https address from the service; anything else gives the brand's site.
    return m_check.app_url && isHttpsUrl(*m_check.app_url) ? *m_check.app_url : BrandManager::config().officialUrl;
}

void VersionDialog::updateNow()
{
    const QString url = updateUrl();
    if (!forced())
        DialogService::instance().setVersionDialog(nullptr);  // deletes this
    AppUtils::launchMyUrl(url);
}

void VersionDialog::later()
{
    if (!forced())
        DialogService::instance().setVersionDialog(nullptr);
}

void VersionDialog::dismissRequested() { later(); }

QCoro::Task<> ShowUtils::showVersionDialog(VersionCheck check)
{
    if (!hasNavigationContext())
        co_return;
    static quint64 calls = 0;
    const quint64 call = ++calls;
    DialogService &dialogs = DialogService::instance();
    if (dialogs.versionDialog()) {
        dialogs.setVersionDialog(nullptr);
        co_await async::sleep(Clock::scaled(Durations::versionDialogReplace));
        // A newer call came meanwhile: it shows its own (or already did).
        if (call != calls)
            co_return;
    }
    _versionDialogKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    dialogs.setVersionDialog(new VersionDialog(_versionDialogKey, std::move(check)));
}

// ---- activity dialog ----

ActivityDialog::ActivityDialog(const QByteArray &bytes, QString link, QObject *parent)
    : QObject(parent), m_link(std::move(link)), m_serial(++g_activitySerial)
{
    // The picture is decoded straight to the size it is shown at: the
    // dialog's width, its height in proportion but at most kMaxHeight (a
    // taller picture is narrowed to fit), in the pixels of the sharpest
    // screen.
    const int scale = pixelScale();
    QImage source = BoundedImage::decode(bytes, QSize(kWidth * scale, kMaxHeight * scale), BoundedImage::Mode::Fit);
    if (source.isNull())
        return;
    const int w = kWidth * scale;
    const int h = source.height();
    const QRectF shape(0, 0, w, h);
    QImage rounded;
    if (source.width() == w) {
        // Full width: the corners are cut from the decoded picture itself.
        source.convertTo(QImage::Format_ARGB32_Premultiplied);
        rounded = std::move(source);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(shape);
        outside.addRoundedRect(shape, 8 * scale, 8 * scale);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(outside, Qt::transparent);
    } else {
        const int drawnW = source.width();
        rounded = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(shape, 8 * scale, 8 * scale);
        p.setClipPath(clip);
        p.drawImage(QRect((w - drawnW) / 2, 0, drawnW, h), source);
    }
    rounded.setDevicePixelRatio(scale);
    m_picture = rounded;
    QMutexLocker lock(&g_picturesLock);
    g_pictures.insert(m_serial, rounded);
}

int ActivityDialog::pixelScale()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return std::clamp(int(std::ceil(ratio)), 1, 3);
}

ActivityDialog::~ActivityDialog()
{
    QMutexLocker lock(&g_picturesLock);
    g_pictures.remove(m_serial);
}

QString ActivityDialog::pictureSource() const
{
    return pictureFailed() ? QString() : QStringLiteral("image://dialog/activity/%1").arg(m_serial);
}

int ActivityDialog::pictureHeight() const
{
    return pictureFailed() ? kFallbackHeight : int(m_picture.height() / m_picture.devicePixelRatio());
}

void ActivityDialog::pictureClicked()
{
    if (m_link.isEmpty())
        return;
    const QString link = m_link;
    close();
    AppUtils::launchMyUrl(link);
}

void ActivityDialog::close()
{
    if (DialogService::instance().activityDialog() == this)
        DialogService::instance().setActivityDialog(nullptr);  // deleted later
    emit closed();
}

QImage DialogImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    // "activity/<serial>"
    QImage image;
    {
        QMutexLocker lock(&g_picturesLock);
        image = g_pictures.value(id.section(QLatin1Char('/'), -1).toInt());
    }
    if (size)
        *size = image.size();
    return image;
}

QCoro::Task<> ShowUtils::showActivityImageDialog()
{
    const std::optional<ConfigInfo> config = StorageUtils::getConfigInfo();
    const std::optional<ActivityInfo> activity = config ? config->activity_info : std::nullopt;
    const QString imageUrl = activity ? activity->image_url.value_or(QString()) : QString();
    if (_activityDialogShowing || !hasNavigationContext() || imageUrl.isEmpty())
        co_return;
    if (!isHttpsUrl(imageUrl)) {
        debugPrint(QStringLiteral("ShowUtils: activity picture ignored (not https)"));
        co_return;
    }
    const qint64 last = StorageUtils::getActivityDialogLastShowTime().value_or(0);
    const qint64 now = Clock::nowMs();
    const qint64 hours = activity->expire_time.value_or(4);
    constexpr qint64 hourMs = 3600000;
    const qint64 gapMs = hours > std::numeric_limits<qint64>::max() / hourMs   ? std::numeric_limits<qint64>::max()
                         : hours < std::numeric_limits<qint64>::min() / hourMs ? std::numeric_limits<qint64>::min()
                                                                               : hours * hourMs;
    if (!(now - last > gapMs))
        co_return;
    const QString link = activity->link_url.value_or(QString());

    // Held from here: a trigger during the fetch shows no second dialog.
    _activityDialogShowing = true;
    QByteArray bytes;
    try {
        RequestOptions o = DioClient::plainOptions(imageUrl);
        o.receiveTimeout = Clock::scaled(Durations::imageReceive);
        o.maxResponseBytes = ResponseLimit::picture;
        o.validateStatus = false;
        HttpClient client;  // none of the service's hooks
        QCoro::Task<HttpResponse> pending = client.fetch(o);
        const HttpResponse r = co_await pending;
        if (r.statusCode != 200) {
            _activityDialogShowing = false;
            co_return;
        }
        bytes = r.bytes;
    } catch (const std::exception &) {
        _activityDialogShowing = false;
        co_return;
    }
    if (!hasNavigationContext()) {
        _activityDialogShowing = false;
        co_return;
    }
    StorageUtils::setActivityDialogLastShowTime(now);
    auto *dialog = new ActivityDialog(bytes, link);
    Deferred<bool> closed;
    QObject::connect(dialog, &ActivityDialog::closed, dialog, [closed]() mutable { closed.resolve(true); });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    DialogService::instance().setActivityDialog(dialog);
    if (dialog->pictureFailed()) {
        // Drawn empty, then closed at once.
        QPointer<ActivityDialog> guard(dialog);
        QTimer::singleShot(Clock::scaledMs(std::chrono::milliseconds(100)), [guard] {
            if (guard)
                guard->close();
        });
    }
    (void)co_await closed;
    _activityDialogShowing = false;
}

bool ShowUtils::hasNavigationContext()
{
    return WindowService::instance().window() && !AppNavigator::instance().currentRoute().isEmpty();
}

void ShowUtils::closeAllForTests()
{
    DialogService &dialogs = DialogService::instance();
    dialogs.setVersionDialog(nullptr);
    if (ActivityDialog *a = dialogs.activityDialog())
        a->close();
    _activityDialogShowing = false;
}
