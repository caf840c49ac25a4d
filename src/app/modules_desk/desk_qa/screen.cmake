# "常见问题": the questions with answers that expand.
vyr_screen(
  REGISTER registerDeskQaPages
  SOURCES controllers/desk_qa_controller.cpp
  QML_HEADERS controllers/desk_qa_controller.h
  QML views/DeskQaView.qml views/QaCard.qml)
