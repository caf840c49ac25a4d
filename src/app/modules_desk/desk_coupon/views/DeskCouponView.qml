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

        // The segmented bar.
        Rectangle {
            id: tabs
            anchors.horizontalCenter: parent.horizontalCenter
            width: 3 * 110 + 8
            height: 36
            radius: height / 2
            color: Theme.inputFill
            border.width: 1
            border.color: Theme.border
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: root.controller.tabTitles
                    Rectangle {
                        id: segment
                        required property int index
                        required property string modelData
                        readonly property bool selected: root.controller.currentTab === index
                        objectName: "couponTab" + index
                        width: 110
                        height: 28
                        radius: height / 2
                        color: selected ? Theme.accent : "transparent"
                        Text {
                            anchors.centerIn: parent
                            text: segment.modelData
                            color: segment.selected ? Theme.onAccent : Theme.secondaryText
                            font.pixelSize: Theme.fontBody
                            font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.switchTab(segment.index)
                        }
                    }
                }
            }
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
