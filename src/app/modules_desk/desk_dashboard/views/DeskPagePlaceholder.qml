import QtQuick
import Vyr

// A pushed page whose screen has not been built yet.
Item {
    id: page
    objectName: "pagePlaceholder"

    required property string title

    Column {
        anchors.centerIn: parent
        spacing: Theme.spaceS

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            color: Theme.primaryText
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("此页面即将开放")
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
    }
}
