import QtQuick
import Vyr

// A field's label on the sign-in forms.
Text {
    color: Theme.secondaryText
    font.pixelSize: Theme.fontBody
}
