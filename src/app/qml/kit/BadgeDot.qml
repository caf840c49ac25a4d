import QtQuick
import Vyr

// The red dot of a badge.
Rectangle {
    property int size: Theme.navBadgeSize
    width: size
    height: size
    radius: size / 2
    color: Theme.badgeRed
}
