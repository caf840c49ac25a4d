import QtQuick
import Vyr

// The title of the register and reset forms, with the way back.
Item {
    id: header
    property string title
    signal back()
    width: parent ? parent.width : 0
    height: headerTitle.implicitHeight

    IconGlyph {
        objectName: header.objectName + "Back"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.arrowBack
        size: Theme.iconL
        color: backArea.containsMouse ? Theme.primaryText : Theme.secondaryText
        MouseArea {
            id: backArea
            anchors.fill: parent
            anchors.margins: -Theme.spaceXs
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: header.back()
        }
        Pressable {
            anchors.fill: parent
            anchors.margins: -Theme.spaceXs
            accessibleName: qsTr("返回")
            onActivated: header.back()
        }
    }

    Text {
        textFormat: Text.PlainText
        id: headerTitle
        anchors.centerIn: parent
        text: header.title
        Accessible.role: Accessible.Heading
        Accessible.name: header.title
        color: Theme.primaryText
        font.pixelSize: Theme.fontHeadline
        font.bold: true
    }
}
