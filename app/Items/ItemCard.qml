import QtQuick
import QtQuick.Controls
import Quenlark.Items
import Quenlark.Theme

// One item in full: the failure banner, reference, state, title, author
// and date; labels and assignees; facts; the body and comments as rich
// text; and the footer's links.
Column {
    id: root
    property ItemCardModel model
    objectName: "itemCard"
    padding: 20
    spacing: 18

    component LinkText: Text {
        signal clicked()
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        font.underline: area.hovered
        color: Island.tint.info
        HoverHandler { id: area }
        TapHandler { onTapped: parent.clicked() }
    }
    component CardButton: Rectangle {
        id: button
        property string title
        property string symbol
        property bool external: true
        signal clicked()
        implicitWidth: label.implicitWidth + 28
        implicitHeight: 28
        radius: 14
        color: tap.pressed ? Island.fill.selected : hover.hovered ? Qt.rgba(1, 1, 1, 0.09) : Island.fill.control
        border.width: 1
        border.color: Island.fill.controlEdge
        HoverHandler { id: hover }
        TapHandler { id: tap; onTapped: button.clicked() }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            Symbol {
                visible: button.symbol !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: 11
                color: Island.ink.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Island.ink.primary
            }
            Symbol {
                visible: button.external
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.up.right"
                size: 10
                color: Island.ink.primary
            }
        }
    }

    readonly property real inner: width - 40

    Rectangle {
        objectName: "itemFailure"
        visible: root.model.failure !== ""
        width: root.inner
        height: failureRow.implicitHeight + 18
        radius: 8
        color: Qt.rgba(1.0, 0.62, 0.2, 0.08)
        Row {
            id: failureRow
            x: 12; y: 9
            width: parent.width - 24
            spacing: 8
            Symbol { y: 1; name: "exclamationmark.triangle.fill"; size: 13; color: Qt.rgba(0.98, 0.66, 0.24, 1) }
            Text {
                width: parent.width - 30 - retry.width
                text: root.model.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Island.ink.secondary
            }
            LinkText { id: retry; text: "Try Again"; onClicked: root.model.retry() }
        }
    }

    Column {
        objectName: "itemHeader"
        width: root.inner
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(reference.implicitHeight, 20)
            Text {
                id: reference
                text: root.model.header.reference
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Island.ink.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
            ItemCapsule {
                visible: root.model.header.state !== ""
                anchors.right: parent.right
                tint: root.model.header.tone
                text: root.model.header.state
            }
        }
        TextEdit {
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: root.model.header.title
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Island.ink.primary
            selectionColor: Island.fill.selected
        }
        Row {
            visible: root.model.header.hasAuthor || root.model.header.date !== ""
            spacing: 6
            PersonBadge { visible: root.model.header.hasAuthor; person: root.model.header.author; size: 18 }
            Text {
                visible: root.model.header.hasAuthor && root.model.header.date !== ""
                text: "\u00B7"; font.pixelSize: 12; color: Island.ink.tertiary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.model.header.date
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Island.ink.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Column {
        visible: root.model.labels.length > 0 || root.model.assignees.length > 0
        width: root.inner
        spacing: 10
        Flow {
            visible: root.model.labels.length > 0
            width: parent.width
            spacing: 6
            Repeater {
                model: root.model.labels
                LabelChip { required property var modelData; label: modelData }
            }
        }
        Row {
            visible: root.model.assignees.length > 0
            spacing: 12
            Text {
                text: root.model.assigneesCaption
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Island.ink.tertiary
                anchors.verticalCenter: parent.verticalCenter
            }
            Repeater {
                model: root.model.assignees
                PersonBadge { required property var modelData; person: modelData; size: 18 }
            }
        }
    }

    Column {
        objectName: "itemFacts"
        visible: root.model.facts.length > 0
        width: root.inner
        spacing: 6
        Repeater {
            model: root.model.facts
            Row {
                required property var modelData
                spacing: 16
                Text { width: 110; text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary; elide: Text.ElideRight }
                TextEdit {
                    width: root.inner - 126
                    readOnly: true
                    selectByMouse: true
                    text: modelData.value
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    color: Island.ink.primary
                }
            }
        }
    }

    Rectangle { visible: root.model.hasContent; width: root.inner; height: 1; color: Island.fill.separator }

    Column {
        objectName: "itemContent"
        visible: root.model.hasContent
        width: root.inner
        spacing: 10
        Row {
            objectName: "imagesBlocked"
            visible: root.model.imagesBlocked
            spacing: 8
            Text { text: "Images are blocked."; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary }
            LinkText { objectName: "loadImages"; text: "Load Images"; onClicked: root.model.loadImages() }
        }
        Repeater {
            model: root.model.highlighted
            CommentBox { required property var modelData; comment: modelData; width: root.inner }
        }
        RichText {
            objectName: "itemBody"
            visible: root.model.hasBody
            width: root.inner
            document: root.model.body
            onFollowed: link => root.model.followLink(link)
        }
        Row {
            visible: !root.model.hasBody && root.model.isLoading
            spacing: 8
            BusyIndicator { width: 16; height: 16; running: parent.visible }
            Text { text: root.model.loadingText; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.tertiary }
        }
        Column {
            visible: root.model.others.length > 0
            width: parent.width
            topPadding: root.model.hasBody ? 6 : 0
            spacing: 10
            Row {
                spacing: 6
                Text { text: root.model.commentsTitle; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Island.ink.primary }
                Text { visible: root.model.commentsOf !== ""; text: root.model.commentsOf; textFormat: Text.PlainText; font.pixelSize: 11; color: Island.ink.tertiary }
            }
            Repeater {
                model: root.model.others
                CommentBox { required property var modelData; comment: modelData; width: root.inner }
            }
        }
    }

    Item {
        objectName: "itemFooter"
        width: root.inner
        height: 28
        Row {
            spacing: 10
            Repeater {
                model: root.model.links
                CardButton {
                    required property var modelData
                    required property int index
                    title: modelData.title
                    onClicked: root.model.openLink(index)
                }
            }
            CardButton {
                objectName: "copyLink"
                visible: root.model.links.length > 0
                external: false
                symbol: root.model.copied ? "checkmark" : ""
                title: root.model.copied ? "Copied" : "Copy Link"
                onClicked: root.model.copyLink()
            }
        }
        Text {
            visible: root.model.commentCount !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 16
            Symbol { y: 1; name: "bubble.left"; size: 12; color: Island.ink.tertiary }
            text: root.model.commentCount
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
    }

    component CommentBox: Rectangle {
        property var comment
        height: box.implicitHeight + 24
        radius: 8
        color: comment.highlighted ? Qt.rgba(Island.tint.fresh.r, Island.tint.fresh.g, Island.tint.fresh.b, 0.05) : Island.fill.inset
        border.width: 1
        border.color: comment.highlighted ? Qt.rgba(Island.tint.fresh.r, Island.tint.fresh.g, Island.tint.fresh.b, 0.3) : Island.fill.insetEdge
        Column {
            id: box
            x: 12; y: 12
            width: parent.width - 24
            spacing: 8
            Item {
                width: parent.width
                height: 20
                Row {
                    spacing: 6
                    PersonBadge { visible: comment.hasAuthor; person: comment.author; size: 18 }
                    Text { text: comment.date; textFormat: Text.PlainText; font.pixelSize: 11; color: Island.ink.tertiary; anchors.verticalCenter: parent.verticalCenter }
                }
                ItemCapsule { visible: comment.highlighted; anchors.right: parent.right; tint: Island.tint.fresh; text: "New"; showsDot: false }
            }
            RichText {
                width: parent.width
                document: comment.html
                onFollowed: link => root.model.followLink(link)
            }
        }
    }
}
