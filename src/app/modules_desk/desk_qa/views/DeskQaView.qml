pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// "常见问题": a card per question; answers open independently.
Item {
    id: root
    objectName: "deskQaView"

    required property DeskQaController controller

    PageState {
        anchors.fill: parent
        namePrefix: "support"
        status: root.controller.status
        emptyGlyph: Icons.help
        emptyText: qsTr("暂无常见问题")
        onRetry: root.controller.retry()
    }

    ListView {
        objectName: "qaList"
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceXl
        anchors.rightMargin: Theme.spaceXl
        anchors.topMargin: Theme.spaceL
        bottomMargin: Theme.spaceL
        visible: root.controller.status === ListModelBase.Content
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.controller.items
        delegate: QaCard {
            width: ListView.view.width
            onLinkActivated: (link) => root.controller.openLink(link)
        }
    }
}
