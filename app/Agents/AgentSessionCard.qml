import QtQuick
import Quenlark.Agents

// The agent card under a notch cell: the notch's tooltip shell, flush
// around any content, which gets exactly `size`. The content tells the
// notch the height it wants through a `contentHeight` property; when
// several of its items report one, the largest wins (0 when none does).
Item {
    id: root
    property size size: Qt.size(560, 96)
    property string direction: "down"
    property real tailOffset: 0
    property bool reduceTransparency: false
    default property alias content: frame.data
    readonly property real contentHeight: {
        let wanted = 0
        for (let i = 0; i < frame.children.length; ++i) {
            const height = frame.children[i].contentHeight
            if (typeof height === "number" && height > wanted)
                wanted = height
        }
        return wanted
    }

    implicitWidth: shell.implicitWidth
    implicitHeight: shell.implicitHeight

    TooltipShell {
        id: shell
        cardWidth: root.size.width
        cardHeight: root.size.height
        direction: root.direction
        tailOffset: root.tailOffset
        reduceTransparency: root.reduceTransparency
        padding: 0
        Item {
            id: frame
            objectName: "cardContent"
            width: root.size.width
            height: root.size.height
        }
    }
}
