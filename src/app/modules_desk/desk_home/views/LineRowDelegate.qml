import QtQuick
import Vyr

// One row of the line drawer: a group's header, the tab's "fastest line"
// choice, or a line with its flag, name, label badge, measured latency and,
// when it is the current line, the check mark.
Pressable {
    id: row
    required property bool header
    required property string title
    required property var lineId
    required property string label
    required property string imageUrl
    required property bool selected
    required property bool fastest
    required property string latency
    required property int latencyLevel
    signal picked(var lineId)

    objectName: row.header ? "lineGroup" : "lineRow" + row.lineId
    height: row.header ? 32 : 48
    pressEnabled: !row.header
    // A line: its name, with its tier and latency; the current one checked.
    accessibleName: row.title
    accessibleDescription: (row.label + " " + row.latency).trim()
    listItem: !row.header
    heading: row.header
    checked: row.selected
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
            visible: !row.fastest
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 20
            radius: 2
            url: row.imageUrl
        }

        IconGlyph {
            visible: row.fastest
            anchors.centerIn: flag
            glyph: Icons.flashOn
            size: Theme.iconM
            color: Theme.accent
        }

        Text {
            textFormat: Text.PlainText
            id: name
            anchors.left: flag.right
            anchors.leftMargin: Theme.spaceS
            anchors.right: badge.visible ? badge.left : latencyText.left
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
            anchors.right: latencyText.left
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

        Text {
            id: latencyText
            objectName: "lineLatency" + row.lineId
            textFormat: Text.PlainText
            anchors.right: mark.left
            anchors.rightMargin: row.latency.length > 0 ? Theme.spaceS : 0
            anchors.verticalCenter: parent.verticalCenter
            width: row.latency.length > 0 ? implicitWidth : 0
            text: row.latency
            font.pixelSize: Theme.fontCaption
            color: [Theme.mutedText, Theme.latencyGood, Theme.latencyFair, Theme.latencyPoor, Theme.latencyPoor][row.latencyLevel]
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
