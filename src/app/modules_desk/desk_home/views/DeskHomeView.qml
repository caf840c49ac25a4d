import QtQuick
import Vyr

// The home tab: notice band, route-mode button, connect button, line
// selector and banners; the line drawer slides over it from the right.
Item {
    id: root
    objectName: "deskHomeView"

    required property DeskHomeController controller

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: Theme.spaceL
        width: parent.width - 2 * Theme.spaceXl
        spacing: Theme.spaceL

        HomeMarquee {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(400, parent.width)
            height: implicitHeight
            model: root.controller.marquees
            onItemClicked: (link) => root.controller.openLink(link)
        }

        HomePill {
            objectName: "routeModeButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.controller.routeModeVisible
            width: Math.max(150, wholeWidth)
            height: 36
            glyph: root.controller.smartMode ? Icons.shuffle : Icons.globe
            text: root.controller.currentModeName
            onClicked: root.controller.openRouteMode()
        }

        ConnectButton {
            anchors.horizontalCenter: parent.horizontalCenter
            controller: root.controller
        }

        HomePill {
            objectName: "lineSelector"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            height: 46
            showImage: true
            imageUrl: root.controller.currentLineImage
            text: root.controller.lineButtonText
            onClicked: root.controller.openLineList()
        }
    }

    // Under the line selector, so nothing else moves: traffic blocked after
    // a failed reconnect, or DNS beside the tunnel.
    Text {
        objectName: "protectionNote"
        x: column.x + (column.width - width) / 2
        y: column.y + column.height + Math.max(Theme.spaceXxs, (banner.y - column.y - column.height - height) / 2)
        width: Math.min(420, column.width)
        visible: text.length > 0
        textFormat: Text.PlainText
        text: root.controller.protectionNote
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: Theme.badgeRed
        font.pixelSize: Theme.fontCaption
    }

    HomeBanner {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spaceXl
        height: 80
        visible: root.controller.bannerVisible
        model: root.controller.banners
        onItemClicked: (link) => root.controller.openLink(link)
        onCloseClicked: root.controller.closeBanner()
    }

    LineDrawer {
        anchors.fill: parent
        controller: root.controller
    }
}
