import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Theme

// One row of a DarkMenu.
C.MenuItem {
    id: row
    implicitWidth: Math.max(160, label.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 24
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        id: label
        text: row.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: row.enabled ? Island.ink.primary : Island.ink.tertiary
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 5
        color: row.highlighted ? row.palette.highlight : "transparent"
    }
}
