import QtQuick
import QtQuick.Window
import Quenlark.Onboarding
import Quenlark.Settings
import Quenlark.Theme

// The welcome window: the step on screen (or the connector form while one is
// open), sliding in the direction of the last move, over the bar with the
// step indicator, Back and the primary button. Escape ends an edited field
// first, then closes an open form, then the window.
Window {
    id: window
    required property OnboardingModel model
    title: "Welcome to Quenlark"
    width: 640
    height: 480
    minimumWidth: 640
    minimumHeight: 480
    color: Island.fill.window
    flags: Qt.Dialog

    function stepBackOut() {
        const focused = window.activeFocusItem
        if (focused && focused.hasOwnProperty("cursorPosition")) {
            focused.focus = false
            content.forceActiveFocus()
        } else if (window.model.adding !== "") {
            window.model.closeForm()
        } else {
            window.close()
        }
    }

    // Return presses the primary button where it is the default.
    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: window.model.primaryProminent && window.model.adding === ""
        onActivated: window.model.performPrimary()
    }
    Shortcut { sequence: "Escape"; context: Qt.WindowShortcut; onActivated: window.stepBackOut() }
    Shortcut { sequence: "Ctrl+["; context: Qt.WindowShortcut; enabled: window.model.hasBack && window.model.adding === ""; onActivated: window.model.back() }

    Item {
        id: content
        objectName: "welcomeContent"
        anchors.fill: parent
        focus: true

        Item {
            id: stage
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bar.visible ? bar.top : parent.bottom
            clip: true

            Loader {
                id: page
                objectName: "welcomePage"
                anchors.fill: parent
                readonly property string key: window.model.form ? "form" : "step" + window.model.step
                sourceComponent: window.model.form ? formPage
                    : window.model.step === 1 ? helloStep
                    : window.model.step === 2 ? islandStep
                    : window.model.step === 3 ? firstToolStep : readyStep
                onKeyChanged: entrance.restart()
                ParallelAnimation {
                    id: entrance
                    NumberAnimation { target: page; property: "opacity"; from: 0; to: 1; duration: window.model.reduceMotion ? 120 : 280; easing.type: Easing.OutCubic }
                    NumberAnimation { target: page; property: "x"; from: window.model.reduceMotion ? 0 : window.model.direction * 36; to: 0; duration: window.model.reduceMotion ? 0 : 280; easing.type: Easing.OutCubic }
                }
            }
        }

        // The bar: step indicator, Back, primary.
        Item {
            id: bar
            objectName: "welcomeBar"
            visible: window.model.adding === ""
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 8 + 36 + 24
            Row {
                id: indicator
                objectName: "stepIndicator"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: buttons.verticalCenter
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: "Step " + window.model.step + " of 4"
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        width: index + 1 === window.model.step ? 18 : 6
                        height: 6
                        radius: 3
                        color: index + 1 === window.model.step ? Island.ink.primary : Island.ink.quaternary
                        Behavior on width { enabled: !window.model.reduceMotion; NumberAnimation { duration: 200 } }
                    }
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                spacing: 8
                SettingsButton {
                    objectName: "welcomeBack"
                    visible: window.model.hasBack
                    text: "Back"
                    size: "large"
                    onClicked: window.model.back()
                }
                SettingsButton {
                    objectName: "welcomePrimary"
                    text: window.model.primaryTitle
                    kind: window.model.primaryProminent ? "prominent" : "standard"
                    size: "large"
                    width: Math.max(64, implicitWidth)
                    onClicked: window.model.performPrimary()
                }
            }
        }
    }

    component Heading: Column {
        property string symbol
        property color tint
        property string title
        property string message
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48; height: 48; radius: 24
            color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.16)
            border.width: 1
            border.color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.22)
            KitSymbol { anchors.centerIn: parent; name: parent.parent.symbol; size: 21; semibold: true; color: parent.parent.tint }
        }
        Item { width: 1; height: 16 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.title
            textFormat: Text.PlainText
            font: Island.font.pageTitle
            color: Island.ink.primary
            Accessible.role: Accessible.Heading
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(460, implicitWidth)
            text: parent.message
            textFormat: Text.PlainText
            font: Island.font.pageSubtitle
            color: Island.ink.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.15
        }
    }

    component Tip: Row {
        property string symbol
        property string provider
        property string title
        property string text
        property color tint: Island.tint.graphite
        property int tileSize: 28
        width: parent.width
        spacing: 12
        SymbolTile {
            size: parent.tileSize
            symbol: parent.symbol
            color: parent.tint
        }
        Column {
            width: parent.width - parent.tileSize - 12
            spacing: 2
            Text { text: parent.parent.title; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
            Text { width: parent.width; text: parent.parent.text; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary; wrapMode: Text.WordWrap }
        }
    }

    // The island as a small drawing on the edge it lives on.
    component NotchDrawing: Item {
        property string side: "top"
        property bool open: false
        property bool lit: false
        readonly property bool vertical: side === "left" || side === "right"
        readonly property real thickness: open ? 20 : 14
        readonly property real length: open ? 56 : 44
        width: vertical ? 20 : 56
        height: vertical ? 56 : 20
        Accessible.ignored: true
        Rectangle {
            width: parent.vertical ? parent.thickness : parent.length
            height: parent.vertical ? parent.length : parent.thickness
            x: parent.side === "right" ? parent.width - width : parent.vertical ? 0 : (parent.width - width) / 2
            y: parent.side === "bottom" ? parent.height - height : parent.vertical ? (parent.height - height) / 2 : 0
            radius: Math.min(width, height) / 2
            color: "#101012"
            border.width: 1
            border.color: parent.lit ? "#ffb020" : Qt.rgba(1, 1, 1, 0.55 * 0.45)
            Behavior on width { enabled: !window.model.reduceMotion; NumberAnimation { duration: 300; easing.type: Easing.OutBack } }
            Behavior on height { enabled: !window.model.reduceMotion; NumberAnimation { duration: 300; easing.type: Easing.OutBack } }
        }
        Rectangle {
            color: Island.ink.quaternary
            width: parent.vertical ? 1 : 72
            height: parent.vertical ? 72 : 1
            x: parent.side === "right" ? parent.width - 1 : parent.side === "left" ? 0 : -8
            y: parent.side === "bottom" ? parent.height - 1 : parent.side === "top" ? 0 : -8
        }
    }

    Component {
        id: helloStep
        Item {
            objectName: "helloStep"
            Timer { interval: 1150; running: true; onTriggered: if (window.model.step === 1) window.model.pulseNotch(true) }
            Column {
                anchors.centerIn: parent
                width: parent.width - 96
                spacing: 0
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/quenlark/icons/quenlark.svg"
                    sourceSize: Qt.size(96, 96)
                    width: 96; height: 96
                    Accessible.name: "Quenlark"
                }
                Item { width: 1; height: 24 }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Welcome to Quenlark"; textFormat: Text.PlainText; font: Island.font.pageTitle; color: Island.ink.primary; Accessible.role: Accessible.Heading }
                Item { width: 1; height: 8 }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Watch what matters. Hand off the fix."; textFormat: Text.PlainText; font: Island.font.lead; color: Island.ink.primary }
                Item { width: 1; height: 8 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 400
                    text: "Quenlark watches your agents, data and workflows, and brings what needs you to one Inbox, on the edge of your screen."
                    textFormat: Text.PlainText
                    font: Island.font.pageSubtitle
                    color: Island.ink.secondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Item { width: 1; height: 24 }
                Rectangle {
                    id: cue
                    objectName: "islandCue"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: cueRow.implicitWidth + 32
                    height: cueRow.implicitHeight + 16
                    radius: height / 2
                    color: cueHover.hovered && !window.model.reduceMotion ? Island.fill.hover : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: "That's your island."
                    HoverHandler { id: cueHover }
                    TapHandler { enabled: !window.model.reduceMotion; onTapped: window.model.pulseNotch(false) }
                    Row {
                        id: cueRow
                        anchors.centerIn: parent
                        spacing: 10
                        NotchDrawing {
                            anchors.verticalCenter: parent.verticalCenter
                            side: window.model.side !== "" ? window.model.side : "top"
                            open: window.model.notchOpen
                            lit: window.model.notchOpen || window.model.reduceMotion
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "That's your island."; textFormat: Text.PlainText; font: Island.font.rowTitle; color: cueHover.hovered ? Island.ink.primary : Island.ink.secondary }
                        Text { anchors.verticalCenter: parent.verticalCenter; visible: window.model.offersReplay && !window.model.reduceMotion; text: "Show me"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: cueHover.hovered ? Island.ink.secondary : Island.ink.tertiary }
                    }
                }
            }
        }
    }

    Component {
        id: islandStep
        Item {
            objectName: "islandStep"
            Component.onCompleted: window.model.readEdge()
            Column {
                anchors.top: parent.top
                anchors.topMargin: 40
                anchors.horizontalCenter: parent.horizontalCenter
                width: 460
                spacing: 0
                Heading {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "rectangle.righthalf.inset.filled"
                    tint: Island.tint.blue
                    title: "Make it yours"
                    message: "Put the island on any edge of your screen. Hover it to open it."
                }
                Item { width: 1; height: 24 }
                Row {
                    width: 460
                    spacing: 32
                    Column {
                        spacing: 8
                        EdgePicker {
                            id: picker
                            edge: window.model.notchEdge
                            lit: window.model.notchOpen
                            reduceMotion: window.model.reduceMotion
                            onChoose: edge => window.model.moveNotch(edge)
                        }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Click an edge, or use the arrow keys."; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary }
                    }
                    Column {
                        width: 460 - 168 - 32
                        spacing: 14
                        Tip { symbol: "tray.full.fill"; tint: Island.tint.blue; title: "Your Inbox"; text: "Everything that needs you: new alerts, your agents' questions, their finished work. Its button shows who's calling. " + window.model.inboxShortcut + " opens it from any app." }
                        Tip { symbol: "ellipsis"; title: "A dot per agent"; text: "White while it works, amber when it asks you, green when it's done. Click one to answer it right there, or drag its card aside to keep it." }
                        Tip { symbol: "quenlark"; title: "Everything else"; text: "The palm opens Settings, mutes alerts and checks every monitor now." }
                    }
                }
            }
        }
    }

    Component {
        id: firstToolStep
        Item {
            objectName: "firstToolStep"
            Heading {
                id: toolHeading
                anchors.top: parent.top
                anchors.topMargin: 40
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "link"
                tint: Island.tint.teal
                title: "Connect your first tool"
                message: "Pick a service to watch, and add its details right here."
            }
            Flickable {
                id: grid
                anchors.top: toolHeading.bottom
                anchors.topMargin: 24
                anchors.bottom: status.top
                anchors.bottomMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                width: 6 * 80 + 5 * 8 + 8
                contentHeight: tiles.implicitHeight + 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Rows of six; a shorter last row stands in the middle. A name
                // takes two lines before it is cut.
                Column {
                    id: tiles
                    objectName: "tileRows"
                    x: 4; y: 4
                    width: parent.width - 8
                    spacing: 8
                    readonly property int perRow: 6
                    Repeater {
                        model: Math.ceil(window.model.tiles.length / tiles.perRow)
                        delegate: Row {
                            required property int index
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Repeater {
                                model: window.model.tiles.slice(index * tiles.perRow, (index + 1) * tiles.perRow)
                                delegate: Rectangle {
                                    id: tile
                                    required property var modelData
                                    objectName: "tile-" + modelData.id
                                    property bool connected: modelData.connected
                                    width: 80; height: 76
                                    radius: 12
                                    color: tileTap.pressed ? Qt.rgba(1, 1, 1, 0.14) : tileHover.hovered ? Island.fill.selected : Island.fill.group
                                    border.width: 1
                                    border.color: connected ? Qt.rgba(Island.tint.ok.r, Island.tint.ok.g, Island.tint.ok.b, 0.55) : Island.fill.groupEdge
                                    scale: tileTap.pressed ? 0.97 : 1
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.name + (connected ? ", connected" : "")
                                    Accessible.description: "Opens its form"
                                    HoverHandler { id: tileHover }
                                    TapHandler { id: tileTap; onTapped: window.model.openForm(tile.modelData.id) }
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 8
                                        ProviderMark { anchors.horizontalCenter: parent.horizontalCenter; provider: tile.modelData.id; name: tile.modelData.name; tint: tile.modelData.color; size: 26 }
                                        Text { objectName: "tileName"; anchors.horizontalCenter: parent.horizontalCenter; width: 72; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; lineHeight: 0.95; text: tile.modelData.name; textFormat: Text.PlainText; font: Island.font.caption; color: tileHover.hovered ? Island.ink.primary : Island.ink.secondary }
                                    }
                                    KitSymbol {
                                        visible: tile.connected
                                        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 6
                                        name: "checkmark.circle.fill"; size: 14; color: Island.tint.ok
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item {
                id: status
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 80
                height: 20
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    KitSymbol {
                        visible: window.model.connected.length > 0
                        name: "checkmark"
                        size: 11
                        semibold: true
                        color: Island.tint.ok
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "toolStatus"
                        text: window.model.connected.length === 0 ? "Nothing connected yet. You can do this later in Settings › Connectors." : window.model.connectedText
                        textFormat: Text.PlainText
                        font: window.model.connected.length === 0 ? Island.font.rowDetail : Island.font.rowTitle
                        color: window.model.connected.length === 0 ? Island.ink.secondary : Island.tint.ok
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    Component {
        id: formPage
        Item {
            objectName: "connectorPanel"
            Row {
                id: header
                x: 28; y: 48
                spacing: 14
                ProviderMark { provider: window.model.adding; name: window.model.adding; size: 40 }
                Column {
                    spacing: 3
                    Text { text: window.model.addingTitle; textFormat: Text.PlainText; font: Island.font.pageTitle; color: Island.ink.primary }
                    Text { text: window.model.addingSubtitle; textFormat: Text.PlainText; font: Island.font.pageSubtitle; color: Island.ink.secondary }
                }
            }
            ConnectorForm {
                anchors.top: header.bottom
                anchors.topMargin: 12
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                form: window.model.form
            }
        }
    }

    Component {
        id: readyStep
        Item {
            objectName: "readyStep"
            Column {
                anchors.top: parent.top
                anchors.topMargin: 40
                anchors.horizontalCenter: parent.horizontalCenter
                width: 460
                spacing: 0
                Heading {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: window.model.isReady ? "checkmark" : "exclamationmark.triangle.fill"
                    tint: window.model.isReady ? Island.tint.ok : Island.tint.warning
                    title: window.model.isReady ? "You're all set" : "Almost there"
                    message: window.model.readinessMessage
                }
                Item { width: 1; height: 24 }
                Column {
                    id: readyList
                    objectName: "readyList"
                    // Five rows or more: closer together.
                    readonly property bool compact: (window.model.isReady ? 0 : 1) + (window.model.showsRecommended ? 1 : 0) + 3 > 4
                    width: 460
                    spacing: compact ? 4 : 8
                    Row {
                        visible: !window.model.isReady
                        width: 460
                        spacing: 12
                        Tip { width: 460 - chooseTool.width - 12; tileSize: 32; symbol: "link"; tint: Island.tint.warning; title: "Connect a tool"; text: "Your monitors run on a connected service." }
                        SettingsButton { id: chooseTool; objectName: "chooseTool"; anchors.verticalCenter: parent.verticalCenter; text: "Choose a Tool"; size: "small"; onClicked: window.model.revisit(3) }
                    }
                    // The offer of recommended monitors for the connected tools.
                    Row {
                        id: recommendedOffer
                        objectName: "recommendedOffer"
                        visible: window.model.recommendedCount > 0
                        width: 460
                        spacing: 12
                        onVisibleChanged: if (visible) offerFade.restart()
                        NumberAnimation { id: offerFade; target: recommendedOffer; property: "opacity"; from: 0; to: 1; duration: window.model.reduceMotion ? 0 : 200 }
                        Item {
                            id: offerMarks
                            readonly property int shown: Math.min(3, window.model.recommendedMarks.length)
                            width: 32 + Math.max(0, shown - 1) * 20
                            height: 32
                            anchors.verticalCenter: parent.verticalCenter
                            Repeater {
                                model: window.model.recommendedMarks.slice(0, 3)
                                ProviderMark {
                                    required property var modelData
                                    required property int index
                                    x: index * 20
                                    z: -index
                                    provider: modelData.provider
                                    name: modelData.name
                                    tint: modelData.color
                                    size: 32
                                }
                            }
                        }
                        Column {
                            id: offerText
                            width: 460 - offerMarks.width - addRecommended.width - 2 * 12 - 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            HoverHandler { id: offerHover }
                            Text {
                                text: "Recommended monitors"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary
                                // Held by the title, as the column would lay it out as a row of its own.
                                ToolTipText {
                                    objectName: "recommendedHelp"
                                    shown: offerHover.hovered && window.model.recommendedTitles !== ""
                                    text: window.model.recommendedProblem !== "" ? window.model.recommendedProblem : window.model.recommendedTitles
                                    x: (offerText.width - width) / 2
                                    y: offerText.height + Island.tooltip.gap
                                }
                            }
                            TextMetrics { id: longDetail; font: Island.font.rowDetail; text: window.model.recommendedDetail }
                            Text {
                                objectName: "recommendedDetail"
                                width: parent.width
                                text: window.model.recommendedProblem !== "" ? window.model.recommendedProblem
                                    : longDetail.advanceWidth <= parent.width ? window.model.recommendedDetail
                                    : window.model.recommendedShortDetail
                                textFormat: Text.PlainText
                                font: Island.font.rowDetail
                                color: window.model.recommendedProblem !== "" ? Island.tint.error : Island.ink.secondary
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                        SettingsButton {
                            id: addRecommended
                            objectName: "addRecommended"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add " + window.model.recommendedCount
                            size: "small"
                            Accessible.name: window.model.recommendedAddLabel
                            onClicked: window.model.addRecommended()
                        }
                    }
                    // After the add: where the monitors went.
                    Tip {
                        id: recommendedAdded
                        objectName: "recommendedAdded"
                        visible: window.model.recommendedCount === 0 && window.model.showsRecommended
                        tileSize: 32
                        symbol: "checkmark"
                        tint: Island.tint.ok
                        title: window.model.addedTitle
                        text: window.model.addedDetail
                        onVisibleChanged: if (visible) addedFade.restart()
                        NumberAnimation { id: addedFade; target: recommendedAdded; property: "opacity"; from: 0; to: 1; duration: window.model.reduceMotion ? 0 : 200 }
                    }
                    Tip { tileSize: 32; symbol: "tray.full.fill"; title: "Your Inbox"; text: "New alerts and agents' questions, in one place. " + window.model.inboxShortcut + " opens it." }
                    Tip { tileSize: 32; symbol: "sparkles"; tint: Island.tint.purple; title: "Your AI agents"; text: "A dot each on the island. Hand one an alert in a click." }
                    Tip { tileSize: 32; symbol: "quenlark"; title: "The tray"; text: "Check everything now, or mark it all seen, from Quenlark's tray icon." }
                }
                Item { width: 1; height: readyList.compact ? 8 : 16 }
                Rectangle {
                    width: 460
                    height: loginRow.implicitHeight + 20
                    radius: 12
                    color: Island.fill.group
                    border.width: 1
                    border.color: Island.fill.groupEdge
                    Column {
                        id: loginRow
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text { text: "Open Quenlark when you log in"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
                        Text { visible: window.model.loginNeedsApproval; text: "Waiting for your approval in Login Items."; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary }
                        Text { visible: window.model.loginProblem !== ""; text: window.model.loginProblem; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.tint.error }
                    }
                    KitSwitch {
                        objectName: "loginSwitch"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        checked: window.model.opensAtLogin
                        onToggled: window.model.opensAtLogin = checked
                        Accessible.name: "Open Quenlark when you log in"
                    }
                }
            }
        }
    }
}
