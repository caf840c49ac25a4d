import QtQuick
import QtQuick.Shapes
import Vyr

// The application's logo, drawn as vectors from the geometry of
// assets/images/app_logo.svg (an 80 unit square). Drawing it here keeps the
// image plugins out of the first frame and stays crisp at any size.
Item {
    id: logo
    property int size: 40
    readonly property real unit: size / 80
    width: size
    height: size

    Shape {
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            scale: Qt.size(logo.unit, logo.unit)
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: logo.size; y2: logo.size
                GradientStop { position: 0; color: Theme.logoLight }
                GradientStop { position: 1; color: Theme.logoDeep }
            }
            PathSvg { path: "M22 0H58A22 22 0 0 1 80 22V58A22 22 0 0 1 58 80H22A22 22 0 0 1 0 58V22A22 22 0 0 1 22 0Z" }
        }
        ShapePath {
            strokeWidth: -1
            scale: Qt.size(logo.unit, logo.unit)
            fillColor: Theme.logoInk
            PathSvg { path: "M20 24h40v10H45v26H35V34H20z" }
        }
        ShapePath {
            strokeWidth: -1
            scale: Qt.size(logo.unit, logo.unit)
            fillColor: Theme.alpha(Theme.logoInk, 0.85)
            PathSvg { path: "M47 42l13-8-4 14z" }
        }
    }
}
