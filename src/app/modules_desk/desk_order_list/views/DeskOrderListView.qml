pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "我的订单": a card per order, newest first as the service sends them.
Item {
    id: root
    objectName: "deskOrderListView"

    required property DeskOrderListController controller

    PageState {
        anchors.fill: parent
        namePrefix: "orders"
        status: root.controller.status
        emptyGlyph: Icons.receipt
        emptyText: qsTr("暂无订单")
        onRetry: root.controller.retry()
    }

    ListView {
        objectName: "orderList"
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL
        visible: root.controller.status === ListModelBase.Content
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
