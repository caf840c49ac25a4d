/*
 * Gives assistive tools their view of two kinds of Quick item, recognised by a declared property:
 * text fields and dialogs. Once kitFactory is registered, Qt hands it an object and gets back a
 * matching interface, or null so that the next factory is asked. The interfaces hold no copy of
 * the item's data: each call reads or writes the item's properties through a QPointer, which turns
 * null when the item is destroyed. The free functions walk the item tree to work out place, parent
 * and children.
 */
#include "kit_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The item's QML Accessible attached object, if it has one: an item takes
// part in the accessibility tree with it (Qt's own rule for its children
// lists), unless it is ignored.
const QObject *attached(const QQuickItem *item)
{
    // The attached type is private to Qt Quick, so it is recognised by its exact class name among
    // the item's QObject children.
    for (const QObject *child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}
bool inTree(const QQuickItem *item)
{
    const QObject *a = attached(item);
    return a && !a->property("ignored").toBool();
}

QRect screenRect(const QQuickItem *item)
{
    if (!item || !item->window())
        return {};
    // The whole rectangle is mapped, not just its corner, so scaling counts: a 100 by 20 item
    // under a parent scaled by 2 gives 200 by 40.
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return {item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
}

// The nearest ancestor in the tree, else the window.
QAccessibleInterface *treeParent(const QQuickItem *item)
{
    if (!item || !item->window())
        return nullptr;
    // The content item ends the walk because the window's own interface stands for it. Ancestors
    // outside the tree are passed over, matching how treeChildren looks through them.
    for (QQuickItem *p = item->parentItem(); p && p != item->window()->contentItem(); p = p->parentItem()) {
        if (inTree(p))
            return QAccessible::queryAccessibleInterface(p);
    }
    return QAccessible::queryAccessibleInterface(item->window());
}

// The items below `item` that are in the tree, stopping at each one found.
void treeChildren(const QQuickItem *item, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : item->childItems()) {
        // isVisible is false below a hidden parent too, so the whole branch can be skipped.
        if (!child->isVisible())
            continue;
        // A plain layout item holding two buttons adds both buttons, not itself.
        if (inTree(child))
            out << child;
        else
            treeChildren(child, out);
    }
}

// What every kit part's interface has in common: its item, where it is
// drawn, and its place in the tree.
class ItemAccessible : public QAccessibleObject {
public:
    explicit ItemAccessible(QQuickItem *item) : QAccessibleObject(item), m_item(item) {}

    // False once the item is destroyed or taken out of its window.
    bool isValid() const override { return m_item && m_item->window(); }
    QWindow *window() const override { return m_item ? m_item->window() : nullptr; }
    QRect rect() const override { return screenRect(m_item); }
    QAccessibleInterface *parent() const override { return treeParent(m_item); }

protected:
    QPointer<QQuickItem> m_item;
};

// A kit dialog: modal, named by its title.
class DialogAccessible : public ItemAccessible {
public:
    using ItemAccessible::ItemAccessible;

    QAccessibleInterface *child(int index) const override
    {
        // Rebuilt on every call, so an index holds only until the items below the dialog change.
        const QList<QQuickItem *> items = children();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index]) : nullptr;
    }
    int childCount() const override { return int(children().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An object that is no QQuickItem casts to null, which the list never holds, so the result
        // is -1.
        return child ? int(children().indexOf(qobject_cast<QQuickItem *>(child->object()))) : -1;
    }
    QAccessible::Role role() const override { return QAccessible::Dialog; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.modal = true;
        s.invisible = !m_item || !m_item->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_item ? m_item->property("a11yDialog").toString() : QString();
    }

private:
    QList<QQuickItem *> children() const
    {
        QList<QQuickItem *> out;
        if (m_item)
            treeChildren(m_item, out);
        return out;
    }
};

// Text, editing and focus on one object. Offsets count UTF-16 units, and the mask is as long as
// the text, so an offset taken from the masked text fits the real one in an edit.
class FieldAccessible : public ItemAccessible,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface,
                        public QAccessibleActionInterface {
public:
    using ItemAccessible::ItemAccessible;

    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.focused = m_item->hasActiveFocus();
        s.editable = true;
        s.passwordEdit = masked();
        s.invisible = !m_item->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_item)
            return {};
        switch (t) {
        case QAccessible::Name: return m_item->property("a11yName").toString();
        // Goes through the mask as well, so the value gives away no more than the text interface
        // does.
        case QAccessible::Value: return shown();
        default: return {};
        }
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && m_item)
            m_item->setProperty("text", text);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        // Each base sits at its own address and the caller casts the void pointer back to that
        // base, so the static_cast must come first.
        case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface *>(this);
        case QAccessible::EditableTextInterface: return static_cast<QAccessibleEditableTextInterface *>(this);
        case QAccessible::ActionInterface: return static_cast<QAccessibleActionInterface *>(this);
        default: return nullptr;
        }
    }

    // Text: the mask while masked, else the text.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_item ? m_item->property("cursorPosition").toInt() : 0; }
    void setCursorPosition(int position) override
    {
        if (m_item)
            m_item->setProperty("cursorPosition", position);
    }
    // The end is exclusive, and mid cuts at the text's end: 3 to 10 of five characters gives the
    // last two.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }

    // Editing goes to the field's text, whatever it shows.
    void deleteText(int start, int end) override { edit(start, end, QString()); }
    void insertText(int offset, const QString &text) override { edit(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override { edit(start, end, text); }

    // Focus, as for any field.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (name == setFocusAction() && m_item)
            m_item->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Zero is TextInput.Normal; every other echo mode counts as masked.
    bool masked() const { return m_item && m_item->property("echoMode").toInt() != 0; }
    QString shown() const
    {
        if (!m_item)
            return {};
        QString text = m_item->property("text").toString();
        if (!masked())
            return text;
        const QString mask = m_item->property("passwordCharacter").toString();
        // One mask character per UTF-16 unit, a bullet when the field names none; front() must not
        // be called on an empty string.
        return QString(text.size(), mask.isEmpty() ? QChar(0x2022) : mask.front());
    }
    void edit(int start, int end, const QString &text)
    {
        if (!m_item)
            return;
        // Reads the real text, not shown(): otherwise editing a masked field would write mask
        // characters into it.
        QString value = m_item->property("text").toString();
        // Start is bounded first because it is the lower limit for end. In "hello", replacing 3 to
        // 99 with "p" becomes 3 to 5 and gives "help"; an end before start turns into an insertion
        // at start.
        start = qBound(0, start, int(value.size()));
        end = qBound(start, end, int(value.size()));
        value.replace(start, end - start, text);
        m_item->setProperty("text", value);
    }
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // By the declared property, not its value: Qt asks while the item is
    // still being made.
    if (!item)
        return nullptr;
    // Tested before the dialog property, so a text input declaring both is a field. Qt's
    // accessibility cache takes over the returned interface.
    if (object->inherits("QQuickTextInput") && object->metaObject()->indexOfProperty("a11yName") >= 0)
        return new FieldAccessible(item);
    if (object->metaObject()->indexOfProperty("a11yDialog") >= 0)
        return new DialogAccessible(item);
    return nullptr;
}

}  // namespace

void installKitAccessible()
{
    // installFactory ignores a function already in its list, so without the removal a repeated
    // call would leave this one in its old place. On the first call there is nothing to remove.
    QAccessible::removeFactory(kitFactory);
    QAccessible::installFactory(kitFactory);
}
