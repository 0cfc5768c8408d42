#pragma once
// The due date of a task (a day, or a moment on that day), where it stands
// against now and how it reads: "Today 10:30", "Tomorrow", "Overdue, Mon 3
// Mar". Days are "yyyy-MM-dd" texts in the caller's time zone.

#include "Connectors/Connectors.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

class SavedFields;

struct TaskDue {
    enum class Standing { overdue, today, tomorrow, later };

    QString day; // yyyy-MM-dd in the caller's zone
    std::optional<QDateTime> at;

    // The day text's part before any "T" when it reads as a day, else the
    // moment's day; nothing when neither is there.
    static std::optional<TaskDue> from(const std::optional<QString> &day, const std::optional<QDateTime> &at,
                                       const QTimeZone &timeZone);
    // From the saved "DUE_ON" and "DUE_AT" fields.
    static std::optional<TaskDue> from(const SavedFields &fields, const QTimeZone &timeZone);

    Standing standing(const QDateTime &now, const QTimeZone &timeZone) const;
    QString text(const QDateTime &now, const QTimeZone &timeZone) const;

    // The yyyy-MM-dd of the calendar day `days` after the date's day, counted
    // in the zone so that days of 23 or 25 hours count as one.
    static QString dayAfter(const QDateTime &date, qint64 days, const QTimeZone &timeZone);

    bool operator==(const TaskDue &) const = default;

private:
    // The start of the day, or nothing when the text is not yyyy-MM-dd.
    static std::optional<QDateTime> parse(const QString &day, const QTimeZone &timeZone);
};

// The due-within window of task monitors, written "within:3d".
namespace DueWindow {

// "Overdue or due today", "Overdue, today or tomorrow", "Overdue or due
// within 7 days".
QString text(qint64 days);
// Absent gives 1; "0d" to "14d" (any letter case) give their number; anything
// else throws the connector's invalid error through `errors`.
int days(const std::optional<QString> &value, ProviderError::InvalidThrower errors);

template <ProviderErrorType E>
int days(const std::optional<QString> &value)
{
    return days(value, &throwInvalid<E>);
}

} // namespace DueWindow

// The search of the task trackers' pickers: every white-space-separated word
// of the search must occur in the name, ignoring letter case and diacritics
// ("road map" finds "Roadmap Q3", "cafe" finds "Café"). An empty search keeps
// every name.
namespace PickerSearch {

// The text decomposed (NFD), its combining marks dropped, case-folded.
QString folded(const QString &text);
bool matches(const QString &search, const std::optional<QString> &name);

} // namespace PickerSearch
