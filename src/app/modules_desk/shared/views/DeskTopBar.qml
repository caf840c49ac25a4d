import QtQuick
import Vyr

// The program's own title bar: drag area, the screen's extra buttons,
// minimise and close.
Rectangle {
    id: bar

    default property alias buttons: extra.data

    height: Theme.topBarHeight
    color: Theme.background

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    MouseArea {
        objectName: "topBarDrag"
        anchors.left: parent.left
        anchors.leftMargin: Theme.spaceM
        anchors.right: row.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onPressed: AppWindow.startMove()
    }

    Row {
        id: row
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Row {
            id: extra
            anchors.verticalCenter: parent.verticalCenter
        }

        Item {
            width: 1 + 2 * 6
            height: parent.height
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: 14
                color: Theme.border
            }
        }

        WindowButton {
            objectName: "minimizeButton"
            glyph: Icons.minimize
            onClicked: AppWindow.minimize()
        }

        WindowButton {
            objectName: "closeButton"
            glyph: Icons.close
            isClose: true
            onClicked: AppWindow.close()
        }
    }
}
