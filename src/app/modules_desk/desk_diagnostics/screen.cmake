# "诊断信息": how the service is reached, the tunnel, route data and version.
vyr_screen(
  REGISTER registerDeskDiagnosticsPages
  SOURCES controllers/desk_diagnostics_controller.cpp
  QML_HEADERS controllers/desk_diagnostics_controller.h
  QML views/DeskDiagnosticsView.qml)
