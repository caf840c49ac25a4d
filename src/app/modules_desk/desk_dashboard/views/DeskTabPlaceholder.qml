import QtQuick
import Vyr

// A tab whose screen has not been built yet; the account tab already
// offers signing out.
Item {
    id: tab
    objectName: "tabPlaceholder"

    required property DeskDashboardController controller

    Column {
        anchors.centerIn: parent
        spacing: Theme.spaceM

        Text {
            objectName: "tabTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.controller.tabTitle
            color: Theme.primaryText
            font.pixelSize: Theme.fontHeadline
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "此页面即将开放"
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
        // Until the account screen exists: its store history entries.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab.controller.signOutVisible
            spacing: Theme.spaceXl
            LinkText {
                objectName: "ordersLink"
                text: "我的订单"
                onClicked: tab.controller.openOrders()
            }
            LinkText {
                objectName: "couponsLink"
                text: "优惠券"
                onClicked: tab.controller.openCoupons()
            }
        }
        PrimaryButton {
            objectName: "signOutButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            visible: tab.controller.signOutVisible
            text: "退出登录"
            onClicked: tab.controller.signOut()
        }
    }
}
