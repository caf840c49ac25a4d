import QtQuick
import Vyr

// A plain text toast in the centre of the window, moved above (or below)
// the control just pressed when the centre would cover it.
Item {
    id: overlay
    z: 3000

    Rectangle {
        id: bubble
        objectName: "toast"
        readonly property real centred: (overlay.height - height) / 2
        readonly property real clearance: 28
        readonly property bool covers: Toast.avoidY >= 0
                                       && Toast.avoidY > centred - clearance && Toast.avoidY < centred + height + clearance
        x: (overlay.width - width) / 2
        y: !covers ? centred
           : Toast.avoidY - clearance - height >= Theme.spaceS ? Toast.avoidY - clearance - height
           : Toast.avoidY + clearance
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
