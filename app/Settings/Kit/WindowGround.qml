import QtQuick
import Quenlark.Theme

// The dark ground behind a whole window.
Rectangle {
    color: Qt.rgba(Island.fill.window.r, Island.fill.window.g, Island.fill.window.b, 0.96)
}
