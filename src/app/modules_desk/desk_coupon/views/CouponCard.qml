pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// One coupon: face value, a dashed separator, description and expiry, and
// "去使用" or its state. A usable coupon is drawn active, others dimmed.
Rectangle {
    id: card
    objectName: "couponCard" + couponId

    required property int couponId
    required property string faceValue
    required property bool isDiscount
    required property string desc
    required property string expireText
    required property bool active
    required property string stateText
    signal use()

    height: 84
    radius: Theme.radiusL
    color: active ? Theme.card : Qt.lighter(Theme.card, 1.25)
    border.width: 1
    border.color: Theme.border

    readonly property color valueColor: active ? Theme.accent : Theme.mutedText

    // The face value.
    Row {
        id: face
        objectName: "couponFace"
        x: (80 - width) / 2 + Theme.spaceS
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            visible: !card.isDiscount
            anchors.baseline: value.baseline
            text: "¥"
            color: card.valueColor
            font.pixelSize: Theme.fontBody
        }
        Text {
            textFormat: Text.PlainText
            id: value
            objectName: "couponValue"
            text: card.faceValue
            color: card.valueColor
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        Text {
            textFormat: Text.PlainText
            visible: card.isDiscount
            anchors.baseline: value.baseline
            text: qsTr("折")
            color: card.valueColor
            font.pixelSize: Theme.fontBody
        }
    }

    // Five short strokes.
    Column {
        id: separator
        x: 80 + Theme.spaceS
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Repeater {
            model: 5
            Rectangle { width: 1; height: 8; color: Theme.border }
        }
    }

    Column {
        anchors.left: separator.right
        anchors.leftMargin: Theme.spaceL
        anchors.right: action.left
        anchors.rightMargin: Theme.spaceM
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spaceXs
        Text {
            textFormat: Text.PlainText
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.desc
            color: card.active ? Theme.primaryText : Theme.mutedText
            font.pixelSize: Theme.fontSubtitle
        }
        Text {
            textFormat: Text.PlainText
            text: card.expireText
            color: Theme.mutedText
            font.pixelSize: Theme.fontCaption
        }
    }

    Item {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: Theme.spaceL
        anchors.verticalCenter: parent.verticalCenter
        width: card.active ? 84 : stateLabel.implicitWidth
        height: 32
        PrimaryButton {
            objectName: "couponUse"
            anchors.fill: parent
            visible: card.active
            text: qsTr("去使用")
            onClicked: card.use()
        }
        Text {
            textFormat: Text.PlainText
            id: stateLabel
            anchors.centerIn: parent
            visible: !card.active
            text: card.stateText
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
    }
}
