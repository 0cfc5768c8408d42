import QtQuick
import Quenlark.Settings

// New releases of Sentry projects.
SentryScopeFields {
    id: root
    form: model ? model.form : ({})
    projectsHint: "One or more. Return adds one."
}
