# The sign-in screen.
vyr_screen(
  REGISTER registerDeskLoginPages
  SOURCES controllers/desk_login_controller.cpp
  QML_HEADERS controllers/desk_login_controller.h
  QML views/DeskLoginView.qml views/LoginCodeForm.qml views/LoginFormHeader.qml views/LoginLabel.qml
      views/LoginAccountField.qml views/LoginPasswordField.qml views/LoginCodeRow.qml)
