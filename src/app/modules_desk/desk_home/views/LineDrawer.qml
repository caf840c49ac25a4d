pragma ComponentBehavior: Bound
import QtQuick
import Vyr

// The line drawer: a veil over the home screen and a 340 wide panel sliding
// in from the right (250 ms, ease-out cubic) with the VIP and SVIP tabs.
Item {
    id: drawer
    objectName: "lineDrawer"

    required property DeskHomeController controller
    readonly property bool open: drawer.controller.lineListOpen

    Rectangle {
        objectName: "lineVeil"
        anchors.fill: parent
        color: Theme.alpha(Theme.shadow, 0.15)
        opacity: drawer.open ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        MouseArea {
            anchors.fill: parent
            enabled: drawer.open  // clicks reach the screen while the veil fades
            onClicked: drawer.controller.closeLineList()
        }
    }

    Rectangle {
        id: panel
        objectName: "linePanel"
        width: 340
        height: parent.height
        x: drawer.open ? drawer.width - width : drawer.width
        visible: x < drawer.width
        color: Theme.background
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        // Keyboard: the panel takes the focus as it slides in, so Tab walks
        // its tabs and rows and Esc closes it; once it is gone the control
        // that opened it has the focus again.
        property Item returnFocus: null
        Keys.onEscapePressed: (event) => { event.accepted = true; drawer.controller.closeLineList() }
        // Tab and Shift+Tab go round the panel, not the screen under the veil.
        FocusTrap {
            area: panel
            active: drawer.open
        }
        function holds(item) {
            for (let p = item; p; p = p.parent) {
                if (p === panel)
                    return true
            }
            return false
        }
        onVisibleChanged: {
            if (panel.visible && drawer.open) {
                const before = panel.Window.activeFocusItem
                if (!panel.holds(before))
                    panel.returnFocus = before
                const first = panel.nextItemInFocusChain(true)
                if (panel.holds(first))
                    first.forceActiveFocus(Qt.PopupFocusReason)
                else
                    panel.forceActiveFocus(Qt.PopupFocusReason)
            } else if (!panel.visible) {
                const back = panel.returnFocus
                panel.returnFocus = null
                const now = panel.Window.activeFocusItem
                if (back && back.visible && (!now || now === panel.Window.contentItem || panel.holds(now)))
                    back.forceActiveFocus(Qt.OtherFocusReason)
            }
        }

        MouseArea {  // clicks stay in the open panel
            anchors.fill: parent
            enabled: drawer.open
        }

        Rectangle {
            anchors.left: parent.left
            width: 1
            height: parent.height
            color: Theme.border
        }

        // Head: the two tabs and the close icon.
        Item {
            id: head
            anchors.left: parent.left
            anchors.right: parent.right
            height: 52

            Row {
                anchors.left: parent.left
                anchors.leftMargin: Theme.spaceL
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spaceL

                Repeater {
                    model: [qsTr("VIP 线路"), qsTr("SVIP 线路")]
                    Pressable {
                        id: tab
                        required property int index
                        required property string modelData
                        objectName: "lineTab" + index
                        readonly property bool current: drawer.controller.drawerTab === tab.index
                        width: tabText.implicitWidth
                        height: 32
                        accessibleName: tab.modelData
                        isTab: true
                        checked: tab.current
                        onActivated: drawer.controller.drawerTab = tab.index

                        Text {
                            textFormat: Text.PlainText
                            id: tabText
                            anchors.centerIn: parent
                            text: tab.modelData
                            color: tab.current ? Theme.accent : Theme.secondaryText
                            font.pixelSize: Theme.fontSubtitle
                            font.bold: tab.current
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 20
                            height: 2
                            radius: 1
                            color: Theme.accent
                            visible: tab.current
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                // The keyboard focus (and its ring) goes with the click.
                                tab.forceActiveFocus(Qt.MouseFocusReason)
                                drawer.controller.drawerTab = tab.index
                            }
                        }
                    }
                }
            }

            IconGlyph {
                objectName: "lineDrawerClose"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spaceL
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.close
                size: Theme.iconM
                color: closeArea.containsMouse ? Theme.primaryText : Theme.mutedText
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    anchors.margins: -Theme.spaceXs
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: drawer.controller.closeLineList()
                }
                Pressable {
                    anchors.fill: parent
                    anchors.margins: -Theme.spaceXs
                    accessibleName: qsTr("关闭")
                    onActivated: drawer.controller.closeLineList()
                }
            }
        }

        Item {
            id: body
            anchors.top: head.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            PageState {
                anchors.fill: parent
                compact: true
                namePrefix: "line"
                status: drawer.controller.drawerStatus
                emptyText: qsTr("暂无线路")
                onRetry: drawer.controller.retryLines()
            }

            Text {
                id: latencyNote
                objectName: "latencyNote"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: Theme.spaceM
                visible: text.length > 0 && drawer.controller.drawerStatus === ListModelBase.Content
                height: visible ? implicitHeight + Theme.spaceS : 0
                textFormat: Text.PlainText
                text: drawer.controller.latencyNote
                elide: Text.ElideRight
                color: Theme.mutedText
                font.pixelSize: Theme.fontCaption
            }

            ListView {
                objectName: "lineList"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: latencyNote.bottom
                anchors.bottom: parent.bottom
                clip: true
                visible: drawer.controller.drawerStatus === ListModelBase.Content
                model: drawer.controller.drawerRows
                delegate: LineRowDelegate {
                    width: ListView.view ? ListView.view.width : 0
                    onPicked: (lineId) => drawer.controller.selectLineById(lineId)
                }
            }
        }
    }
}
