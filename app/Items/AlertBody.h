#pragma once
// Whether an alert is shown as the items of a service or as its rows: items
// when the alert's rule is the new-rows rule, it names its monitor kind and
// that kind's provider describes items. The providers are looked up in one
// registry per watch center, built on first use and kept, so drawing a page
// does not rebuild the connector catalogue.

#include "Alerts/WatchAlert.h"
#include "Connectors/ItemDetailing.h"

#include <functional>
#include <memory>
#include <optional>

class WatchCenter;

struct AlertItemsBody {
    std::shared_ptr<const ItemDetailing> provider;
    QString providerName;
    QString kind;
    std::optional<QString> connector;
};

namespace AlertBody {

// Items, or none for the rows table. `registry` gives the registry to look
// in (built by the caller once).
std::optional<AlertItemsBody> of(const WatchAlert &alert, const ConnectorRegistry &registry);

// The watch center's registry for item lookups, built once per center.
const ConnectorRegistry &registry(WatchCenter &center);

} // namespace AlertBody
