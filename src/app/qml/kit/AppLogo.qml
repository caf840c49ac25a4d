import QtQuick
import Vyr

// The application's logo at a size in points.
Item {
    id: logo
    property int size: 40
    width: size
    height: size

    LogoArt {
        anchors.fill: parent
        light: Theme.logoLight
        deep: Theme.logoDeep
        ink: Theme.logoInk
    }
}
