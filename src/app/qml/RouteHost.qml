import QtQuick
import Vyr

// Shows the pages that Router asks for, fading each in over the last.
Item {
    id: host

    readonly property int fadeMs: Router.fadeMs
    property var pages: []
    readonly property Item currentItem: pages.length > 0 ? pages[pages.length - 1] : null
    readonly property int depth: pages.length

    Component {
        id: fadeIn
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Router.fadeMs }
    }
    Component {
        id: fadeOut
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Router.fadeMs }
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

    function create(view, route) {
        const component = Qt.createComponent(view)
        if (component.status !== Component.Ready) {
            console.warn("RouteHost: cannot load " + view + ": " + component.errorString())
            return null
        }
        return component.createObject(host, {
            width: host.width, height: host.height, opacity: 0, controller: Router.controllerOf(route)
        })
    }

    function show(op, view, route) {
        if (op === "pop") {
            if (pages.length < 2)
                return
            const leaving = pages[pages.length - 1]
            pages = pages.slice(0, pages.length - 1)
            animate(fadeOut, leaving, function() { leaving.destroy() })
            return
        }
        const page = create(view, route)
        if (!page)
            return
        page.anchors.fill = host
        const below = op === "replaceAll" ? pages : []
        pages = op === "replaceAll" ? [page] : pages.concat([page])
        animate(fadeIn, page, function() {
            for (const old of below)
                old.destroy()
        })
    }

    Connections {
        target: Router
        function onNavigate(op, view, route) { host.show(op, view, route) }
    }
}
