import QtQuick
import Vyr

// The dialog layer: the update dialog, the activity dialog and, above
// them, the modal loading card. Each view is built when its dialog opens.
Item {
    id: overlay
    z: 2000

    // Both are kit modals; each view goes with its dialog object (a new
    // object, a new view), so for a double-click interval after one closes a
    // bare veil takes the second click instead of what is underneath. The
    // views are named by file, so they are compiled when a dialog first
    // opens, not at start.
    function present(loader, file, dialog) {
        loader.source = ""
        if (dialog !== null)
            loader.setSource(file, { dialog: dialog })
    }
    Component.onCompleted: {
        present(versionLoader, "VersionDialogView.qml", Dialogs.versionDialog)
        present(activityLoader, "ActivityDialogView.qml", Dialogs.activityDialog)
    }
    Connections {
        target: Dialogs
        function onVersionDialogChanged() { overlay.present(versionLoader, "VersionDialogView.qml", Dialogs.versionDialog) }
        function onActivityDialogChanged() { overlay.present(activityLoader, "ActivityDialogView.qml", Dialogs.activityDialog) }
    }

    Loader {
        id: versionLoader
        objectName: "versionDialogLoader"
        anchors.fill: parent
        onItemChanged: item ? closingGuard.stop() : closingGuard.restart()
    }

    Loader {
        id: activityLoader
        objectName: "activityDialogLoader"
        anchors.fill: parent
        onItemChanged: item ? closingGuard.stop() : closingGuard.restart()
    }

    Timer {
        id: closingGuard
        interval: Theme.doubleClickMs
    }
    MouseArea {
        objectName: "closingGuard"
        anchors.fill: parent
        visible: closingGuard.running
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: (wheel) => wheel.accepted = true
    }

    MouseArea {
        objectName: "loadingLayer"
        anchors.fill: parent
        visible: Dialogs.loading
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: (wheel) => wheel.accepted = true

        Item {
            anchors.centerIn: parent
            width: 80
            height: 80

            // Soft shadow: black at 10 %, spread over about 10 px.
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    width: 80 + (index + 1) * 4
                    height: 80 + (index + 1) * 4
                    radius: 8 + (index + 1) * 2
                    color: Qt.rgba(0, 0, 0, 0.1 / 5)
                }
            }

            Rectangle {
                objectName: "loadingCard"
                anchors.fill: parent
                radius: 8
                color: Theme.card

                // Loaded on first use, so start-up does not pay for it.
                Loader {
                    anchors.centerIn: parent
                    active: Dialogs.loading
                    Component.onCompleted: setSource("ProgressRing.qml", {
                        width: 36, height: 36, strokeWidth: 3, color: Theme.accent, running: true
                    })
                }
            }
        }
    }
}
