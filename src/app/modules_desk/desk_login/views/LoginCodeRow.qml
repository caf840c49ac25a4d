import QtQuick
import Vyr

// The verification code field and the button that sends a code.
Item {
    id: codeRow
    required property DeskLoginController ctl
    width: parent ? parent.width : 0
    height: Theme.fieldHeight

    AppField {
        objectName: codeRow.objectName + "Field"
        label: qsTr("验证码")
        anchors.left: parent.left
        anchors.right: codeButton.left
        anchors.rightMargin: Theme.spaceS
        glyph: Icons.message
        placeholder: qsTr("请输入验证码")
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
