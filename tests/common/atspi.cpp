#include "atspi.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <QTest>

namespace atspi {
namespace {
constexpr auto kAccessible = "org.a11y.atspi.Accessible";
constexpr int kCallMs = 5000;

QDBusMessage call(const QDBusConnection &bus, const Node &node, const char *iface, const char *method,
                  const QVariantList &args = {})
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(node.service, node.path, QLatin1String(iface), QLatin1String(method));
    m.setArguments(args);
    return bus.call(m, QDBus::BlockWithGui, kCallMs);
}

QVariant firstArg(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first();
}

QVariant property(const QDBusConnection &bus, const Node &node, const char *iface, const char *name)
{
    const QVariant v = firstArg(
        call(bus, node, "org.freedesktop.DBus.Properties", "Get", {QLatin1String(iface), QLatin1String(name)}));
    return v.value<QDBusVariant>().variant();
}

QList<Node> nodes(const QVariant &v)
{
    QList<Node> out;
    if (!v.canConvert<QDBusArgument>())
        return out;
    const auto arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out << Node{service, path.path()};
    }
    arg.endArray();
    return out;
}
}  // namespace

bool Bus::open(QString *error)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallMs);
    const QString address = firstArg(reply).toString();
    if (address.isEmpty()) {
        *error = QStringLiteral("no accessibility bus: ") + reply.errorMessage();
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y-test"));
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("cannot connect to ") + address + QStringLiteral(": ") + m_bus.lastError().message();
        return false;
    }
    return true;
}

Node Bus::application(const QString &appName, int timeoutMs)
{
    const Node registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (const Node &app : children(registry)) {
            if (name(app) == appName)
                return app;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return {};
}

QList<Node> Bus::children(const Node &node) { return nodes(firstArg(call(m_bus, node, kAccessible, "GetChildren"))); }

QString Bus::name(const Node &node) { return property(m_bus, node, kAccessible, "Name").toString(); }

QString Bus::description(const Node &node) { return property(m_bus, node, kAccessible, "Description").toString(); }

QString Bus::role(const Node &node)
{
    // As libatspi names it: from the role number where the name differs
    // from the toolkit's (a password field is "text" by name, 40 by number).
    constexpr uint kPasswordText = 40;
    if (firstArg(call(m_bus, node, kAccessible, "GetRole")).toUInt() == kPasswordText)
        return QStringLiteral("password text");
    return firstArg(call(m_bus, node, kAccessible, "GetRoleName")).toString();
}

bool Bus::has(const Node &node, State state)
{
    const QVariant v = firstArg(call(m_bus, node, kAccessible, "GetState"));
    QList<uint> words;
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> words;
    const unsigned word = unsigned(state) / 32;
    return word < unsigned(words.size()) && (words[int(word)] & (1u << (unsigned(state) % 32))) != 0;
}

QStringList Bus::actions(const Node &node)
{
    QStringList out;
    const QVariant v = firstArg(call(m_bus, node, "org.a11y.atspi.Action", "GetActions"));
    if (!v.canConvert<QDBusArgument>())
        return out;
    const auto arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString actionName;
        QString description;
        QString keys;
        arg.beginStructure();
        arg >> actionName >> description >> keys;
        arg.endStructure();
        out << actionName;
    }
    arg.endArray();
    return out;
}

bool Bus::act(const Node &node, const QString &action)
{
    const QStringList names = actions(node);
    int index = int(names.indexOf(action.isEmpty() ? QStringLiteral("Press") : action));
    if (index < 0 && action.isEmpty())
        index = int(names.indexOf(QStringLiteral("Toggle")));
    if (index < 0 || index >= names.size())
        return false;
    return firstArg(call(m_bus, node, "org.a11y.atspi.Action", "DoAction", {index})).toBool();
}

QString Bus::text(const Node &node)
{
    return firstArg(call(m_bus, node, "org.a11y.atspi.Text", "GetText", {0, -1})).toString();
}

bool Bus::setText(const Node &node, const QString &text)
{
    return firstArg(call(m_bus, node, "org.a11y.atspi.EditableText", "SetTextContents", {text})).toBool();
}

bool Bus::grabFocus(const Node &node)
{
    return firstArg(call(m_bus, node, "org.a11y.atspi.Component", "GrabFocus")).toBool();
}

QList<Node> Bus::find(const Node &root, const std::function<bool(const Node &)> &keep)
{
    QList<Node> out;
    QList<Node> todo{root};
    int guard = 0;
    while (!todo.isEmpty() && ++guard < 5000) {
        const Node node = todo.takeFirst();
        if (node != root && !has(node, Showing))
            continue;
        if (keep(node))
            out << node;
        todo = children(node) + todo;
    }
    return out;
}

Node Bus::first(const Node &root, const std::function<bool(const Node &)> &keep)
{
    const QList<Node> found = find(root, keep);
    return found.isEmpty() ? Node{} : found.first();
}

Node Bus::waitFor(const Node &root, const QString &wantedRole, const QString &wantedName, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QList<Node> found =
            find(root, [&](const Node &n) { return role(n) == wantedRole && name(n) == wantedName; });
        if (!found.isEmpty())
            return found.first();
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return {};
}

QString Bus::dump(const Node &root)
{
    QString out;
    std::function<void(const Node &, int)> walk = [&](const Node &node, int depth) {
        if (depth > 0 && !has(node, Showing))
            return;
        out += QString(qsizetype(depth) * 2, QLatin1Char(' ')) + role(node) + QStringLiteral(" '") + name(node) +
               QLatin1Char('\'');
        const QString d = description(node);
        if (!d.isEmpty())
            out += QStringLiteral(" (") + d + QLatin1Char(')');
        out += QLatin1Char('\n');
        for (const Node &child : children(node))
            walk(child, depth + 1);
    };
    walk(root, 0);
    return out;
}

}  // namespace atspi
