import QtQuick
import Vyr

// The dashboard frame: side navigation, top bar, and the content area that
// shows the current tab or the top page of the page stack.
Rectangle {
    id: root
    objectName: "deskDashboardView"

    required property DeskDashboardController controller

    color: Theme.background

    // Esc goes back from a pushed page (a modal dialog takes Esc first).
    Shortcut {
        sequences: ["Esc"]
        enabled: !Dialogs.anyModal && root.controller.pageCount > 0
        onActivated: root.controller.goBack()
    }

    SideNav {
        id: sideNav
        objectName: "sideNav"
        controller: root.controller
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    Rectangle {
        id: divider
        anchors.left: sideNav.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.border
    }

    DeskTopBar {
        id: topBar
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top

        Row {
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 6

            DeskTopBarButton {
                objectName: "noticeButton"
                glyph: Icons.campaign
                label: qsTr("公告")
                badge: root.controller.noticeBadge
                onClicked: root.controller.openPage("notices")
            }
            DeskTopBarButton {
                objectName: "faqButton"
                glyph: Icons.quiz
                label: qsTr("常见问题")
                onClicked: root.controller.openFaq()
            }
            DeskTopBarButton {
                objectName: "feedbackButton"
                glyph: Icons.supportAgent
                label: qsTr("问题反馈")
                badge: root.controller.feedbackBadge
                onClicked: root.controller.openPage("feedback")
            }
            DeskTopBarButton {
                objectName: "websiteNavButton"
                visible: root.controller.websiteNavVisible
                glyph: Icons.globe
                label: qsTr("网址导航")
                onClicked: root.controller.openWebsiteNav()
            }
        }
    }

    Item {
        id: content
        objectName: "contentArea"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom

        // The tab's screen, while no page is pushed.
        Loader {
            id: tabLoader
            objectName: "tabLoader"
            anchors.fill: parent
            visible: root.controller.pageCount === 0
        }

        // The top page: a header with the back link and the title, then the page.
        Item {
            id: pageArea
            objectName: "pageArea"
            anchors.fill: parent
            visible: root.controller.pageCount > 0

            Item {
                id: pageHeader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.spaceXl
                anchors.rightMargin: Theme.spaceXl
                height: pageTitle.implicitHeight + 2 * Theme.spaceS

                Item {
                    objectName: "backLink"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: backRow.implicitWidth
                    height: backRow.implicitHeight
                    opacity: backArea.containsMouse ? 0.8 : 1

                    Row {
                        id: backRow
                        spacing: Theme.spaceXs

                        IconGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.arrowBack
                            size: Theme.iconM
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("返回")
                            color: Theme.mutedText
                            font.pixelSize: Theme.fontBody
                        }
                    }

                    MouseArea {
                        id: backArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.controller.goBack()
                    }
                    Pressable {
                        anchors.fill: parent
                        accessibleName: qsTr("返回")
                        onActivated: root.controller.goBack()
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    id: pageTitle
                    objectName: "pageTitle"
                    anchors.centerIn: parent
                    width: parent.width - 2 * 60
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: root.controller.pageTitle
                    color: Theme.primaryText
                    font.pixelSize: Theme.fontSubtitle
                    font.weight: Font.Bold
                }
            }

            Loader {
                id: pageLoader
                objectName: "pageLoader"
                anchors.top: pageHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
    }

    function showTab() {
        tabLoader.setSource(root.controller.tabView, root.controller.tabProperties)
    }

    function showPage() {
        pageLoader.setSource(root.controller.pageView, root.controller.pageProperties)
    }

    Connections {
        target: root.controller
        function onCurrentTabChanged() { root.showTab() }
        function onPagesChanged() { root.showPage() }
    }

    Component.onCompleted: {
        showTab()
        showPage()
    }
}
