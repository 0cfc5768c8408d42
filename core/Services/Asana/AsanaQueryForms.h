#pragma once
// The Asana filters ("assignee:me within:1d project:1202178852626547"): which
// words each kind reads, what they mean and every refusal; and the editor
// records of the kinds, read from and written back to the query text. Pure:
// nothing here sends a request.

#include "Connectors/QueryForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct AsanaFilters {
    std::optional<QString> workspace;
    QStringList projects;
    int within = 1;
    int sinceHours = 24;
    bool mentionsOnly = false;

    // The words a kind reads, in the order messages list them; throws
    // AsanaError::unknownKind for a kind that is not Asana's.
    static QStringList keys(const QString &kind);
    // Throws AsanaError::invalid with the first check that fails.
    AsanaFilters(const QStringList &keys, bool oneProject, const QString &body);
    AsanaFilters() = default;

    // "1d" for 24, "36h" for 36.
    static QString hoursText(int hours);

    bool operator==(const AsanaFilters &) const = default;
};

// "asana.assigned", "asana.due" and "asana.comments".
struct AsanaTasksForm {
    QString workspace;
    QStringList projects;
    int within = defaultDays;
    int sinceHours = defaultSinceHours;
    bool mentionsOnly = false;

    static constexpr int minimumDays = 0, maximumDays = 14, defaultDays = 1;
    static constexpr int minimumSinceHours = 1, maximumSinceHours = 168, defaultSinceHours = 24;

    static std::optional<AsanaTasksForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const AsanaTasksForm &) const = default;
};

// "asana.project".
struct AsanaProjectForm {
    QString project;

    static std::optional<AsanaProjectForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const AsanaProjectForm &) const = default;
};
