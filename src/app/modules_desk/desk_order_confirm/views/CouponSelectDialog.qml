pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "选择优惠券": none, or one of the coupons usable for the package.
Modal {
    id: dialog
    objectName: "couponDialog"

    required property DeskOrderConfirmController controller
    onDismissRequested: dialog.controller.closeCouponDialog()

    component Option: Item {
        id: option
        property bool selected
        property string valueText
        property string label
        signal picked()
        width: parent ? parent.width : 0
        height: 52
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusM
            color: optionArea.containsMouse ? Theme.inputFill : "transparent"
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceS
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spaceM
            IconGlyph {
                anchors.verticalCenter: parent.verticalCenter
                glyph: option.selected ? Icons.radioOn : Icons.radioOff
                size: 20
                color: option.selected ? Theme.accent : Theme.mutedText
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: option.valueText.length > 0
                text: option.valueText
                color: Theme.accent
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: option.label
                color: Theme.primaryText
                font.pixelSize: Theme.fontBody
            }
        }
        MouseArea {
            id: optionArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: option.picked()
        }
        Pressable {
            anchors.fill: parent
            focusRadius: Theme.radiusM
            radio: true
            checked: option.selected
            accessibleName: (option.valueText + " " + option.label).trim()
            onActivated: option.picked()
        }
    }

    DialogFrame {
        id: frame
        anchors.centerIn: parent
        width: 420
        title: qsTr("选择优惠券")
        onCloseRequested: dialog.controller.closeCouponDialog()

        Rectangle { width: parent.width; height: 1; color: Theme.border }
        Option {
            objectName: "couponNone"
            label: qsTr("暂不使用优惠券")
            selected: !dialog.controller.hasCoupon
            onPicked: dialog.controller.chooseCoupon(-1)
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }

        Item {
            // At most 400 high in all: title, dividers and the first option take the rest.
            width: parent.width
            height: Math.min(400 - 2 * 28 - 40 - 52 - 2 - 3 * Theme.spaceM,
                             Math.max(60, list.contentHeight))

            PageState {
                anchors.fill: parent
                compact: true
                namePrefix: "coupons"
                status: dialog.controller.couponsStatus
                emptyText: qsTr("暂无可用优惠券")
                onRetry: dialog.controller.retryCoupons()
            }
            ListView {
                id: list
                anchors.fill: parent
                visible: dialog.controller.couponsStatus === ListModelBase.Content
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.controller.coupons
                delegate: Option {
                    id: couponOption
                    required property int couponId
                    required property string displayText
                    required property string desc
                    required selected
                    objectName: "couponOption" + couponId
                    width: ListView.view.width
                    valueText: displayText
                    label: desc
                    onPicked: dialog.controller.chooseCoupon(couponOption.couponId)
                }
            }
        }
    }
}
