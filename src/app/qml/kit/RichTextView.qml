import QtQuick
import Vyr

// An HTML fragment from the service (already made safe by the controller),
// selectable and copyable; a link is handed to `linkActivated`.
TextEdit {
    id: view

    property string html
    property real lineHeight: 1.5

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    color: Theme.secondaryText
    selectionColor: Theme.alpha(Theme.accent, 0.4)
    selectedTextColor: Theme.primaryText
    font.pixelSize: Theme.fontBody
    // Links in the accent colour (the fragment carries no styles of its own).
    // The line height is a multiple of the font size, as on the web (Qt's
    // own percentage would multiply the font's already generous CJK line);
    // a line with a picture grows to hold it.
    text: "<div style=\"line-height:" + Math.round(lineHeight * font.pixelSize) + "px; -qt-line-height-type:minimum\">"
          + html.replace(/<a href=/g, "<a style=\"color:" + Theme.accent + "\" href=") + "</div>"

    Component.onCompleted: RichText.redrawOnImagesLoaded(view.textDocument, view)

    HoverHandler {
        cursorShape: view.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
