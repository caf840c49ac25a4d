pragma Singleton
import QtQuick
import Vyr

// The icon set: Material Icons (Debian's fonts-material-design-icons-iconfont),
// addressed by code point.
QtObject {
    id: icons
    readonly property string family: Theme.iconFamily

    // The code point of the icon called `name` (for icon names held in data);
    // empty for an unknown name.
    function named(name: string): string {
        const glyph = icons[name]
        return typeof glyph === "string" && name !== "family" ? glyph : ""
    }

    readonly property string home: "\ue88a"
    readonly property string diamond: "\uead5"
    readonly property string person: "\ue7fd"
    readonly property string campaign: "\uef49"
    readonly property string quiz: "\uf04c"
    readonly property string supportAgent: "\uf0e2"
    readonly property string globe: "\ue80b"
    readonly property string minimize: "\ue15b"
    readonly property string close: "\ue5cd"
    readonly property string arrowBack: "\ue5c4"
    readonly property string backIos: "\ue5e0"
    readonly property string phone: "\ue325"
    readonly property string lock: "\ue897"
    readonly property string message: "\ue0c9"
    readonly property string visibility: "\ue8f4"
    readonly property string visibilityOff: "\ue8f5"
    readonly property string logout: "\ue9ba"
    readonly property string power: "\ue8ac"
    readonly property string shuffle: "\ue043"
    readonly property string security: "\ue32a"
    readonly property string devices: "\ue1b1"
    readonly property string block: "\ue14b"
    readonly property string hd: "\ue052"
    readonly property string flashOn: "\ue3e7"
    readonly property string computer: "\ue30a"
    readonly property string chevronRight: "\ue5cc"
    readonly property string check: "\ue5ca"
    readonly property string checkCircle: "\ue86c"
    readonly property string radioOff: "\ue836"
    readonly property string info: "\ue88e"
    readonly property string radioOn: "\ue837"
    readonly property string payment: "\ue8a1"
    readonly property string receipt: "\ue8b0"
    readonly property string errorOutline: "\ue001"
    readonly property string ticket: "\ue638"
    readonly property string copy: "\ue14d"
    readonly property string language: "\ue894"
    readonly property string translate: "\ue8e2"
    readonly property string notificationsOff: "\ue7f6"
    readonly property string help: "\ue887"
    readonly property string expandMore: "\ue5cf"
    readonly property string systemUpdate: "\ue62a"
    readonly property string settingsPower: "\ue8c6"
    readonly property string swapHoriz: "\ue8d4"
    readonly property string premium: "\ue7af"
    readonly property string exitApp: "\ue879"
    readonly property string minimizeToTray: "\ue931"
    readonly property string addPhoto: "\ue43e"
    readonly property string chatBubble: "\ue0cb"
}
