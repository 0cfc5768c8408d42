import QtQuick
import Quenlark.Settings

// Zones of an account that stop being active.
CloudflareAccountField {
    id: root
    width: 280
    none: "Every account"
    account: model && model.form.account ? model.form.account : ""
}
