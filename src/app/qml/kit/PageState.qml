import QtQuick
import Vyr

// Everything a list page shows but its rows, from its list's status: the
// spinner while loading, the empty text with its icon, or the error text
// with a retry. `compact` is the small form of dialogs and drawers ("点击重试"
// as a link); `namePrefix` names the parts for tests and automation.
Item {
    id: state

    required property int status
    property string emptyGlyph
    property string emptyText: qsTr("暂无数据")
    property string errorText: qsTr("加载失败")
    property bool compact: false
    property string namePrefix: "page"
    signal retry()

    visible: status !== ListModelBase.Content

    Spinner {
        objectName: state.namePrefix + "Spinner"
        anchors.centerIn: parent
        visible: state.status === ListModelBase.Loading
    }
    Column {
        objectName: state.namePrefix + "Empty"
        anchors.centerIn: parent
        visible: state.status === ListModelBase.Empty
        spacing: Theme.spaceS
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !state.compact && state.emptyGlyph.length > 0
            glyph: state.emptyGlyph
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.emptyText
            color: Theme.mutedText
            font.pixelSize: state.compact ? Theme.fontCaption : Theme.fontBody
        }
    }
    Column {
        objectName: state.namePrefix + "Error"
        anchors.centerIn: parent
        visible: state.status === ListModelBase.Error
        spacing: state.compact ? Theme.spaceXs : Theme.spaceM
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !state.compact
            glyph: Icons.errorOutline
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.errorText
            color: Theme.mutedText
            font.pixelSize: state.compact ? Theme.fontCaption : Theme.fontBody
        }
        PrimaryButton {
            objectName: state.namePrefix + "Retry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !state.compact
            width: 120
            text: qsTr("重试")
            onClicked: state.retry()
        }
        LinkText {
            objectName: state.namePrefix + "RetryLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.compact
            text: qsTr("点击重试")
            font.pixelSize: Theme.fontCaption
            onClicked: state.retry()
        }
    }
}
