import QtQuick
import Vyr

// "诊断信息": the report's rows grouped under their section titles, and
// "更新路由数据" and "复制" below them.
Item {
    id: root
    objectName: "deskDiagnosticsView"

    required property DeskDiagnosticsController controller

    ListView {
        id: list
        objectName: "diagnosticsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: footer.top
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceS
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller.rows
        section.property: "section"
        section.delegate: Item {
            id: header
            required property string section
            width: ListView.view.width
            height: 34
            Text {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Theme.spaceXs
                text: header.section
                color: Theme.accent
                font.pixelSize: Theme.fontBody
                font.weight: Font.Bold
            }
        }
        delegate: Rectangle {
            id: row
            required property string key
            required property string label
            required property string value
            required property int index
            objectName: "diagRow_" + key
            width: ListView.view.width
            height: Math.max(32, valueText.implicitHeight + Theme.spaceS)
            color: index % 2 === 0 ? Theme.card : "transparent"
            radius: Theme.radiusS

            Text {
                textFormat: Text.PlainText
                id: labelText
                x: Theme.spaceM
                width: 96
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                color: Theme.secondaryText
                font.pixelSize: Theme.fontBody
                elide: Text.ElideRight
            }
            TextEdit {
                textFormat: TextEdit.PlainText
                id: valueText
                objectName: "diagValue_" + row.key
                anchors.left: labelText.right
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceM
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                color: Theme.primaryText
                font.pixelSize: Theme.fontBody
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                selectionColor: Theme.accent
                selectedTextColor: Theme.onAccent
            }
        }
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.fieldHeight + 2 * Theme.spaceL

        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceXl
            anchors.right: routeButton.left
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("每 2 秒自动刷新。内容不含账号密码、登录凭证或密钥，可放心发给客服。")
            color: Theme.mutedText
            font.pixelSize: Theme.fontCaption
            wrapMode: Text.Wrap
        }
        OutlineButton {
            id: routeButton
            objectName: "diagUpdateRoutes"
            anchors.right: copyButton.left
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            text: root.controller.routeUpdateText
            enabled: !root.controller.updatingRoutes
            onClicked: root.controller.updateRouteData()
        }
        PrimaryButton {
            id: copyButton
            objectName: "diagCopy"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceXl
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            text: qsTr("复制")
            focus: true
            onClicked: root.controller.copy()
        }
    }
}
