import QtQuick
import Vyr

// Shows the pages that Router asks for, fading each in over the last.
Item {
    id: host

    readonly property int fadeMs: Router.fadeMs
    property var pages: []
    // The route of each page, in the same order.
    property var routes: []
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
            const leavingRoute = routes[routes.length - 1]
            pages = pages.slice(0, pages.length - 1)
            routes = routes.slice(0, routes.length - 1)
            animate(fadeOut, leaving, function() {
                leaving.destroy()
                Router.pageGone(leavingRoute)
            })
            return
        }
        const page = create(view, route)
        if (!page)
            return
        page.anchors.fill = host
        const below = op === "replaceAll" ? pages : []
        const belowRoutes = op === "replaceAll" ? routes : []
        pages = op === "replaceAll" ? [page] : pages.concat([page])
        routes = op === "replaceAll" ? [route] : routes.concat([route])
        animate(fadeIn, page, function() {
            for (const old of below)
                old.destroy()
            // Their controllers go only now, after the pages.
            for (const r of belowRoutes)
                Router.pageGone(r)
        })
    }

    Connections {
        target: Router
        function onNavigate(op, view, route) { host.show(op, view, route) }
    }
}
