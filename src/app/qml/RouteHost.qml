import QtQuick
import QtQuick.Controls.Basic
import Vyr

// Shows the pages that Router asks for, fading each in.
StackView {
    id: stack

    readonly property int fadeMs: Router.fadeMs

    pushEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.fadeMs }
    }
    pushExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.fadeMs }
    }
    popEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.fadeMs }
    }
    popExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.fadeMs }
    }
    replaceEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.fadeMs }
    }
    replaceExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.fadeMs }
    }

    function show(op, view) {
        if (op === "push")
            stack.push(view)
        else if (op === "pop")
            stack.pop()
        else if (stack.depth === 0)
            stack.push(view)
        else
            stack.replace(null, view)
    }

    Connections {
        target: Router
        function onNavigate(op, view, route) { stack.show(op, view) }
    }
}
