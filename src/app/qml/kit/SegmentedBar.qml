pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// A pill-shaped segmented tab bar. Segments are named `segmentName` plus
// their index; the segment at `dotIndex` carries a red dot.
Rectangle {
    id: bar

    required property var titles  // a list of texts
    required property int currentIndex
    property int segmentWidth: 110
    property string segmentName: "segment"
    property int dotIndex: -1
    signal selected(int index)

    width: titles.length * segmentWidth + 8
    height: 36
    radius: height / 2
    color: Theme.inputFill
    border.width: 1
    border.color: Theme.border

    Row {
        anchors.centerIn: parent
        Repeater {
            model: bar.titles
            Rectangle {
                id: segment
                required property int index
                required property string modelData
                readonly property bool isCurrent: bar.currentIndex === index
                objectName: bar.segmentName + index
                width: bar.segmentWidth
                height: 28
                radius: height / 2
                color: isCurrent ? Theme.accent : "transparent"
                Text {
                    textFormat: Text.PlainText
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData
                    color: segment.isCurrent ? Theme.onAccent : Theme.secondaryText
                    font.pixelSize: Theme.fontBody
                    font.weight: segment.isCurrent ? Font.Bold : Font.Normal
                }
                BadgeDot {
                    objectName: segment.objectName + "Dot"
                    anchors.left: label.right
                    anchors.leftMargin: 3
                    anchors.top: label.top
                    size: 7
                    visible: bar.dotIndex === segment.index
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.selected(segment.index)
                }
            }
        }
    }
}
