import QtQuick
import Vyr

// The verification-code button beside the code field: accent while a code
// may be requested, muted and deaf to clicks during the countdown.
Rectangle {
    id: button

    property string text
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

    implicitWidth: Theme.codeButtonWidth
    implicitHeight: Theme.fieldHeight
    radius: Theme.radiusS
    color: active && area.containsMouse ? Theme.alpha(Theme.accent, 0.08) : "transparent"
    border.width: 1
    border.color: active ? Theme.accent : Theme.border

    Text {
        textFormat: Text.PlainText
        objectName: button.objectName + "Label"
        anchors.centerIn: parent
        text: button.text
        color: button.active ? Theme.accent : Theme.mutedText
        font.pixelSize: Theme.fontBody
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    FocusRing { radiusValue: button.radius; }
}
