import QtQuick
import Vyr

// The activity picture over a dark veil, with a round close button at its
// top-right corner; a click outside does not close it.
Modal {
    id: view
    required property ActivityDialog dialog

    open: true
    dismissOnVeil: false
    onDismissRequested: view.dialog.close()
    onAcceptRequested: view.dialog.pictureClicked()

    Item {
        objectName: "activityDialog"
        anchors.centerIn: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("活动")
        readonly property string a11yDialog: qsTr("活动")  // a modal dialog (kit_accessible)
        width: 320
        height: view.dialog.pictureHeight

        Image {
            id: picture
            objectName: "activityPicture"
            anchors.fill: parent
            source: view.dialog.pictureSource
            asynchronous: true
            fillMode: Image.PreserveAspectFit

            MouseArea {
                anchors.fill: parent
                cursorShape: view.dialog.hasLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: view.dialog.pictureClicked()
            }
        }

        ProgressRing {
            anchors.centerIn: parent
            width: 32
            height: 32
            strokeWidth: 2
            color: "white"
            running: picture.status === Image.Loading
            visible: running
        }

        Rectangle {
            objectName: "activityClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 28
            height: 28
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.4)

            IconGlyph {
                anchors.centerIn: parent
                glyph: Icons.close
                size: 16
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.dialog.close()
            }
            Pressable {
                anchors.fill: parent
                focusRadius: 14
                accessibleName: qsTr("关闭")
                onActivated: view.dialog.close()
            }
        }
    }
}
