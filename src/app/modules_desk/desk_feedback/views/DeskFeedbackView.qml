pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Vyr

// "问题反馈": the segmented bar over the report form and the reply list.
Item {
    id: root
    objectName: "deskFeedbackView"

    required property DeskFeedbackController controller

    FileDialog {
        id: picker
        objectName: "imagePicker"
        title: qsTr("选择图片")
        fileMode: FileDialog.OpenFile
        currentFolder: root.controller.pickerFolder
        nameFilters: [qsTr("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)")]
        onAccepted: root.controller.addImage(selectedFile)
    }

    Connections {
        target: root.controller
        function onPickerRequested() { picker.open() }
    }

    SegmentedBar {
        id: tabs
        anchors.top: parent.top
        anchors.topMargin: Theme.spaceL
        anchors.horizontalCenter: parent.horizontalCenter
        titles: root.controller.tabTitles
        currentIndex: root.controller.currentTab
        segmentName: "feedbackTab"
        dotIndex: root.controller.replyDotIndex
        onSelected: (index) => root.controller.currentTab = index
    }

    FeedbackForm {
        anchors.top: tabs.bottom
        anchors.topMargin: Theme.spaceL
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.controller.currentTab === 0
        controller: root.controller
    }

    Item {
        objectName: "replyTab"
        anchors.top: tabs.bottom
        anchors.topMargin: Theme.spaceL
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.controller.currentTab === 1

        PageState {
            anchors.fill: parent
            namePrefix: "replies"
            status: root.controller.repliesStatus
            emptyGlyph: Icons.chatBubble
            emptyText: qsTr("暂无回复")
            onRetry: root.controller.retryReplies()
        }
        ListView {
            objectName: "replyList"
            anchors.fill: parent
            anchors.leftMargin: Theme.spaceXl
            anchors.rightMargin: Theme.spaceXl
            bottomMargin: Theme.spaceL
            visible: root.controller.repliesStatus === ListModelBase.Content
            spacing: 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.controller.replies
            delegate: FeedbackReplyCard {
                width: ListView.view.width
                onLinkActivated: (link) => root.controller.openLink(link)
            }
        }
    }
}
