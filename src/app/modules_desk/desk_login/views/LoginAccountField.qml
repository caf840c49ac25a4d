import QtQuick
import Vyr

// The account field; every form edits the same account text.
AppField {
    id: accountField
    required property DeskLoginController ctl
    width: parent ? parent.width : 0
    glyph: Icons.phone
    placeholder: qsTr("请输入手机号或邮箱")
    text: accountField.ctl.phoneInput
    onEdited: (text) => accountField.ctl.phoneInput = text
}
