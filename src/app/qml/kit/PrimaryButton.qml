import QtQuick
import Vyr

// The full-width primary action: accent ground, round ends; while busy it
// is disabled and shows a progress ring in place of its label.
Rectangle {
    id: button

    property string text
    property bool busy: false
    // What else a screen reader says of it (what it acts on).
    property string accessibleDescription
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.description: button.accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled && !button.busy) button.clicked()

    // Keyboard: Tab reaches it, Enter or Space presses it.
    activeFocusOnTab: button.enabled && !button.busy
    Keys.onReturnPressed: (event) => { event.accepted = true; if (button.enabled && !button.busy) button.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; if (button.enabled && !button.busy) button.clicked() }
    Keys.onSpacePressed: (event) => { event.accepted = true; if (button.enabled && !button.busy) button.clicked() }

    implicitHeight: Theme.fieldHeight
    radius: height / 2
    color: area.pressed ? Qt.darker(Theme.accent, 1.1) : area.containsMouse ? Qt.lighter(Theme.accent, 1.06) : Theme.accent
    opacity: busy || !enabled ? 0.7 : 1

    Text {
        textFormat: Text.PlainText
        objectName: button.objectName + "Label"
        anchors.centerIn: parent
        visible: !button.busy
        text: button.text
        color: Theme.onAccent
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.Bold
    }

    // Named by file, so the ring's drawing module loads with the first busy
    // button rather than with the first screen.
    Loader {
        anchors.centerIn: parent
        active: button.busy
        source: active ? "Spinner.qml" : ""
        onLoaded: item.color = Theme.onAccent
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled && !button.busy
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    FocusRing { radiusValue: button.radius; }
}
