import QtQuick
import Vyr

// Minimise or close in the top bar: a muted icon; on hover the border
// colour behind minimise, red behind close with a white icon.
Rectangle {
    id: button

    property string glyph
    property bool isClose: false
    signal clicked()

    width: Theme.windowButtonWidth
    height: Theme.topBarHeight
    color: area.containsMouse ? (isClose ? Theme.closeHover : Theme.border) : "transparent"

    IconGlyph {
        anchors.centerIn: parent
        glyph: button.glyph
        size: Theme.iconS
        color: area.containsMouse && button.isClose ? Theme.onDark : Theme.mutedText
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
