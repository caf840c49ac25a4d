import QtQuick
import Vyr

// One package card of the strip: title with bonus days, price, list price,
// "购买", and the discount and coupon tags across its top corners.
Item {
    id: card
    objectName: "vipCard" + packageId

    required property int packageId
    required property string title
    required property string addDayText
    required property string priceYuan
    required property string realPriceYuan
    required property string discountTag
    required property bool useCoupon
    signal buy(int packageId)

    width: 160
    height: 185
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusXl
        color: Theme.card
        border.width: 1
        border.color: Theme.border
    }

    // Fixed rows from the top and the button at the bottom, so the cards of
    // a strip line up whatever their titles.
    Column {
        anchors.top: parent.top
        anchors.topMargin: 38
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * Theme.spaceM
        spacing: 4

        // Title and bonus days on one line; a long pair gets a smaller size.
        Row {
            id: titleRow
            anchors.horizontalCenter: parent.horizontalCenter
            height: 22
            spacing: 4
            readonly property bool tight: titleMetrics.advanceWidth + bonusMetrics.advanceWidth + 4 > parent.width - 24
            Text {
                textFormat: Text.PlainText
                id: titleText
                objectName: "vipTitle"
                text: card.title
                color: Theme.primaryText
                font.pixelSize: titleRow.tight ? Theme.fontCaption + 1 : Theme.fontSubtitle
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                visible: card.addDayText.length > 0
                text: card.addDayText
                color: Theme.accent
                font.pixelSize: titleRow.tight ? Theme.fontCaption - 1 : Theme.fontCaption
                anchors.baseline: titleText.baseline
            }
            TextMetrics {
                id: titleMetrics
                text: card.title
                font.pixelSize: Theme.fontSubtitle
                font.weight: Font.Bold
            }
            TextMetrics {
                id: bonusMetrics
                text: card.addDayText
                font.pixelSize: Theme.fontCaption
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                textFormat: Text.PlainText
                text: "¥"
                color: Theme.accent
                font.pixelSize: Theme.fontBody
                anchors.baseline: price.baseline
            }
            Text {
                textFormat: Text.PlainText
                id: price
                objectName: "vipPrice"
                text: card.priceYuan
                color: Theme.accent
                font.pixelSize: 30
                font.weight: Font.Bold
            }
        }

        // Only the old price is struck through, not its label.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                textFormat: Text.PlainText
                text: qsTr("原价：")
                color: Theme.mutedText
                font.pixelSize: Theme.fontCaption
            }
            Text {
                textFormat: Text.PlainText
                objectName: "vipListPrice"
                text: "¥" + card.realPriceYuan
                color: Theme.mutedText
                font.pixelSize: Theme.fontCaption
                font.strikeout: true
            }
        }

    }

    PrimaryButton {
        objectName: "vipBuy" + card.packageId
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * Theme.spaceM
        height: 34
        text: qsTr("购买")
        accessibleDescription: card.title + " ¥" + card.realPriceYuan
        onClicked: card.buy(card.packageId)
    }

    // Corner tags: a band across each top corner, its centre line far enough
    // from the corner that the whole label shows inside the card.
    readonly property real ribbonInset: 22   // the band's centre from each edge
    Rectangle {
        objectName: "vipDiscountTag"
        visible: card.discountTag.length > 0
        width: 96
        height: 18
        x: card.ribbonInset - width / 2
        y: card.ribbonInset - height / 2
        rotation: -45
        color: Theme.accent
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: card.discountTag
            color: Theme.onAccent
            font.pixelSize: Theme.fontCaption - 1
            font.weight: Font.Bold
        }
    }

    Rectangle {
        objectName: "vipCouponTag"
        visible: card.useCoupon
        width: 96
        height: 18
        x: card.width - card.ribbonInset - width / 2
        y: card.ribbonInset - height / 2
        rotation: 45
        color: Theme.badgeRed
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: qsTr("可用券")
            color: "white"
            font.pixelSize: Theme.fontCaption - 1
        }
    }
}
