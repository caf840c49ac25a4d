import QtQuick
import Vyr

// A plain text toast in the centre of the window.
Item {
    id: overlay
    z: 3000

    Rectangle {
        id: bubble
        objectName: "toast"
        anchors.centerIn: parent
        visible: opacity > 0
        opacity: Toast.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        width: Math.min(label.implicitWidth + 32, overlay.width - 80)
        height: label.implicitHeight + 20
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.78)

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
