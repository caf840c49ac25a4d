import QtQuick
import Vyr

// Shows the navigator's root routes, fading each in over the last.
Item {
    id: host

    readonly property int fadeMs: AppNavigator.fadeMs
    property var pages: []
    // The navigator's serial of each page, in the same order.
    property var serials: []
    readonly property Item currentItem: pages.length > 0 ? pages[pages.length - 1] : null
    readonly property int depth: pages.length

    Component {
        id: fadeIn
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppNavigator.fadeMs }
    }

    function animate(kind, page, done) {
        const anim = kind.createObject(host, { target: page })
        anim.finished.connect(function() {
            anim.destroy()
            if (done)
                done()
        })
        anim.start()
    }

    function create(view, controller) {
        const component = Qt.createComponent(view)
        if (component.status !== Component.Ready) {
            console.warn("RouteHost: cannot load " + view + ": " + component.errorString())
            return null
        }
        return component.createObject(host, {
            width: host.width, height: host.height, opacity: 0, controller: controller
        })
    }

    function show(view, controller, serial) {
        const page = create(view, controller)
        if (!page)
            return
        page.anchors.fill = host
        const below = pages
        const belowSerials = serials
        pages = [page]
        serials = [serial]
        animate(fadeIn, page, function() {
            for (const old of below)
                old.destroy()
            // Their controllers go only now, after the pages.
            for (const s of belowSerials)
                AppNavigator.pageGone(s)
        })
    }

    Connections {
        target: AppNavigator
        function onNavigate(op, view, route, controller, serial) { host.show(view, controller, serial) }
    }
}
