# "我的订单": the user's orders.
vyr_screen(
  REGISTER registerDeskOrderListPages
  SOURCES controllers/desk_order_list_controller.cpp
  QML_HEADERS controllers/desk_order_list_controller.h
  QML views/DeskOrderListView.qml views/OrderCard.qml)
