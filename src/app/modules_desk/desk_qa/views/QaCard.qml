import QtQuick
import Vyr

// One question: "Q", the title and a chevron; pressing the header opens or
// closes the answer (a 200 ms turn and cross-fade). The expanded and
// hovered states belong to the card alone.
Rectangle {
    id: card
    objectName: "qaCard" + index

    required property int index
    required property string title
    required property string html
    property bool expanded: false
    property bool hovered: header.containsMouse
    signal linkActivated(string link)

    height: column.implicitHeight + 2 * Theme.spaceM
    radius: Theme.radiusL
    color: hovered || expanded ? Qt.lighter(Theme.card, 1.18) : Theme.card
    border.width: 1
    border.color: expanded ? Theme.accent : Theme.border
    Behavior on color { ColorAnimation { duration: 150 } }
    Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    clip: true

    Column {
        id: column
        x: Theme.spaceM
        y: Theme.spaceM
        width: parent.width - 2 * Theme.spaceM
        spacing: Theme.spaceM

        Item {
            width: parent.width
            height: Math.max(badge.height, titleText.implicitHeight)
            Rectangle {
                id: badge
                width: 22
                height: 22
                radius: Theme.radiusS
                color: card.expanded ? Theme.accent : Theme.inputFill
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "Q"
                    color: card.expanded ? Theme.onAccent : Theme.secondaryText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.Bold
                }
            }
            Text {
                textFormat: Text.PlainText
                id: titleText
                anchors.left: badge.right
                anchors.leftMargin: Theme.spaceS
                anchors.right: chevron.left
                anchors.rightMargin: Theme.spaceS
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                text: card.title
                color: Theme.primaryText
                font.pixelSize: Theme.fontSubtitle
            }
            IconGlyph {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.expandMore
                size: 22
                color: card.expanded ? Theme.accent : Theme.mutedText
                rotation: card.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
            MouseArea {
                id: header
                objectName: "qaHeader"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: card.expanded = !card.expanded
            }
            Pressable {
                anchors.fill: parent
                focusRadius: Theme.radiusM
                accessibleName: card.title
                checkable: true
                checked: card.expanded
                onActivated: card.expanded = !card.expanded
            }
        }

        Rectangle {
            objectName: "qaAnswer"
            width: parent.width
            height: card.expanded ? answer.implicitHeight + 2 * Theme.spaceM : 0
            visible: opacity > 0
            opacity: card.expanded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            radius: Theme.radiusM
            color: Theme.inputFill
            RichTextView {
                id: answer
                objectName: "qaAnswerText"
                x: Theme.spaceM
                y: Theme.spaceM
                width: parent.width - 2 * Theme.spaceM
                html: card.html
                lineHeight: 1.6
                onLinkActivated: (link) => card.linkActivated(link)
            }
        }
    }
}
