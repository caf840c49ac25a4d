# "公告": the notices, marked read on opening.
vyr_screen(
  REGISTER registerDeskNoticePages
  SOURCES controllers/desk_notice_controller.cpp
  QML_HEADERS controllers/desk_notice_controller.h
  QML views/DeskNoticeView.qml)
