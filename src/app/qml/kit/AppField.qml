import QtQuick
import Vyr

// A 44-high input field with a leading icon, a focus border and, for
// passwords, a trailing eye that asks to show or hide the text.
Rectangle {
    id: field

    property string text
    property string placeholder
    property string glyph
    property bool masked: false
    property bool showEye: false
    // Its name for a screen reader; the placeholder when empty.
    property string label
    readonly property alias input: input
    signal edited(string text)
    signal accepted()
    signal eyeClicked()

    implicitHeight: Theme.fieldHeight
    radius: Theme.radiusS
    color: Theme.inputFill
    border.width: input.activeFocus ? 1.5 : 1
    border.color: input.activeFocus ? Theme.accent : Theme.border

    IconGlyph {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: Theme.spaceM
        anchors.verticalCenter: parent.verticalCenter
        glyph: field.glyph
        color: input.activeFocus ? Theme.accent : Theme.hint
    }

    TextInput {
        id: input
        objectName: field.objectName + "Input"
        anchors.left: lead.right
        anchors.leftMargin: Theme.spaceS
        anchors.right: eye.visible ? eye.left : parent.right
        anchors.rightMargin: Theme.spaceS
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        color: Theme.primaryText
        selectionColor: Theme.alpha(Theme.accent, 0.4)
        selectedTextColor: Theme.primaryText
        font.pixelSize: Theme.fontBody
        clip: true
        selectByMouse: true
        activeFocusOnTab: true
        echoMode: field.masked ? TextInput.Password : TextInput.Normal
        Accessible.role: Accessible.EditableText
        Accessible.name: a11yName
        Accessible.focusable: true
        // Assistive tools reach it through its own interface
        // (field_accessible): a password text while masked, which never
        // gives out the clear text.
        readonly property string a11yName: field.label.length > 0 ? field.label : field.placeholder
        // Typed, or set through the accessibility interface (which raises
        // no textEdited); a change from the binding above is not an edit.
        onTextChanged: if (text !== field.text) field.edited(text)
        onAccepted: field.accepted()

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            text: field.placeholder
            color: Theme.hint
            font.pixelSize: Theme.fontBody
        }
    }

    IconGlyph {
        id: eye
        objectName: field.objectName + "Eye"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spaceM
        anchors.verticalCenter: parent.verticalCenter
        visible: field.showEye
        glyph: field.masked ? Icons.visibilityOff : Icons.visibility
        color: eyeArea.containsMouse ? Theme.secondaryText : Theme.hint

        MouseArea {
            id: eyeArea
            anchors.fill: parent
            anchors.margins: -Theme.spaceXs
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: field.eyeClicked()
        }
        // Tab reaches it after the text; Space or Enter shows or hides.
        Pressable {
            anchors.fill: parent
            anchors.margins: -2
            focusRadius: width / 2
            pressEnabled: field.showEye
            accessibleName: field.masked ? qsTr("显示密码") : qsTr("隐藏密码")
            onActivated: field.eyeClicked()
        }
    }
}
