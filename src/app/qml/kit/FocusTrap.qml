import QtQuick
import QtQuick.Window
import Vyr

// Keeps the keyboard inside `area` while `active`: Tab and Shift+Tab that
// would leave it go round to its first (or, going back, last) control.
Item {
    id: trap

    required property Item area
    property bool active: false

    function holds(item) {
        for (let p = item; p; p = p.parent) {
            if (p === trap.area)
                return true
        }
        return false
    }
    // The next control inside the area from `from`, forward or back.
    function moveFocus(forward, from) {
        let item = from
        for (let i = 0; i < 500; ++i) {
            item = item.nextItemInFocusChain(forward)
            if (!item || item === from)
                return
            if (trap.holds(item) && item.visible && item.enabled) {
                item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    property Item lastInside: null
    Connections {
        target: trap.Window.window
        enabled: trap.active
        function onActiveFocusItemChanged() {
            const f = trap.Window.activeFocusItem
            if (f && trap.holds(f))
                trap.lastInside = f
            else
                settle.restart()
        }
    }
    onActiveChanged: if (!trap.active) trap.lastInside = null
    Timer {
        id: settle  // act once the focus move is over
        interval: 0
        onTriggered: {
            const f = trap.Window.activeFocusItem
            const from = trap.lastInside
            if (!trap.active || !f || !from || trap.holds(f))
                return
            // Past the last control forward, or the first going back.
            trap.moveFocus(f !== from.nextItemInFocusChain(false), from)
        }
    }
}
