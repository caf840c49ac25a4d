# The dashboard frame: side navigation, top bar, tabs and the page stack.
vyr_screen(
  REGISTER registerDeskDashboardPages
  SOURCES controllers/desk_dashboard_controller.cpp
  QML_HEADERS controllers/desk_dashboard_controller.h
  QML views/DeskDashboardView.qml views/SideNav.qml views/NavItem.qml views/DeskPagePlaceholder.qml
)
