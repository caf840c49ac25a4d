pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The report form: type chips, the description, the pictures and "提交反馈".
Flickable {
    id: form

    required property DeskFeedbackController controller

    contentHeight: column.implicitHeight + Theme.spaceL
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    component Heading: Text {
        textFormat: Text.PlainText
        color: Theme.primaryText
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
    }

    Column {
        id: column
        x: Theme.spaceXl
        width: form.width - 2 * Theme.spaceXl
        spacing: Theme.spaceM

        Heading { text: qsTr("问题类型") }
        Row {
            spacing: Theme.spaceS
            Repeater {
                model: form.controller.typeNames
                Rectangle {
                    id: chip
                    required property int index
                    required property string modelData
                    readonly property bool isSelected: form.controller.selectedType === index
                    objectName: "feedbackType" + index
                    width: chipText.implicitWidth + 2 * Theme.spaceL
                    height: 32
                    radius: height / 2
                    color: isSelected ? Theme.accent : Theme.inputFill
                    border.width: isSelected ? 0 : 1
                    border.color: Theme.border
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData
                        color: chip.isSelected ? Theme.onAccent : Theme.secondaryText
                        font.pixelSize: Theme.fontBody
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: form.controller.selectedType = chip.index
                    }
                    Pressable {
                        anchors.fill: parent
                        focusRadius: chip.radius
                        radio: true
                        checked: chip.isSelected
                        enterActivates: false
                        accessibleName: chip.modelData
                        onActivated: form.controller.selectedType = chip.index
                    }
                }
            }
        }

        Heading { text: qsTr("详细描述") }
        Rectangle {
            width: parent.width
            height: 80
            radius: Theme.radiusS
            color: Theme.inputFill
            border.width: edit.activeFocus ? 1.5 : 1
            border.color: edit.activeFocus ? Theme.accent : Theme.border

            // A click in the margin focuses the text and puts the caret at its end.
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.IBeamCursor
                onClicked: {
                    edit.forceActiveFocus()
                    edit.cursorPosition = edit.length
                }
            }

            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.margins: Theme.spaceS
                contentHeight: edit.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                TextEdit {
                    id: edit
                    objectName: "feedbackDesc"
                    width: scroller.width
                    // The whole box takes clicks, not only the lines written so far.
                    height: Math.max(implicitHeight, scroller.height)
                    text: form.controller.description
                    wrapMode: TextEdit.Wrap
                    color: Theme.primaryText
                    selectionColor: Theme.alpha(Theme.accent, 0.4)
                    selectedTextColor: Theme.primaryText
                    font.pixelSize: Theme.fontBody
                    selectByMouse: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("详细描述")
                    Accessible.multiLine: true
                    Accessible.focusable: true
                    // Tab moves on instead of typing a tab character.
                    Keys.onTabPressed: (event) => { event.accepted = true; edit.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
                    Keys.onBacktabPressed: (event) => { event.accepted = true; edit.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
                    onTextChanged: form.controller.description = text
                    // Keep the cursor in sight while typing past the field's height.
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < scroller.contentY)
                            scroller.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                            scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: edit.text.length === 0
                        text: qsTr("请输入您要反馈的内容...")
                        color: Theme.hint
                        font.pixelSize: Theme.fontBody
                    }
                }
            }
        }

        Row {
            spacing: Theme.spaceM
            Repeater {
                model: form.controller.imageUrls
                Item {
                    id: thumb
                    required property int index
                    required property url modelData
                    objectName: "feedbackImage" + index
                    width: 56
                    height: 56
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radiusS
                        color: Theme.inputFill
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: thumb.modelData
                            sourceSize.width: 112
                            sourceSize.height: 112
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    Rectangle {
                        objectName: "removeImage" + thumb.index
                        x: parent.width - width / 2 - 2
                        y: -height / 2 + 2
                        width: 18
                        height: 18
                        radius: 9
                        color: Theme.badgeRed
                        IconGlyph {
                            anchors.centerIn: parent
                            glyph: Icons.close
                            size: 13
                            color: Theme.onAccent
                        }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            cursorShape: Qt.PointingHandCursor
                            onClicked: form.controller.removeImage(thumb.index)
                        }
                        Pressable {
                            anchors.fill: parent
                            focusRadius: parent.radius
                            accessibleName: qsTr("删除图片 ") + (thumb.index + 1)
                            onActivated: form.controller.removeImage(thumb.index)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "addImageTile"
                visible: form.controller.canAddImage
                width: 56
                height: 56
                radius: Theme.radiusS
                color: Theme.inputFill
                border.width: 1
                border.color: Theme.border
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    IconGlyph {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: Icons.addPhoto
                        size: 22
                        color: Theme.mutedText
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("添加")
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontCaption
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: form.controller.pickImage()
                }
                Pressable {
                    anchors.fill: parent
                    focusRadius: Theme.radiusS
                    pressEnabled: parent.visible
                    accessibleName: qsTr("添加图片")
                    onActivated: form.controller.pickImage()
                }
            }
        }

        // "附带诊断信息": a check box with what it sends.
        Item {
            id: attach
            objectName: "attachDiagnostics"
            width: parent.width
            height: 24
            Rectangle {
                id: attachBox
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 4
                color: form.controller.attachDiagnostics ? Theme.accent : Theme.inputFill
                border.width: 1
                border.color: form.controller.attachDiagnostics ? Theme.accent : Theme.border
                IconGlyph {
                    anchors.centerIn: parent
                    visible: form.controller.attachDiagnostics
                    glyph: Icons.check
                    size: 14
                    color: Theme.onAccent
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: attachBox.right
                anchors.leftMargin: Theme.spaceS
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("附带诊断信息（连接方式、加速状态与版本，不含密码和密钥）")
                color: Theme.secondaryText
                font.pixelSize: Theme.fontCaption
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: form.controller.attachDiagnostics = !form.controller.attachDiagnostics
            }
            Pressable {
                anchors.fill: parent
                checkable: true
                checked: form.controller.attachDiagnostics
                enterActivates: false
                accessibleName: qsTr("附带诊断信息（连接方式、加速状态与版本，不含密码和密钥）")
                onActivated: form.controller.attachDiagnostics = !form.controller.attachDiagnostics
            }
        }

        // Uploads that failed: nothing was sent yet.
        Rectangle {
            objectName: "uploadFailure"
            visible: form.controller.uploadFailure.length > 0
            width: parent.width
            height: visible ? 36 : 0
            radius: Theme.radiusS
            color: Theme.alpha(Theme.badgeRed, 0.08)
            border.width: 1
            border.color: Theme.alpha(Theme.badgeRed, 0.3)
            Text {
                anchors.left: parent.left
                anchors.leftMargin: Theme.spaceM
                anchors.verticalCenter: parent.verticalCenter
                text: form.controller.uploadFailure + qsTr("，反馈尚未提交")
                textFormat: Text.PlainText
                color: Theme.badgeRed
                font.pixelSize: Theme.fontCaption
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceM
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spaceL
                LinkText {
                    objectName: "retryUpload"
                    text: qsTr("重试")
                    font.pixelSize: Theme.fontCaption
                    onClicked: form.controller.submit()
                }
                LinkText {
                    objectName: "sendWithoutFailed"
                    text: qsTr("不带它们提交")
                    font.pixelSize: Theme.fontCaption
                    onClicked: form.controller.sendWithoutFailed()
                }
            }
        }

        Item { width: 1; height: Theme.spaceS }
        PrimaryButton {
            objectName: "submitFeedback"
            width: parent.width
            text: qsTr("提交反馈")
            onClicked: form.controller.submit()
        }
    }
}
