import QtQuick
import Vyr

// A clickable text in the accent colour.
Text {
    textFormat: Text.PlainText
    id: link
    signal clicked()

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
}
