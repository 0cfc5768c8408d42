import QtQuick
import Quenlark.Theme

// An item's body or comment: our sanitised HTML shown as Qt rich text (no
// script can run); a followed link goes to the card's link rule.
Text {
    id: root
    property string document
    signal followed(string link)
    width: parent ? parent.width : 0
    // Each picture is fetched no wider than the text (in steps of 40 px, so
    // a resize does not fetch it again for every pixel).
    readonly property int fitWidth: Math.max(40, Math.floor(width / 40) * 40)
    text: document.indexOf("image://quenlark-items/") < 0 ? document
          : document.replace(/(src="image:\/\/quenlark-items\/[^"]*)"/g, "$1/w" + fitWidth + "\"")
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    lineHeight: 1.2
    color: Qt.rgba(1, 1, 1, 0.86)
    linkColor: Island.tint.info
    onLinkActivated: link => root.followed(link)
    HoverHandler { cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
