# "优惠券": the user's coupons by state.
vyr_screen(
  REGISTER registerDeskCouponPages
  SOURCES controllers/desk_coupon_controller.cpp
  QML_HEADERS controllers/desk_coupon_controller.h
  QML views/DeskCouponView.qml views/CouponCard.qml)
