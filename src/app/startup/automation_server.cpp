/*
 * Lets another process inspect and drive the running window through JSON lines on a local socket.
 * startFromEnvironment() decides whether a server exists, listen() wires each connection so that a
 * complete line goes to handle(), and handle() runs one op against the first visible Quick window.
 * Queries walk the item tree with collect() and turn matches into JSON with describe(), while
 * input ops inject events into Qt's window system layer. Requests run on the application's own
 * thread and are answered in the order their lines are read.
 */
#include "automation_server.h"

#include "platform/window_service.h"

#include "brand/brand_manager.h"
#include "log/debug_print.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>

// The window system entry points Qt's own test library drives input through.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString &text,
                                    bool autorep, ushort count);
QT_END_NAMESPACE

namespace {

// An item without the property gives an invalid QVariant and one of another type is not converted,
// so both count as having no text.
QString textOf(const QQuickItem *item)
{
    const QVariant v = item->property("text");
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// The geometry is in scene coordinates, the same ones the click op takes. An item at x 100, y 40
// with w 80, h 20 is hit in its middle by a click at 140, 50. "inWindow" tests that middle, so an
// item partly scrolled out still counts while its centre is inside.
QJsonObject describe(QQuickItem *item, const QSize &windowSize)
{
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QJsonObject{{QStringLiteral("name"), item->objectName()},
                       {QStringLiteral("text"), textOf(item)},
                       {QStringLiteral("type"), QString::fromLatin1(item->metaObject()->className())},
                       {QStringLiteral("x"), r.x()},
                       {QStringLiteral("y"), r.y()},
                       {QStringLiteral("w"), r.width()},
                       {QStringLiteral("h"), r.height()},
                       {QStringLiteral("enabled"), item->isEnabled()},
                       {QStringLiteral("inWindow"), QRectF(QPointF(0, 0), QSizeF(windowSize)).contains(r.center())}};
}

// Shown items in paint order (later ones are drawn above earlier ones).
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &out)
{
    // Returning here drops the whole subtree. That is needed for opacity: a child of a fully
    // transparent parent still reports its own opacity as 1.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (match(item))
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, match, out);
}

QJsonObject failure(const QString &why)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

}  // namespace

// The variable is looked at first, so a run without it leaves quietly. The application object must
// exist already, since it becomes the server's parent.
void AutomationServer::startFromEnvironment()
{
    const QString name = qEnvironmentVariable("VYR_AUTOMATION");
    if (name.isEmpty())
        return;
    // An empty test CA setting is what marks a release brand here.
    if (BrandManager::settings().devCaFile.isEmpty()) {
        debugPrint(QStringLiteral("Automation: refused in a release brand"));
        return;
    }
    auto *server = new AutomationServer(qApp);
    if (!server->listen(name))
        delete server;
}

AutomationServer::AutomationServer(QObject *parent) : QObject(parent) {}

bool AutomationServer::listen(const QString &name)
{
    m_server = new QLocalServer(this);
    // Has to be set before listen() to take effect; it limits the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a run that crashed leaves its socket file behind, and listen() would then fail
    // because the name is in use.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        debugPrint(QStringLiteral("Automation: cannot listen on %1: %2").arg(name, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Drains the queue, so connections that arrived together are all wired up.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line that has arrived in part stays in the socket's buffer until its end
                // comes; several lines in one read are answered one after the other.
                while (socket->canReadLine()) {
                    const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
                    const QJsonObject answer =
                        doc.isObject() ? handle(doc.object()) : failure(QStringLiteral("not a JSON object"));
                    // Compact JSON has no line breaks of its own, so the newline marks the end of
                    // the answer.
                    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
                    socket->flush();
                }
            });
        }
    });
    debugPrint(QStringLiteral("Automation: listening on %1").arg(name));
    return true;
}

QQuickWindow *AutomationServer::window() const
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible())
            return q;
    }
    return nullptr;
}

// The window is looked up anew for each request, so one that has been replaced is picked up.
// Missing fields read as an empty string or 0 and are not reported as errors.
QJsonObject AutomationServer::handle(const QJsonObject &request)
{
    QQuickWindow *w = window();
    if (!w)
        return failure(QStringLiteral("no window shown"));
    const QString op = request.value(QStringLiteral("op")).toString();
    static int timestamp = 0;

    // The three queries share one search. For find and prop, "name" wins over "text" when both are
    // given.
    if (op == QLatin1String("find") || op == QLatin1String("texts") || op == QLatin1String("prop")) {
        std::function<bool(QQuickItem *)> match;
        if (op == QLatin1String("texts")) {
            match = [](QQuickItem *i) { return !textOf(i).isEmpty(); };
        } else if (request.contains(QStringLiteral("name"))) {
            const QString name = request.value(QStringLiteral("name")).toString();
            match = [name](QQuickItem *i) { return i->objectName() == name; };
        } else {
            const QString text = request.value(QStringLiteral("text")).toString();
            match = [text](QQuickItem *i) { return textOf(i) == text; };
        }
        QList<QQuickItem *> found;
        collect(w->contentItem(), match, found);
        if (op == QLatin1String("prop")) {
            if (found.isEmpty())
                return failure(QStringLiteral("no such item shown"));
            // The first match of the walk is used. An unknown property gives an invalid QVariant,
            // and the answer still has "ok" true.
            const QVariant v =
                found.first()->property(request.value(QStringLiteral("prop")).toString().toUtf8().constData());
            return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("value"), QJsonValue::fromVariant(v)}};
        }
        QJsonArray items;
        for (QQuickItem *i : found)
            items.append(describe(i, w->size()));
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("items"), items}};
    }
    if (op == QLatin1String("click")) {
        const QPointF pos(request.value(QStringLiteral("x")).toDouble(), request.value(QStringLiteral("y")).toDouble());
        const QPointF global = w->mapToGlobal(pos);
        // From 0 the first click moves at 1000, presses at 1001 and releases at 1002; the next
        // press comes at 2003, so two presses are 1002 ms apart.
        timestamp += 1000;  // far apart: never a double click
        // The move puts the pointer in place first, so hover handling sees it before the press.
        qt_handleMouseEvent(w, pos, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, timestamp);
        qt_handleMouseEvent(w, pos, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                            ++timestamp);
        qt_handleMouseEvent(w, pos, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                            ++timestamp);
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    if (op == QLatin1String("type")) {
        for (const QChar c : request.value(QStringLiteral("text")).toString()) {
            // 'a' (97) becomes 65, which is Qt::Key_A. A space or a character beyond ASCII gets
            // key 0 and is carried by the event's text alone.
            const int key =
                c.unicode() > 32 && c.unicode() < 127 ? c.toUpper().unicode() : 0;  // Qt's key codes are ASCII
            qt_handleKeyEvent(w, QEvent::KeyPress, key, Qt::NoModifier, QString(c), false, 1);
            qt_handleKeyEvent(w, QEvent::KeyRelease, key, Qt::NoModifier, QString(c), false, 1);
        }
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    if (op == QLatin1String("key")) {
        // The number is a Qt::Key value, such as 16777220 for Return. The event has no text, so
        // this op suits keys that act and "type" suits those that insert.
        const int key = request.value(QStringLiteral("key")).toInt();
        qt_handleKeyEvent(w, QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
        qt_handleKeyEvent(w, QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    if (op == QLatin1String("focus")) {
        // The window gaining focus, as when the user comes back to it.
        emit WindowService::instance().focusGained();
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    if (op == QLatin1String("grab")) {
        const QString path = request.value(QStringLiteral("path")).toString();
        // The format is fixed to PNG whatever suffix the path has.
        if (!w->grabWindow().save(path, "PNG"))
            return failure(QStringLiteral("cannot save ") + path);
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    return failure(QStringLiteral("unknown op: ") + op);
}
