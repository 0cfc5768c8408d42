import QtQuick
import Quenlark.Settings

// Rows of a Notion database, optionally assigned to me and filtered.
Column {
    id: root
    property MonitorEditorModel model
    spacing: 16
    NotionSourceFields { width: root.width; model: root.model }
    NotionFilterField { width: root.width; model: root.model }
}
