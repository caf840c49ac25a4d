import QtQuick
import Vyr

// A small indeterminate ring.
ProgressRing {
    width: 20
    height: 20
    strokeWidth: 2
    color: Theme.accent
}
