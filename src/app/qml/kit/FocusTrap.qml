import QtQuick
import Vyr

// Keeps the keyboard inside `area` while `active`: a Tab or Shift+Tab that
// leaves it (a control's own Tab handling, or the window's) goes round to
// its first (or, going back, last) control instead. With nothing inside
// having had the keyboard yet, `home` takes it.
Item {
    id: trap

    required property Item area
    property bool active: false
    property Item home: null

    function holds(item) {
        for (let p = item; p; p = p.parent) {
            if (p === trap.area)
                return true
        }
        return false
    }
    // Moves the keyboard to the next control inside the area from `from`
    // (else from the control that has it), forward or back.
    function moveFocus(forward, from) {
        const start = from ? from : trap.Window.activeFocusItem
        let item = start ? start : trap.home
        for (let i = 0; item && i < 500; ++i) {
            item = item.nextItemInFocusChain(forward)
            if (!item || item === start)
                return
            if (trap.holds(item) && item.visible && item.enabled) {
                item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    property Item lastInside: null
    onActiveChanged: if (!trap.active) trap.lastInside = null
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
    Timer {
        id: settle  // act once the focus move is over
        interval: 0
        onTriggered: trap.keepInside()
    }
    function keepInside() {
        const f = trap.Window.activeFocusItem
        const from = trap.lastInside
        if (!trap.active || !f || f === trap.home || trap.holds(f))
            return
        if (!from) {
            if (trap.home)
                trap.home.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        // Past the last control forward, or the first going back.
        trap.moveFocus(f !== from.nextItemInFocusChain(false), from)
        if (!trap.holds(trap.Window.activeFocusItem))
            from.forceActiveFocus(Qt.OtherFocusReason)
    }
}
