#pragma once
// The state words of code-hosting services (issues, change requests, CI runs)
// as the label and tone an item shows, and the small facts of a run. Shared
// by the GitHub and GitLab connectors so both read alike.

#include "Connectors/Items.h"

#include <QtCore/QString>

#include <optional>
#include <utility>

namespace CodeHosting {

using State = std::pair<std::optional<QString>, ItemDetail::Tone>;

// "in_progress" -> "In progress": "_" and "-" read as spaces, first letter up.
QString humanized(const QString &word);

State reviewState(const std::optional<QString> &state, bool isChange, bool draft, bool merged,
                  const std::optional<QString> &reason);
State runState(const std::optional<QString> &word);
// Branch, Commit (7 characters), Event, Attempt (from the second).
QList<ItemDetail::Fact> runFacts(const std::optional<QString> &branch, const std::optional<QString> &sha,
                                 const std::optional<QString> &event, const std::optional<qint64> &attempt);

} // namespace CodeHosting
