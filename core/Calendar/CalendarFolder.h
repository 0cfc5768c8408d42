#pragma once
// This computer's calendars and reminders: a folder of iCalendar files in
// the layout calendar and to-do tools keep in sync with their servers (one
// folder per calendar or list, one event or to-do per .ics file, optional
// "displayname" and "color" files), or a single .ics file as one calendar.
// Read only: nothing here ever writes to the folder. A folder that can be
// read is full access.

#include "Calendar/CalendarEvent.h"
#include "Calendar/ICSParser.h"
#include "Calendar/Reminders.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QFileSystemWatcher;

class CalendarFolderSource final : public CalendarSource, public ReminderSource {
public:
    explicit CalendarFolderSource(QString path, QTimeZone timeZone = QTimeZone::systemTimeZone(),
                                  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); });
    ~CalendarFolderSource() override;
    CalendarFolderSource(const CalendarFolderSource &) = delete;
    CalendarFolderSource &operator=(const CalendarFolderSource &) = delete;

    const QString &path() const { return m_path; }

    // full for a folder (or file) that can be read, denied for one that
    // cannot; a missing folder fails the reads with its own sentence.
    CalendarAccess access() const override;
    CalendarAccess requestAccess() const override { return access(); }
    QList<CalendarInfo> calendars() const override;
    QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                const std::optional<QStringList> &calendars) const override;
    std::optional<CalendarEvent> event(const QString &eventID, const QString &externalID,
                                       const QDateTime &occurrence, const QDateTime &near) const override;

    CalendarAccess reminderAccess() const override { return access(); }
    CalendarAccess requestReminderAccess() const override { return access(); }
    QList<CalendarInfo> reminderLists() const override;
    QList<Reminder> incompleteReminders(const std::optional<QStringList> &lists) const override;
    std::optional<Reminder> reminder(const QString &id) const override;

    // The sentence a missing folder reads with, or nothing when it is there.
    std::optional<QString> problem(bool reminders) const;

    // Watches the folder from the calling thread (which must run an event
    // loop) and calls `changed` after every change seen.
    void watch(std::function<void()> changed);

    // The account every calendar and list of the folder shows.
    static QString account();
    // The notification the calendar and reminders connectors announce.
    static QString changeNotification();

private:
    struct Collection {
        QString id;
        QString title;
        QStringList files;
        bool hasEvents = false;
        bool hasTasks = false;
    };
    struct FileItems {
        qint64 size = -1;
        QDateTime modified;
        std::shared_ptr<const ICSCalendar> calendar; // its events and zones
        QList<ICSParser::Component> todos;
    };

    void checkExists(bool reminders) const;
    QList<Collection> collections(bool reminders) const;
    std::shared_ptr<const FileItems> items(const QString &file) const;
    QList<Reminder> reminders(const Collection &collection) const;
    void rewatch();

    QString m_path;
    QTimeZone m_timeZone;
    std::function<QDateTime()> m_now;
    mutable std::mutex m_lock;
    mutable std::map<QString, std::shared_ptr<const FileItems>> m_files;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::function<void()> m_changed;
};
