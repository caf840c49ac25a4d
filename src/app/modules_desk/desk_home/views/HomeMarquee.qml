pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The notice band: pages upwards through the marquee texts every 6 s (an
// 800 ms move) and loops; one item stands still; none takes no space.
Item {
    id: band
    objectName: "homeMarquee"

    required property MarqueeListModel model
    property int index: 0
    required property int revision
    required property int count
    property real progress: 0
    readonly property bool paging: band.count > 1 && band.visible && band.Window.window !== null && band.Window.window.visible

    implicitHeight: band.count > 0 ? 34 : 0
    visible: band.count > 0
    clip: true

    signal itemClicked(string link)

    onCountChanged: { band.index = 0; band.progress = 0 }
    function advance() {
        band.index = (band.index + 1) % band.count
        band.progress = 0
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.card
    }

    Repeater {
        model: 2
        Row {
            required property int index
            readonly property int itemIndex: band.index + index
            x: Theme.spaceM
            y: (index - band.progress) * band.height + (band.height - height) / 2
            spacing: Theme.spaceS
            width: band.width - 2 * Theme.spaceM

            IconGlyph {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.campaign
                size: Theme.iconS
                color: Theme.accent
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - Theme.iconS - Theme.spaceS
                text: band.model && band.revision >= 0 ? band.model.textAt(parent.itemIndex) : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.secondaryText
                font.pixelSize: Theme.fontBody
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: band.model && band.model.linkAt(band.index).length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (band.model) band.itemClicked(band.model.linkAt(band.index))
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
        interval: 6000
        repeat: true
        running: band.paging
        onTriggered: step.start()
    }
}
