import QtQuick
import Vyr

// The keyboard focus mark of a button or link: an accent outline around
// its parent while the parent has focus (buttons take it only from Tab).
Rectangle {
    property Item target: parent
    property real radiusValue: Theme.radiusS

    anchors.fill: parent
    anchors.margins: -3
    // Rounded only while shown: the software renderer keeps a picture of the
    // corners of every rounded rectangle, shown or not.
    radius: visible ? radiusValue + 3 : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.alpha(Theme.accent, 0.6)
    visible: target ? target.activeFocus : false
}
