# "官网/防丢失": the website address as a QR code and text, and its actions.
vyr_screen(
  REGISTER registerDeskFindUsPages
  SOURCES controllers/desk_find_us_controller.cpp
  QML_HEADERS controllers/desk_find_us_controller.h
  QML views/DeskFindUsView.qml views/ActionPill.qml)
