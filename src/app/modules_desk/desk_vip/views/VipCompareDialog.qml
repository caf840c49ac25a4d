pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "会员权限对比": the tiers side by side, the SVIP column in gold.
Modal {
    id: dialog
    objectName: "vipCompareDialog"

    required property CompareRowModel rows
    signal closeRequested()
    onDismissRequested: dialog.closeRequested()
    onAcceptRequested: dialog.closeRequested()

    DialogFrame {
        id: frame
        anchors.centerIn: parent
        width: Math.min(500, dialog.width - 2 * Theme.spaceL)
        title: qsTr("会员权限对比")
        onCloseRequested: dialog.closeRequested()

        Rectangle {
            width: parent.width
            height: table.height + 2
            color: "transparent"
            border.width: 1
            border.color: Theme.border

            Column {
                id: table
                x: 1
                y: 1
                width: parent.width - 2

                Repeater {
                    model: dialog.rows
                    Rectangle {
                        id: row
                        required property var cells
                        required property bool header
                        required property bool last
                        width: table.width
                        height: 30
                        color: header ? Theme.inputFill : "transparent"
                        border.width: 0

                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.border
                            visible: !row.last
                        }

                        Row {
                            anchors.fill: parent
                            Repeater {
                                model: row.cells
                                Text {
                                    textFormat: Text.PlainText
                                    id: cell
                                    required property int index
                                    required property string modelData
                                    width: cell.index === 0 ? row.width * 0.46 : row.width * 0.27
                                    height: row.height
                                    text: cell.modelData
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: !row.header && cell.index === 2 ? Theme.accent : Theme.primaryText
                                    font.pixelSize: Theme.fontBody
                                    font.weight: row.header || cell.index === 2 ? Font.Bold : Font.Normal
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
