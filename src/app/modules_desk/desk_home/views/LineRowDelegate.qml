import QtQuick
import Vyr

// One row of the line drawer: a group's header, or a line with its flag,
// name, label badge and, when it is the current line, the check mark.
Pressable {
    id: row
    required property bool header
    required property string title
    required property var lineId
    required property string label
    required property string imageUrl
    required property bool selected
    signal picked(var lineId)

    objectName: row.header ? "lineGroup" : "lineRow" + row.lineId
    height: row.header ? 32 : 48
    pressEnabled: !row.header
    focusInset: Theme.spaceS
    onActivated: row.picked(row.lineId)

    Text {
        textFormat: Text.PlainText
        visible: row.header
        anchors.left: parent.left
        anchors.leftMargin: Theme.spaceL
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spaceXs
        text: row.title
        color: Theme.mutedText
        font.pixelSize: Theme.fontCaption
    }

    Rectangle {
        visible: !row.header
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceS
        anchors.rightMargin: Theme.spaceS
        radius: Theme.radiusS
        color: row.selected ? Theme.alpha(Theme.accent, 0.10) : area.containsMouse ? Theme.card : "transparent"

        Rectangle {
            visible: row.selected
            width: 3
            height: parent.height - 2 * Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            radius: 1.5
            color: Theme.accent
        }

        CachedImage {
            id: flag
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 20
            radius: 2
            url: row.imageUrl
        }

        Text {
            textFormat: Text.PlainText
            id: name
            anchors.left: flag.right
            anchors.leftMargin: Theme.spaceS
            anchors.right: badge.visible ? badge.left : mark.left
            anchors.rightMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            elide: Text.ElideRight
            color: row.selected ? Theme.accent : Theme.primaryText
            font.pixelSize: Theme.fontBody
        }

        Rectangle {
            id: badge
            visible: row.label.length > 0
            anchors.right: mark.left
            anchors.rightMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 2 * Theme.spaceXs
            height: badgeText.implicitHeight + 2
            radius: Theme.radiusS
            color: Theme.badgeRed
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: row.label
                color: Theme.onDark
                font.pixelSize: Theme.fontCaption - 1
            }
        }

        IconGlyph {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.check
            size: Theme.iconM
            color: Theme.accent
            opacity: row.selected ? 1 : 0
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.picked(row.lineId)
        }
    }
}
