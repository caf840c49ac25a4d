import QtQuick
import Vyr

// One earlier report: type, date and state, "问" with the report and, once
// answered, "答" with the reply.
Rectangle {
    id: card

    required property string typeName
    required property string descHtml
    required property string replyHtml
    required property bool hasReply
    required property string stateText
    required property string dateStr
    signal linkActivated(string link)

    objectName: "replyCard"
    height: body.implicitHeight + 2 * Theme.spaceL
    radius: Theme.radiusL
    color: Theme.card
    border.width: 1
    border.color: Theme.border

    component Chip: Rectangle {
        id: chip
        property string label
        property color tint
        width: chipText.implicitWidth + 2 * Theme.spaceS
        height: chipText.implicitHeight + 4
        radius: Theme.radiusS
        color: Theme.alpha(tint, 0.14)
        Text {
            textFormat: Text.PlainText
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.tint
            font.pixelSize: Theme.fontCaption
        }
    }

    component Section: Row {
        id: section
        property string mark
        property color tint
        property string html
        signal linkActivated(string link)
        spacing: Theme.spaceS
        Rectangle {
            width: 20
            height: 20
            radius: 4
            color: section.tint
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: section.mark
                color: Theme.onAccent
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Bold
            }
        }
        RichTextView {
            width: section.width - 20 - section.spacing
            html: section.html
            onLinkActivated: (link) => section.linkActivated(link)
        }
    }

    Column {
        id: body
        x: Theme.spaceL
        y: Theme.spaceL
        width: parent.width - 2 * Theme.spaceL
        spacing: Theme.spaceM

        Item {
            width: parent.width
            height: typeChip.height
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spaceS
                Chip {
                    id: typeChip
                    objectName: "replyType"
                    visible: card.typeName.length > 0
                    label: card.typeName
                    tint: Theme.accent
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.dateStr
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontCaption
                }
            }
            Chip {
                objectName: "replyState"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: card.stateText
                tint: card.hasReply ? Theme.accent : Theme.mutedText
            }
        }
        Section {
            objectName: "replyQuestion"
            width: parent.width
            mark: qsTr("问")
            tint: Theme.mutedText
            html: card.descHtml
            onLinkActivated: (link) => card.linkActivated(link)
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
            visible: card.hasReply
        }
        Section {
            objectName: "replyAnswer"
            width: parent.width
            visible: card.hasReply
            mark: qsTr("答")
            tint: Theme.accent
            html: card.replyHtml
            onLinkActivated: (link) => card.linkActivated(link)
        }
    }
}
