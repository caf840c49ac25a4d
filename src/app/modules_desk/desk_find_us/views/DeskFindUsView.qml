import QtQuick
import Vyr

// "官网/防丢失": the website address as a QR code and as text, and save,
// copy and open.
Item {
    id: root
    objectName: "deskFindUsView"

    required property DeskFindUsController controller

    Column {
        anchors.centerIn: parent
        spacing: Theme.spaceL

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("扫描二维码或跳转链接访问官网，建议保存到本地防止丢失")
            color: Theme.secondaryText
            font.pixelSize: Theme.fontBody
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160 + 2 * 14
            height: width
            radius: Theme.radiusL
            color: "white"
            QrCode {
                objectName: "findUsQr"
                x: 14
                y: 14
                width: 160
                height: 160
                text: root.controller.url
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "findUsUrl"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.controller.url
            color: Theme.accent
            font.pixelSize: Theme.fontSubtitle
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 14
            ActionPill {
                objectName: "findUsSave"
                primary: true
                glyph: Icons.systemUpdate
                text: qsTr("永久保存")
                onClicked: root.controller.saveQr()
            }
            ActionPill {
                objectName: "findUsCopy"
                glyph: Icons.copy
                text: qsTr("复制地址")
                onClicked: root.controller.copyUrl()
            }
            ActionPill {
                objectName: "findUsOpen"
                glyph: Icons.language
                text: qsTr("访问官网")
                onClicked: root.controller.openSite()
            }
        }
    }
}
