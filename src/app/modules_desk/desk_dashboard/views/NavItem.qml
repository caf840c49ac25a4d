import QtQuick
import Vyr

// One item of the side navigation: icon over label, accent when selected,
// an optional badge dot at the icon's top-right corner.
Pressable {
    id: item

    property string glyph
    property string label
    property bool selected: false
    property bool badge: false
    signal clicked()

    accessibleName: item.label
    isTab: true
    checked: item.selected

    focusRadius: Theme.radiusM
    focusInset: Theme.spaceXs
    onActivated: item.clicked()

    width: parent ? parent.width : Theme.sideNavWidth
    height: column.implicitHeight + Theme.spaceM

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: Theme.spaceM
        spacing: 5

        IconGlyph {
            id: icon
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: item.glyph
            size: Theme.iconL
            color: item.selected ? Theme.accent : Theme.alpha(Theme.onDark, area.containsMouse ? 0.8 : 0.4)

            BadgeDot {
                objectName: item.objectName + "Badge"
                visible: item.badge
                x: parent.width - size / 2
                y: -size / 2
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: item.objectName + "Label"
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.label
            color: item.selected ? Theme.accent : Theme.alpha(Theme.onDark, area.containsMouse ? 0.8 : 0.45)
            font.pixelSize: Theme.fontBody
            font.weight: item.selected ? Font.Bold : Font.Normal
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
