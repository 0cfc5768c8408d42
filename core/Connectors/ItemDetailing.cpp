/*
 * Finds the item-describing side of a connector provider, and supplies the button title and kind
 * check for providers that override neither. The registry lookup resolves a kind to a provider,
 * then leaves the cast and the kind check to the reference overload.
 */
#include "Connectors/ItemDetailing.h"

#include "Connectors/Connectors.h"
#include "Connectors/Items.h"

ItemDetailing::~ItemDetailing() = default;

QString ItemDetailing::openTitle() const
{
    // Every conformer is also a provider; the cross-cast reaches its name.
    const auto *provider = dynamic_cast<const ConnectorProvider *>(this);
    return QStringLiteral("Open in ") + (provider ? provider->name() : QString());
}

bool ItemDetailing::hasItems(const QString &) const
{
    return true;
}

const ItemDetailing *itemDetailing(const ConnectorProvider &provider, const QString &kind)
{
    const auto *detailing = dynamic_cast<const ItemDetailing *>(&provider);
    if (detailing && detailing->hasItems(kind))
        return detailing;
    return nullptr;
}

std::shared_ptr<const ItemDetailing> itemDetailing(const ConnectorRegistry &registry, const QString &kind)
{
    // Holding the shared pointer here keeps the raw pointer from the other overload valid until it
    // is wrapped.
    const ConnectorRegistry::ProviderPointer provider = registry.provider(MonitorKind::providerOfKind(kind));
    if (!provider)
        return nullptr;
    const ItemDetailing *detailing = itemDetailing(*provider, kind);
    if (!detailing)
        return nullptr;
    // Shares ownership with the provider, so the registry may go first.
    return std::shared_ptr<const ItemDetailing>(provider, detailing);
}
