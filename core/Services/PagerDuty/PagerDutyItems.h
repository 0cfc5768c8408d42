#pragma once
// PagerDuty alert rows as items: incidents and on-call shifts from the saved
// row alone, and their live details read afresh (the incident with its first
// alert, assignees and timeline; who else is on call around a shift). Every
// request is a GET, sent one after another; nothing is ever changed at
// PagerDuty from here.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/PagerDuty/PagerDutyMonitors.h"

#include <QtCore/QTimeZone>

#include <functional>

struct PagerDutyItems {
    QTimeZone timeZone;
    QDateTime now;

    std::optional<ItemDetail> incident(const SavedFields &row, PagerDutyKind kind) const;
    QList<ItemDetailFact> alertFacts(const SavedFields &row, PagerDutyKind kind) const;
    static QList<ItemDetail::Person> people(const QStringList &names, const std::optional<QString> &ids,
                                            const std::optional<QString> &me);
    static ItemDetail::Tone tone(const std::optional<QString> &status);

    std::optional<ItemDetail> shift(const SavedFields &row, PagerDutyKind kind) const;
    ItemDetail shift(const SavedFields &row, PagerDutyKind kind, const QString &policy,
                     const PagerDutyClient &client) const;
    QString moment(const QDateTime &date) const;
    static QString hours(double seconds);
    QString shown(const QDateTime &date) const;

    ItemDetail incident(const SavedFields &row, PagerDutyKind kind, const QString &id,
                        const PagerDutyClient &client) const;

    struct LogEntry {
        QString id;
        std::optional<QString> type, summary, createdAt;
        std::optional<PagerDutyReference> agent;
    };
    struct Note {
        QString id;
        std::optional<PagerDutyReference> user;
        std::optional<QString> content, createdAt;
    };
    QList<ItemDetail::Comment> timeline(const QList<LogEntry> &entries, const QList<Note> &notes,
                                        const SavedFields &row, PagerDutyKind kind) const;
    struct FirstAlert {
        std::optional<QString> details;
        std::optional<QString> source;
    };
    static FirstAlert firstAlert(const HTTPReply &reply);

    // The live item of a row: the row's incident id (or shift's policy and
    // level) checked, then signed in and read.
    ItemDetail liveIncident(const SavedFields &row, PagerDutyKind kind,
                            const std::function<PagerDutyClient()> &signIn) const;
    ItemDetail liveShift(const SavedFields &row, PagerDutyKind kind,
                         const std::function<PagerDutyClient()> &signIn) const;
};
