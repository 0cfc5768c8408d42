#pragma once
// GitLab alert rows as items: cards built from a row's cells alone, and the
// full merge request, issue, pipeline, release or tag read on demand.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/CodeHosting/CodeHosting.h"
#include "Services/GitLab/GitLabClient.h"

namespace GitLabItems {

std::optional<ItemDetail> change(const SavedFields &row, bool awaitingReview);
std::optional<ItemDetail> pipeline(const SavedFields &row);
std::optional<ItemDetail> release(const SavedFields &row);
std::optional<ItemDetail> todo(const SavedFields &row);

CodeHosting::State pipelineState(const std::optional<QString> &status);
// "refs/heads/x" and "refs/tags/x" read as "x" (one prefix only).
std::optional<QString> shortRef(const std::optional<QString> &ref);

// `list` is "merge_requests" or "issues".
ItemDetail change(qint64 projectID, const QString &list, qint64 number, const GitLabClient &client);
ItemDetail pipeline(qint64 projectID, qint64 pipelineID, const std::optional<QString> &project,
                    const GitLabClient &client);
ItemDetail release(const QString &project, const QString &tag, bool isTag, const GitLabClient &client);

} // namespace GitLabItems
