#include "core/shell/tray_icon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

#include <algorithm>

namespace {
bool onX11() { return QGuiApplication::platformName().compare(QLatin1String("xcb"), Qt::CaseInsensitive) == 0; }

QPlatformNativeInterface *x11Native() { return onX11() ? QGuiApplication::platformNativeInterface() : nullptr; }

// An XEmbed tray host owns the tray selection of the screen.
bool xembedTrayPresent()
{
    QPlatformNativeInterface *native = x11Native();
    QScreen *screen = QGuiApplication::primaryScreen();
    return native && screen && native->nativeResourceForScreen(QByteArrayLiteral("traywindow"), screen);
}

std::unique_ptr<QPlatformSystemTrayIcon> platformIcon()
{
    QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return std::unique_ptr<QPlatformSystemTrayIcon>(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
}
}  // namespace

// The icon docked in an XEmbed tray: a 22 pixel window. The X11 platform
// knows a tray icon's window by its name: it picks the tray's visual, asks
// the tray to dock it when shown and draws it over the tray's background.
class TrayDockWindow : public QRasterWindow {
public:
    TrayDockWindow(QIcon icon, std::function<void(TrayIcon::Reason, QPoint)> clicked)
        : m_icon(std::move(icon)), m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("QSystemTrayIconSysWindow"));
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        // The size hints tell the tray how large to make it.
        setMinimumSize(QSize(22, 22));
        setGeometry(QRect(0, 0, 22, 22));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRect all(QPoint(0, 0), size());
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(all, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_icon.paint(&p, all);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The second press of a double click comes as the double click.
        if (e->flags() & Qt::MouseEventCreatedDoubleClick)
            return;
        const QPoint at = e->globalPosition().toPoint();
        switch (e->button()) {
        case Qt::LeftButton: m_clicked(TrayIcon::Reason::Trigger, at); break;
        case Qt::RightButton: m_clicked(TrayIcon::Reason::Context, at); break;
        case Qt::MiddleButton: m_clicked(TrayIcon::Reason::MiddleClick, at); break;
        default: break;
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_clicked(TrayIcon::Reason::DoubleClick, e->globalPosition().toPoint());
    }

private:
    QIcon m_icon;
    std::function<void(TrayIcon::Reason, QPoint)> m_clicked;
};

// The icon's own popup menu: one row an entry, the pointer or the arrow keys
// pick one, Enter or a click chooses it, Escape or a click elsewhere closes.
class TrayMenuWindow : public QRasterWindow {
public:
    explicit TrayMenuWindow(std::function<void(int)> chosen) : m_chosen(std::move(chosen))
    {
        setFlags(Qt::Popup | Qt::FramelessWindowHint);
    }

    void open(const QStringList &texts, const QPoint &globalPos)
    {
        m_texts = texts;
        m_current = -1;  // the arrow keys pick the first
        const QFontMetrics metrics(QGuiApplication::font());
        int widest = 0;
        for (const QString &t : texts)
            widest = std::max(widest, metrics.horizontalAdvance(t));
        const QSize size(std::max(120, widest + 2 * kPadding), std::max(1, int(texts.size())) * kRow + 2 * kInset);
        // Kept on the screen: above or left of the pointer when it is near
        // the bottom or the right edge.
        QScreen *where = QGuiApplication::screenAt(globalPos);
        const QRect room = where ? where->availableGeometry() : QRect(globalPos, size);
        QPoint at = globalPos;
        if (at.x() + size.width() > room.right() + 1)
            at.rx() -= size.width();
        if (at.y() + size.height() > room.bottom() + 1)
            at.ry() -= size.height();
        at.rx() = std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width()));
        at.ry() = std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
        setGeometry(QRect(at, size));
        show();
        requestActivate();
        m_grabbed = false;
        m_grabTries = 0;
        update();
    }
    void close()
    {
        if (!isVisible())
            return;
        setMouseGrabEnabled(false);
        setKeyboardGrabEnabled(false);
        hide();
    }

protected:
    void exposeEvent(QExposeEvent *e) override
    {
        QRasterWindow::exposeEvent(e);
        // Clicks elsewhere come here while it is open; grabbing needs the
        // window on the screen.
        if (isExposed())
            grab();
    }
    // Another client may hold the pointer for a moment (the click that
    // opened the menu): tried again a few times.
    void grab()
    {
        if (m_grabbed || !isVisible())
            return;
        m_grabbed = setMouseGrabEnabled(true) && setKeyboardGrabEnabled(true);
        if (!m_grabbed && ++m_grabTries < 10)
            QTimer::singleShot(20, this, [this] { grab(); });
    }
    void paintEvent(QPaintEvent *) override
    {
        const QPalette palette = QGuiApplication::palette();
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), palette.color(QPalette::Base));
        p.setPen(palette.color(QPalette::Mid));
        p.drawRect(QRect(QPoint(0, 0), size()).adjusted(0, 0, -1, -1));
        p.setFont(QGuiApplication::font());
        for (int i = 0; i < m_texts.size(); ++i) {
            const QRect row = rowRect(i);
            if (i == m_current) {
                p.fillRect(row, palette.color(QPalette::Highlight));
                p.setPen(palette.color(QPalette::HighlightedText));
            } else {
                p.setPen(palette.color(QPalette::Text));
            }
            p.drawText(row.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft, m_texts[i]);
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const int at = rowAt(e->position().toPoint());
        if (at >= 0 && at != m_current) {
            m_current = at;
            update();
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (!QRect(QPoint(0, 0), size()).contains(e->position().toPoint()))
            close();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const int at = rowAt(e->position().toPoint());
        if (at >= 0)
            choose(at);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Escape: close(); break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!m_texts.isEmpty()) {
                const int n = int(m_texts.size());
                m_current = m_current < 0 ? (e->key() == Qt::Key_Up ? n - 1 : 0)
                                          : (m_current + (e->key() == Qt::Key_Up ? n - 1 : 1)) % n;
                update();
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_current >= 0)
                choose(m_current);
            break;
        default: break;
        }
    }
    void focusOutEvent(QFocusEvent *) override { close(); }

private:
    static constexpr int kRow = 32;
    static constexpr int kInset = 4;
    static constexpr int kPadding = 16;

    QRect rowRect(int i) const { return QRect(kInset, kInset + i * kRow, width() - 2 * kInset, kRow); }
    int rowAt(const QPoint &p) const
    {
        for (int i = 0; i < m_texts.size(); ++i)
            if (rowRect(i).contains(p))
                return i;
        return -1;
    }
    void choose(int i)
    {
        close();
        m_chosen(i);
    }

    std::function<void(int)> m_chosen;
    QStringList m_texts;
    int m_current = -1;
    bool m_grabbed = false;
    int m_grabTries = 0;
};

TrayIcon::TrayIcon(QIcon icon, QObject *parent) : QObject(parent), m_icon(std::move(icon))
{
    m_platform = platformIcon();
    if (m_platform) {
        connect(m_platform.get(), &QPlatformSystemTrayIcon::activated, this,
                [this](QPlatformSystemTrayIcon::ActivationReason r) {
                    Reason reason = Reason::Unknown;
                    switch (r) {
                    case QPlatformSystemTrayIcon::Trigger: reason = Reason::Trigger; break;
                    case QPlatformSystemTrayIcon::Context: reason = Reason::Context; break;
                    case QPlatformSystemTrayIcon::DoubleClick: reason = Reason::DoubleClick; break;
                    case QPlatformSystemTrayIcon::MiddleClick: reason = Reason::MiddleClick; break;
                    default: break;
                    }
                    emit activated(reason);
                    if (reason == Reason::Context && !m_platformMenu)
                        popUpMenu(QCursor::pos());
                });
        m_platformMenu = m_platform->createMenu();
    }
    // An XEmbed tray that comes or goes (a panel restarted) takes the icon
    // again or lets it go.
    if (QPlatformNativeInterface *native = x11Native())
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this, SLOT(trayHostChanged()));
}

void TrayIcon::trayHostChanged()
{
    // The platform asks a tray to dock a window once, when it makes it: a
    // new tray gets a new window.
    if (m_dock)
        detach();
    if (m_wanted)
        attach();
}

TrayIcon::~TrayIcon()
{
    hide();
    m_platform.reset();     // it only points at the menu
    delete m_platformMenu;  // and its entries, its children
}

bool TrayIcon::isAvailable()
{
    const std::unique_ptr<QPlatformSystemTrayIcon> probe = platformIcon();
    if (probe && probe->isSystemTrayAvailable())
        return true;
    return xembedTrayPresent();
}

void TrayIcon::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_platform && m_shown)
        m_platform->updateToolTip(text);
}

int TrayIcon::addMenuEntry(const QString &text, std::function<void()> action)
{
    m_entries.append({text, std::move(action)});
    syncPlatformMenu();
    return int(m_entries.size()) - 1;
}

void TrayIcon::setMenuEntryText(int index, const QString &text)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries[index].text = text;
    syncPlatformMenu();
}

void TrayIcon::syncPlatformMenu()
{
    if (!m_platformMenu)
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        const auto tag = quintptr(i) + 1;  // 0 is no tag
        QPlatformMenuItem *item = m_platformMenu->menuItemForTag(tag);
        if (!item) {
            item = m_platformMenu->createMenuItem();
            if (!item)
                return;
            item->setParent(m_platformMenu);
            item->setTag(tag);
            item->setEnabled(true);
            item->setVisible(true);
            connect(item, &QPlatformMenuItem::activated, this, [this, i] {
                if (i < m_entries.size() && m_entries[i].action)
                    m_entries[i].action();
            });
            item->setText(m_entries[i].text);
            m_platformMenu->insertMenuItem(item, nullptr);
        } else {
            item->setText(m_entries[i].text);
            m_platformMenu->syncMenuItem(item);
        }
    }
    if (m_platform && m_shown)
        m_platform->updateMenu(m_platformMenu);
}

void TrayIcon::show()
{
    m_wanted = true;
    attach();
}

void TrayIcon::attach()
{
    if (m_shown)
        return;
    // The platform's own icon unless only an XEmbed tray is there now (the
    // platform's registers itself when its host comes).
    if (m_platform && (m_platform->isSystemTrayAvailable() || !xembedTrayPresent())) {
        m_platform->init();
        m_platform->updateIcon(m_icon);
        m_platform->updateToolTip(m_toolTip);
        if (m_platformMenu)
            m_platform->updateMenu(m_platformMenu);
        m_shown = true;
        return;
    }
    if (!xembedTrayPresent())
        return;
    m_dock = std::make_unique<TrayDockWindow>(m_icon, [this](Reason reason, QPoint at) {
        emit activated(reason);
        if (reason == Reason::Context)
            popUpMenu(at);
    });
    m_dock->show();
    m_shown = true;
}

void TrayIcon::hide()
{
    m_wanted = false;
    detach();
}

void TrayIcon::detach()
{
    if (m_menu)
        m_menu->close();
    if (!m_shown)
        return;
    m_shown = false;
    if (m_dock)
        m_dock.reset();  // a tray host takes the icon away when its window goes
    else if (m_platform)
        m_platform->cleanup();
}

TrayMenuWindow *TrayIcon::openMenu() const { return m_menu && m_menu->isVisible() ? m_menu.get() : nullptr; }

void TrayIcon::popUpMenu(const QPoint &globalPos)
{
    if (m_entries.isEmpty())
        return;
    if (!m_menu) {
        QPointer<TrayIcon> self(this);
        m_menu = std::make_unique<TrayMenuWindow>([self](int i) {
            if (self && i < self->m_entries.size() && self->m_entries[i].action)
                self->m_entries[i].action();
        });
    }
    QStringList texts;
    for (const Entry &e : std::as_const(m_entries))
        texts << e.text;
    m_menu->open(texts, globalPos);
}
