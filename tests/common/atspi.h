#pragma once
// A small client of the accessibility bus (AT-SPI over D-Bus), as a screen
// reader sees a program: nodes with a role, a name, states, actions and
// text. Calls are synchronous and keep the caller's event loop running.

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace atspi {

// AT-SPI's state numbers (AtspiStateType).
enum State : unsigned {
    Checked = 4,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Modal = 16,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

struct Node {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty(); }
    bool operator==(const Node &) const = default;
};

class Bus {
public:
    // Connects to the accessibility bus the session bus names; false (with
    // why) when there is none.
    bool open(QString *error);

    // The registered program whose name is `name`, waiting up to `timeoutMs`.
    Node application(const QString &name, int timeoutMs);
    QList<Node> children(const Node &node);
    QString name(const Node &node);
    QString description(const Node &node);
    // As AT-SPI names it: "push button", "text", "password text", "page tab", ...
    QString role(const Node &node);
    bool has(const Node &node, State state);
    QStringList actions(const Node &node);
    // Runs the named action (when empty, "Press", else "Toggle").
    bool act(const Node &node, const QString &action = {});
    // The node's text (Text interface), and the text set (EditableText).
    QString text(const Node &node);
    bool setText(const Node &node, const QString &text);
    bool grabFocus(const Node &node);

    // Every node under `root` (itself included) that `keep` accepts, in
    // tree order; below a node that is not showing, nothing.
    QList<Node> find(const Node &root, const std::function<bool(const Node &)> &keep);
    // The first node under `root` that `keep` accepts, or none.
    Node first(const Node &root, const std::function<bool(const Node &)> &keep);
    // The first showing node with this role and name, waiting up to `timeoutMs`.
    Node waitFor(const Node &root, const QString &role, const QString &name, int timeoutMs = 10000);
    // An outline of the showing tree: "role 'name'" per node, indented.
    QString dump(const Node &root);

private:
    QDBusConnection m_bus{QString()};
};

}  // namespace atspi
