import QtQuick
import Vyr

// One membership: icon, title, "未开通" or its expiry, and "开通"/"续费".
Rectangle {
    id: tag

    property string title
    property string subtitle
    property bool expired
    property bool svip
    signal action()

    height: 64
    radius: Theme.radiusL
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.alpha(Theme.accent, tag.svip ? 0.28 : 0.12) }
        GradientStop { position: 1; color: Theme.alpha(Theme.accent, tag.svip ? 0.10 : 0.04) }
    }
    border.width: 1
    border.color: Theme.alpha(Theme.accent, tag.svip ? 0.5 : 0.25)

    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spaceM
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spaceS
        IconGlyph {
            anchors.verticalCenter: parent.verticalCenter
            glyph: tag.svip ? Icons.diamond : Icons.premium
            size: 28
            color: Theme.accent
            opacity: tag.expired ? 0.5 : 1
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: tag.title
                color: Theme.accent
                font.pixelSize: Theme.fontSubtitle
                font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                objectName: tag.objectName + "Subtitle"
                text: tag.subtitle
                color: tag.expired ? Theme.mutedText : Theme.secondaryText
                font.pixelSize: Theme.fontCaption
            }
        }
    }

    Rectangle {
        objectName: tag.objectName + "Button"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spaceM
        anchors.verticalCenter: parent.verticalCenter
        width: buttonText.implicitWidth + 2 * Theme.spaceM
        height: 26
        radius: height / 2
        color: buttonArea.containsMouse ? Qt.lighter(Theme.accent, 1.06) : Theme.accent
        Text {
            textFormat: Text.PlainText
            id: buttonText
            anchors.centerIn: parent
            text: tag.expired ? qsTr("开通") : qsTr("续费")
            color: Theme.onAccent
            font.pixelSize: Theme.fontCaption
            font.weight: Font.Bold
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tag.action()
        }
        Pressable {
            anchors.fill: parent
            accessibleName: (tag.expired ? qsTr("开通") : qsTr("续费")) + " " + tag.title
            accessibleDescription: tag.subtitle
            onActivated: tag.action()
        }
    }
}
