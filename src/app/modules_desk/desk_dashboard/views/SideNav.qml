import QtQuick
import Vyr

// The dashboard's side navigation: logo, name, the three tabs, version.
Rectangle {
    id: nav

    required property DeskDashboardController controller

    width: Theme.sideNavWidth
    color: Theme.surface

    Column {
        id: head
        anchors.top: parent.top
        anchors.topMargin: 42
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6

        AppLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 40
        }

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: Theme.appName
            color: Theme.alpha(Theme.onDark, 0.85)
            font.pixelSize: Theme.fontBody
            font.weight: Font.Bold
            font.letterSpacing: 1
        }
    }

    // The items sit in the middle of the space between head and version.
    Item {
        anchors.top: head.bottom
        anchors.bottom: version.top
        anchors.left: parent.left
        anchors.right: parent.right

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width

            NavItem {
                objectName: "navHome"
                glyph: Icons.home
                label: qsTr("首页")
                selected: nav.controller.selectedNav === DeskDashboardController.Home
                onClicked: nav.controller.setTab(DeskDashboardController.Home)
            }
            NavItem {
                objectName: "navVip"
                glyph: Icons.diamond
                label: qsTr("会员")
                selected: nav.controller.selectedNav === DeskDashboardController.Membership
                onClicked: nav.controller.setTab(DeskDashboardController.Membership)
            }
            NavItem {
                objectName: "navMy"
                glyph: Icons.person
                label: qsTr("我的")
                badge: nav.controller.versionBadge
                selected: nav.controller.selectedNav === DeskDashboardController.Account
                onClicked: nav.controller.setTab(DeskDashboardController.Account)
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        id: version
        objectName: "navVersion"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spaceL
        anchors.horizontalCenter: parent.horizontalCenter
        text: nav.controller.versionLabel
        color: Theme.alpha(Theme.onDark, 0.4)
        font.pixelSize: Theme.fontCaption
    }
}
