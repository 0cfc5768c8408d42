#pragma once
// The form of a web connector (a site, a key and how it is sent), checked
// and turned into what the connector store saves.

#include "Transports/WebAccess.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>

struct ConnectorDraft;
struct StoredConnector;

namespace WebConnectorSettings {

// Checks a web connector's form values (by field id: "name", "secret",
// "site", "header", "username") and makes the draft the connector store
// saves. Throws WebError::invalid with the first problem.
ConnectorDraft draft(const QString &provider, const QMap<QString, QString> &values,
                     const QList<StoredConnector> &among);

// A connector name made from the site's host ("status-example" for
// https://www.status.example.com), else `otherwise`.
QString suggestedName(const std::optional<QString> &site, const QString &otherwise);

} // namespace WebConnectorSettings
