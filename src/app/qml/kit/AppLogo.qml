import QtQuick

// The application's logo picture.
Image {
    property int size: 40
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    source: "qrc:/Vyr/assets/images/app_logo.svg"
    smooth: true
}
