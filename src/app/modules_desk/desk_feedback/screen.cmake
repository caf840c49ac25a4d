# "问题反馈": the report form and the earlier reports with their replies.
vyr_screen(
  REGISTER registerDeskFeedbackPages
  SOURCES controllers/desk_feedback_controller.cpp
  QML_HEADERS controllers/desk_feedback_controller.h
  QML views/DeskFeedbackView.qml views/FeedbackForm.qml views/FeedbackReplyCard.qml)
