import QtQuick
import Vyr

// Dashboard frame (placeholder until the frame lands).
PlaceholderPage {
    objectName: "deskDashboardView"
    route: "/desk-dashboard"
    readonly property var controller: Registry.find("DeskDashboardController")
}
