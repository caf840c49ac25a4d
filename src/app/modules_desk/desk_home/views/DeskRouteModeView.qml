import QtQuick
import Vyr

Item {
    required property DeskHomeController controller
}
