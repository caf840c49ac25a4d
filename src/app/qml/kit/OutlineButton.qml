import QtQuick
import Vyr

// The secondary action beside a PrimaryButton: accent outline and label on
// the card colour, round ends.
Rectangle {
    id: button

    property string text
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled) button.clicked()

    // Keyboard: Tab reaches it, Enter or Space presses it.
    activeFocusOnTab: button.enabled
    Keys.onReturnPressed: (event) => { event.accepted = true; if (button.enabled) button.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (button.enabled) button.clicked() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (button.enabled) button.clicked() }

    implicitHeight: Theme.fieldHeight
    radius: height / 2
    color: area.pressed ? Qt.darker(Theme.card, 1.1) : area.containsMouse ? Qt.lighter(Theme.card, 1.15) : Theme.card
    border.width: 1
    border.color: Theme.accent

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.text
        color: Theme.accent
        font.pixelSize: Theme.fontSubtitle
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    FocusRing { radiusValue: button.radius; }
}
