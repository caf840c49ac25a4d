pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "确认订单": the coupon, the payment method and the price summary over a
// fixed "去支付" bar; once the order exists, its QR code.
Item {
    id: root
    objectName: "deskOrderConfirmView"

    required property DeskOrderConfirmController controller

    // ---- the pay form ----
    Item {
        id: form
        anchors.fill: parent
        visible: !root.controller.hasOrder

        Flickable {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bottomBar.top
            contentHeight: column.implicitHeight + 2 * Theme.spaceM
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: Theme.spaceXl
                y: Theme.spaceM
                width: parent.width - 2 * Theme.spaceXl
                spacing: Theme.spaceS

                // The coupon, only for packages that take one.
                Text {
                    textFormat: Text.PlainText
                    visible: root.controller.useCoupon
                    text: qsTr("优惠券")
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontSubtitle
                    font.weight: Font.Bold
                }
                Rectangle {
                    objectName: "couponSelector"
                    visible: root.controller.useCoupon
                    width: parent.width
                    height: 40
                    radius: Theme.radiusM
                    color: selectorArea.containsMouse ? Theme.inputFill : "transparent"
                    border.width: 1
                    border.color: Theme.border

                    MouseArea {
                        id: selectorArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.openCouponDialog()
                    }
                    Pressable {
                        anchors.fill: parent
                        focusRadius: Theme.radiusM
                        accessibleName: qsTr("优惠券")
                        accessibleDescription: root.controller.couponSelectorText
                        // Delete clears the chosen coupon.
                        Keys.onDeletePressed: (event) => { event.accepted = true; if (root.controller.hasCoupon) root.controller.clearCoupon() }
                        onActivated: root.controller.openCouponDialog()
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "couponSelectorText"
                        anchors.left: parent.left
                        anchors.leftMargin: Theme.spaceM
                        anchors.right: clearMark.visible ? clearMark.left : chevron.left
                        anchors.rightMargin: Theme.spaceS
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: root.controller.couponSelectorText
                        color: root.controller.hasCoupon ? Theme.primaryText : Theme.mutedText
                        font.pixelSize: Theme.fontBody
                    }
                    IconGlyph {
                        id: clearMark
                        objectName: "couponClear"
                        anchors.right: chevron.left
                        anchors.rightMargin: Theme.spaceXs
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.controller.hasCoupon
                        glyph: Icons.close
                        size: 16
                        color: Theme.mutedText
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.controller.clearCoupon()
                        }
                    }
                    IconGlyph {
                        id: chevron
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.spaceM
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.chevronRight
                        size: 20
                        color: Theme.mutedText
                    }
                }


                // The payment methods.
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("支付方式")
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontSubtitle
                    font.weight: Font.Bold
                }
                PageState {
                    width: parent.width
                    height: 48
                    compact: true
                    namePrefix: "payMethods"
                    status: root.controller.payMethodsStatus
                    errorText: qsTr("支付方式加载失败")
                    onRetry: root.controller.retryPayMethods()
                }
                Column {
                    visible: root.controller.payMethodsStatus === ListModelBase.Content
                    width: parent.width
                    spacing: Theme.spaceXs
                    Repeater {
                        model: root.controller.payMethods
                        Rectangle {
                            id: method
                            required property string payment
                            required property string name
                            required property string icon
                            required property bool selected
                            objectName: "payMethod_" + payment
                            width: parent.width
                            height: 40
                            radius: Theme.radiusM
                            color: method.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : "transparent"
                            border.width: 1
                            border.color: method.selected ? Theme.accent : Theme.border

                            Row {
                                anchors.left: parent.left
                                anchors.leftMargin: Theme.spaceM
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: Theme.spaceS
                                CachedImage {
                                    objectName: "payMethodIcon"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: method.icon.length > 0
                                    width: 24
                                    height: 24
                                    url: method.icon
                                    fillMode: Image.PreserveAspectFit
                                    fallbackGlyph: Icons.payment
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: method.name
                                    color: Theme.primaryText
                                    font.pixelSize: Theme.fontBody
                                }
                            }
                            IconGlyph {
                                anchors.right: parent.right
                                anchors.rightMargin: Theme.spaceM
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: method.selected ? Icons.radioOn : Icons.radioOff
                                size: 20
                                color: method.selected ? Theme.accent : Theme.mutedText
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.controller.selectPayMethod(method.payment)
                            }
                            Pressable {
                                anchors.fill: parent
                                focusRadius: Theme.radiusM
                                radio: true
                                checked: method.selected
                                accessibleName: method.name
                                enterActivates: false
                                onActivated: root.controller.selectPayMethod(method.payment)
                            }
                        }
                    }
                }

                // The price summary.
                Rectangle {
                    objectName: "priceSummary"
                    width: parent.width
                    height: summary.implicitHeight + 2 * Theme.spaceM
                    radius: Theme.radiusM
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.border

                    Column {
                        id: summary
                        x: Theme.spaceM
                        y: Theme.spaceM
                        width: parent.width - 2 * Theme.spaceM
                        spacing: Theme.spaceS

                        Item {
                            width: parent.width
                            height: packageTitle.implicitHeight
                            Row {
                                Text {
                                    textFormat: Text.PlainText
                                    id: packageTitle
                                    objectName: "summaryTitle"
                                    text: root.controller.itemTitle
                                    color: Theme.primaryText
                                    font.pixelSize: Theme.fontBody
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: root.controller.addDayText
                                    color: Theme.accent
                                    font.pixelSize: Theme.fontBody
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "summaryPrice"
                                anchors.right: parent.right
                                text: "¥" + root.controller.priceYuan
                                color: Theme.primaryText
                                font.pixelSize: Theme.fontBody
                            }
                        }
                        Item {
                            visible: root.controller.hasCoupon
                            width: parent.width
                            height: couponLine.implicitHeight
                            Text {
                                textFormat: Text.PlainText
                                id: couponLine
                                width: parent.width - deduction.implicitWidth - Theme.spaceM
                                elide: Text.ElideRight
                                text: qsTr("优惠券：") + root.controller.couponDesc
                                color: Theme.secondaryText
                                font.pixelSize: Theme.fontBody
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: deduction
                                objectName: "summaryDeduction"
                                anchors.right: parent.right
                                text: root.controller.couponDeduction
                                color: Theme.accent
                                font.pixelSize: Theme.fontBody
                            }
                        }
                        Rectangle { width: parent.width; height: 1; color: Theme.border }
                        Item {
                            width: parent.width
                            height: payText.implicitHeight
                            Text {
                                textFormat: Text.PlainText
                                id: payText
                                text: qsTr("实付金额")
                                color: Theme.primaryText
                                font.pixelSize: Theme.fontBody
                                font.weight: Font.Bold
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.right: parent.right
                                text: qsTr("以实际支付为准")
                                color: Theme.mutedText
                                font.pixelSize: Theme.fontBody
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.fieldHeight + 2 * Theme.spaceS
            color: Theme.surface
            Rectangle { width: parent.width; height: 1; color: Theme.border }
            PrimaryButton {
                objectName: "payButton"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceXl
                anchors.verticalCenter: parent.verticalCenter
                width: 180
                text: qsTr("去支付")
                busy: root.controller.busy
                onClicked: root.controller.pay()
            }
        }
    }

    // ---- the QR view ----
    OrderQrPanel {
        anchors.fill: parent
        visible: root.controller.hasOrder
        amount: root.controller.orderAmount
        payUrl: root.controller.payUrl
        onDone: root.controller.leave()
    }

    CouponSelectDialog {
        open: root.controller.couponDialogOpen
        controller: root.controller
    }
}
