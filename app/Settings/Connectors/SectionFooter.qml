import QtQuick
import Quenlark.Theme

// The explanatory line under a grouped section; wraps, never truncates.
Text {

    leftPadding: 4
    rightPadding: 4
    textFormat: Text.PlainText
    font: Island.font.rowDetail
    color: Island.ink.secondary
    wrapMode: Text.Wrap
}
