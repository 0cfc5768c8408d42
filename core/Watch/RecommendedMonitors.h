#pragma once
// The ready-made monitors offered for the user's connectors: for each usable
// connector, the gallery's templates of its provider, less those the user
// already has as a monitor on that connector and those added from an earlier
// offer. A pure function of its inputs.

#include "Connectors/Connectors.h"
#include "Watch/MonitorDrafts.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

struct WatchDefinition;

namespace RecommendedMonitors {

// What to remember once the user adds a recommendation, so the same
// template is not offered for that connector again.
struct Added {
    QString connector; // "postgres/warehouse-2"
    QString templateID; // the template's kind, "/" and its name as the gallery gives it

    bool operator==(const Added &) const = default;
};
size_t qHash(const Added &added, size_t seed = 0) noexcept;

struct Recommendation {
    Connector connector;
    MonitorDraft draft;
    Added added;

    bool operator==(const Recommendation &) const = default;
};

QList<Recommendation> recommendations(const QList<MonitorDraft> &templates, const QList<Connector> &connectors,
                                      const QList<WatchDefinition> &definitions, const QSet<Added> &excluding);

} // namespace RecommendedMonitors
