import QtQuick
import Vyr

// A field's label on the sign-in forms.
Text {
    textFormat: Text.PlainText
    color: Theme.secondaryText
    font.pixelSize: Theme.fontBody
}
