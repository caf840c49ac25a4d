import QtQuick
import QtQuick.Shapes
import Vyr

// The sign-in screen: top bar, brand panel, and the sign-in, register and
// reset forms cross-fading in one place.
Rectangle {
    id: root
    objectName: "deskLoginView"

    required property DeskLoginController controller

    color: Theme.card

    component FormLabel: Text {
        color: Theme.secondaryText
        font.pixelSize: Theme.fontBody
    }

    component FormHeader: Item {
        id: header
        property string title
        signal back()
        width: parent ? parent.width : 0
        height: headerTitle.implicitHeight

        IconGlyph {
            objectName: header.objectName + "Back"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.arrowBack
            size: Theme.iconL
            color: backArea.containsMouse ? Theme.primaryText : Theme.secondaryText
            MouseArea {
                id: backArea
                anchors.fill: parent
                anchors.margins: -Theme.spaceXs
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: header.back()
            }
        }

        Text {
            id: headerTitle
            anchors.centerIn: parent
            text: header.title
            color: Theme.primaryText
            font.pixelSize: Theme.fontHeadline
            font.bold: true
        }
    }

    component AccountField: AppField {
        id: accountField
        required property DeskLoginController ctl
        width: parent ? parent.width : 0
        glyph: Icons.phone
        placeholder: "请输入手机号或邮箱"
        text: accountField.ctl.phoneInput
        onEdited: (text) => accountField.ctl.phoneInput = text
    }

    component PasswordField: AppField {
        id: passwordField
        required property DeskLoginController ctl
        width: parent ? parent.width : 0
        glyph: Icons.lock
        masked: !passwordField.ctl.isPasswordVisible
        showEye: true
        text: passwordField.ctl.passwordInput
        onEdited: (text) => passwordField.ctl.passwordInput = text
        onEyeClicked: passwordField.ctl.togglePasswordVisibility()
    }

    component CodeRow: Item {
        required property DeskLoginController ctl
        id: codeRow
        width: parent ? parent.width : 0
        height: Theme.fieldHeight

        AppField {
            objectName: codeRow.objectName + "Field"
            anchors.left: parent.left
            anchors.right: codeButton.left
            anchors.rightMargin: Theme.spaceS
            glyph: Icons.message
            placeholder: "请输入验证码"
            text: codeRow.ctl.codeInput
            onEdited: (text) => codeRow.ctl.codeInput = text
        }

        CodeButton {
            id: codeButton
            objectName: codeRow.objectName + "Button"
            anchors.right: parent.right
            text: codeRow.ctl.codeButtonText
            active: codeRow.ctl.codeButtonActive
            onClicked: codeRow.ctl.sendSmsCode()
        }
    }

    component FormPage: Column {
        id: formPage
        required property DeskLoginController ctl
        property int form
        width: parent ? parent.width : 0
        spacing: Theme.spaceS
        opacity: formPage.ctl.formType === formPage.form ? 1 : 0
        visible: opacity > 0
        enabled: formPage.ctl.formType === formPage.form
        Behavior on opacity { NumberAnimation { duration: Theme.formFadeMs } }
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

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: brand.width; y2: brand.height
                    GradientStop { position: 0; color: Qt.tint(Theme.surface, Theme.alpha(Theme.accent, 0.16)) }
                    GradientStop { position: 1; color: Theme.surface }
                }
                startX: 0; startY: 0
                PathLine { x: brand.width; y: 0 }
                PathLine { x: brand.width; y: brand.height }
                PathLine { x: 0; y: brand.height }
                PathLine { x: 0; y: 0 }
            }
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
                    text: "访问官网"
                    font.pixelSize: Theme.fontCaption
                    onClicked: root.controller.openOfficialSite()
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
            height: Math.max(loginForm.implicitHeight, registerForm.implicitHeight, forgetForm.implicitHeight)
            anchors.horizontalCenter: parent.horizontalCenter
            y: (formArea.height - height) * 0.42

            FormPage {
                ctl: root.controller
                id: loginForm
                objectName: "loginForm"
                form: DeskLoginFormType.Login

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "用户登录"
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontHeadline
                    font.bold: true
                }
                Item { width: 1; height: Theme.spaceS }
                FormLabel { text: "手机号/邮箱" }
                AccountField { objectName: "loginAccount"; ctl: root.controller }
                Item { width: 1; height: Theme.spaceXs }
                FormLabel { text: "密码" }
                PasswordField {
                    ctl: root.controller
                    objectName: "loginPassword"
                    placeholder: "请输入密码"
                    onAccepted: root.controller.doLogin()
                }
                Item {
                    width: parent.width
                    height: forgotLink.implicitHeight
                    LinkText {
                        id: forgotLink
                        objectName: "forgotLink"
                        anchors.right: parent.right
                        text: "忘记密码？"
                        font.pixelSize: Theme.fontCaption
                        onClicked: root.controller.showForgetForm()
                    }
                }
                Item { width: 1; height: Theme.spaceXs }
                PrimaryButton {
                    objectName: "loginButton"
                    width: parent.width
                    text: "登录"
                    busy: root.controller.isLoading
                    onClicked: root.controller.doLogin()
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: Theme.spaceXs
                    spacing: Theme.spaceXs
                    Text {
                        text: "还没有账号？"
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontCaption
                    }
                    LinkText {
                        objectName: "registerLink"
                        text: "立即注册"
                        font.pixelSize: Theme.fontCaption
                        onClicked: root.controller.showRegisterForm()
                    }
                }
            }

            FormPage {
                ctl: root.controller
                id: registerForm
                objectName: "registerForm"
                form: DeskLoginFormType.Register

                FormHeader {
                    objectName: "registerHeader"
                    title: "注册账号"
                    onBack: root.controller.showLoginForm()
                }
                Item { width: 1; height: Theme.spaceS }
                FormLabel { text: "手机号/邮箱" }
                AccountField { objectName: "registerAccount"; ctl: root.controller }
                FormLabel { text: "验证码" }
                CodeRow { objectName: "registerCode"; ctl: root.controller }
                FormLabel { text: "设置密码" }
                PasswordField {
                    ctl: root.controller
                    objectName: "registerPassword"
                    placeholder: "请设置登录密码"
                }
                Item { width: 1; height: Theme.spaceS }
                PrimaryButton {
                    objectName: "registerButton"
                    width: parent.width
                    text: "确定并登录"
                    busy: root.controller.isLoading
                    onClicked: root.controller.doRegister()
                }
            }

            FormPage {
                ctl: root.controller
                id: forgetForm
                objectName: "forgetForm"
                form: DeskLoginFormType.Forget

                FormHeader {
                    objectName: "forgetHeader"
                    title: "重置密码"
                    onBack: root.controller.showLoginForm()
                }
                Item { width: 1; height: Theme.spaceS }
                FormLabel { text: "手机号/邮箱" }
                AccountField { objectName: "forgetAccount"; ctl: root.controller }
                FormLabel { text: "验证码" }
                CodeRow { objectName: "forgetCode"; ctl: root.controller }
                FormLabel { text: "新密码" }
                PasswordField {
                    ctl: root.controller
                    objectName: "forgetPassword"
                    placeholder: "请输入新密码"
                }
                Item { width: 1; height: Theme.spaceS }
                PrimaryButton {
                    objectName: "forgetButton"
                    width: parent.width
                    text: "确定"
                    busy: root.controller.isLoading
                    onClicked: root.controller.doForgetPassword()
                }
            }
        }
    }
}
