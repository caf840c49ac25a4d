import QtQuick
import Vyr

// The account tab's dialogs, each modal over the whole window: the
// language, the close-window choice, the password change, the rebind and the sign-out
// confirmation. Esc closes each; an outside click closes every one but the
// rebind; Enter runs the main action. Fields are emptied whenever their
// dialog opens or closes.
Item {
    id: dialogs

    required property DeskMyController controller
    readonly property int open: controller.dialog

    component Option: Rectangle {
        id: option
        property string glyph
        property string label
        property string note
        property bool selected
        signal chosen()
        width: parent ? parent.width : 0
        height: Math.max(58, texts.implicitHeight + 2 * Theme.spaceS)
        radius: Theme.radiusM
        color: "transparent"
        border.width: 1
        border.color: selected ? Theme.accent : Theme.border
        Row {
            anchors.left: parent.left
            anchors.leftMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spaceM
            IconGlyph {
                anchors.verticalCenter: parent.verticalCenter
                glyph: option.glyph
                size: 22
                color: option.selected ? Theme.accent : Theme.mutedText
            }
            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                // Up to the radio mark on the right.
                width: option.width - 2 * Theme.spaceM - 22 - Theme.spaceM - 20 - Theme.spaceS
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: option.label
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: option.note
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontCaption
                }
            }
        }
        IconGlyph {
            anchors.right: parent.right
            anchors.rightMargin: Theme.spaceM
            anchors.verticalCenter: parent.verticalCenter
            glyph: option.selected ? Icons.radioOn : Icons.radioOff
            size: 20
            color: option.selected ? Theme.accent : Theme.mutedText
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: option.chosen()
        }
        Pressable {
            anchors.fill: parent
            focusRadius: Theme.radiusM
            radio: true
            checked: option.selected
            enterActivates: false
            accessibleName: option.label
            accessibleDescription: option.note
            onActivated: option.chosen()
        }
    }

    Modal {
        objectName: "languageDialogModal"
        open: dialogs.open === DeskMyController.LanguageDialog
        onDismissRequested: dialogs.controller.closeDialog()
        onAcceptRequested: dialogs.controller.closeDialog()

        DialogFrame {
            objectName: "languageDialog"
            anchors.centerIn: parent
            width: 340
            title: qsTr("语言")
            onCloseRequested: dialogs.controller.closeDialog()
            // Each language is named in its own script.
            Option {
                objectName: "chineseOption"
                glyph: Icons.language
                label: "简体中文"
                note: qsTr("界面文字为简体中文")
                selected: !dialogs.controller.english
                onChosen: dialogs.controller.setEnglish(false)
            }
            Option {
                objectName: "englishOption"
                glyph: Icons.language
                label: "English"
                note: qsTr("界面文字为英文")
                selected: dialogs.controller.english
                onChosen: dialogs.controller.setEnglish(true)
            }
        }
    }

    Modal {
        objectName: "closeWindowDialogModal"
        open: dialogs.open === DeskMyController.CloseWindowDialog
        onDismissRequested: dialogs.controller.closeDialog()
        onAcceptRequested: dialogs.controller.closeDialog()

        DialogFrame {
            objectName: "closeWindowDialog"
            anchors.centerIn: parent
            width: 340
            title: qsTr("关闭窗口时")
            onCloseRequested: dialogs.controller.closeDialog()
            Option {
                objectName: "closeToTrayOption"
                glyph: Icons.minimizeToTray
                label: qsTr("最小化到托盘")
                note: qsTr("关闭窗口后在系统托盘保持运行")
                selected: dialogs.controller.closeToTray
                onChosen: dialogs.controller.setCloseToTray(true)
            }
            Option {
                objectName: "closeQuitOption"
                glyph: Icons.exitApp
                label: qsTr("退出程序")
                note: qsTr("关闭窗口后完全退出应用")
                selected: !dialogs.controller.closeToTray
                onChosen: dialogs.controller.setCloseToTray(false)
            }
            PrimaryButton {
                objectName: "closeWindowOk"
                width: parent.width
                text: qsTr("确定")
                onClicked: dialogs.controller.closeDialog()
            }
        }
    }

    Modal {
        objectName: "passwordDialogModal"
        open: dialogs.open === DeskMyController.PasswordDialog
        onDismissRequested: dialogs.controller.closeDialog()
        onAcceptRequested: dialogs.controller.submitPassword(oldField.input.text, newField.input.text)
        initialFocus: oldField.input
        // The texts do not outlive the dialog.
        onOpenChanged: {
            oldField.input.text = ""
            newField.input.text = ""
        }
        DialogFrame {
            objectName: "passwordDialog"
            anchors.centerIn: parent
            width: 360
            title: qsTr("修改密码")
            onCloseRequested: dialogs.controller.closeDialog()
            AppField {
                id: oldField
                objectName: "oldPassword"
                width: parent.width
                glyph: Icons.lock
                masked: true
                placeholder: qsTr("请输入旧密码")
            }
            AppField {
                id: newField
                objectName: "newPassword"
                width: parent.width
                glyph: Icons.lock
                masked: true
                placeholder: qsTr("请输入新密码（至少6位）")
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.spaceM
                DialogButton {
                    objectName: "passwordCancel"
                    text: qsTr("取消")
                    onClicked: dialogs.controller.closeDialog()
                }
                DialogButton {
                    objectName: "passwordOk"
                    text: dialogs.controller.passwordBusy ? "..." : qsTr("确定")
                    active: !dialogs.controller.passwordBusy
                    textColor: Theme.onAccent
                    bg: Theme.accent
                    borderColor: Theme.accent
                    onClicked: dialogs.controller.submitPassword(oldField.input.text, newField.input.text)
                }
            }
        }
    }

    Modal {
        objectName: "rebindDialogModal"
        open: dialogs.open === DeskMyController.RebindDialog
        onDismissRequested: dialogs.controller.closeDialog()
        onAcceptRequested: dialogs.controller.confirmRebind(accountField.input.text, codeField.input.text)
        initialFocus: accountField.input
        onOpenChanged: {
            accountField.input.text = ""
            codeField.input.text = ""
        }
        // Typed input is not thrown away by a stray click beside the dialog.
        dismissOnVeil: false
        DialogFrame {
            objectName: "rebindDialog"
            anchors.centerIn: parent
            width: 360
            title: qsTr("换绑账号")
            onCloseRequested: dialogs.controller.closeDialog()
            AppField {
                id: accountField
                objectName: "rebindAccount"
                width: parent.width
                glyph: Icons.person
                placeholder: qsTr("请输入新手机号或邮箱")
            }
            Row {
                width: parent.width
                spacing: Theme.spaceS
                AppField {
                    id: codeField
                    objectName: "rebindCode"
                    width: parent.width - codeButton.width - Theme.spaceS
                    glyph: Icons.message
                    placeholder: qsTr("请输入验证码")
                }
                CodeButton {
                    id: codeButton
                    objectName: "rebindCodeButton"
                    width: Theme.codeButtonWidth
                    text: dialogs.controller.codeButtonText
                    active: dialogs.controller.codeButtonActive
                    onClicked: dialogs.controller.sendRebindCode(accountField.input.text)
                }
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.spaceM
                DialogButton {
                    objectName: "rebindCancel"
                    text: qsTr("取消")
                    onClicked: dialogs.controller.closeDialog()
                }
                DialogButton {
                    objectName: "rebindOk"
                    text: dialogs.controller.rebindBusy ? "..." : qsTr("确认换绑")
                    active: !dialogs.controller.rebindBusy
                    textColor: Theme.onAccent
                    bg: Theme.accent
                    borderColor: Theme.accent
                    onClicked: dialogs.controller.confirmRebind(accountField.input.text, codeField.input.text)
                }
            }
        }
    }

    Modal {
        objectName: "logoutDialogModal"
        open: dialogs.open === DeskMyController.LogoutDialog
        onDismissRequested: dialogs.controller.closeDialog()
        onAcceptRequested: dialogs.controller.confirmLogout()

        DialogFrame {
            objectName: "logoutDialog"
            anchors.centerIn: parent
            width: 300
            title: qsTr("退出登录")
            onCloseRequested: dialogs.controller.closeDialog()
            Text {
                textFormat: Text.PlainText
                text: qsTr("确认退出登录？")
                color: Theme.primaryText
                font.pixelSize: Theme.fontSubtitle
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.spaceM
                DialogButton {
                    objectName: "logoutCancel"
                    text: qsTr("取消")
                    onClicked: dialogs.controller.closeDialog()
                }
                DialogButton {
                    objectName: "logoutOk"
                    text: qsTr("退出", "sign out")
                    textColor: "white"
                    bg: Theme.badgeRed
                    borderColor: Theme.badgeRed
                    onClicked: dialogs.controller.confirmLogout()
                }
            }
        }
    }
}
