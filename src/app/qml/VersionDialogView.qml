import QtQuick
import Vyr

// The update dialog: title, release notes, and "立即更新" with, when the
// update is optional, the close cross and "暂不更新".
Modal {
    id: view
    required property VersionDialog dialog

    // Built when the dialog opens, gone when it closes; a forced update
    // takes no Esc and no click beside it.
    open: true
    dismissible: !view.dialog.forced
    initialFocus: updateButton
    onDismissRequested: view.dialog.dismissRequested()
    onAcceptRequested: view.dialog.updateNow()

    DialogFrame {
        id: frame
        objectName: "versionDialog"
        anchors.centerIn: parent
        title: qsTr("发现新版本")
        closable: !view.dialog.forced
        onCloseRequested: view.dialog.later()

        Rectangle {
            objectName: "versionNotes"
            visible: view.dialog.hasNotes
            width: parent.width
            height: Math.min(200, notes.implicitHeight + 2 * Theme.spaceM)
            radius: Theme.radiusM
            color: Theme.inputFill

            Flickable {
                anchors.fill: parent
                anchors.margins: Theme.spaceM
                contentHeight: notes.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Text {
                    id: notes
                    width: parent.width
                    text: view.dialog.notes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontBody
                    lineHeight: 1.5
                }
            }
        }

        Item {
            width: 1
            height: Theme.spaceXl - Theme.spaceM
        }

        Row {
            width: parent.width
            spacing: Theme.spaceM

            Rectangle {
                objectName: "versionLater"
                visible: !view.dialog.forced
                width: (parent.width - Theme.spaceM) / 2
                height: 40
                radius: height / 2
                color: laterArea.containsMouse ? Theme.inputFill : "transparent"
                border.width: 1
                border.color: Theme.secondaryText

                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: qsTr("暂不更新")
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontBody
                }
                MouseArea {
                    id: laterArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.dialog.later()
                }
                Pressable {
                    anchors.fill: parent
                    focusRadius: parent.radius
                    accessibleName: qsTr("暂不更新")
                    onActivated: view.dialog.later()
                }
            }

            PrimaryButton {
                id: updateButton
                objectName: "versionUpdate"
                width: view.dialog.forced ? parent.width : (parent.width - Theme.spaceM) / 2
                height: 40
                text: qsTr("立即更新")
                onClicked: view.dialog.updateNow()
            }
        }
    }
}
