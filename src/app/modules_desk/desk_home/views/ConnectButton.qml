import QtQuick
import QtQuick.Shapes
import Vyr

// The large connect button: a 170 square holding the circle (160, or 155
// while the ring turns), a power icon over the label, and while connecting or
// disconnecting a ring with a sweep gradient turning once every 1.8 s.
Item {
    id: button
    objectName: "connectButton"

    required property DeskHomeController controller
    readonly property int state_: button.controller.connectState
    readonly property bool ring: button.controller.ringRunning
    readonly property color ringColor: button.state_ === TunnelSession.Disconnecting ? Theme.badgeRed : Theme.accent

    width: 170
    height: 170

    Rectangle {
        id: glow
        anchors.centerIn: parent
        width: 176
        height: 176
        // Rounded only while shown: the software renderer keeps a picture of
        // the corners of every rounded rectangle, shown or not.
        radius: visible ? width / 2 : 0
        color: Theme.alpha(Theme.accent, 0.18)
        visible: button.state_ === TunnelSession.Connected
    }

    Rectangle {
        id: circle
        anchors.centerIn: parent
        width: button.ring ? 155 : 160
        height: width
        radius: width / 2
        color: button.state_ === TunnelSession.Connecting ? Theme.alpha(Theme.accent, 0.7)
             : button.state_ === TunnelSession.Connected ? Theme.accent
             : button.state_ === TunnelSession.Disconnecting ? Theme.badgeRed
             : Theme.card
        border.width: button.state_ === TunnelSession.Idle ? 1 : 0
        border.color: Theme.border

        Column {
            anchors.centerIn: parent
            spacing: Theme.spaceXs

            IconGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.power
                size: 44
                color: label.color
            }

            Text {
                textFormat: Text.PlainText
                id: label
                objectName: "connectLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.controller.connectLabel
                font.pixelSize: Theme.fontSubtitle
                font.bold: true
                color: button.state_ === TunnelSession.Disconnecting ? Theme.onDark
                     : (button.state_ === TunnelSession.Connecting || button.state_ === TunnelSession.Connected) ? Theme.onAccent
                     : Theme.secondaryText
            }
        }
    }

    // The ring: a 3 px band whose colour sweeps from clear to full over one turn.
    Item {
        id: ringItem
        objectName: "connectRing"
        anchors.fill: parent
        visible: button.ring

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                fillGradient: ConicalGradient {
                    centerX: 85; centerY: 85
                    angle: 0
                    GradientStop { position: 0; color: button.ringColor }
                    GradientStop { position: 1; color: Theme.alpha(button.ringColor, 0) }
                }
                PathAngleArc { centerX: 85; centerY: 85; radiusX: 85; radiusY: 85; startAngle: 0; sweepAngle: 360 }
                PathAngleArc { centerX: 85; centerY: 85; radiusX: 82; radiusY: 82; startAngle: 0; sweepAngle: 360; moveToStart: true }
            }
        }

        // The round head at the full end of the sweep.
        Rectangle {
            x: 85 + 83.5 - 1.5
            y: 85 - 1.5
            width: 3
            height: 3
            radius: 1.5
            color: button.ringColor
        }

        RotationAnimator on rotation {
            id: spin
            from: 0
            to: 360
            duration: 1800
            loops: Animation.Infinite
            running: button.ring && button.visible && button.Window.window !== null && button.Window.window.visible
            onRunningChanged: if (!running) ringItem.rotation = 0
        }
    }

    MouseArea {
        objectName: "connectArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.controller.toggleConnect()
    }
    Pressable {
        anchors.fill: parent
        focusRadius: width / 2
        accessibleName: button.controller.connectLabel
        onActivated: button.controller.toggleConnect()
    }
}
