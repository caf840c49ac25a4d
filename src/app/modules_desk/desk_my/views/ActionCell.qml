import QtQuick
import Vyr

// One cell of the action grid: an icon (with the badge dot), the label and
// its trailing text; a blank cell keeps its place and shows nothing.
Pressable {
    id: cell

    property string glyph
    property string label
    property string trailing
    accessibleName: (cell.label + " " + cell.trailing.trim()).trim()
    property bool badge: false
    property bool blank: false
    signal pressed()

    height: 84
    pressEnabled: !cell.blank
    focusRadius: Theme.radiusL
    focusInset: Theme.spaceXs + 3  // the ring on the hover ground's edge
    onActivated: cell.pressed()

    Rectangle {
        anchors.fill: parent
        anchors.margins: Theme.spaceXs
        radius: Theme.radiusL
        color: area.containsMouse && !cell.blank ? Theme.inputFill : "transparent"
    }

    Column {
        anchors.centerIn: parent
        spacing: Theme.spaceS
        visible: !cell.blank

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            IconGlyph {
                anchors.centerIn: parent
                glyph: cell.glyph
                size: 26
                color: Theme.accent
            }
            BadgeDot {
                objectName: cell.objectName + "Badge"
                anchors.right: parent.right
                anchors.top: parent.top
                visible: cell.badge
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: cell.objectName + "Text"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, cell.width - Theme.spaceS)
            elide: Text.ElideRight
            text: cell.label + cell.trailing
            color: Theme.primaryText
            font.pixelSize: Theme.fontBody
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !cell.blank
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.pressed()
    }
}
