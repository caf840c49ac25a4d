pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The account tab: the profile card with both memberships, then the grid
// of actions; the dialogs open over it.
Item {
    id: root
    objectName: "deskMyView"

    required property DeskMyController controller

    Column {
        x: Theme.spaceXl
        y: Theme.spaceL
        width: parent.width - 2 * Theme.spaceXl
        spacing: Theme.spaceL

        // The profile card.
        Rectangle {
            objectName: "profileCard"
            width: parent.width
            height: profile.implicitHeight + 2 * Theme.spaceL
            radius: Theme.radiusXl
            color: Theme.card
            border.width: 1
            border.color: Theme.border

            Column {
                id: profile
                x: Theme.spaceL
                y: Theme.spaceL
                width: parent.width - 2 * Theme.spaceL
                spacing: Theme.spaceL

                Row {
                    spacing: Theme.spaceM
                    Rectangle {
                        width: 52
                        height: 52
                        radius: 26
                        color: Theme.inputFill
                        border.width: 1
                        border.color: Theme.border
                        IconGlyph {
                            anchors.centerIn: parent
                            glyph: Icons.person
                            size: 30
                            color: Theme.accent
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.spaceXs
                        Row {
                            spacing: Theme.spaceXs
                            Text {
                                textFormat: Text.PlainText
                                objectName: "profileId"
                                text: qsTr("ID：") + root.controller.uidText
                                color: Theme.primaryText
                                font.pixelSize: Theme.fontSubtitle
                                font.weight: Font.Bold
                            }
                            IconGlyph {
                                objectName: "copyId"
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.copy
                                size: 14
                                color: Theme.mutedText
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.controller.copyUid()
                                }
                                Pressable {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    accessibleName: qsTr("复制ID")
                                    onActivated: root.controller.copyUid()
                                }
                            }
                        }
                        Row {
                            spacing: Theme.spaceXs
                            Text {
                                textFormat: Text.PlainText
                                objectName: "profileAccount"
                                text: qsTr("账号") + qsTr("：") + root.controller.accountText
                                color: Theme.secondaryText
                                font.pixelSize: Theme.fontBody
                            }
                            IconGlyph {
                                objectName: "copyAccount"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.controller.isBound
                                glyph: Icons.copy
                                size: 14
                                color: Theme.mutedText
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.controller.copyAccount()
                                }
                                Pressable {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    accessibleName: qsTr("复制账号")
                                    onActivated: root.controller.copyAccount()
                                }
                            }
                        }
                    }
                }

                Row {
                    width: parent.width
                    spacing: Theme.spaceM
                    VipTag {
                        objectName: "vipTag"
                        width: (parent.width - Theme.spaceM) / 2
                        title: "VIP"
                        subtitle: root.controller.vipSubtitle
                        expired: root.controller.vipExpired
                        svip: false
                        onAction: root.controller.openMembership()
                    }
                    VipTag {
                        objectName: "svipTag"
                        width: (parent.width - Theme.spaceM) / 2
                        title: "SVIP"
                        subtitle: root.controller.svipSubtitle
                        expired: root.controller.svipExpired
                        svip: true
                        onAction: root.controller.openMembership()
                    }
                }
            }
        }

        // The action grid: four to a row.
        Rectangle {
            width: parent.width
            height: grid.height + 2 * Theme.spaceS
            radius: Theme.radiusXl
            color: Theme.card
            border.width: 1
            border.color: Theme.border

            Grid {
                id: grid
                x: 0
                y: Theme.spaceS
                width: parent.width
                columns: 4

                ActionCell {
                    objectName: "actionCoupons"
                    width: grid.width / 4
                    glyph: Icons.ticket
                    label: qsTr("优惠券")
                    onPressed: root.controller.openCoupons()
                }
                ActionCell {
                    objectName: "actionOrders"
                    width: grid.width / 4
                    glyph: Icons.receipt
                    label: qsTr("我的订单")
                    onPressed: root.controller.openOrders()
                }
                ActionCell {
                    objectName: "actionFindUs"
                    width: grid.width / 4
                    glyph: Icons.language
                    label: qsTr("官网/防丢失")
                    onPressed: root.controller.openFindUs()
                }
                ActionCell {
                    objectName: "actionUpdate"
                    width: grid.width / 4
                    glyph: Icons.systemUpdate
                    label: qsTr("检查更新")
                    trailing: " " + root.controller.version
                    badge: root.controller.versionBadge
                    onPressed: root.controller.runVersionCheck()
                }
                ActionCell {
                    objectName: "actionCloseWindow"
                    width: grid.width / 4
                    glyph: Icons.settingsPower
                    label: qsTr("关闭窗口时")
                    trailing: root.controller.closeTrailing
                    onPressed: root.controller.openDialog(DeskMyController.CloseWindowDialog)
                }
                ActionCell {
                    objectName: "actionLanguage"
                    width: grid.width / 4
                    glyph: Icons.translate
                    label: qsTr("语言")
                    trailing: root.controller.languageTrailing
                    onPressed: root.controller.openDialog(DeskMyController.LanguageDialog)
                }
                ActionCell {
                    objectName: "actionKillSwitch"
                    width: grid.width / 4
                    glyph: Icons.security
                    label: qsTr("断网保护")
                    trailing: root.controller.killSwitchTrailing
                    onPressed: root.controller.toggleKillSwitch()
                }
                ActionCell {
                    objectName: "actionAllowLan"
                    width: grid.width / 4
                    glyph: Icons.devices
                    label: qsTr("允许局域网访问")
                    trailing: root.controller.allowLanTrailing
                    onPressed: root.controller.toggleAllowLan()
                }
                ActionCell {
                    objectName: "actionDiagnostics"
                    width: grid.width / 4
                    glyph: Icons.info
                    label: qsTr("诊断信息")
                    onPressed: root.controller.openDiagnostics()
                }
                ActionCell {
                    objectName: "actionRebind"
                    width: grid.width / 4
                    blank: !root.controller.canRebind
                    glyph: Icons.swapHoriz
                    label: qsTr("换绑账号")
                    onPressed: root.controller.openDialog(DeskMyController.RebindDialog)
                }
                ActionCell {
                    objectName: "actionPassword"
                    width: grid.width / 4
                    glyph: Icons.lock
                    label: qsTr("修改密码")
                    onPressed: root.controller.openDialog(DeskMyController.PasswordDialog)
                }
                ActionCell {
                    objectName: "actionLogout"
                    width: grid.width / 4
                    glyph: Icons.logout
                    label: qsTr("退出登录")
                    onPressed: root.controller.openDialog(DeskMyController.LogoutDialog)
                }
            }
        }
    }

    MyDialogs {
        anchors.fill: parent
        controller: root.controller
    }
}
