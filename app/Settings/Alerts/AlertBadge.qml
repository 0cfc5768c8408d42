import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The round mark of an alert's provider, ringed in the alert's state colour.
Item {
    id: root
    property string tint
    property string glyph
    implicitWidth: 30
    implicitHeight: 30
    width: 30; height: 30
    Rectangle {
        anchors.fill: parent
        radius: 15
        color: "transparent"
        border.width: 2.5
        border.color: Island.palette.ringTrack
    }
    Rectangle {
        anchors.fill: parent
        radius: 15
        color: "transparent"
        border.width: 2.5
        border.color: Island.tint[root.tint] || Island.tint.muted
    }
    KitSymbol {
        visible: root.glyph === "snowflake"
        anchors.centerIn: parent
        name: "snowflake"
        size: 15
        semibold: true
        color: Island.ink.primary
    }
    BrandMark {
        visible: root.glyph !== "snowflake"
        anchors.centerIn: parent
        width: 15; height: 15
        provider: root.glyph
        color: Island.ink.primary
    }
}
