pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "优惠券": the three tabs of the user's coupons.
Item {
    id: root
    objectName: "deskCouponView"

    required property DeskCouponController controller

    // Every build starts on the first tab with fresh data.
    Component.onCompleted: root.controller.reload()

    Spinner {
        anchors.centerIn: parent
        visible: root.controller.status === CouponPageStatus.Loading
    }

    Column {
        objectName: "couponsError"
        anchors.centerIn: parent
        visible: root.controller.status === CouponPageStatus.Error
        spacing: Theme.spaceM
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.errorOutline
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "加载失败"
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
        PrimaryButton {
            objectName: "couponsRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            text: "重试"
            onClicked: root.controller.retry()
        }
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL
        visible: root.controller.status === CouponPageStatus.Content

        SegmentedBar {
            id: tabs
            anchors.horizontalCenter: parent.horizontalCenter
            titles: root.controller.tabTitles
            currentIndex: root.controller.currentTab
            segmentName: "couponTab"
            onSelected: (index) => root.controller.switchTab(index)
        }

        Column {
            objectName: "couponTabEmpty"
            anchors.centerIn: parent
            visible: root.controller.isEmpty
            spacing: Theme.spaceS
            IconGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.ticket
                size: 48
                color: Theme.mutedText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "couponEmptyText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.controller.emptyText
                color: Theme.mutedText
                font.pixelSize: Theme.fontBody
            }
        }

        ListView {
            objectName: "couponList"
            anchors.top: tabs.bottom
            anchors.topMargin: Theme.spaceL
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: !root.controller.isEmpty
            spacing: 10
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.controller.showItems
            bottomMargin: Theme.spaceL
            delegate: CouponCard {
                width: ListView.view.width
                onUse: root.controller.useCoupon()
            }
        }
    }
}
