import QtQuick
import Quenlark.Settings
import Quenlark.Theme

KitSymbol {
    property bool isOn: false
    name: isOn ? "checkmark.square.fill" : "square"
    size: 12
    color: isOn ? Kit.accent : Island.ink.tertiary
}
