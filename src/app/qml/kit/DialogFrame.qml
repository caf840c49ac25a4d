import QtQuick
import Vyr

// The card every dialog is drawn on: title row with an optional close
// cross, then the dialog's own content.
Rectangle {
    id: frame

    property string title
    property bool closable: true
    default property alias content: body.data
    signal closeRequested()

    Accessible.role: Accessible.Dialog
    Accessible.name: frame.title
    // Read by the kit's own accessible interface (kit_accessible): a modal dialog.
    readonly property string a11yDialog: frame.title

    width: 440
    implicitHeight: column.implicitHeight + 2 * 28
    radius: Theme.radiusXl
    color: Theme.card
    border.width: 1
    border.color: Theme.border

    // Clicks on the card stay on the card (a modal's veil is behind it).
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 28
        spacing: Theme.spaceL

        Item {
            width: parent.width
            height: titleText.implicitHeight

            Text {
                textFormat: Text.PlainText
                id: titleText
                text: frame.title
                color: Theme.accent
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
            }

            IconGlyph {
                objectName: "dialogClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: frame.closable
                glyph: Icons.close
                size: 20
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("关闭")
                Accessible.onPressAction: frame.closeRequested()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: frame.closeRequested()
                }
            }
        }

        Column {
            id: body
            width: parent.width
            spacing: Theme.spaceM
        }
    }
}
