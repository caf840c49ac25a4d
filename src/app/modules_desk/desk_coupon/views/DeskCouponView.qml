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

    Item {
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL

        SegmentedBar {
            id: tabs
            anchors.horizontalCenter: parent.horizontalCenter
            titles: root.controller.tabTitles
            currentIndex: root.controller.currentTab
            segmentName: "couponTab"
            onSelected: (index) => root.controller.switchTab(index)
        }

        PageState {
            anchors.top: tabs.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            namePrefix: "coupons"
            status: root.controller.status
            emptyGlyph: Icons.ticket
            emptyText: root.controller.emptyText
            onRetry: root.controller.retry()
        }

        ListView {
            objectName: "couponList"
            anchors.top: tabs.bottom
            anchors.topMargin: Theme.spaceL
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: root.controller.status === ListModelBase.Content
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
