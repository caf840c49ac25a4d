import QtQuick
import Vyr

// The password field with its eye; every form edits the same password text.
AppField {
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
