pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The notice band: pages upwards through the marquee texts every 6 s (an
// 800 ms move) and loops while it can be seen (the window on screen, no
// dialog over it); one item stands still; none takes no space.
Item {
    id: band
    objectName: "homeMarquee"

    required property MarqueeListModel model

    implicitHeight: lines.count > 0 ? 34 : 0
    visible: lines.count > 0
    clip: true

    signal itemClicked(string link)

    Pager {
        id: pager
        count: lines.count
        interval: 6000
        running: band.visible && AppWindow.onScreen && !Dialogs.anyModal
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.card
    }

    Repeater {
        id: lines
        model: band.model
        Item {
            id: line
            required property int index
            required property string text
            required property string linkUrl
            y: Math.round(pager.offset(line.index) * band.height)
            width: band.width
            height: band.height

            Row {
                x: Theme.spaceM
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spaceS
                width: parent.width - 2 * Theme.spaceM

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
                    text: line.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontBody
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: line.linkUrl.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: band.itemClicked(line.linkUrl)
            }
        }
    }
}
