/*
 * Sorts alerts into the list's filters and picks the tint, status word and badge glyph an alert is
 * drawn with. A filter travels as a string id: rawValue() writes it and fromRawValue() reads it
 * back by trying the ids of all(). Snooze takes precedence over status in tint() and word(), and
 * matches() follows the same precedence for new and acknowledged alerts.
 */
#include "Settings/Alerts/AlertFilter.h"

namespace AlertFilters {

const QList<AlertFilter> &all()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    // AlertListModel::filters() emits its entries in this order.
    static const QList<AlertFilter> filters{AlertFilter::all, AlertFilter::new_, AlertFilter::acknowledged,
                                            AlertFilter::snoozed, AlertFilter::resolved};
    return filters;
}

QString title(AlertFilter filter)
{
    switch (filter) {
    case AlertFilter::all: return QStringLiteral("All");
    case AlertFilter::new_: return QStringLiteral("New");
    case AlertFilter::acknowledged: return QStringLiteral("Acknowledged");
    case AlertFilter::snoozed: return QStringLiteral("Snoozed");
    case AlertFilter::resolved: return QStringLiteral("Resolved");
    }
    return {};
}

QString rawValue(AlertFilter filter)
{
    // Apart from new_, the id is the lower-cased title, "Snoozed" giving "snoozed", so rewording a
    // title also changes the id that fromRawValue() accepts.
    return filter == AlertFilter::new_ ? QStringLiteral("new") : title(filter).toLower();
}

std::optional<AlertFilter> fromRawValue(const QString &raw)
{
    for (AlertFilter filter : all())
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

std::optional<QString> dot(AlertFilter filter)
{
    switch (filter) {
    case AlertFilter::all: return std::nullopt;
    case AlertFilter::new_: return QStringLiteral("fresh");
    case AlertFilter::acknowledged: return QStringLiteral("info");
    case AlertFilter::snoozed: return QStringLiteral("muted");
    case AlertFilter::resolved: return QStringLiteral("ok");
    }
    return std::nullopt;
}

bool matches(AlertFilter filter, const WatchAlert &alert)
{
    switch (filter) {
    case AlertFilter::all: return true;
    // A new alert that is snoozed is kept by the snoozed filter and not by this one.
    case AlertFilter::new_: return alert.status == WatchAlert::Status::new_ && !alert.isSnoozed();
    case AlertFilter::acknowledged: return alert.status == WatchAlert::Status::acknowledged && !alert.isSnoozed();
    case AlertFilter::snoozed: return alert.isSnoozed();
    // Snooze is not consulted here, so filter counts need not add up to the count for All.
    case AlertFilter::resolved: return alert.status == WatchAlert::Status::resolved;
    }
    return false;
}

} // namespace AlertFilters

namespace AlertState {

QString statusTint(WatchAlert::Status status)
{
    switch (status) {
    case WatchAlert::Status::new_: return QStringLiteral("fresh");
    case WatchAlert::Status::acknowledged: return QStringLiteral("info");
    case WatchAlert::Status::resolved: return QStringLiteral("ok");
    }
    return {};
}

QString tint(const WatchAlert &alert)
{
    return alert.isSnoozed() ? QStringLiteral("muted") : statusTint(alert.status);
}

QString word(const WatchAlert &alert)
{
    return alert.isSnoozed() ? QStringLiteral("Snoozed") : WatchAlert::statusTitle(alert.status);
}

} // namespace AlertState

namespace AlertBadge {

AlertBadgeGlyph glyph(const WatchAlert &alert, const std::optional<QString> &monitorProvider)
{
    QString provider = QStringLiteral("snowflake");
    if (monitorProvider)
        provider = *monitorProvider;
    else if (alert.kind)
        provider = alert.kind->section(u'.', 0, 0);
    if (provider == u"snowflake")
        return {AlertBadgeGlyph::Kind::snowflake, {}};
    return {AlertBadgeGlyph::Kind::mark, provider};
}

} // namespace AlertBadge
