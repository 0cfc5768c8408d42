import QtQuick
import Quenlark.Settings

// A token field on a list of the form; reports the new list on each change.
TokenField {
    id: root
    property var values: []
    signal edited(var values)
    tokens: values
    Connections {
        target: root.model
        function onTokensChanged() {
            if (JSON.stringify(root.tokens) !== JSON.stringify(root.values))
                root.edited(root.tokens)
        }
    }
}
