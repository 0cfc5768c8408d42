#pragma once
// What the Jira and Confluence connectors share on the template provider: a
// saved connector's site, listed without its scheme and shown beside its
// monitors, and the problem of one whose saved settings are not whole.

#include "REST/ServiceProvider.h"

namespace AtlassianConnector {

// The site of a saved connector whose settings are whole; none otherwise.
using SavedSite = std::optional<QUrl> (*)(const StoredConnector &);

inline QString withoutScheme(const QUrl &site) { return QString::fromUtf8(site.toEncoded()).mid(8); }

inline QString incomplete(const QString &name)
{
    return QStringLiteral("The saved settings of ") + name + QStringLiteral(" are incomplete. Add it again.");
}

// The listing: the saved site without its scheme, else the raw "site"
// setting with the incomplete problem.
inline void listSites(ServiceConnector &shape, SavedSite site)
{
    shape.shown = [site](const StoredConnector &stored) -> std::optional<QString> {
        if (const auto saved = site(stored))
            return withoutScheme(*saved);
        const auto raw = stored.settings.constFind(QStringLiteral("site"));
        return raw == stored.settings.cend() ? std::nullopt : std::optional<QString>(*raw);
    };
    shape.unreadable = [site](const StoredConnector &stored) -> std::optional<QString> {
        if (site(stored))
            return std::nullopt;
        return incomplete(stored.name);
    };
}

// The "Site" fact beside a monitor of a saved connector that reads.
inline std::function<QList<ItemDetailFact>(const StoredConnector &)> siteFact(SavedSite site)
{
    return [site](const StoredConnector &stored) -> QList<ItemDetailFact> {
        if (const auto saved = site(stored))
            return {{QStringLiteral("Site"), withoutScheme(*saved)}};
        return {};
    };
}

} // namespace AtlassianConnector
