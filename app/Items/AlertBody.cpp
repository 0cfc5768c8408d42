/*
 * Decides whether an alert can be drawn as a provider's items and gathers what that takes, using a
 * connector registry that is built once per watch center.
 */
#include "Items/AlertBody.h"

#include "WatchCenter/WatchCenter.h"

#include <QtCore/QHash>

namespace AlertBody {

std::optional<AlertItemsBody> of(const WatchAlert &alert, const ConnectorRegistry &registry)
{
    if (alert.rule.kind != AlertRule::Kind::newRows || !alert.kind)
        return std::nullopt;
    auto detailing = itemDetailing(registry, *alert.kind);
    if (!detailing)
        return std::nullopt;
    // The text before the first dot of the kind names the provider: a kind a.b looks up a.
    const auto provider = registry.provider(alert.kind->section(u'.', 0, 0));
    return AlertItemsBody{std::move(detailing), provider ? provider->name() : QString(), *alert.kind,
                          alert.connector};
}

const ConnectorRegistry &registry(WatchCenter &center)
{
    static QHash<WatchCenter *, std::shared_ptr<ConnectorRegistry>> registries;
    auto found = registries.find(&center);
    if (found == registries.end()) {
        found = registries.insert(&center, std::make_shared<ConnectorRegistry>(center.makeRegistry()));
        // Dropping the entry with its center keeps a later center at the same address from getting
        // the old registry.
        QObject::connect(&center, &QObject::destroyed, [&center] { registries.remove(&center); });
    }
    return **found;
}

} // namespace AlertBody
