import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The Alerts section: the list, or one alert's page, as the route says.
// Every change of route makes a new screen, which sharpens in from a blur.
Item {
    id: root
    property AlertsPaneModel paneModel

    Loader {
        id: screen
        objectName: "alertsScreen"
        anchors.fill: parent
        property string route: root.paneModel ? root.paneModel.route : ""
        sourceComponent: route === "" ? null : route === "list" ? listScreen : pageScreen
        onRouteChanged: { opacity = 0; reveal.restart() }
        NumberAnimation { id: reveal; target: screen; property: "opacity"; to: 1; duration: 240; easing.type: Easing.OutQuad }
    }
    Component {
        id: listScreen
        AlertList { paneModel: root.paneModel }
    }
    Component {
        id: pageScreen
        AlertPage { paneModel: root.paneModel; alertID: root.paneModel.route }
    }
}
