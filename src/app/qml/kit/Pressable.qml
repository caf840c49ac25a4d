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
    signal activated()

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
