#pragma once
// Reminders: the record the Reminders connector works on, its errors, and
// the interface every reminders store is read through.

#include "Calendar/CalendarEvent.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

enum class ReminderPriority { high, medium, low };

namespace ReminderPriorities {
QString name(ReminderPriority priority);             // "high"
QString label(ReminderPriority priority);            // "High"
std::optional<ReminderPriority> named(const QString &text);
inline const QList<ReminderPriority> &all()
{
    static const QList<ReminderPriority> cases = {ReminderPriority::high, ReminderPriority::medium, ReminderPriority::low};
    return cases;
}
} // namespace ReminderPriorities

struct Reminder {
    QString id;
    QString title;
    std::optional<QDateTime> due;
    bool isDateOnly = false;
    QString listID;
    QString listTitle;
    QString account;
    qint64 priority = 0;
    std::optional<QString> notes;
    std::optional<QUrl> url;
    bool isCompleted = false;
    std::optional<QDateTime> created;
    bool isRecurring = false;

    bool operator==(const Reminder &) const = default;
    // 1-4 high, 5 medium, 6-9 low, else none.
    std::optional<ReminderPriority> priorityLevel() const;
};

class RemindersError : public ProviderError {
public:
    enum class Case { invalid, noConnector, unknownKind, notAllowedYet, restricted, noLists, listsGone, gone };
    Case which;
    std::optional<QString> text;

    RemindersError(Case which, std::optional<QString> text = std::nullopt) : which(which), text(std::move(text)) {}
    static RemindersError invalid(QString message) { return RemindersError(Case::invalid, std::move(message)); }
    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool operator==(const RemindersError &other) const { return which == other.which && text == other.text; }
};

class RemindersAccessOff : public ProviderError, public SettingsRecoverable {
public:
    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::permission; }
    QUrl settingsURL() const override;
};

// Throws the reminders error of an access state; nothing for full access.
void throwUnlessRemindersFull(CalendarAccess access);

class ReminderSource {
public:
    virtual ~ReminderSource();
    virtual CalendarAccess reminderAccess() const = 0;
    virtual CalendarAccess requestReminderAccess() const = 0;
    virtual QList<CalendarInfo> reminderLists() const = 0;
    // Every reminder not completed, of the listed lists (all when absent).
    virtual QList<Reminder> incompleteReminders(const std::optional<QStringList> &lists) const = 0;
    virtual std::optional<Reminder> reminder(const QString &id) const = 0;
};
