pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The banner band: pages sideways through the pictures every 4 s (an 800 ms
// move) and loops while it can be seen (the window on screen, no dialog
// over it); the close mark hides it.
Item {
    id: band
    objectName: "homeBanner"

    required property MarqueeListModel model

    signal itemClicked(string link)
    signal closeClicked()

    clip: true

    Pager {
        id: pager
        count: slides.count
        interval: 4000
        running: band.visible && AppWindow.onScreen && !Dialogs.anyModal
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusL
        color: Theme.card
    }

    Repeater {
        id: slides
        model: band.model
        CachedImage {
            id: slide
            required property int index
            required property string imgUrl
            required property string linkUrl
            x: Math.round(pager.offset(slide.index) * band.width)
            width: band.width
            height: band.height
            radius: Theme.radiusL
            fallback: false
            url: slide.imgUrl

            MouseArea {
                anchors.fill: parent
                cursorShape: slide.linkUrl.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: band.itemClicked(slide.linkUrl)
            }
        }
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
            accessibleName: qsTr("关闭")
            onActivated: band.closeClicked()
        }
    }
}
