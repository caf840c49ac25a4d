import QtQuick
import Vyr

// A support page's states other than its content: the spinner, the empty
// text with its icon, and "加载失败" with "重试".
Item {
    id: state

    required property int status
    property string emptyGlyph
    property string emptyText
    signal retry()

    Spinner {
        anchors.centerIn: parent
        visible: state.status === SupportPageStatus.Loading
    }
    Column {
        objectName: "supportEmpty"
        anchors.centerIn: parent
        visible: state.status === SupportPageStatus.Empty
        spacing: Theme.spaceS
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: state.emptyGlyph
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.emptyText
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
    }
    Column {
        objectName: "supportError"
        anchors.centerIn: parent
        visible: state.status === SupportPageStatus.Error
        spacing: Theme.spaceM
        IconGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.errorOutline
            size: 48
            color: Theme.mutedText
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "加载失败"
            color: Theme.mutedText
            font.pixelSize: Theme.fontBody
        }
        PrimaryButton {
            objectName: "supportRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            text: "重试"
            onClicked: state.retry()
        }
    }
}
