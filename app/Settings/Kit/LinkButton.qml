import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings

// A button that reads as an inline link, underlined under the pointer.
T.AbstractButton {
    id: root
    property color tint: Kit.accent
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    opacity: pressed ? 0.6 : 1
    HoverHandler { id: hover }
    contentItem: Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        font.underline: hover.hovered
        // Given less room than it needs, it is cut short in the middle.
        elide: Text.ElideMiddle
        color: root.tint
    }
}
