/*
 * Gives QML text inputs that declare an "a11yName" property an accessible interface through which
 * assistive tools read, edit and focus them. Qt asks the installed factory for an interface, and
 * the object it gets keeps no copy of the text: reads and writes go to the item's QML properties.
 * Reads pass through shown(), which replaces a masked field's text with mask characters, while
 * edits work on the real text. Both have the same length, so positions mean the same in either.
 */
#include "field_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Whether an item takes part in the accessibility tree: it has the QML
// Accessible attached object (Qt's own rule for its children lists).
bool inTree(const QQuickItem *item)
{
    // Compared by class name, as the attached type belongs to Qt's private headers. Only direct
    // children are looked at, since the attached object is a child of its item.
    for (const QObject *child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return true;
    return false;
}

class FieldAccessible : public QAccessibleObject,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface,
                        public QAccessibleActionInterface {
public:
    // The item is held by a QPointer as well, because the interface can outlive it; the methods
    // test that pointer before they use it.
    explicit FieldAccessible(QQuickItem *input) : QAccessibleObject(input), m_input(input) {}

    bool isValid() const override { return m_input && m_input->window(); }
    QWindow *window() const override { return m_input ? m_input->window() : nullptr; }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRectF scene = m_input->mapRectToScene(QRectF(0, 0, m_input->width(), m_input->height()));
        // Only the corner goes through mapToGlobal(); the size is taken from the scene, so scaling
        // by parent items is included.
        const QPoint origin = m_input->window()->mapToGlobal(scene.topLeft().toPoint());
        return {origin, scene.size().toSize()};
    }
    QAccessibleInterface *parent() const override
    {
        if (!m_input)
            return nullptr;
        // Climbs to the nearest ancestor that is itself in the tree, so plain layout items are
        // passed over. Reaching the window's content item means there is none, and the window
        // becomes the parent.
        for (QQuickItem *p = m_input->parentItem(); p; p = p->parentItem()) {
            if (p == m_input->window()->contentItem())
                break;
            if (inTree(p))
                return QAccessible::queryAccessibleInterface(p);
        }
        return QAccessible::queryAccessibleInterface(m_input->window());
    }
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
        s.focused = m_input->hasActiveFocus();
        s.editable = true;
        s.passwordEdit = masked();
        s.invisible = !m_input->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_input)
            return {};
        switch (t) {
        case QAccessible::Name: return m_input->property("a11yName").toString();
        case QAccessible::Value: return shown();
        default: return {};
        }
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && m_input)
            m_input->setProperty("text", text);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Each cast comes before the conversion to void*: with several base classes their parts
        // lie at different addresses, and a bare this would point to the wrong one.
        switch (type) {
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
    int cursorPosition() const override { return m_input ? m_input->property("cursorPosition").toInt() : 0; }
    void setCursorPosition(int position) override
    {
        if (m_input)
            m_input->setProperty("cursorPosition", position);
    }
    // The interface passes an end position, mid() wants a length. From a masked field this returns
    // mask characters.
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
        if (name == setFocusAction() && m_input)
            m_input->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // 0 is TextInput.Normal; every other echo mode counts as masked, including the one that shows
    // text during editing.
    bool masked() const { return m_input && m_input->property("echoMode").toInt() != 0; }
    QString shown() const
    {
        if (!m_input)
            return {};
        QString text = m_input->property("text").toString();
        if (!masked())
            return text;
        const QString mask = m_input->property("passwordCharacter").toString();
        // One mask character for each character of the text, with a bullet when the field names
        // none.
        return QString(text.size(), mask.isEmpty() ? QChar(0x2022) : mask.front());
    }
    void edit(int start, int end, const QString &text)
    {
        if (!m_input)
            return;
        QString value = m_input->property("text").toString();
        // Positions from outside are brought into range first, end not below start. On "abcd",
        // replacing 2 to 9 with "X" gives "abX"; a reversed range such as 3 to 1 becomes an
        // insertion at 3.
        start = qBound(0, start, int(value.size()));
        end = qBound(start, end, int(value.size()));
        value.replace(start, end - start, text);
        m_input->setProperty("text", value);
    }

    QPointer<QQuickItem> m_input;
};

// The class name Qt passes is ignored; the object itself decides.
QAccessibleInterface *fieldFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // By the declared property, not its value: Qt asks while the item is
    // still being made.
    if (item && object->inherits("QQuickTextInput") && object->metaObject()->indexOfProperty("a11yName") >= 0)
        return new FieldAccessible(item);
    // Null tells Qt to look further, so other items keep their usual interface.
    return nullptr;
}

}  // namespace

void installFieldAccessible()
{
    // Qt asks the factory installed last first. Removing and adding it again moves it to the front
    // without a second entry.
    QAccessible::removeFactory(fieldFactory);
    QAccessible::installFactory(fieldFactory);
}
