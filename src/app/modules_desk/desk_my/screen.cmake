# The account tab: profile, memberships, the action grid and its dialogs.
vyr_screen(
  REGISTER registerDeskMyPages
  SOURCES controllers/desk_my_controller.cpp
  QML_HEADERS controllers/desk_my_controller.h
  QML views/DeskMyView.qml views/VipTag.qml views/ActionCell.qml views/MyDialogs.qml views/DialogButton.qml)
