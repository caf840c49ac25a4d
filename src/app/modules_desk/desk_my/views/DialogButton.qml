import QtQuick
import Vyr

// A dialog's button: label colour, border and fill; without `active` it
// shows the plain pointer and ignores presses.
Rectangle {
    id: button

    property string text
    property color textColor: Theme.primaryText
    property color bg: "transparent"
    property color borderColor: Theme.border
    property bool active: true
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.focusable: true
    Accessible.onPressAction: if (button.active) button.clicked()

    // Keyboard: Tab reaches it, Enter or Space presses it.
    activeFocusOnTab: button.active
    Keys.onReturnPressed: (event) => { event.accepted = true; if (button.active) button.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (button.active) button.clicked() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (button.active) button.clicked() }

    implicitWidth: 96
    implicitHeight: 36
    radius: height / 2
    color: area.containsMouse && button.active ? Qt.lighter(bg.a > 0 ? bg : Theme.inputFill, 1.08) : bg
    border.width: 1
    border.color: borderColor

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.text
        color: button.textColor
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.active) button.clicked()
    }

    FocusRing { radiusValue: button.radius; }
}
