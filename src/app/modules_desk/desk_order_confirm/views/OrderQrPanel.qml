pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The order's payment: the amount and the QR code of its payment page on
// the left, "购买须知" and the two buttons on the right.
Item {
    id: panel
    objectName: "orderQrPanel"

    required property string amount
    required property string payUrl
    signal done()

    Row {
        anchors.centerIn: parent
        spacing: Theme.spaceXxl

        Column {
            spacing: Theme.spaceM

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    textFormat: Text.PlainText
                    anchors.baseline: amountText.baseline
                    text: qsTr("应付金额：")
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontBody
                }
                Text {
                    textFormat: Text.PlainText
                    id: amountText
                    objectName: "orderAmount"
                    text: "¥" + panel.amount
                    color: Theme.accent
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.Bold
                }
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200 + 2 * 14
                height: width
                radius: Theme.radiusS
                color: "white"
                QrCode {
                    objectName: "orderQr"
                    x: 14
                    y: 14
                    width: 200
                    height: 200
                    text: panel.payUrl
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("用浏览器/手机相机/第三方扫码工具\n扫码跳转至浏览器进行支付")
                color: Theme.secondaryText
                font.pixelSize: Theme.fontCaption
                lineHeight: 1.3
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: 260
            spacing: Theme.spaceL

            Rectangle {
                objectName: "purchaseNotes"
                width: parent.width
                height: notes.implicitHeight + 2 * Theme.spaceM
                radius: Theme.radiusM
                color: Theme.card
                border.width: 1
                border.color: Theme.border
                Column {
                    id: notes
                    x: Theme.spaceM
                    y: Theme.spaceM
                    width: parent.width - 2 * Theme.spaceM
                    spacing: Theme.spaceS
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("购买须知")
                        color: Theme.accent
                        font.pixelSize: Theme.fontSubtitle
                        font.weight: Font.Bold
                    }
                    Repeater {
                        id: noteLines
                        model: [qsTr("1. 支付成功以\"付款成功并时间到账\"为准"),
                                qsTr("2. 支付过程中出现问题请先断开加速器"),
                                qsTr("3. 15分钟后重启APP或重新登录发现还未到账，请向我们反馈，确认后会补偿并赠送1-10天")]
                        Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            width: 260 - 2 * Theme.spaceM
                            wrapMode: Text.Wrap
                            text: modelData
                            color: Theme.secondaryText
                            font.pixelSize: Theme.fontCaption
                            lineHeight: 1.3
                        }
                    }
                }
            }
            PrimaryButton {
                objectName: "payDone"
                width: parent.width
                text: qsTr("支付完成")
                onClicked: panel.done()
            }
            OutlineButton {
                objectName: "payCancel"
                width: parent.width
                text: qsTr("取消支付")
                onClicked: panel.done()
            }
        }
    }
}
