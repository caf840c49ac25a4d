import QtQuick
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

    // The window's own minimise and close stay usable above every modal
    // layer, drawn where the top bar has them.
    Row {
        objectName: "modalWindowButtons"
        anchors.top: parent.top
        anchors.right: parent.right
        z: 2500
        visible: Dialogs.anyModal
        WindowButton {
            objectName: "modalMinimizeButton"
            glyph: Icons.minimize
            onClicked: AppWindow.minimize()
        }
        WindowButton {
            objectName: "modalCloseButton"
            glyph: Icons.close
            isClose: true
            onClicked: AppWindow.close()
        }
    }
}
