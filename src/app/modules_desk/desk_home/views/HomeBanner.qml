pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The banner band: pages sideways through the pictures every 4 s (an 800 ms
// move) and loops; the close mark hides it.
Item {
    id: band
    objectName: "homeBanner"

    required property MarqueeListModel model
    property int index: 0
    required property int revision
    required property int count
    property real progress: 0
    readonly property bool paging: band.count > 1 && band.visible && band.Window.window !== null && band.Window.window.visible

    signal itemClicked(string link)
    signal closeClicked()

    clip: true
    onCountChanged: { band.index = 0; band.progress = 0 }
    function advance() {
        band.index = (band.index + 1) % band.count
        band.progress = 0
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusL
        color: Theme.card
    }

    Repeater {
        model: 2
        CachedImage {
            required property int index
            x: (index - band.progress) * band.width
            width: band.width
            height: band.height
            radius: Theme.radiusL
            fallback: false
            url: band.model && band.revision >= 0 ? band.model.imageAt(band.index + index) : ""
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: band.model && band.model.linkAt(band.index).length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (band.model) band.itemClicked(band.model.linkAt(band.index))
    }

    Rectangle {
        objectName: "bannerClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.spaceXs
        width: 20
        height: 20
        radius: 10
        color: Theme.alpha(Theme.shadow, 0.4)

        IconGlyph {
            anchors.centerIn: parent
            glyph: Icons.close
            size: Theme.iconS
            color: Theme.onDark
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: band.closeClicked()
        }
        Pressable {
            anchors.fill: parent
            focusRadius: 10
            onActivated: band.closeClicked()
        }
    }

    NumberAnimation {
        id: step
        target: band
        property: "progress"
        from: 0
        to: 1
        duration: 800
        easing.type: Easing.InOutQuad
        onFinished: band.advance()
    }

    Timer {
        interval: 4000
        repeat: true
        running: band.paging
        onTriggered: step.start()
    }
}
