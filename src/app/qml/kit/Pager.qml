import QtQuick

// Paging through `count` items one at a time, looping: while `running`, every
// `interval` ms the next item moves in over `moveMs`. Each delegate places
// itself at offset(index) page sizes from the shown place (0 shown, 1 next),
// so a clipping parent shows one item at rest and two during a move.
Item {
    id: pager

    property int count: 0
    property int interval: 4000
    property int moveMs: 800
    property bool running: false
    property int current: 0
    property real progress: 0

    function offset(i) {
        return (pager.count > 0 ? (i - pager.current + pager.count) % pager.count : 0) - pager.progress
    }

    onCountChanged: { pager.current = 0; pager.progress = 0 }

    NumberAnimation {
        id: step
        target: pager
        property: "progress"
        from: 0
        to: 1
        duration: pager.moveMs
        easing.type: Easing.InOutQuad
        onFinished: {
            pager.current = (pager.current + 1) % Math.max(1, pager.count)
            pager.progress = 0
        }
    }

    Timer {
        interval: pager.interval
        repeat: true
        running: pager.running && pager.count > 1
        onTriggered: step.start()
    }
}
