import QtQuick
import Vyr

// A picture from the network through the disk cache: a grey box while it
// loads, the globe icon when there is none or it fails (unless `fallback`
// is off, then nothing); `fallbackGlyph` picks another icon.
Item {
    id: box
    property string url
    property bool fallback: true
    property int fillMode: Image.PreserveAspectCrop
    property real radius: 0
    property string fallbackGlyph: Icons.globe

    readonly property bool failed: url.length === 0 || image.status === Image.Error

    Rectangle {
        anchors.fill: parent
        radius: box.radius
        color: Theme.border
        visible: box.url.length > 0 && image.status === Image.Loading
    }

    // Asked for only once laid out: with no size the whole picture would be
    // decoded at the largest size allowed, then again at the size shown.
    readonly property bool laidOut: box.width > 0 && box.height > 0

    Image {
        id: image
        anchors.fill: parent
        source: box.url.length > 0 && box.laidOut
                ? "image://net/" + (box.fillMode === Image.PreserveAspectCrop ? "fill/" : "fit/") + encodeURIComponent(box.url)
                : ""
        // Decoded at the size shown, never more.
        sourceSize.width: Math.ceil(box.width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(box.height * Screen.devicePixelRatio)
        asynchronous: true
        cache: true
        fillMode: box.fillMode
        visible: status === Image.Ready
    }

    IconGlyph {
        objectName: "imageFallback"
        anchors.centerIn: parent
        visible: box.fallback && box.failed
        glyph: box.fallbackGlyph
        size: Math.min(box.width, box.height)
        color: Theme.mutedText
    }
}
