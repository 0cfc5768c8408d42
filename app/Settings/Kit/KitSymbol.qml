import QtQuick
import Quenlark.Settings

// A symbol by its name, drawn as a glyph.
Text {
    property string name
    property real size: 12
    property bool semibold: false
    text: Kit.glyph(name)
    textFormat: Text.PlainText
    font.pointSize: size * 0.75
    font.weight: semibold ? Font.DemiBold : Font.Normal
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
