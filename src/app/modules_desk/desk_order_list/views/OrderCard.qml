pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// One order: package and bonus days with the state tag, then order number,
// payment method and time, and the amount at the right.
Rectangle {
    id: card
    objectName: "orderCard_" + orderId

    required property string orderId
    required property string heading
    required property string giveDayText
    required property string stateText
    required property int stateKind
    required property bool showOrderId
    required property string payType
    required property string dateStr
    required property string amountText
    signal copyRequested(string orderId)

    // paid, processing, unpaid
    readonly property color stateColor: [Theme.accent, Theme.info, Theme.mutedText][stateKind]

    height: column.implicitHeight + 2 * Theme.spaceM
    radius: Theme.radiusL
    color: Theme.card
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: Theme.spaceL
        y: Theme.spaceM
        width: parent.width - 2 * Theme.spaceL
        spacing: Theme.spaceS

        Item {
            width: parent.width
            height: Math.max(headingRow.implicitHeight, tag.height)
            Row {
                id: headingRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spaceXs
                Text {
                    textFormat: Text.PlainText
                    text: card.heading
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontSubtitle
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.baseline: parent.children[0].baseline
                    visible: card.giveDayText.length > 0
                    text: card.giveDayText
                    color: Theme.accent
                    font.pixelSize: Theme.fontBody
                }
            }
            Rectangle {
                id: tag
                objectName: "orderState"
                property alias text: tagText.text
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: tagText.implicitWidth + 2 * Theme.spaceS
                height: tagText.implicitHeight + 4
                radius: Theme.radiusS
                color: Qt.rgba(card.stateColor.r, card.stateColor.g, card.stateColor.b, 0.1)
                Text {
                    textFormat: Text.PlainText
                    id: tagText
                    anchors.centerIn: parent
                    text: card.stateText
                    color: card.stateColor
                    font.pixelSize: Theme.fontCaption
                }
            }
        }

        Item {
            width: parent.width
            height: info.implicitHeight
            Column {
                id: info
                spacing: Theme.spaceXs
                Row {
                    visible: card.showOrderId
                    spacing: Theme.spaceXs
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("订单号：") + card.orderId
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontCaption
                    }
                    IconGlyph {
                        objectName: "orderCopy"
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.copy
                        size: 14
                        color: Theme.mutedText
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            cursorShape: Qt.PointingHandCursor
                            onClicked: card.copyRequested(card.orderId)
                        }
                        Pressable {
                            anchors.fill: parent
                            anchors.margins: -4
                            accessibleName: qsTr("复制订单号")
                            onActivated: card.copyRequested(card.orderId)
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: card.payType.length > 0
                    text: qsTr("支付方式：") + card.payType
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontCaption
                }
                Text {
                    textFormat: Text.PlainText
                    visible: card.dateStr.length > 0
                    text: qsTr("下单时间：") + card.dateStr
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontCaption
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "orderAmount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.amountText.length > 0
                text: "¥" + card.amountText
                color: Theme.accent
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
            }
        }
    }
}
