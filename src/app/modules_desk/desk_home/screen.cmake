# The home screen: lines, route modes, connect and disconnect.
vyr_screen(
  REGISTER registerDeskHomePages
  SOURCES controllers/desk_home_controller.cpp
  QML_HEADERS controllers/desk_home_controller.h
  QML views/DeskHomeView.qml views/DeskRouteModeView.qml views/ConnectButton.qml views/HomeMarquee.qml
      views/HomeBanner.qml views/HomePill.qml views/LineDrawer.qml views/LineRowDelegate.qml)
