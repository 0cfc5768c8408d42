import QtQuick
import Quenlark.Theme

// "Reads orders, public.customers", shortened in the middle; nothing when empty.
Text {
    property var tables: []
    objectName: "tablesLine"
    visible: tables.length > 0
    text: "Reads " + tables.join(", ")
    textFormat: Text.PlainText
    font.pixelSize: 11
    color: Island.ink.tertiary
    elide: Text.ElideMiddle
    maximumLineCount: 1
}
