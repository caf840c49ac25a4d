import QtQuick
import Vyr

// A plain text toast at the top of the content, just below the window's
// title row: the screens keep their fields, typed values and pictures
// lower, so it covers none of them.
Item {
    id: overlay
    z: 3000

    Rectangle {
        id: bubble
        objectName: "toast"
        x: (overlay.width - width) / 2
        y: 44
        visible: opacity > 0
        opacity: Toast.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        width: Math.min(label.implicitWidth + 32, overlay.width - 80)
        height: label.implicitHeight + 20
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.78)
        // An alert: a screen reader says it as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Toast.text

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, overlay.width - 112)
            text: Toast.text
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
