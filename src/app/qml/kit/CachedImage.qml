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
        radius: visible ? box.radius : 0  // see FocusRing
        color: Theme.border
        visible: box.url.length > 0 && image.status === Image.Loading
    }

    // Decoded at the size shown (device pixels), never more.
    readonly property size wanted: Qt.size(Math.ceil(width * Screen.devicePixelRatio),
                                           Math.ceil(height * Screen.devicePixelRatio))

    // The size first, then the picture, and only once both sides are known:
    // with a side of 0 the whole picture would be decoded, then again at its
    // size. (Two bindings would not say which of them Qt updates first.)
    function request() {
        image.sourceSize = box.wanted
        image.source = box.url.length > 0 && box.wanted.width > 0 && box.wanted.height > 0
                ? "image://net/" + (box.fillMode === Image.PreserveAspectCrop ? "fill/" : "fit/") + encodeURIComponent(box.url)
                : ""
    }
    onWantedChanged: request()
    onUrlChanged: request()
    onFillModeChanged: request()
    Component.onCompleted: request()

    Image {
        id: image
        anchors.fill: parent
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
