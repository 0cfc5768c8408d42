#pragma once
// A provider that can describe its rows as items: rebuilt offline from the
// fields saved with a row, or read afresh from the service. Inherited beside
// ConnectorProvider; the lookups below find it behind a monitor kind.

#include "Connectors/ConnectorProviders.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

struct ItemDetail;
class ConnectorProvider;

// The fields saved with a row: column name to text.
using SavedFieldValues = QHash<QString, QString>;

class ItemDetailing {
public:
    virtual ~ItemDetailing();

    // The label of the button that opens an item's page: "Open in " and the
    // provider's name.
    virtual QString openTitle() const;
    // Whether rows of the kind stand for items this provider describes.
    virtual bool hasItems(const QString &kind) const;
    // Built from the saved fields alone, offline; nothing when they do not
    // describe an item. isLive is false.
    virtual std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const = 0;
    // Read from the service; blocking, so called off the main thread. Fails
    // with the provider's own error. isLive is true.
    virtual ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                              const std::optional<QString> &connector) const = 0;
};

// The provider itself seen as ItemDetailing when it is one and has items of
// the kind; null otherwise. The result lives as long as the provider.
const ItemDetailing *itemDetailing(const ConnectorProvider &provider, const QString &kind);

// The ItemDetailing of the provider named by the kind's text before its first
// "."; null when no provider has that id or it has no items of the kind.
std::shared_ptr<const ItemDetailing> itemDetailing(const ConnectorRegistry &registry, const QString &kind);
