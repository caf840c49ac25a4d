# The membership screen: the catalogue of both tiers.
vyr_screen(
  REGISTER registerDeskVipPages
  SOURCES controllers/desk_vip_controller.cpp
  QML_HEADERS controllers/desk_vip_controller.h
  QML views/DeskVipView.qml views/VipPackageCard.qml views/VipCompareDialog.qml)
