pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The membership tab: the two tiers' package cards and privileges, and the
// comparison dialog.
Item {
    id: root
    objectName: "deskVipView"

    required property DeskVipController controller

    Component.onDestruction: root.controller.closeCompare()

    Spinner {
        anchors.centerIn: parent
        visible: root.controller.packagesStatus === ListModelBase.Loading
        color: Theme.accent
    }

    Column {
        id: content
        visible: root.controller.packagesStatus !== ListModelBase.Loading
        x: Theme.spaceXl
        y: Theme.spaceL
        width: parent.width - 2 * Theme.spaceXl
        spacing: Theme.spaceL

        // The tier tabs.
        Row {
            spacing: Theme.spaceXl
            Repeater {
                model: root.controller.tabTitles
                Item {
                    id: tabItem
                    required property int index
                    required property string modelData
                    objectName: "vipTab" + index
                    width: tabText.implicitWidth
                    height: tabText.implicitHeight + 10
                    readonly property bool selected: root.controller.currentTab === index
                    Text {
                        textFormat: Text.PlainText
                        id: tabText
                        text: tabItem.modelData
                        color: tabItem.selected ? Theme.accent : Theme.secondaryText
                        font.pixelSize: Theme.fontSubtitle
                        font.weight: tabItem.selected ? Font.Bold : Font.Normal
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24
                        height: 3
                        radius: 1.5
                        color: Theme.accent
                        visible: tabItem.selected
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.currentTab = tabItem.index
                    }
                    Pressable {
                        anchors.fill: parent
                        accessibleName: tabItem.modelData
                        isTab: true
                        checked: tabItem.selected
                        onActivated: root.controller.currentTab = tabItem.index
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: root.height - y - 2 * Theme.spaceL - 30
            id: tier

            PageState {
                anchors.fill: parent
                namePrefix: "vip"
                status: root.controller.packagesStatus
                emptyText: qsTr("暂无套餐")
                onRetry: root.controller.retry()
            }

            Column {
                visible: root.controller.packagesStatus === ListModelBase.Content
                width: parent.width
                spacing: Theme.spaceL

                ListView {
                    objectName: "vipCards"
                    width: parent.width
                    height: 185
                    orientation: ListView.Horizontal
                    spacing: 14
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.controller.currentPackages
                    delegate: VipPackageCard {
                        onBuy: (packageId) => root.controller.buy(packageId)
                    }
                }

                Rectangle {
                    objectName: "privilegePanel"
                    width: parent.width
                    height: panel.implicitHeight + 2 * Theme.spaceL
                    radius: Theme.radiusXl
                    color: Theme.card

                    Column {
                        id: panel
                        x: Theme.spaceL
                        y: Theme.spaceL
                        width: parent.width - 2 * Theme.spaceL
                        spacing: Theme.spaceM

                        Item {
                            width: parent.width
                            height: heading.implicitHeight
                            Text {
                                textFormat: Text.PlainText
                                id: heading
                                text: root.controller.privilegeTitle
                                color: Theme.primaryText
                                font.pixelSize: Theme.fontSubtitle
                                font.weight: Font.Bold
                            }
                            LinkText {
                                objectName: "compareLink"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("查看会员对比 >")
                                onClicked: root.controller.openCompare()
                            }
                        }

                        Flow {
                            width: parent.width
                            spacing: Theme.spaceL
                            Repeater {
                                model: root.controller.privileges
                                Row {
                                    id: privilege
                                    required property string icon
                                    required property string label
                                    spacing: Theme.spaceXs
                                    IconGlyph {
                                        glyph: Icons.named(privilege.icon)
                                        size: 18
                                        color: Theme.accent
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: privilege.label
                                        color: Theme.secondaryText
                                        font.pixelSize: Theme.fontBody
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    VipCompareDialog {
        open: root.controller.compareOpen
        rows: root.controller.compareRows
        onCloseRequested: root.controller.closeCompare()
    }
}
