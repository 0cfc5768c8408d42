#pragma once
// The five filters of the alert list, the state colour of an alert and its
// round badge's glyph. Colours are named by the island tint they take
// ("fresh" is the tint of new things).

#include "Alerts/WatchAlert.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

enum class AlertFilter { all, new_, acknowledged, snoozed, resolved };

namespace AlertFilters {

const QList<AlertFilter> &all();
QString title(AlertFilter filter);
// "all", "new", ... : the filter's id in QML.
QString rawValue(AlertFilter filter);
std::optional<AlertFilter> fromRawValue(const QString &raw);
// The tint of the filter's dot; none for All.
std::optional<QString> dot(AlertFilter filter);
bool matches(AlertFilter filter, const WatchAlert &alert);

} // namespace AlertFilters

namespace AlertState {

// Snoozed "muted", new "fresh", acknowledged "info", resolved "ok".
QString tint(const WatchAlert &alert);
// The word of the status pill, by the same rule: "Snoozed", "New", ...
QString word(const WatchAlert &alert);
// The status alone, snooze ignored.
QString statusTint(WatchAlert::Status status);

} // namespace AlertState

struct AlertBadgeGlyph {
    enum class Kind { mark, snowflake };
    Kind kind = Kind::snowflake;
    QString provider; // for mark

    bool operator==(const AlertBadgeGlyph &) const = default;
};

namespace AlertBadge {

// The monitor's provider when the monitor is loaded, else the provider of
// the alert's kind (its text before the first "."), else Snowflake.
AlertBadgeGlyph glyph(const WatchAlert &alert, const std::optional<QString> &monitorProvider);

} // namespace AlertBadge
