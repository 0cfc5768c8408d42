import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The round provider badge of a monitor: a track, a ring in the state's
// colour over it, and the provider's glyph.
Item {
    id: root
    // A tint name, "accent", or "" for the track alone.
    property string ring: ""
    property string provider: ""
    property string glyph: ""
    implicitWidth: 30
    implicitHeight: 30
    readonly property color ringColor: ring === "" ? "transparent" : ring === "accent" ? Kit.accent : Island.tint[ring]
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: Island.palette.ringTrack
    }
    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: root.ringColor
    }
    KitSymbol {
        visible: root.provider === "snowflake"
        anchors.centerIn: parent
        name: "snowflake"
        size: 13
        color: Island.ink.primary
    }
    // No provider known (a file that names no kind): the generic glyph.
    KitSymbol {
        objectName: "genericGlyph"
        visible: root.provider === ""
        anchors.centerIn: parent
        name: "doc.text"
        size: 13
        color: Island.ink.primary
    }
    Text {
        visible: root.provider !== "snowflake" && root.provider !== ""
        anchors.centerIn: parent
        text: root.glyph
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: Island.ink.primary
    }
}
