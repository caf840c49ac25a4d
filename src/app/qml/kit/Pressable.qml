import QtQuick
import Vyr

// A plain area that acts like a button from the keyboard: Tab reaches it
// while it can be pressed, Enter or Space raises `activated`, and the focus
// ring shows around it. Mouse handling stays with the user's own MouseArea.
Item {
    id: pressable

    property bool pressEnabled: true
    property real focusRadius: Theme.radiusS
    property real focusInset: 0
    // What a screen reader says of it: its name, and what else it shows.
    property string accessibleName
    property string accessibleDescription
    // A tab of a set (the side navigation, a choice of pages), an item of a
    // list to choose from, or a choice that is on or off; `checked` is the
    // tab or item selected, or the choice on.
    property bool isTab: false
    property bool listItem: false
    // One of a set of choices, of which one is chosen (`checked`).
    property bool radio: false
    // Not pressable: the title of what follows.
    property bool heading: false
    property bool checkable: false
    property bool checked: false
    signal activated()

    Accessible.role: pressable.heading ? Accessible.Heading
                   : pressable.isTab ? Accessible.PageTab
                   : pressable.listItem ? Accessible.ListItem
                   : pressable.radio ? Accessible.RadioButton
                   : pressable.checkable ? Accessible.CheckBox : Accessible.Button
    Accessible.name: pressable.accessibleName
    Accessible.description: pressable.accessibleDescription
    Accessible.focusable: pressable.pressEnabled
    Accessible.checkable: pressable.checkable || pressable.radio
    Accessible.checked: pressable.checked
    Accessible.selectable: pressable.isTab || pressable.listItem
    Accessible.selected: (pressable.isTab || pressable.listItem) && pressable.checked
    Accessible.onPressAction: if (pressable.pressEnabled) pressable.activated()
    Accessible.onToggleAction: if (pressable.pressEnabled) pressable.activated()

    activeFocusOnTab: pressable.pressEnabled
    // Without, Enter is left to what holds it (a dialog's main action).
    property bool enterActivates: true
    Keys.onReturnPressed: (event) => { event.accepted = pressable.enterActivates; if (pressable.enterActivates && pressable.pressEnabled) pressable.activated() }
    Keys.onEnterPressed: (event) => { event.accepted = pressable.enterActivates; if (pressable.enterActivates && pressable.pressEnabled) pressable.activated() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (pressable.pressEnabled) pressable.activated() }

    FocusRing {
        z: 100
        anchors.margins: pressable.focusInset - 3
        radiusValue: pressable.focusRadius
    }
}
