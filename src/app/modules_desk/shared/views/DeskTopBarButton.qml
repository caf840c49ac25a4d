import QtQuick
import Vyr

// An icon button of the top bar with a tooltip, a click ripple and an
// optional badge dot.
Item {
    id: button

    property string glyph
    property string label
    property bool badge: false
    signal clicked()

    width: 34 + 2 * Theme.spaceXxs
    height: 30

    Rectangle {
        id: ground
        anchors.fill: parent
        anchors.margins: Theme.spaceXxs
        radius: Theme.radiusS
        color: area.containsMouse ? Theme.alpha(Theme.onDark, 0.06) : "transparent"
        clip: true

        Rectangle {
            id: ripple
            property real cx: 0
            property real cy: 0
            property real r: 0
            x: cx - r
            y: cy - r
            width: 2 * r
            height: 2 * r
            radius: r
            color: Theme.alpha(Theme.accent, 0.10)
            opacity: 0
        }

        ParallelAnimation {
            id: rippleAnim
            NumberAnimation { target: ripple; property: "r"; from: 0; to: 40; duration: 300; easing.type: Easing.OutCubic }
            NumberAnimation { target: ripple; property: "opacity"; from: 1; to: 0; duration: 400 }
        }
    }

    IconGlyph {
        id: icon
        anchors.centerIn: parent
        glyph: button.glyph
        size: Theme.iconM
        color: area.containsMouse ? Theme.secondaryText : Theme.mutedText
    }

    BadgeDot {
        objectName: button.objectName + "Badge"
        size: Theme.barBadgeSize
        visible: button.badge
        x: icon.x + icon.width - 1
        y: icon.y - size + 1
    }

    // The tooltip, shown after a short hover.
    Rectangle {
        id: tip
        objectName: button.objectName + "Tip"
        visible: false
        z: 100
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spaceXs
        anchors.horizontalCenter: parent.horizontalCenter
        width: tipText.implicitWidth + 2 * Theme.spaceS
        height: tipText.implicitHeight + Theme.spaceS
        radius: Theme.radiusS
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        Text {
            textFormat: Text.PlainText
            id: tipText
            anchors.centerIn: parent
            text: button.label
            color: Theme.primaryText
            font.pixelSize: Theme.fontCaption
        }
    }

    Timer {
        id: tipDelay
        interval: Theme.tooltipDelay
        onTriggered: tip.visible = true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: {
            if (containsMouse)
                tipDelay.restart()
            else {
                tipDelay.stop()
                tip.visible = false
            }
        }
        onPressed: (mouse) => {
            ripple.cx = mouse.x - ground.x
            ripple.cy = mouse.y - ground.y
            rippleAnim.restart()
        }
        onClicked: button.clicked()
    }
    Pressable {
        anchors.fill: parent
        accessibleName: button.label
        onActivated: button.clicked()
    }
}
