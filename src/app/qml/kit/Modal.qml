import QtQuick
import Vyr

// A modal layer over the whole window, side navigation and top bar
// included: a veil that takes every click, wheel and key, with the dialog
// centred on it. Esc and a click on the veil ask to dismiss when
// `dismissible`; Enter asks for the main action. Closing fades the layer
// out over a double-click interval (most of it in the first 100 ms), and
// the veil takes input until it is gone, so the second click of a double
// click never lands on what is underneath. The window's own buttons stay
// usable above every modal (Main.qml).
FocusScope {
    id: modal

    property bool open: false
    property bool dismissible: true
    // A click on the veil dismisses (a dialog with typed input may say no).
    property bool dismissOnVeil: dismissible
    default property alias content: holder.data
    // What takes the keyboard when the dialog opens (else the layer itself).
    property Item initialFocus: null
    signal dismissRequested()
    signal acceptRequested()

    // Drawn at window level, whatever item declares it.
    parent: Window.contentItem
    anchors.fill: parent
    z: 1500
    visible: modal.open || modal.opacity > 0
    opacity: modal.open ? 1 : 0
    Behavior on opacity {
        NumberAnimation {
            duration: modal.open ? 120 : Theme.doubleClickMs
            easing.type: Easing.OutExpo
        }
    }

    property bool counted: false
    function track(on) {
        if (on === modal.counted)
            return
        modal.counted = on
        if (on)
            Dialogs.modalOpened()
        else
            Dialogs.modalClosed()
    }

    onVisibleChanged: {
        modal.track(modal.visible)
        if (!modal.visible)
            modal.giveFocusBack()
    }
    onOpenChanged: if (modal.open) modal.takeFocus()
    Component.onCompleted: {
        modal.track(modal.visible)
        if (modal.open)
            modal.takeFocus()
    }
    // The control that had the keyboard before the dialog opened gets it
    // back once the layer is gone (not while it fades, so a second Enter
    // does not press it).
    property Item returnFocus: null
    function takeFocus() {
        const before = modal.Window.activeFocusItem
        if (before && before !== modal && !modal.inside(before))
            modal.returnFocus = before
        modal.forceActiveFocus(Qt.PopupFocusReason)
        if (modal.initialFocus)
            modal.initialFocus.forceActiveFocus(Qt.PopupFocusReason)
    }
    function giveFocusBack() {
        const now = modal.Window.activeFocusItem
        const back = modal.returnFocus
        modal.returnFocus = null
        if (now && now !== modal && !modal.inside(now))
            return  // the keyboard has moved on by itself
        modal.focus = false
        if (back && back.visible)
            back.forceActiveFocus(Qt.OtherFocusReason)
    }
    Component.onDestruction: modal.track(false)

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (modal.open && modal.dismissible)
            modal.dismissRequested()
    }
    Keys.onReturnPressed: (event) => {
        event.accepted = true
        if (modal.open)
            modal.acceptRequested()
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true
        if (modal.open)
            modal.acceptRequested()
    }
    // Tab and Shift+Tab go round the dialog's own fields and buttons.
    Keys.onTabPressed: (event) => { event.accepted = true; trap.moveFocus(true) }
    Keys.onBacktabPressed: (event) => { event.accepted = true; trap.moveFocus(false) }

    function inside(item) { return trap.holds(item) }
    FocusTrap {
        id: trap
        area: holder
        active: modal.open
        home: modal
    }

    MouseArea {
        objectName: "modalVeil"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: (wheel) => wheel.accepted = true
        onClicked: if (modal.open && modal.dismissOnVeil) modal.dismissRequested()
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
