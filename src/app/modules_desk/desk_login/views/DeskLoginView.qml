import QtQuick
import Vyr

// Sign-in screen (placeholder until the sign-in form lands).
PlaceholderPage {
    objectName: "deskLoginView"
    route: "/desk-login"
    readonly property var controller: Registry.find("DeskLoginController")
}
