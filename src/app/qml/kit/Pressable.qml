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
    property string label
    property string detail
    // A tab of a set (the side navigation, a choice of pages), or a choice
    // that is on or off.
    property bool isTab: false
    property bool checkable: false
    property bool checked: false
    signal activated()

    Accessible.role: pressable.isTab ? Accessible.PageTab : pressable.checkable ? Accessible.CheckBox : Accessible.Button
    Accessible.name: pressable.label
    Accessible.description: pressable.detail
    Accessible.focusable: pressable.pressEnabled
    Accessible.checkable: pressable.checkable
    Accessible.checked: pressable.checked
    Accessible.selectable: pressable.isTab
    Accessible.selected: pressable.isTab && pressable.checked
    Accessible.onPressAction: if (pressable.pressEnabled) pressable.activated()
    Accessible.onToggleAction: if (pressable.pressEnabled) pressable.activated()

    activeFocusOnTab: pressable.pressEnabled
    Keys.onReturnPressed: (event) => { event.accepted = true; if (pressable.pressEnabled) pressable.activated() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (pressable.pressEnabled) pressable.activated() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (pressable.pressEnabled) pressable.activated() }

    FocusRing {
        z: 100
        anchors.margins: pressable.focusInset - 3
        radiusValue: pressable.focusRadius
    }
}
