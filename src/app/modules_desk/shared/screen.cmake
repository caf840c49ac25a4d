# Pieces every desktop screen shares: the top bar and its buttons.
vyr_screen(
  QML views/DeskTopBar.qml views/DeskTopBarButton.qml views/WindowButton.qml)
