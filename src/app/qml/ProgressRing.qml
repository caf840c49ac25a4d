import QtQuick
import QtQuick.Shapes

// An indeterminate circular progress ring.
Item {
    id: ring
    property color color: "white"
    property real strokeWidth: 3
    property bool running: true

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: ring.color
            strokeWidth: ring.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.strokeWidth) / 2
                radiusY: (ring.height - ring.strokeWidth) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.running && ring.visible
        }
    }
}
