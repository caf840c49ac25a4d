pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The route-mode page: the two mode cards and the usage note.
Item {
    id: root
    objectName: "deskRouteModeView"

    required property DeskHomeController controller

    Column {
        anchors.fill: parent
        anchors.margins: Theme.spaceXl
        spacing: Theme.spaceM

        Repeater {
            model: root.controller.routeModes
            Rectangle {
                id: card
                required property int mode
                required property string icon
                required property string title
                required property string desc
                required property var chips
                required property bool chosen
                objectName: "modeCard" + card.mode
                width: parent.width
                height: 104
                radius: Theme.radiusL
                color: card.chosen ? Theme.alpha(Theme.accent, 0.12) : cardArea.containsMouse ? Qt.lighter(Theme.card, 1.15) : Theme.card
                border.width: card.chosen ? 1.5 : 1
                border.color: card.chosen ? Theme.accent : Theme.border

                Rectangle {
                    id: iconBox
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.spaceL
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    radius: Theme.radiusM
                    color: card.chosen ? Theme.accent : Theme.inputFill
                    IconGlyph {
                        anchors.centerIn: parent
                        glyph: Icons.named(card.icon)
                        size: Theme.iconL
                        color: card.chosen ? Theme.onAccent : Theme.secondaryText
                    }
                }

                Column {
                    anchors.left: iconBox.right
                    anchors.leftMargin: Theme.spaceM
                    anchors.right: mark.left
                    anchors.rightMargin: Theme.spaceM
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spaceXs

                    Text {
                        textFormat: Text.PlainText
                        text: card.title
                        color: card.chosen ? Theme.accent : Theme.primaryText
                        font.pixelSize: Theme.fontSubtitle
                        font.bold: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.desc
                        elide: Text.ElideRight
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontCaption
                    }
                    Row {
                        spacing: Theme.spaceXs
                        Repeater {
                            model: card.chips
                            Rectangle {
                                required property string modelData
                                width: chip.implicitWidth + 2 * Theme.spaceS
                                height: chip.implicitHeight + 4
                                radius: height / 2
                                color: Theme.alpha(card.chosen ? Theme.accent : Theme.mutedText, 0.15)
                                Text {
                                    textFormat: Text.PlainText
                                    id: chip
                                    anchors.centerIn: parent
                                    text: parent.modelData
                                    color: card.chosen ? Theme.accent : Theme.secondaryText
                                    font.pixelSize: Theme.fontCaption - 1
                                }
                            }
                        }
                    }
                }

                IconGlyph {
                    id: mark
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spaceL
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: card.chosen ? Icons.checkCircle : Icons.radioOff
                    size: Theme.iconL
                    color: card.chosen ? Theme.accent : Theme.mutedText
                }

                MouseArea {
                    id: cardArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.setRouteMode(card.mode)
                }
                Pressable {
                    anchors.fill: parent
                    focusRadius: Theme.radiusL
                    accessibleName: card.title
                    accessibleDescription: card.desc
                    listItem: true
                    checked: card.chosen
                    onActivated: root.controller.setRouteMode(card.mode)
                }
            }
        }

        Rectangle {
            width: parent.width
            height: note.implicitHeight + 2 * Theme.spaceM
            radius: Theme.radiusL
            color: Theme.card

            Column {
                id: note
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: Theme.spaceM
                spacing: Theme.spaceXs

                Row {
                    spacing: Theme.spaceXs
                    IconGlyph {
                        glyph: Icons.info
                        size: Theme.iconS
                        color: Theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("使用说明")
                        color: Theme.primaryText
                        font.pixelSize: Theme.fontBody
                        font.bold: true
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "usageNote"
                    width: parent.width
                    text: root.controller.usageNote
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontCaption
                }
            }
        }
    }
}
