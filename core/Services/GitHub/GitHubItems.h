#pragma once
// GitHub alert rows as items: cards built from a row's saved cells alone,
// and full items read from the API on demand (an issue or pull request with
// its latest comments, a workflow run, a release, a security alert).

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/GitHub/GitHubClient.h"
#include "Services/GitHub/GitHubMonitors.h"

namespace GitHubItems {

std::optional<ItemDetail> issue(const SavedFields &row, bool awaitingReview);
std::optional<ItemDetail> run(const SavedFields &row);
std::optional<ItemDetail> release(const SavedFields &row);
std::optional<ItemDetail> securityAlert(const SavedFields &row);

// The row's "owner/name", or nothing when it has no valid one.
std::optional<QString> repository(const SavedFields &row);

ItemDetail issue(const QString &repository, qint64 number, const GitHubClient &client);
ItemDetail run(const QString &repository, qint64 id, const GitHubClient &client);
ItemDetail release(const QString &repository, qint64 id, const GitHubClient &client);
ItemDetail securityAlert(GitHubSecurityAlerts::Tool tool, const QString &repository, qint64 number,
                         const GitHubClient &client);

// The state shown for a security alert: how it was closed, else its severity.
std::pair<QString, ItemDetail::Tone> securityState(const std::optional<QString> &severity,
                                                   const std::optional<QString> &state);

} // namespace GitHubItems
