#include "core/shell/tray_utils.h"

#include "core/shell/tray_icon.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "texts/interface_text.h"
#include "core/languages/language_store.h"
#include "core/stores/storage_utils.h"
#include "core/network/app_utils.h"
#include "log/debug_print.h"
#include "platform/window_service.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QRandomGenerator>
#include <QUuid>
#include <QWindow>

namespace {
// A version 1 (time-based) UUID: 100 ns intervals since 1582-10-15, a random
// clock sequence and a random node with the multicast bit set (RFC 4122, 4.5).
QUuid timeBasedUuid()
{
    const quint64 t = quint64(Clock::nowUs()) * 10 + 0x01B21DD213814000ULL;
    const quint32 rnd = QRandomGenerator::global()->generate();
    const quint64 node = (QRandomGenerator::global()->generate64() & 0xffffffffffffULL) | 0x010000000000ULL;
    return QUuid(quint32(t), quint16(t >> 32), quint16(((t >> 48) & 0x0fff) | 0x1000),
                 uchar(((rnd >> 8) & 0x3f) | 0x80), uchar(rnd), uchar(node >> 40), uchar(node >> 32), uchar(node >> 24),
                 uchar(node >> 16), uchar(node >> 8), uchar(node));
}
}  // namespace

QIcon TrayUtils::iconPictures()
{
    // The icon file also holds a 256 px picture (256 KiB decoded) that no
    // tray shows; only the smaller ones are read.
    QIcon icon;
    QImageReader reader(QStringLiteral(":/Vyr/assets/desk/images/app_icon.ico"));
    for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > 64)
            continue;
        const QImage image = reader.read();
        if (!image.isNull() && std::max(image.width(), image.height()) <= 64)
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

TrayUtils &TrayUtils::instance()
{
    static auto *tray = new TrayUtils;  // lives until the process ends
    return *tray;
}

QCoro::Task<> TrayUtils::initialize()
{
    WindowService &windows = WindowService::instance();
    windows.closeHandler = [] { async::detach(TrayUtils::instance().onWindowClose()); };
    windows.setPreventClose(true);
    // The window may hide to the tray; only exitApp ends the program.
    qGuiApp->setQuitOnLastWindowClosed(false);

    if (m_icon)
        co_return;
    m_icon = new TrayIcon(iconPictures(), this);
    m_icon->setObjectName(timeBasedUuid().toString(QUuid::WithoutBraces));  // a fresh time-based id
    m_icon->setToolTip(QString());
    const int quit = m_icon->addMenuEntry(uiText("退出"), [this] { async::detach(exitApp()); });
    connect(I18n::create(nullptr, nullptr), &I18n::localeChanged, m_icon,
            [icon = m_icon.data(), quit] { icon->setMenuEntryText(quit, uiText("退出")); });
    connect(m_icon, &TrayIcon::activated, this, [this](TrayIcon::Reason r) { onActivated(int(r)); });
    m_icon->show();
}

void TrayUtils::onActivated(int reason)
{
    QString name;
    switch (TrayIcon::Reason(reason)) {
    case TrayIcon::Reason::Trigger: name = QStringLiteral("click"); break;
    case TrayIcon::Reason::Context: name = QStringLiteral("right-click"); break;
    case TrayIcon::Reason::DoubleClick: name = QStringLiteral("double-click"); break;
    case TrayIcon::Reason::MiddleClick: name = QStringLiteral("middle-click"); break;
    default: name = QStringLiteral("unknown");
    }
    debugPrint(QStringLiteral("[TrayUtils] tray event: ") + name);
    if (TrayIcon::Reason(reason) == TrayIcon::Reason::Trigger)
        async::detach(showMainWindow());
    // A right click opens the icon's menu next to the pointer (the system's
    // menu where it has one).
}

QCoro::Task<> TrayUtils::showMainWindow()
{
    try {
        QPointer<QWindow> w = WindowService::instance().window();
        if (!w)
            throw std::runtime_error("no window");
        WindowService::instance().bringToFront();
        // Lift the window above others without leaving it pinned.
        w->setFlag(Qt::WindowStaysOnTopHint, true);
        co_await async::sleep(Clock::scaled(std::chrono::milliseconds(120)));
        if (!w)
            co_return;
        w->setFlag(Qt::WindowStaysOnTopHint, false);
        if (w->isVisible())  // closed to the tray again meanwhile: stays hidden
            w->requestActivate();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("[TrayUtils] showMainWindow error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TrayUtils::onWindowClose()
{
    WindowService &windows = WindowService::instance();
    if (!windows.preventClose()) {
        if (QWindow *w = windows.window())
            w->destroy();
        co_return;
    }
    if (StorageUtils::getCloseToTray()) {
        QWindow *w = windows.window();
        if (!w)
            co_return;
        // Without a notification area there is no icon to bring a hidden
        // window back: it goes to the task bar instead.
        if (m_icon && m_icon->isShown() && TrayIcon::isAvailable())
            w->hide();
        else
            w->showMinimized();
        co_return;
    }
    co_await exitApp();
}

QCoro::Task<> TrayUtils::exitApp()
{
    co_await AppUtils::exitApp();
    // Gone with the process, not left behind in the notification area.
    if (m_icon)
        m_icon->hide();
}
