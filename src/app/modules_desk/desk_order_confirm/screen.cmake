# The order confirmation page: payment method, coupon, the order's QR code.
vyr_screen(
  REGISTER registerDeskOrderConfirmPages
  SOURCES controllers/desk_order_confirm_controller.cpp
  QML_HEADERS controllers/desk_order_confirm_controller.h
  QML views/DeskOrderConfirmView.qml views/CouponSelectDialog.qml views/OrderQrPanel.qml)
