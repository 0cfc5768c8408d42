#pragma once
// Status-page alert rows as items: from the row alone, and afresh from the
// page (an incident with its updates, a component, the overall status).

#include "Connectors/ItemFields.h"
#include "Services/StatusPage/StatusPageClient.h"

#include <functional>

namespace StatusPageItems {

std::optional<ItemDetail> incident(const SavedFields &row);
std::optional<ItemDetail> component(const SavedFields &row);
std::optional<ItemDetail> status(const SavedFields &row);

ItemDetail incident(const std::optional<StatusPageSummary::Incident> &incident, ItemDetail saved);
ItemDetail component(const std::optional<StatusPageSummary::Component> &component, const StatusPageSummary &summary,
                     ItemDetail saved);
ItemDetail status(const StatusPageSummary &summary, ItemDetail saved);

// "This alert's row does not say which status page it is about."
[[noreturn]] void unknownRow();

// A row's item read afresh from its page (signed in first): "This alert's
// row does not say which status page it is about." for a row without its
// page or saved item.
ItemDetail liveIncident(const SavedFields &row, const std::function<WebClient()> &signIn);
ItemDetail liveComponent(const SavedFields &row, const std::function<WebClient()> &signIn);
ItemDetail liveStatus(const SavedFields &row, const std::function<WebClient()> &signIn);

// The date as the item views write it: abbreviated date, short time.
QString dateText(const QDateTime &date);

} // namespace StatusPageItems
