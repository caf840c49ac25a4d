import QtQuick
import Vyr

// The sign-in screen: top bar, brand panel, and the sign-in, register and
// reset forms cross-fading in one place.
Rectangle {
    id: root
    objectName: "deskLoginView"

    required property DeskLoginController controller

    color: Theme.card

    // The keyboard starts in the account field.
    Component.onCompleted: loginAccountField.input.forceActiveFocus()

    component FormPage: Column {
        id: formPage
        required property DeskLoginController ctl
        property int form
        width: parent ? parent.width : 0
        y: parent ? (parent.height - formPage.height) * 0.42 : 0
        spacing: Theme.spaceS
        opacity: formPage.ctl.formType === formPage.form ? 1 : 0
        visible: opacity > 0
        enabled: formPage.ctl.formType === formPage.form
        Behavior on opacity { NumberAnimation { duration: Theme.formFadeMs } }
    }

    // The register and reset forms, built the first time they are shown.
    component CodeFormSlot: Loader {
        id: slot
        required property DeskLoginController ctl
        property int form
        property string name
        property string title
        property string passwordLabel
        property string passwordPlaceholder
        property string buttonText
        readonly property bool current: slot.ctl.formType === slot.form
        width: parent ? parent.width : 0
        y: parent ? (parent.height - slot.height) * 0.42 : 0
        opacity: slot.current ? 1 : 0
        visible: opacity > 0
        enabled: slot.current
        Behavior on opacity { NumberAnimation { duration: Theme.formFadeMs } }
        onCurrentChanged: {
            if (slot.current && slot.status === Loader.Null)
                slot.setSource("LoginCodeForm.qml", {
                    ctl: slot.ctl, name: slot.name, title: slot.title, passwordLabel: slot.passwordLabel,
                    passwordPlaceholder: slot.passwordPlaceholder, buttonText: slot.buttonText
                })
        }
    }

    DeskTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    // Brand panel
    Item {
        id: brand
        objectName: "brandPanel"
        anchors.left: parent.left
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: Theme.brandPanelWidth
        clip: true

        // The ground: a gradient from the top-left corner to the bottom-right one.
        DiagonalGradient {
            anchors.fill: parent
            fromColor: Qt.tint(Theme.surface, Theme.alpha(Theme.accent, 0.16))
            toColor: Theme.surface
        }

        Rectangle {
            x: brand.width - width * 0.6
            y: -height * 0.4
            width: 180
            height: 180
            radius: width / 2
            color: Theme.alpha(Theme.accent, 0.06)
        }

        Rectangle {
            x: -width * 0.45
            y: brand.height - height * 0.55
            width: 220
            height: 220
            radius: width / 2
            color: Theme.alpha(Theme.accent, 0.05)
        }

        Column {
            id: brandColumn
            anchors.horizontalCenter: parent.horizontalCenter
            y: (brand.height - height) * 3 / 7
            spacing: Theme.spaceL

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72

                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        anchors.centerIn: parent
                        width: 72 + (index + 1) * 6
                        height: width
                        radius: 22 + (index + 1) * 3
                        color: Theme.alpha(Theme.accent, 0.05)
                    }
                }

                AppLogo {
                    size: 72
                }
            }

            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: Theme.appName
                color: Theme.onDark
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                font.letterSpacing: 2
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.spaceS

                Text {
                    textFormat: Text.PlainText
                    objectName: "versionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.controller.version
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontCaption
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 10
                    color: Theme.border
                }

                LinkText {
                    objectName: "officialLink"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("访问官网")
                    font.pixelSize: Theme.fontCaption
                    onClicked: root.controller.openOfficialSite()
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 10
                    color: Theme.border
                }

                LinkText {
                    objectName: "languageLink"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.controller.otherLanguage
                    accessibleDescription: qsTr("切换界面语言")
                    font.pixelSize: Theme.fontCaption
                    onClicked: root.controller.switchLanguage()
                }
            }
        }
    }

    // Form area
    Rectangle {
        id: formArea
        anchors.left: brand.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        color: Theme.background

        Item {
            id: forms
            width: Math.min(Theme.formMaxWidth, formArea.width - 2 * Theme.spaceXl)
            height: formArea.height
            anchors.horizontalCenter: parent.horizontalCenter

            FormPage {
                ctl: root.controller
                id: loginForm
                objectName: "loginForm"
                form: DeskLoginFormType.Login

                Text {
                    objectName: "loginTitle"
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("用户登录")
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontHeadline
                    font.bold: true
                }
                Item { width: 1; height: Theme.spaceS }
                LoginLabel { text: qsTr("手机号/邮箱") }
                LoginAccountField { id: loginAccountField; objectName: "loginAccount"; ctl: root.controller; label: qsTr("手机号/邮箱") }
                Item { width: 1; height: Theme.spaceXs }
                LoginLabel { text: qsTr("密码") }
                LoginPasswordField {
                    ctl: root.controller
                    objectName: "loginPassword"
                    label: qsTr("密码")
                    placeholder: qsTr("请输入密码")
                    onAccepted: root.controller.submitForm()
                }
                Item {
                    width: parent.width
                    height: forgotLink.implicitHeight
                    LinkText {
                        id: forgotLink
                        objectName: "forgotLink"
                        anchors.right: parent.right
                        text: qsTr("忘记密码？")
                        font.pixelSize: Theme.fontCaption
                        onClicked: root.controller.showForgetForm()
                    }
                }
                Item { width: 1; height: Theme.spaceXs }
                PrimaryButton {
                    objectName: "loginButton"
                    width: parent.width
                    text: qsTr("登录")
                    busy: root.controller.busy
                    onClicked: root.controller.submitForm()
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: Theme.spaceXs
                    spacing: Theme.spaceXs
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("还没有账号？")
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontCaption
                    }
                    LinkText {
                        objectName: "registerLink"
                        text: qsTr("立即注册")
                        font.pixelSize: Theme.fontCaption
                        onClicked: root.controller.showRegisterForm()
                    }
                }
            }

            // The register and reset forms are built the first time they are shown.
            CodeFormSlot {
                objectName: "registerForm"
                ctl: root.controller
                form: DeskLoginFormType.Register
                name: "register"
                title: qsTr("注册账号")
                passwordLabel: qsTr("设置密码")
                passwordPlaceholder: qsTr("请设置登录密码")
                buttonText: qsTr("确定并登录")
            }

            CodeFormSlot {
                objectName: "forgetForm"
                ctl: root.controller
                form: DeskLoginFormType.Forget
                name: "forget"
                title: qsTr("重置密码")
                passwordLabel: qsTr("新密码")
                passwordPlaceholder: qsTr("请输入新密码")
                buttonText: qsTr("确定")
            }
        }
    }
}
