import QtQuick
import Vyr

// A rounded button of the home screen: a leading picture or icon, a text
// and a chevron (the route-mode button and the line selector).
Rectangle {
    id: pill
    property string text
    property string glyph
    property string imageUrl
    property bool showImage: false
    property int imageWidth: 24
    property int imageHeight: 18
    signal clicked()
    // The width that shows the whole text (for a pill that grows with it).
    readonly property real wholeWidth: Theme.spaceM + Theme.iconM + Theme.spaceS + label.implicitWidth
                                       + Theme.spaceS + Theme.iconM + Theme.spaceS

    radius: height / 2
    color: area.containsMouse ? Qt.lighter(Theme.card, 1.15) : Theme.card
    border.width: 1
    border.color: Theme.border

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: Theme.spaceM
        anchors.right: chevron.left
        anchors.rightMargin: Theme.spaceS
        spacing: Theme.spaceS

        CachedImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.showImage
            width: pill.imageWidth
            height: pill.imageHeight
            radius: 2
            url: pill.imageUrl
        }
        IconGlyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: !pill.showImage
            glyph: pill.glyph
            size: Theme.iconM
            color: Theme.accent
        }
        Text {
            id: label
            textFormat: Text.PlainText
            objectName: pill.objectName + "Text"
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - Theme.iconM - Theme.spaceS
            text: pill.text
            elide: Text.ElideRight
            color: Theme.primaryText
            font.pixelSize: Theme.fontBody
        }
    }

    IconGlyph {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: Theme.spaceS
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.chevronRight
        size: Theme.iconM
        color: Theme.mutedText
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
    Pressable {
        anchors.fill: parent
        focusRadius: pill.radius
        accessibleName: pill.text
        onActivated: pill.clicked()
    }
}
