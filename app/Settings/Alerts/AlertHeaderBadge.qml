import QtQuick
import Quenlark.Settings

// The header's badge while an alert's page is open and its alert exists.
AlertBadge {
    property AlertsPaneModel paneModel
    readonly property AlertPageModel page: paneModel ? paneModel.header : null
    visible: page !== null && page.exists
    width: visible ? 30 : 0
    tint: page && page.exists ? page.badge.tint : "muted"
    glyph: page && page.exists ? page.badge.glyph : ""
}
