pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "公告": a card per notice with its title, date and body.
Item {
    id: root
    objectName: "deskNoticeView"

    required property DeskNoticeController controller

    PageState {
        anchors.fill: parent
        namePrefix: "support"
        status: root.controller.status
        emptyGlyph: Icons.notificationsOff
        emptyText: qsTr("暂无公告")
        onRetry: root.controller.retry()
    }

    ListView {
        objectName: "noticeList"
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL
        bottomMargin: Theme.spaceL
        visible: root.controller.status === ListModelBase.Content
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller.items
        delegate: Rectangle {
            id: card
            required property string title
            required property string html
            required property string dateStr
            objectName: "noticeCard"
            width: ListView.view.width
            height: body.implicitHeight + 2 * Theme.spaceL
            radius: Theme.radiusL
            color: Theme.card
            border.width: 1
            border.color: Theme.border

            Column {
                id: body
                x: Theme.spaceL
                y: Theme.spaceL
                width: parent.width - 2 * Theme.spaceL
                spacing: Theme.spaceS
                Item {
                    width: parent.width
                    height: titleText.implicitHeight
                    Text {
                        textFormat: Text.PlainText
                        id: titleText
                        width: parent.width - date.implicitWidth - Theme.spaceM
                        elide: Text.ElideRight
                        text: card.title
                        color: Theme.primaryText
                        font.pixelSize: Theme.fontSubtitle
                        font.weight: Font.Bold
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: date
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.dateStr
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontCaption
                    }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.border }
                RichTextView {
                    objectName: "noticeBody"
                    width: parent.width
                    html: card.html
                    lineHeight: 1.5
                    onLinkActivated: (link) => root.controller.openLink(link)
                }
            }
        }
    }
}
