import QtQuick
import QtQuick.Window
import Vyr

// Stand-in screen showing the brand and the route, with a draggable top
// strip and window buttons so the frameless window stays usable.
Rectangle {
    id: page
    property string route: ""
    color: Theme.background

    Rectangle {
        id: brandPanel
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 300
        color: Theme.surface

        Column {
            anchors.centerIn: parent
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 14
                color: Theme.accent
                Text {
                    anchors.centerIn: parent
                    text: "T"
                    color: Theme.onAccent
                    font.pixelSize: 28
                    font.bold: true
                }
            }
            Text {
                objectName: "brandName"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Theme.appName
                color: Theme.primaryText
                font.pixelSize: 22
                font.weight: Font.DemiBold
                font.letterSpacing: 1
            }
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: brandPanel.width / 2
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.route === "/desk-login" ? I18n.tr("login") : I18n.tr("my_account")
            color: Theme.accent
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "routeName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.route
            color: Theme.secondaryText
            font.pixelSize: 14
        }
    }

    MouseArea {
        anchors { left: parent.left; right: windowButtons.left; top: parent.top }
        height: 36
        onPressed: page.Window.window.startSystemMove()
    }

    Row {
        id: windowButtons
        anchors { right: parent.right; top: parent.top }
        Repeater {
            model: [{ glyph: "\u2013", close: false }, { glyph: "\u2715", close: true }]
            Rectangle {
                required property var modelData
                width: 40; height: 32
                color: hover.containsMouse ? (modelData.close ? Theme.closeHover : Theme.border) : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.glyph
                    color: hover.containsMouse && parent.modelData.close ? "white" : Theme.hint
                    font.pixelSize: 13
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: parent.modelData.close ? Qt.quit() : page.Window.window.showMinimized()
                }
            }
        }
    }
}
