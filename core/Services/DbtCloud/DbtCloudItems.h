#pragma once
// The items of dbt Cloud alert rows: a run (failed or long) and a source
// freshness result, from the saved row alone, and their live details: the
// run with its steps table and the failed step's log tail, and the source's
// latest freshness result.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/DbtCloud/DbtCloudMonitors.h"

namespace DbtCloudItems {
std::optional<ItemDetail> run(const SavedFields &row, bool longRun);
std::optional<ItemDetail> source(const SavedFields &row);
ItemDetail liveRun(const QString &id, bool longRun, const DbtCloudClient &client, const QDateTime &now);
ItemDetail liveSource(const SavedFields &row, const DbtCloudClient &client);
// "<h4>Steps</h4>" and a table of the steps, then the failed step's last 80 log lines.
std::optional<QString> stepsHTML(const QList<DbtCloudRun::Step> &steps, const DbtCloudRun::Step *failed);
// "raw.orders" of "source.shop.raw.orders".
QString sourceName(const std::optional<QString> &uniqueID);
} // namespace DbtCloudItems
