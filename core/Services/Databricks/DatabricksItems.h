#pragma once
// The inbox items of Databricks alert rows: a job run, a pipeline update or
// a SQL alert, first from the row's saved cells alone (no request), then as
// a full detail read again from the workspace. Also the web addresses of
// pipelines and alerts and the state words the three share.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/NameCache.h"
#include "Services/Databricks/DatabricksClient.h"

#include <QtCore/QDateTime>

namespace DatabricksItems {

struct State {
    std::optional<QString> text;
    ItemDetail::Tone tone = ItemDetail::Tone::neutral;
    bool operator==(const State &) const = default;
};

// "FAILED" -> Failed (failed), "SUCCESS" -> Succeeded (success), ...
State state(const std::optional<QString> &word);
// A run's result with its termination code: "Failed, cloud failure".
State runState(const std::optional<QString> &result, const std::optional<QString> &code);
// "PERIODIC" -> schedule; none for a run started by hand.
std::optional<QString> trigger(const std::optional<QString> &value);
// The date as the inbox shows it: day, short month, year, 24-hour time.
QString timestamp(const QDateTime &date);
// The texts without repeats, first occurrences in order.
QStringList uniqued(const QStringList &texts);
// "upstream_failed" -> Upstream failed.
QString words(const QString &word);

// https://<host>/pipelines/<id>[/updates/<update>]
QString pipelineLink(const QString &pipeline, const std::optional<QString> &update,
                     const DatabricksWorkspace &workspace);
// https://<host>/sql/alerts-v2/<id>
QString alertLink(const QString &alert, const DatabricksWorkspace &workspace);
// The workspace a client talks to.
DatabricksWorkspace workspaceOf(const DatabricksClient &client);

// Job runs.
std::optional<ItemDetail> run(const SavedFields &row);
ItemDetail run(const QString &runID, const DatabricksClient &client, NameCache &names);

// Pipeline updates.
std::optional<ItemDetail> update(const SavedFields &row);
ItemDetail update(const QString &updateID, const QString &pipelineID, const DatabricksClient &client);

// SQL alerts.
std::optional<ItemDetail> alert(const SavedFields &row);
ItemDetail alert(const QString &alertID, const DatabricksClient &client, const NameCache &names);

} // namespace DatabricksItems
