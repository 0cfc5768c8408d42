import QtQuick
import Quenlark.Settings

// How far back Stripe is asked: the fixed spans, and the query's own span in
// its place by size when the list lacks it.
FieldMenu {
    id: root
    property int hours: 24
    signal edited(int hours)
    options: ServiceMenus.stripeLookbacks(root.hours)
    selection: root.hours
    onPicked: (value) => { if (value !== root.hours) root.edited(value) }
}
