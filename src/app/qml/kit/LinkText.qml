import QtQuick
import Vyr

// A clickable text in the accent colour.
Text {
    textFormat: Text.PlainText
    id: link
    signal clicked()
    property string accessibleDescription: ""

    Accessible.role: Accessible.Link
    Accessible.name: link.text
    Accessible.description: link.accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: if (link.enabled) link.clicked()

    // Keyboard: Tab reaches it, Enter or Space presses it.
    activeFocusOnTab: link.enabled
    Keys.onReturnPressed: (event) => { event.accepted = true; if (link.enabled) link.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (link.enabled) link.clicked() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (link.enabled) link.clicked() }

    color: Theme.accent
    font.pixelSize: Theme.fontBody
    opacity: area.containsMouse ? 0.8 : 1

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -Theme.spaceXs
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }

    FocusRing { radiusValue: 2; }
}
