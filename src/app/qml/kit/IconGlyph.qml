import QtQuick
import Vyr

// One icon of the icon set.
Text {
    textFormat: Text.PlainText
    property string glyph
    property int size: Theme.iconM

    text: glyph
    font.family: Icons.family
    font.pixelSize: size
    color: Theme.mutedText
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
