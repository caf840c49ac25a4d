import QtQuick
import Vyr

// A 120 × 40 pill with an icon and a label: primary filled gold, secondary
// outlined; the hover change is animated over 120 ms.
Rectangle {
    id: pill

    property string glyph
    property string text
    property bool primary: false
    signal clicked()

    width: 120
    height: 40
    radius: height / 2
    color: primary ? Theme.accent : (area.containsMouse ? Theme.inputFill : "transparent")
    opacity: primary && area.containsMouse ? 0.85 : 1
    border.width: primary ? 0 : 1
    border.color: Theme.border
    Behavior on color { ColorAnimation { duration: 120 } }
    Behavior on opacity { NumberAnimation { duration: 120 } }

    Row {
        anchors.centerIn: parent
        spacing: Theme.spaceXs
        IconGlyph {
            anchors.verticalCenter: parent.verticalCenter
            glyph: pill.glyph
            size: 18
            color: pill.primary ? Theme.onAccent : Theme.secondaryText
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            color: pill.primary ? Theme.onAccent : Theme.secondaryText
            font.pixelSize: Theme.fontBody
            font.weight: pill.primary ? Font.Bold : Font.Normal
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
    Pressable {
        anchors.fill: parent
        focusRadius: pill.radius
        accessibleName: pill.text
        onActivated: pill.clicked()
    }
}
