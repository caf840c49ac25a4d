import QtQuick
import Vyr

// The register and reset forms: account, code, password and the button.
// Built the first time the form is shown. `name` prefixes the object names.
Column {
    id: form
    required property DeskLoginController ctl
    required property string name
    required property string title
    required property string passwordLabel
    required property string passwordPlaceholder
    required property string buttonText
    width: parent ? parent.width : 0
    spacing: Theme.spaceS

    LoginFormHeader {
        objectName: form.name + "Header"
        title: form.title
        onBack: form.ctl.showLoginForm()
    }
    Item { width: 1; height: Theme.spaceS }
    LoginLabel { text: qsTr("手机号/邮箱") }
    LoginAccountField { objectName: form.name + "Account"; ctl: form.ctl; label: qsTr("手机号/邮箱") }
    LoginLabel { text: qsTr("验证码") }
    LoginCodeRow { objectName: form.name + "Code"; ctl: form.ctl }
    LoginLabel { text: form.passwordLabel }
    LoginPasswordField {
        ctl: form.ctl
        objectName: form.name + "Password"
        label: form.passwordLabel
        placeholder: form.passwordPlaceholder
        onAccepted: form.ctl.submitForm()
    }
    Item { width: 1; height: Theme.spaceS }
    PrimaryButton {
        objectName: form.name + "Button"
        width: parent.width
        text: form.buttonText
        busy: form.ctl.busy
        onClicked: form.ctl.submitForm()
    }
}
