import QtQuick
import QtQuick.Window
import Vyr

// The one program window: the route host wrapped in the toast overlay and
// then in the dialog overlay. Toasts draw above dialogs so that a message is
// never hidden behind the loading card.
Window {
    id: root
    objectName: "mainWindow"
    title: Theme.appName
    flags: Qt.Window | Qt.FramelessWindowHint
    width: 810
    height: 520
    minimumWidth: 810
    minimumHeight: 520
    color: "white"
    visible: false

    RouteHost {
        id: routeHost
        objectName: "routeHost"
        anchors.fill: parent
    }

    ToastOverlay {
        anchors.fill: parent
    }

    DialogOverlay {
        anchors.fill: parent
    }
}
