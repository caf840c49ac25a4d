pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "我的订单": a card per order, newest first as the service sends them.
Item {
    id: root
    objectName: "deskOrderListView"

    required property DeskOrderListController controller

    Spinner {
        anchors.centerIn: parent
        visible: root.controller.isLoading
    }

    Column {
        objectName: "ordersEmpty"
        anchors.centerIn: parent
        visible: !root.controller.isLoading && root.controller.isEmpty
        spacing: Theme.spaceS
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.receipt
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无订单"
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
    }

    ListView {
        objectName: "orderList"
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL
        visible: !root.controller.isLoading && !root.controller.isEmpty
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller.orders
        bottomMargin: Theme.spaceL
        delegate: OrderCard {
            width: ListView.view.width
            onCopyRequested: (orderId) => root.controller.copyOrderId(orderId)
        }
    }
}
